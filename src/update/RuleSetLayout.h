#pragma once
#include <string>
#include <vector>

namespace bw {

// What a rule set holds, found by looking at it rather than at a fixed path: every layout
// published since Snort 2.4 (the 2.9 snapshot with etc/, rules/, preproc_rules/ and so_rules/;
// the 2.3-era snapshot with rules/snort.conf; Emerging Threats; the community archive), an
// unpacked folder of rules files, a single .rules file, or a .conf with its files beside it.
struct RuleSetLayout {
    enum class Kind { None, Snapshot29, Snapshot23, EmergingThreats, Community, Folder, ConfFile, RulesFile };
    Kind kind = Kind::None;
    // The folder or file the set was described from (below a lone wrapping folder of an unpacked
    // archive, the folder that holds the layout).
    std::string root;
    // The set's own snort.conf-like file (include lines, var lines), empty when it has none.
    std::string confPath;
    // The rules files to merge, as absolute paths, in merge order: those the conf names first
    // (active or commented include lines, in their order), then the set's other rules files.
    // A group is named by a file's name without ".rules".
    std::vector<std::string> rulesFiles;
    // Side files the set ships, absolute paths, empty when absent.
    std::string classificationConfig, referenceConfig, thresholdConf, sidMsgMap, genMsgMap, unicodeMap;
    // The reputation preprocessor's lists (white_list.rules, black_list.rules): named like rules
    // files but holding addresses, so never merged; a policy built from the set needs them.
    std::vector<std::string> listFiles;
    // With kind None: what was looked for and not found, as a sentence for the user.
    std::string error;
    bool ok() const { return kind != Kind::None; }
};

// Describes the rule set at path (a folder, a .conf or a .rules file). eRules and editorMode
// keep today's rule: an editor merge without "experimental rules" skips experimental.rules.
RuleSetLayout DescribeRuleSet(const std::string& path, bool editorMode = false, bool eRules = true);

// The archive members a rule set may need (rules files, confs, maps, lists, licences), for a
// single extraction: precompiled rules and documentation stay packed.
const std::vector<std::string>& RuleSetMemberPatterns();

// A short name of a layout for logs and reports ("Snort 2.9 snapshot", ...).
const char* RuleSetKindName(RuleSetLayout::Kind kind);

} // namespace bw
