#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/Archive.h"

namespace bw {

class Archive;
class HttpClient;

// The contents of the policy dialog (add or edit one PolicyEntry).
struct PolicyForm {
    bool editing = false;
    size_t position = 0; // the policy being edited
    std::string Name, IDS, Loc, Desc;
    bool eRules = false, NewDisable = false, Locked = false, QuickCheck = false;
    bool DisableRemoved = false;   // rules the rule set no longer ships are disabled by an update
    std::string UpdateLoc = "Web"; // "Web" or "Local"
    std::string UpdatePol;         // the source policy's name for "Local"
    bool fill = false;             // "Fill Policy From Update Location"
};

// "Add Policy": the dialog's starting contents (IDS = the default IDS version).
PolicyForm BeginAddPolicy(const App& app);
// "Edit Policy Settings" of the policy at position; nullopt when there is none.
std::optional<PolicyForm> BeginEditPolicy(const App& app, size_t position);

// Non-empty names of the IDS versions.
std::vector<std::string> IdsVersionNames(const AppSettings& settings);
// Non-empty policy names in list order, without the one at exclude.
std::vector<std::string> PolicyNames(const App& app, std::optional<size_t> exclude);
// The reset dialog's list for a location kind: "Default" and the IDS versions for "Web", the
// other policies otherwise.
std::vector<std::string> ResetChoices(const App& app, const std::string& kind, size_t selected);

// A fill or reset as decided on the caller's thread (questions asked, folders checked). RunFill
// may then run on a worker thread: it uses only what the job holds.
struct FillJob {
    size_t target = 0;
    std::string policyName;
    std::string targetDir; // the policy folder, without a trailing separator
    bool reset = false;
    bool fromWeb = false;
    std::string location;      // the archive's address (web), the oinkcode in place
    std::string shownLocation; // the same as shown, logged and kept in the history: code masked
    std::string oinkcode;      // only to mask it in what the download answers
    std::string sourceDir;     // the other policy's folder (local)
    std::string scratchBase;   // the download and the new files are prepared below this first
    HttpClient* http = nullptr;
    Archive* archive = nullptr;
    // The policy's snort.conf name, and the folder whose snort.conf and side files a set without
    // a snort.conf of its own is completed from (the policy's own, else the example policy).
    std::string confName = "snort.conf";
    std::string baseDir;
    // What unpacking a downloaded archive may write (the settings' unpack limits).
    std::function<ArchiveLimits(const std::string& archivePath)> unpackLimits;
    // Snapshots kept in the folder's history (the settings' HistoryKeep).
    int historyKeep = 10;
};

// Steps as they happen (on the thread running RunFill) and a Cancel flag it polls.
struct FillProgress {
    std::function<void(const std::string& text, int percent)> step;
    const std::atomic<bool>* cancel = nullptr;
};

struct FillOutcome {
    bool replaced = false; // the policy folder now holds the new files
    bool cancelled = false;
    std::string error; // why nothing was replaced
    std::vector<std::string> steps;
};

// Runs a prepared job; the default runs it on the caller's thread.
using FillRunner = std::function<FillOutcome(const FillJob&)>;

// The policy dialog's OK. Returns false when the dialog stays open (its message shown).
// On success the record is added or changed and, when asked, the directory filled through run.
bool SubmitPolicy(App& app, PolicyForm& form, const FillRunner& run = {});

// Why a fill may not replace what is in dir: empty when dir is missing, empty, or holds the
// snort.conf of a policy in the list (other than the one at exclude).
std::string FillFolderProblem(const App& app, const std::string& dir, std::optional<size_t> exclude = {});

// Checks and questions of a fill or reset of the policy at target from a location kind ("Web" or
// another) and a source name (an IDS version or a policy); nullopt when it does not go ahead (a
// message shown, or the answer was not Yes).
std::optional<FillJob> PrepareFill(App& app, size_t target, const std::string& kind,
                                   const std::string& sourceName, bool reset);
// Downloads and unpacks (web) or copies (local) into a scratch folder, and replaces the policy's
// files only when that worked. Cancel is honoured until the files are replaced.
FillOutcome RunFill(const FillJob& job, const FillProgress& progress = {});
// Logs the outcome and shows its closing message; true when the files were replaced.
bool FinishFill(App& app, const FillJob& job, const FillOutcome& outcome);

// PrepareFill, run (RunFill by default) and FinishFill.
bool FillPolicy(App& app, size_t target, const std::string& kind, const std::string& sourceName, bool reset,
                const FillRunner& run = {});

// The copy dialog's "Copy". False when the dialog stays open (its message shown).
bool CopyPolicy(App& app, size_t source, const std::string& newName, const std::string& newDir);

// False, with a message, when the policy at position cannot be removed now (it is open in the
// editor).
bool RemovePolicyAllowed(App& app, size_t position);
// Removes the record at position and logs it; the policy's files stay on disk. Refused (false)
// as RemovePolicyAllowed says.
bool RemovePolicy(App& app, size_t position);

// The policy directory of a snort.conf path, with its trailing separator ("/x/y/").
std::string PolicyDirOf(const std::string& confPath);

} // namespace bw
