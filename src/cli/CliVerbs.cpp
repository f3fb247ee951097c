#include "cli/CliVerbs.h"

namespace bw::cli {

int PolicyCheckVerb(const std::vector<std::string>& args); // CliPolicy.cpp
int PolicySaveVerb(const std::vector<std::string>& args);  // CliPolicy.cpp
int RunList(const std::vector<std::string>& args);         // CliApp.cpp
void AddDeployVerbs(std::vector<Verb>& v);                 // CliDeploy.cpp
int MergeVerb(const std::vector<std::string>& args);       // CliUpdate.cpp
int UpdateVerb(const std::vector<std::string>& args);      // CliUpdate.cpp

// Each room adds its verbs here.
std::vector<Verb> AllVerbs() {
    std::vector<Verb> v;
    v.push_back(
        {"check", "check <snort.conf> [--force]",
         "open a policy without questions and report duplicate SIDs, unknown variables and classtypes",
         &PolicyCheckVerb});
    v.push_back({"save", "save <snort.conf> [--to DIR] [--force]",
                 "open a policy and save it in the program's own layout (into DIR when given)",
                 &PolicySaveVerb});
    v.push_back({"list", "list policies|sensors", "print the policy or sensor list, one tab-separated line a record",
                 &RunList});
    AddDeployVerbs(v);
    v.push_back(
        {"merge", "merge <snort.conf> <source>",
         "merge a rule set (.conf, .rules, .tar.gz or .zip) into a policy's rules files and sid-msg.map",
         &MergeVerb});
    v.push_back({"update", "update [NAME...]",
                 "quick-update the named policies of the settings (all when none named)", &UpdateVerb});
    return v;
}

} // namespace bw::cli
