#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct App;
struct Policy;

// --- resolvers used while rules are read ---

// Checks the source and destination address of a rule line against the policy's variables and
// rewrites an unknown "$NAME" through VarSubstitutions, asking the user when no answer is known.
// Without an interactive environment an unknown variable is left as it is.
void ResolveUnknownVars(Policy& policy, std::string& line);

// The classtype to store for a rule's classtype value: the value in lower case when the policy
// knows it, a remembered substitution, or the user's answer; empty text to store none.
// Without an interactive environment an unknown classtype is returned unchanged.
// (The rule reader's hooks ResolveRuleVars and ResolveClasstype call these two.)
std::string ResolveUnknownClasstype(Policy& policy, std::string_view value);

// --- the on-demand check ---

struct CheckChoice {
    bool DupeSids = true; // "Check for Duplicate SIDs"
    bool Vars = true;     // "Check Variables"
    bool Class = true;    // "Check Classifications"
    bool Includes = true; // include lines naming files the policy folder does not have
    // Flowbits tested by loaded rules that none sets, and set but never tested (warnings).
    bool Flowbits = true;
    // Nothing will be written (the command line's check): the renumbering is reported as what
    // a save would do.
    bool ReportOnly = false;
};

enum class CheckKind { DupeSids, Vars, Class };

// Called with "Checking" before and "Done" after each chosen check (the check window's labels).
using CheckStatusFn = std::function<void(CheckKind, const std::string& status)>;

// What the checks found. Errors are what makes Snort refuse the policy (or, for duplicates, load
// one rule in place of another); warnings are things Snort loads the policy with, worth a look.
struct CheckReport {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // The report window's list: the errors, then the warnings.
    std::vector<std::string> lines() const;
};

// Runs the chosen checks over the open policy. Only what Snort loads is checked: the enabled rules
// of included files. Duplicates are renumbered in memory unless ReportOnly (PolicyChanged is not set).
CheckReport RunPolicyChecks(Policy& policy, const CheckChoice& choice = {}, const CheckStatusFn& status = {});
// The same as the lines of the report window, in the order found.
std::vector<std::string> CheckPolicy(Policy& policy, const CheckChoice& choice = {},
                                     const CheckStatusFn& status = {});

// How a report names a rule: its sid, or gid:sid when the generator is not 1.
std::string RuleIdText(std::int32_t gid, std::int32_t sid);

// The text of the box shown when a check found nothing.
inline constexpr const char* kNoErrorsText = "Found NO errors in the policy";
inline constexpr const char* kNoErrorsTitle = "Policy Check";
// The report window's title while it shows check results.
inline constexpr const char* kCheckReportTitle = "Check policy Status";

// "Start" of the check window for the open policy: the report list (app.MergeReport) is emptied and
// filled with the check's lines. When nothing was found the box "Found NO errors in the policy" is
// shown and the list is left empty; otherwise true is returned and the caller shows the report
// window titled kCheckReportTitle, then empties app.MergeReport.
bool CheckOpenPolicy(App& app, const CheckChoice& choice = {}, const CheckStatusFn& status = {});

// Rules are the same rule when their gid:sid is. Among the rules Snort loads, every copy but the
// last (in group and rule order, the order Snort reads them) of a gid-1 id is an error and, with
// renumber, takes NextSid + 1; copies of another generator's id are reported, not renumbered.
// Copies Snort does not load (disabled, or in an excluded file) make a warning.
void CheckDuplicateSids(Policy& policy, bool renumber, CheckReport& report);
// CheckDuplicateSids with renumbering, its errors and then its warnings appended to report.
void RenumberDuplicateSids(Policy& policy, std::vector<std::string>& report);

// Active include lines of the policy's snort.conf whose file (by its bare name, as the policy
// folder keeps it) is not in the policy folder, or whose path names a variable Snort does not know.
void CheckIncludes(const Policy& policy, std::vector<std::string>& report);
void CheckVars(const Policy& policy, std::vector<std::string>& report);
void CheckVarItem(const Policy& policy, const std::string& sVal, std::int32_t iSID,
                  std::vector<std::string>& report);
void CheckClass(const Policy& policy, std::vector<std::string>& report);
void CheckClassItem(const Policy& policy, const std::string& sVal, std::int32_t iSID,
                    std::vector<std::string>& report);

} // namespace bw
