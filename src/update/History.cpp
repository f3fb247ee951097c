/*
 * Reads the snapshots a policy folder keeps in its history folder, each a folder of kept files
 * plus a SNAPSHOT file of "key: value" lines. It uses them to list the history, roll a policy
 * back, and rebuild a folder as it stood before a snapshot. ReadSnapshot is the one parser: it
 * accepts only names that SnapshotNames reports and rejects any recorded path that could leave the
 * policy folder. ListHistory, RollbackPolicy and SnapshotAsFolder all go through it. A rollback
 * writes inside a HistoryScope, and RollbackListedPolicy adds the window's checks, a confirmation
 * and the policy lock around it.
 */
#include "update/History.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/App.h"
#include "app/AppSettings.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;

namespace bw {

namespace {

// error may be null, as ReadSnapshot's default argument allows; the text is then dropped.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// A path a SNAPSHOT file names must stay inside the policy folder, whoever edited it.
bool SafeRelative(const std::string& rel) {
    // Rejects empty text, a path starting with '/', any "." or ".." component, and any path inside
    // the history folder itself, so "rules/../x" and ".history/a" both fail.
    if (rel.empty() || rel.front() == '/') return false;
    for (const auto& part : fs::path(rel))
        if (part == ".." || part == ".") return false;
    return *fs::path(rel).begin() != kHistoryFolder;
}

std::string SnapshotDir(const std::string& policyDir, const std::string& name) {
    return (fs::path(policyDir) / kHistoryFolder / name).string();
}

// The regular files below dir, relative to it, its history folder left out.
std::vector<std::string> PolicyFiles(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    // An iteration error ends the walk without a report and returns the files found so far.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Only a history folder directly under dir is skipped; a folder of the same name deeper
        // down is listed.
        if (it.depth() == 0 && it->path().filename() == kHistoryFolder) {
            it.disable_recursion_pending();
            continue;
        }
        // The generic form with '/' separators is the form SnapshotAsFolder compares with the
        // snapshot's added names.
        if (it->is_regular_file(ec)) files.push_back(it->path().lexically_relative(dir).generic_string());
    }
    return files;
}

} // namespace

int HistoryKeepOf(const AppSettings* settings) {
    // Without settings, the HistoryKeep of a default-constructed AppSettings applies.
    return settings ? settings->HistoryKeep : AppSettings{}.HistoryKeep;
}

HistoryTarget PolicyHistory(const Policy& policy, std::string kind, std::string summary) {
    return HistoryTarget{policy.PolicyDir, std::move(kind), std::move(summary),
                         HistoryKeepOf(policy.env.settings)};
}

std::optional<SnapshotInfo> ReadSnapshot(const std::string& policyDir, const std::string& name,
                                         std::string* error) {
    const std::vector<std::string> names = SnapshotNames(policyDir);
    // Checking against the listed names first means a name like "../x" is never turned into a
    // path.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        SetError(error, "no snapshot " + name + " in " + (fs::path(policyDir) / kHistoryFolder).string());
        return std::nullopt;
    }
    const std::string dir = SnapshotDir(policyDir, name);
    std::string text, why;
    // A folder without its SNAPSHOT file is reported as incomplete.
    if (!ReadWholeFile(dir + "/" + kSnapshotFile, text, &why)) {
        SetError(error, "the snapshot " + name + " is incomplete: " + why);
        return std::nullopt;
    }
    SnapshotInfo info;
    info.name = name;
    for (const std::string& line : SplitLines(text, true)) {
        const std::size_t colon = line.find(": ");
        // Lines without ": " and unknown keys are ignored; the value is everything after the first
        // ": ".
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
        if (key == "kind") {
            info.kind = value;
        } else if (key == "time") {
            info.time = value;
        } else if (key == "summary") {
            info.summary = value;
        } else if (key == "file" || key == "new") {
            // One unsafe path rejects the whole snapshot, not only that entry.
            if (!SafeRelative(value)) {
                SetError(error, "the snapshot " + name + " names a file outside the policy: " + value);
                return std::nullopt;
            }
            (key == "file" ? info.files : info.added).push_back(value);
        }
    }
    return info;
}

std::vector<SnapshotInfo> ListHistory(const std::string& policyDir) {
    std::vector<SnapshotInfo> list;
    for (const std::string& name : SnapshotNames(policyDir))
        if (auto info = ReadSnapshot(policyDir, name)) list.push_back(std::move(*info));
    return list;
}

RollbackOutcome RollbackPolicy(const std::string& policyDir, const std::string& snapshotName, int keep) {
    RollbackOutcome out;
    const std::optional<SnapshotInfo> info = ReadSnapshot(policyDir, snapshotName, &out.error);
    if (!info) return out;
    const std::string from = SnapshotDir(policyDir, snapshotName);

    // Everything is read before anything is written: a snapshot missing a file changes nothing.
    std::vector<std::pair<std::string, std::string>> restore;
    for (const std::string& rel : info->files) {
        std::string bytes, why;
        if (!ReadWholeFile(from + "/" + rel, bytes, &why)) {
            out.error = "the snapshot " + snapshotName + " cannot be read: " + why;
            return out;
        }
        restore.emplace_back(rel, std::move(bytes));
    }
    std::vector<std::string> remove;
    std::error_code ec;
    // Only added files that exist now as regular files are removed; one already gone is neither
    // kept nor reported.
    for (const std::string& rel : info->added)
        if (fs::is_regular_file(fs::path(policyDir) / rel, ec))
            remove.push_back((fs::path(policyDir) / rel).string());

    HistoryScope history(HistoryTarget{policyDir, "rollback", "back to " + snapshotName, keep});
    // The files about to be removed are kept first, so that this rollback can be undone too.
    if (!history.keep(remove, &out.error)) return out;
    {
        // commit returns the messages of the writes that failed, and the first one is reported.
        AtomicWriteBatch batch;
        for (const auto& [rel, bytes] : restore) {
            const fs::path target = fs::path(policyDir) / rel;
            // A failure to create folders is not reported here; the write below then fails with
            // its own reason.
            fs::create_directories(target.parent_path(), ec);
            std::string why;
            if (!WriteFileAtomic(target.string(), bytes, &why)) {
                out.error = why;
                return out;
            }
        }
        const std::vector<std::string> failed = batch.commit();
        if (!failed.empty()) {
            out.error = failed.front();
            return out;
        }
    }
    // restored is filled only after the commit succeeds, so a failed write leaves it empty.
    for (const auto& [rel, bytes] : restore)
        out.restored.push_back(rel);
    for (const std::string& path : remove) {
        // A file that vanished meanwhile makes remove return false without an error and is not a
        // failure. A real error stops the loop, with restored already filled and the earlier
        // removals done.
        if (!fs::remove(path, ec) && ec) {
            history.noteFailure();
            out.error = "cannot remove " + path + ": " + ec.message();
            return out;
        }
        out.removed.push_back(fs::path(path).lexically_relative(policyDir).generic_string());
    }
    // Names the rollback snapshot, which holds the files as they were just before.
    out.snapshot = history.snapshot();
    out.ok = true;
    return out;
}

RollbackOutcome RollbackListedPolicy(App& app, std::size_t position, const std::string& snapshotName) {
    RollbackOutcome out;
    // An out-of-range position returns not ok with an empty error and shows nothing.
    if (position >= app.policies.size()) return out;
    const PolicyEntry& p = app.policies[position];
    auto box = [&](const std::string& text, MsgIcon icon) {
        app.prompter().message(text, "Policy History", icon, MsgButtons::OK);
    };
    // The editor would write its own copy of the files back over the restored ones.
    if (app.openPolicy && app.openPolicy->PolicyIndex == static_cast<int>(position)) {
        out.error = "the policy is open in the Policy Editor";
        box("The policy " + p.Name +
                " is open in the Policy Editor.\nClose the editor before rolling it back.",
            MsgIcon::Information);
        return out;
    }
    if (app.prompter().message("Put back the files of policy " + p.Name + " as they were before " +
                                   snapshotName + "?\n\nThe current files are kept in the history first.",
                               "Policy History", MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return out;
    // The lock is held only for the rollback and is released before any logging or message.
    PolicyLock lock(p.Dir);
    std::string holder;
    if (lock.take(&holder, &out.error) != PolicyLock::Take::Taken) {
        if (out.error.empty())
            out.error = "the policy is open elsewhere" + (holder.empty() ? "" : " (" + holder + ")");
        box("The policy " + p.Name + " was not rolled back: " + out.error + ".", MsgIcon::Critical);
        return out;
    }
    // The app's HistoryKeep bounds the history; the folder rolled back is the one DirOfConf gives
    // for the entry's Dir.
    out = RollbackPolicy(DirOfConf(p.Dir), snapshotName, app.settings.HistoryKeep);
    lock.release();
    if (!out.ok) {
        app.log.error("Policy " + p.Name + " was not rolled back: " + out.error);
        box("The policy " + p.Name + " was not rolled back: " + out.error + ".", MsgIcon::Critical);
        return out;
    }
    app.log.info("Rolled back Policy: " + p.Name + " to " + snapshotName);
    return out;
}

std::string KeepFolderInHistory(HistoryScope& scope, const std::string& dir, const std::string& incoming) {
    std::vector<std::string> paths;
    // Files of incoming are mapped to the paths they will take under dir, so scope.keep sees the
    // files about to appear; a file present in both folders is passed twice.
    for (const std::string& rel : PolicyFiles(dir))
        paths.push_back((fs::path(dir) / rel).string());
    for (const std::string& rel : PolicyFiles(incoming))
        paths.push_back((fs::path(dir) / rel).string());
    std::string error;
    return scope.keep(paths, &error) ? std::string() : error;
}

std::string SnapshotAsFolder(const std::string& policyDir, const std::string& name, const std::string& into) {
    std::string error;
    const std::optional<SnapshotInfo> info = ReadSnapshot(policyDir, name, &error);
    if (!info) return error;
    std::error_code ec;
    auto place = [&](const fs::path& source, const std::string& rel) {
        const fs::path to = fs::path(into) / rel;
        fs::create_directories(to.parent_path(), ec);
        fs::copy_file(source, to, fs::copy_options::overwrite_existing, ec);
        return ec ? "cannot copy " + source.string() + ": " + ec.message() : std::string();
    };
    // Current files are copied first and the snapshot's files after, overwriting them, so the
    // snapshot's versions win; files the snapshot records as new are not copied at all.
    for (const std::string& rel : PolicyFiles(policyDir)) {
        if (std::find(info->added.begin(), info->added.end(), rel) != info->added.end()) continue;
        // The first copy that fails ends the build with its reason and leaves into partly filled.
        if (std::string why = place(fs::path(policyDir) / rel, rel); !why.empty()) return why;
    }
    for (const std::string& rel : info->files)
        if (std::string why = place(fs::path(SnapshotDir(policyDir, name)) / rel, rel); !why.empty())
            return why;
    return {};
}

} // namespace bw
