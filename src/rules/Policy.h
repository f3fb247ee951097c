#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppSettings.h"
#include "platform/QuietPrompter.h"
#include "rules/RuleModel.h"
#include "snortconf/SnortConfig.h"

namespace bw {

class Prompter;
class EventLog;

// What a policy's operations need from the program around them.
struct PolicyEnv {
    Prompter* prompter = nullptr;
    EventLog* log = nullptr;
    const AppSettings* settings = nullptr;
    // False for command-line use: unknown variables and classtypes are left as they are.
    bool interactive = true;
    // The rules-file rewrite of an update keeps "<-" rules as written instead of turning them round.
    bool keepBackDirection = false;
    // The attached prompter, or the quiet one.
    Prompter& ask() const { return prompter ? *prompter : DefaultPrompter(); }
};

// One entry of SidList: a signature id and its sid-msg.map text.
struct SidPair {
    std::int32_t Sid = 0;
    std::string Text;
    std::int32_t Gid = 1; // gid-1 rules go into sid-msg.map, the others into gen-msg.map
    bool operator==(const SidPair&) const = default;
};

// One open policy: the editor's model from opening to closing.
struct Policy {
    PolicyEnv env;

    std::vector<RuleGroup> Groups;
    std::int32_t NextSid = 1000000;
    std::string PendingComment;
    SnortConfig Config;

    std::string ConfPath;     // the snort.conf path
    std::string PolicyDir;    // its directory
    std::string SnortVersion; // e.g. "2.3.2"
    std::string Name;         // the policy's name in the policy list
    int PolicyIndex = -1;     // its position in the policy list
    bool Locked = false;      // the policy entry's Locked flag
    bool Loaded = false;      // the opening stages have run
    bool PolicyChanged = false;
    bool RuleDirty = false;
    // While a whole policy is read, rules without a sid wait for AssignMissingSids.
    bool DeferNewSids = false;

    std::vector<SidPair> SidList;
    std::vector<std::pair<std::string, std::string>> VarSubstitutions;   // unknown -> replacement
    std::vector<std::pair<std::string, std::string>> ClassSubstitutions; // unknown -> replacement

    // The line ending snort.conf was read with, kept for the files the program writes beside it.
    std::optional<LineEnding> ConfEol;

    // Files another room keeps beside the policy's own (the editor's tuning lists): WritePolicyFiles
    // writes them with the others and adds whatever could not be written to its list.
    std::function<void(const Policy&, std::vector<std::string>& failed)> writeExtraFiles;

    LineEnding eol() const {
        if (ConfEol) return *ConfEol;
        return env.settings ? env.settings->FileFormat : LineEnding::LF;
    }
};

} // namespace bw
