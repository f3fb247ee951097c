/*
 * Merges arachNIDS rules from the file at app.MergeSource into the policy. For each line with an
 * arachNIDS reference whose id the policy lacks, the msg is rewritten so its category prefix picks
 * the group, variables are resolved and the rule is filled into that group, then recorded in
 * app.MergeReport. Ids are compared ignoring case, and the known set grows as rules are added. The
 * hooks let the caller show new groups, the report and a rebuilt tree.
 */
#include "update/ArachnidsMerge.h"

#include <unordered_set>

#include "app/App.h"
#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RuleHooks.h"
#include "rules/RuleParser.h"

namespace bw {

namespace {

void CollectIds(const RuleEntry& rule, std::unordered_set<std::string>& ids) {
    for (const auto& ref : rule.References)
        if (ToLowerAscii(ref.System) == "arachnids") ids.insert(ToLowerAscii(ref.Id));
}

std::size_t LastGroupNamed(const Policy& policy, const std::string& name) {
    std::size_t found = kNoGroup;
    for (std::size_t i = 0; i < policy.Groups.size(); ++i)
        if (policy.Groups[i].Name == name) found = i;
    return found;
}

} // namespace

std::string ArachnidsId(const std::string& line) {
    static const std::string kKey = "reference: arachnids,";
    for (const auto& piece : SplitTrimmed(line, ';'))
        if (piece.compare(0, kKey.size(), kKey) == 0) return piece.substr(piece.find(',') + 1);
    return {};
}

bool RebuildArachnidsRule(const std::string& line, std::string& rebuilt, std::string& category) {
    std::size_t paren = line.find('(');
    if (paren == std::string::npos) return false;
    std::vector<std::string> pieces = SplitTrimmed(line.substr(paren + 1), ';');
    bool haveMsg = false;
    for (auto& piece : pieces) {
        if (piece.compare(0, 4, "msg:") != 0) continue;
        const std::string value = piece.substr(4);
        const std::size_t slash = value.find('/');
        if (slash == std::string::npos) return false;
        const std::string tail = value.substr(slash + 1);
        const std::size_t underscore = tail.find('_');
        // Example: msg:"IDS123/trojan_bo-ping" gives tail trojan_bo-ping", category trojan and the
        // piece msg:"bo-ping"; a missing slash or underscore, or an empty category, refuses the
        // line.
        if (underscore == std::string::npos || underscore == 0) return false;
        category = tail.substr(0, underscore);
        piece = "msg:\"" + tail.substr(underscore + 1);
        haveMsg = true;
    }
    if (!haveMsg) return false;
    // The pieces are joined with "; " after the text up to the first parenthesis; when several msg
    // pieces occur, the last one sets the category.
    rebuilt = line.substr(0, paren) + "(";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) rebuilt += "; ";
        rebuilt += pieces[i];
    }
    return true;
}

int MergeArachnids(App& app, Policy& policy, const MergeHooks& hooks) {
    app.log.info("Starting Merge of Whitehat/arachNIDS Ruleset", true);
    policy.VarSubstitutions.clear();
    app.MergeReport.clear();
    std::string text;
    std::vector<std::string> lines;
    // A file that cannot be read leaves no lines, so the merge ends with the no-new-rules message.
    if (ReadWholeFile(app.MergeSource, text)) lines = SplitLines(text, false);
    app.MergeReport.push_back("Group: arachNIDS");

    // Every arachNIDS id the policy references, kept up to date as rules are added.
    std::unordered_set<std::string> known;
    for (const auto& g : policy.Groups)
        for (const auto& r : g.Rules)
            CollectIds(r, known);

    int added = 0;
    for (const auto& raw : lines) {
        if (raw.empty() || raw.find("arachnids,") == std::string::npos) continue;
        const std::string id = ArachnidsId(raw);
        // A line without an id is never taken for one already present.
        if (!id.empty() && known.count(ToLowerAscii(id))) continue;
        if (raw.find("msg:") == std::string::npos) continue;
        std::string line = TrimSpaces(raw);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string rule, category;
        if (!RebuildArachnidsRule(line, rule, category)) continue;

        // The group is the last one named after the category; failing that, a new "trojan" group
        // for the trojan category, else the "arachNIDS" group, made when missing.
        std::size_t g = LastGroupNamed(policy, category);
        if (g == kNoGroup) {
            const bool trojan = category == "trojan";
            const std::string name = trojan ? "trojan" : "arachNIDS";
            g = trojan ? kNoGroup : LastGroupNamed(policy, name);
            if (g == kNoGroup) {
                RuleGroup ng;
                ng.Name = name;
                policy.Groups.push_back(std::move(ng));
                g = policy.Groups.size() - 1;
                const std::string shown = trojan ? "Trojan" : "arachNIDS";
                if (hooks.groupAdded) hooks.groupAdded(g, shown, true);
                app.log.info("Added Group: " + shown, true);
            }
        }
        ResolveRuleVars(policy, rule);
        // A rule the fill refuses is skipped, though a group made for it stays.
        if (!FillRuleArrAt(policy, g, rule, true)) continue;
        // The ids of the group's last rule join the known set, so a later line with one of them is
        // skipped.
        CollectIds(policy.Groups[g].Rules.back(), known);
        app.MergeReport.push_back(rule);
        ++added;
    }

    if (added > 0) {
        policy.PolicyChanged = true;
        const std::string caption = "Found " + std::to_string(added) + " New Rules";
        app.log.info(caption, true);
        if (hooks.showReport) hooks.showReport(caption);
        if (hooks.rebuildTree) hooks.rebuildTree();
    } else {
        // With nothing added the user gets a message box and no hook is called.
        app.prompter().message("No new rules found", "Merge Rules", MsgIcon::None, MsgButtons::OK);
        app.log.info("No new rules found", true);
    }
    return added;
}

} // namespace bw
