#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/TextFile.h"

namespace bw {

struct App;
struct AppSettings;
struct Policy;

// One snapshot of a policy's history (HistoryScope writes them).
struct SnapshotInfo {
    std::string name; // its folder in <policy folder>/.history
    std::string kind; // "save", "update", "merge", "reset", "fill", "tuning", "rollback"
    std::string time; // UTC, ISO 8601
    std::string summary;
    std::vector<std::string> files; // the kept files, relative to the policy folder
    std::vector<std::string> added; // files that did not exist before it (a rollback removes them)
    std::size_t fileCount() const { return files.size() + added.size(); }
};

// The settings' HistoryKeep (the default without settings).
int HistoryKeepOf(const AppSettings* settings);
// The history of a write of policy: its folder, what writes and why, the settings' bound.
HistoryTarget PolicyHistory(const Policy& policy, std::string kind, std::string summary = {});

// The complete snapshots of the policy folder, newest first. One without its SNAPSHOT file (a
// write that stopped while keeping its files) is not listed.
std::vector<SnapshotInfo> ListHistory(const std::string& policyDir);
// One snapshot by its folder name; nullopt with a reason when there is no such complete snapshot.
std::optional<SnapshotInfo> ReadSnapshot(const std::string& policyDir, const std::string& name,
                                         std::string* error = nullptr);

struct RollbackOutcome {
    bool ok = false;
    std::string error;
    std::string snapshot; // the snapshot of the files as they were before the rollback
    std::vector<std::string> restored, removed;
};

// Puts back the files of one snapshot byte for byte and removes the files it records as new,
// after keeping the current files in a snapshot of kind "rollback" (within keep). When a file
// cannot be written or the history cannot be kept, no file is changed.
RollbackOutcome RollbackPolicy(const std::string& policyDir, const std::string& snapshotName, int keep = 10);

// The window's "Roll Back" for the policy at position of app.policies: refused (a message shown)
// while the policy is open in the editor or its lock file is held; asks first; on success logs
// "Rolled back Policy: ". ok is false, with an empty error, when the answer was not Yes.
RollbackOutcome RollbackListedPolicy(App& app, std::size_t position, const std::string& snapshotName);

// A reset or fill replaces the whole folder: keeps every file of dir (its history aside) and
// notes each file of incoming, the folder about to take its place, that dir lacks. Empty text
// when kept, else why not.
std::string KeepFolderInHistory(HistoryScope& scope, const std::string& dir, const std::string& incoming);

// Builds in into (an empty folder) the policy as it stood before the snapshot: the files of
// policyDir (its history aside) with the snapshot's files in place of the current ones and
// without the files it records as new. Empty text when done, else why not.
std::string SnapshotAsFolder(const std::string& policyDir, const std::string& name, const std::string& into);

} // namespace bw
