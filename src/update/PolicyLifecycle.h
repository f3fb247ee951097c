#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"

namespace bw {

// The contents of the policy dialog (add or edit one PolicyEntry).
struct PolicyForm {
    bool editing = false;
    size_t position = 0; // the policy being edited
    std::string Name, IDS, Loc, Desc;
    bool eRules = false, NewDisable = false, Locked = false, QuickCheck = false;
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

// The policy dialog's OK. Returns false when the dialog stays open (its message shown).
// On success the record is added or changed and, when asked, the directory filled.
bool SubmitPolicy(App& app, PolicyForm& form);

// Fills the directory of the policy at target from a location kind ("Web" or another) and a
// source name (an IDS version or a policy). With reset the user is asked first; false when the
// answer was not Yes. Failed file operations are skipped; the closing message comes regardless.
bool FillPolicy(App& app, size_t target, const std::string& kind, const std::string& sourceName, bool reset);

// The copy dialog's "Copy". False when the dialog stays open (its message shown).
bool CopyPolicy(App& app, size_t source, const std::string& newName, const std::string& newDir);

// Removes the record at position and logs it; the policy's files stay on disk.
void RemovePolicy(App& app, size_t position);

// The policy directory of a snort.conf path, with its trailing separator ("/x/y/").
std::string PolicyDirOf(const std::string& confPath);

} // namespace bw
