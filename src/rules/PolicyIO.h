#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bw {

struct App;
struct Policy;
struct PolicyEntry;
struct RuleEntry;
struct WindowPlacement;

// The lock file that tells a second copy of the program the policy is being edited or updated.
// It holds "host pid" of the program that made it (LockOwnerText).
std::string LockPath(const std::string& confPath);
// "host pid\n" of this process.
std::string LockOwnerText();
enum class LockHolder {
    None, // no lock file
    Live, // held by a running process of this host, by another host, or by one it cannot name
    Gone  // left behind by a process of this host that no longer runs
};
// Who holds the lock file at lockPath; its text (without the line break) in holder.
LockHolder InspectLock(const std::string& lockPath, std::string* holder = nullptr);
// Removes a lock file left behind by a process that is gone, but only while it still names that
// process (holder as InspectLock gave it): of two programs taking it over, one wins. True when the
// file is gone afterwards.
bool ClearGoneLock(const std::string& lockPath, const std::string& holder);
// The directory of a snort.conf path with its trailing "/" (empty text when there is none).
std::string DirOfConf(const std::string& confPath);
// The second word of an IDS name ("Snort 2.3.2" -> "2.3.2").
std::string SnortVersionOf(const std::string& idsName);

// --- opening ---

enum class OpenResult {
    NoSelection, // no policy at that position, or a policy is already open
    Missing,     // its snort.conf does not exist (the error box was shown)
    Declined,    // its lock file exists and the user did not answer Yes
    Opened       // lock created; app.openPolicy holds the new, not yet loaded policy
};

// "Open in Policy Editor" for the policy at policyIndex of app.policies.
OpenResult OpenPolicy(App& app, int policyIndex);

// The points of the loading sequence at which the editor does its own part of the work.
enum class LoadStage {
    BuildTree,   // "Preparing Policies": the tree of groups and rules
    AttachPages, // "Preparing Settings": the settings pages
    SelectFirst  // select the first group and show it
};

struct LoadCallbacks {
    // The loading window's step text and progress value; called whenever either changes.
    std::function<void(const std::string& step, int value)> progress;
    std::function<void(LoadStage)> stage;
};

enum class LoadResult {
    Loaded,
    Failed, // snort.conf could not be read; the box was shown
    Stopped // the editor was closed while the policy was read
};

// Runs the loading stages for a policy entry into policy (whose env is already set). Used for
// the editor's policy and for private loads of other operations.
LoadResult LoadPolicy(Policy& policy, const PolicyEntry& entry, const LoadCallbacks& callbacks = {});

// Loads app.openPolicy from its policy entry. When the load fails or is stopped, the editor is
// closed (lock removed, model dropped).
LoadResult LoadOpenPolicy(App& app, const LoadCallbacks& callbacks = {});

// --- saving ---

struct SaveOutcome {
    bool written = false;                    // the sequence ran (a policy was loaded)
    std::vector<std::string> failed;         // files that could not be written, with the reason
    std::vector<std::size_t> sensorsUpdated; // record positions of the sensors now "Updated"
    bool ok() const { return written && failed.empty(); }
};

// snort.conf, every group's rules file, the side files and sid-msg.map; each file is written
// atomically and attempted even when an earlier one failed.
std::vector<std::string> WritePolicyFiles(Policy& policy);

// Sets Status "Updated" on every sensor whose Policy is policyName; returns their positions.
std::vector<std::size_t> MarkSensorsUpdated(App& app, const std::string& policyName);

// The save sequence of the open policy, without the success log entry. A failure shows one
// error box naming the files and logs an "Error" entry.
SaveOutcome SaveSequence(App& app);

// "Save Policy": the save sequence; on success PolicyChanged = false and "Updated Policy: "
// is logged. On failure the policy stays marked changed.
SaveOutcome SavePolicy(App& app);

// --- closing ---

struct CloseOutcome {
    bool asked = false; // the save question was put
    bool saved = false; // the save sequence ran
    SaveOutcome save;
};

// Closing the editor by any means: the save question when there are unsaved changes, the
// window placement kept for "peSize" (when given), the lock removed and the model dropped.
CloseOutcome ClosePolicy(App& app, const WindowPlacement* placement = nullptr);

// --- sid-msg.map ---

// The sid-msg.map text of a rule: Msg trimmed, then " || system,id" per reference.
std::string SidMapText(const RuleEntry& rule);

// Rebuilds SidList from every rule of every group (disabled rules and excluded groups too) and
// sorts it by SID, equal SIDs next to each other in group and rule order. With SortType
// "CheckPolicy" duplicate SIDs are then renumbered, the report lines appended to report.
void SortSids(Policy& policy, const std::string& SortType, std::vector<std::string>* report = nullptr);

// Writes PolicyDir/sid-msg.map atomically with the gid-1 rules; empties SidList. False with a
// reason when it failed.
bool WriteSidMap(Policy& policy, std::string* error = nullptr);

// gen-msg.map ("gid || sid || msg") after a save: the existing text (the preprocessor and decoder
// messages of a distribution) kept line for line, followed by the rules of other generators than
// 1 whose gid:sid it does not list. A listed entry is not rewritten: those generators' rules carry
// only the event's short name, the file its description.
std::string GenMsgMapText(const Policy& policy, const std::string& existing);
// Writes PolicyDir/gen-msg.map when GenMsgMapText adds to it; false with a reason when it failed.
bool WriteGenMsgMap(const Policy& policy, std::string* error = nullptr);

// --- "View Policy in Notepad" ---

// Writes tmprules.txt beside the snort.conf at confPath: snort.conf and every file its include
// lines name (commented-out includes too), without blank lines. Returns the file's path, or
// empty text when it could not be written.
std::string BuildNotepadFile(const std::string& confPath);

// The viewer's argument vector for a file: $VISUAL (split at spaces) when set, else xdg-open.
std::vector<std::string> ViewerCommand(const std::string& file, const char* visual);

// Builds tmprules.txt for the policy at policyIndex and opens it with the viewer, without
// waiting. Status messages "Opened Policy in Notepad" / "Error Opening Policy in Notepad".
bool ViewPolicyInNotepad(App& app, int policyIndex);

} // namespace bw
