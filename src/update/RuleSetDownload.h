#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "platform/Archive.h"
#include "platform/HttpClient.h"

namespace bw {

struct App;

// What a window shows while rule sets are fetched and unpacked. Every member may be empty.
struct DownloadUi {
    std::function<void(const std::string&)> caption; // dialog caption / progress label
    std::function<void(bool)> busy;                  // busy pointer on and off
    HttpClient::Progress progress;
    const std::atomic<bool>* cancel = nullptr;
};

// The work folders and files in the per-user data folder.
std::string MergeDirPath(const App& app);
std::string UnpackDirPath(const App& app);
std::string TarArchivePath(const App& app);
std::string ZipArchivePath(const App& app);
std::string InstalledBleedingConfPath(const App& app);

// The update location of the policy's IDS version (the last IdsVersion of that name), or
// nullopt when no version has the policy's name.
std::optional<std::string> PolicyLocation(const AppSettings& settings, const PolicyEntry& policy);
// The rule-set archive and the version file for the policy, with their fallbacks.
std::string OfficialRuleSetLocation(const AppSettings& settings, const PolicyEntry& policy);
std::string VersionFileLocation(const AppSettings& settings, const PolicyEntry& policy);
// The location for a rule-set type: the official set for every type but the two named ones.
std::string RuleSetLocation(const AppSettings& settings, const PolicyEntry& policy, const std::string& type);

// Reads the "SnortVer" pairs of a version answer; the highest value above `current`, if any.
std::optional<float> NewerSnortVer(const std::string& answer, float current);

enum class UpdateCheck { NotNewer, Newer, Failed };
// Asks the update site whether a rule set newer than the policy's exists: by the version file
// (raising Ver when newer) or by the checksum beside the archive (compared with LastMD5), as
// MethodForLocation says; records the method in CheckMethod. Failed when no answer came and the
// policy's QuickCheck is clear, and when the location needs an oinkcode and none is set; error
// then gets the reason.
UpdateCheck CheckPolUpdates(App& app, PolicyEntry& policy, const DownloadUi& ui = {},
                            std::string* error = nullptr);

struct DownloadOutcome {
    bool ok = false; // an archive was stored and unpacked
    bool cancelled = false;
    std::string archivePath; // the stored archive, empty when none
    std::string error;       // why there is nothing to merge, when ok is false
};

// Downloads the archive of the type for the policy and unpacks it; sets app.MergeSource.
// A failed download shows "Error: Could not find webpage : " + location and leaves
// MergeSource naming a missing file in the emptied MergeDir.
DownloadOutcome getFileViaWeb(App& app, const std::string& type, const PolicyEntry& policy,
                              const DownloadUi& ui = {});

// What unpacking the rule set at archivePath may write: the settings' limits per member and in
// all, the latter also bounded by the archive's own size times the settings' ratio.
ArchiveLimits RuleSetUnpackLimits(const AppSettings& settings, const std::string& archivePath);

// Unpacks the archive into the unpack folder and sets app.MergeSource. A damaged archive leaves
// the unpack folder empty (logged as an error), so the merge that follows finds nothing.
// Members that would land outside the unpack folder are skipped and logged as warnings.
bool getFileViaZip(App& app, const std::string& archivePath, const std::string& type,
                   const DownloadUi& ui = {});

// The merge dialog (frmMerge): what its "Merge" button does and what the editor runs afterwards.
inline constexpr const char* kMergeCancel = "CANCEL";
enum class MergeKind { None, RuleSet, Arachnids };
struct MergeDialogChoice {
    bool merge = false; // false: Cancel, Escape or closed
    std::string type;
    std::string location; // "Web" or "Local File"
    std::string fileName;
};
// The types offered by the list (the third is typed).
std::vector<std::string> MergeTypeChoices();
// Runs the button's work (download and unpack as needed), sets app.MergeSource, and returns
// what the editor's command runs next.
MergeKind RunMergeDialog(App& app, const PolicyEntry& policy, const MergeDialogChoice& choice,
                         const DownloadUi& ui = {});

// The update-location dialog (frmUpdateLoc).
// The locations its list offers: every location of the list once, in order.
std::vector<std::string> UpdateLocChoices(const std::vector<IdsVersion>& rows);
// "OK": false (the dialog stays open) with a blank name or location; otherwise appends a row
// (caption beginning "Add", the new row selected) or changes the selected row ("Edit").
bool UpdateLocOk(const std::string& caption, const std::string& name, const std::string& location,
                 std::vector<IdsVersion>& rows, int& selected);

} // namespace bw
