/*
 * Builds the command-line program's table of verbs, each pairing a name, a usage line and a
 * one-line summary with the function that runs it. AllVerbs makes a fresh vector on every call and
 * appends entries in a fixed order, letting AddDeployVerbs append its own entries partway through.
 * The verb functions are declared here, and each takes a vector of argument strings and returns an
 * int exit status.
 */
#include "cli/CliVerbs.h"

namespace bw::cli {

// Each of these must have exactly the VerbFn signature, since its address is stored in Verb::run;
// a different signature would fail to compile at the push_back that takes its address.
int PolicyCheckVerb(const std::vector<std::string>& args); // CliPolicy.cpp
int PolicySaveVerb(const std::vector<std::string>& args);  // CliPolicy.cpp
int RunList(const std::vector<std::string>& args);         // CliApp.cpp
int PolicyListVerb(const std::vector<std::string>& args);  // CliPolicyList.cpp
// Takes the vector by reference and appends to it, rather than returning entries.
void AddDeployVerbs(std::vector<Verb>& v);                 // CliDeploy.cpp
int MergeVerb(const std::vector<std::string>& args);       // CliUpdate.cpp
int UpdateVerb(const std::vector<std::string>& args);      // CliUpdate.cpp
int SettingsVerb(const std::vector<std::string>& args);    // CliSettings.cpp
int HistoryVerb(const std::vector<std::string>& args);     // CliHistory.cpp
int RollbackVerb(const std::vector<std::string>& args);    // CliHistory.cpp
int DiffVerb(const std::vector<std::string>& args);        // CliHistory.cpp

// Each room adds its verbs here.
std::vector<Verb> AllVerbs() {
    std::vector<Verb> v;
    // Brace initialisation fills Verb in field order: name, usage, summary, run.
    v.push_back(
        {"check", "check <snort.conf> [--force]",
         "open a policy without questions and report duplicate SIDs, unknown variables and classtypes",
         &PolicyCheckVerb});
    v.push_back({"save", "save <snort.conf> [--to DIR] [--force]",
                 "open a policy and save it in the program's own layout (into DIR when given)",
                 &PolicySaveVerb});
    v.push_back({"list", "list policies|sensors",
                 "print the policy or sensor list, one tab-separated line a record", &RunList});
    v.push_back({"policy", "policy add NAME --dir DIR [--ids VERSION] [--desc TEXT] | policy remove NAME",
                 "add a policy (DIR: its folder, or its .conf file) or remove one from the list (its files "
                 "stay), with the policy dialog's checks",
                 &PolicyListVerb});
    // Called at this point so the deploy verbs sit after "policy" and before "merge"; nothing here
    // checks that their names differ from the ones added in this function.
    AddDeployVerbs(v);
    // The exit status 3 named in the summary comes from MergeVerb itself; this table only records
    // the text.
    v.push_back(
        {"merge", "merge <snort.conf> <source> [--dry-run] [--report FILE.json|FILE.csv]",
         "merge a rule set (.conf, .rules, .tar.gz or .zip) into a policy's rules files and sid-msg.map; "
         "--dry-run only shows what would change; exit status 3 when rules changed",
         &MergeVerb});
    v.push_back({"update", "update [NAME...] [--dry-run] [--report FILE.json|FILE.csv] [--no-snort-test]",
                 "quick-update the named policies of the settings (all when none named); with a Snort for "
                 "testing configured, an update Snort refuses is rolled back; exit status 3 when rules "
                 "changed",
                 &UpdateVerb});
    v.push_back(
        {"settings", "settings oinkcode",
         "store the oinkcode read from standard input (a blank line clears it), kept like the passwords",
         &SettingsVerb});
    v.push_back({"history", "history <policy>",
                 "list the snapshots kept of a policy's earlier files: name, time, kind, files, summary",
                 &HistoryVerb});
    v.push_back({"rollback", "rollback <policy> [SNAPSHOT]",
                 "put back a policy's files as a snapshot kept them (the newest when none named)",
                 &RollbackVerb});
    v.push_back(
        {"diff", "diff <policy|DIR> <policy|DIR|SNAPSHOT> [--report FILE.json|FILE.csv]",
         "compare two policies, or a policy with one of its snapshots: rules by gid:sid and the lines "
         "of snort.conf that differ",
         &DiffVerb});
    // Returned by value, so callers may reorder or filter their copy without affecting later
    // calls.
    return v;
}

} // namespace bw::cli
