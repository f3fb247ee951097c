/*
 * Implements the batch rule commands. Input is first checked for some non-blank text and a target,
 * with a message box for the first check that fails. The text is then split into rule texts, where
 * a trailing backslash joins a line to the next. Each rule text is merged into the target group
 * through MergeRule, marking the policy changed as it goes. A second path appends a raw text to
 * local.rules in each selected, named policy and stops at the first file it cannot read or write.
 */
#include "editor/BatchAdd.h"

#include "app/App.h"
#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"
#include "update/MergeEngine.h"

namespace bw {

bool BatchAddInputOk(Prompter& prompter, const std::string& text, std::optional<std::size_t> target) {
    // Blank text is what the box holds after only Enter, Tab or spaces.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        prompter.message("Please Enter Rules to Batch Add", "Enter Rules", MsgIcon::Information,
                         MsgButtons::OK);
        return false;
    }
    // The blank-text check runs first, so blank text with no target shows only the "Enter Rules"
    // box.
    if (!target) {
        prompter.message("Select a group to add the rules to", "Select Group", MsgIcon::Information,
                         MsgButtons::OK);
        return false;
    }
    return true;
}

std::vector<std::string> BatchRuleTexts(const std::string& text) {
    std::vector<std::string> rules;
    std::string pending;
    for (std::string line : SplitLines(text, false)) {
        // Drops the CR that CRLF text leaves at each line end before trimming.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = TrimSpaces(line);
        if (line.empty()) continue;
        // The backslash is removed after trimming, so a space before it survives: "alert tcp \"
        // then "any any" joins to "alert tcp any any". "tcp\" then "any" gives "tcpany".
        if (line.back() == '\\') {
            line.pop_back();
            pending += line;
            continue;
        }
        pending += line;
        // The final trim removes any space that a continued line left at the end. Text still
        // pending when the loop ends is never pushed.
        rules.push_back(TrimSpaces(pending));
        pending.clear();
    }
    return rules;
}

bool BatchAdd(App& app, Policy& policy, const std::string& text, std::optional<std::size_t> target,
              const std::function<void()>& showReport) {
    // False comes only from the input checks; a run that stops early still returns true.
    if (!BatchAddInputOk(app.prompter(), text, target)) return false;
    app.log.info("Starting Batch Add/Merge", true);
    // The report is cleared first, so showReport shows only this run's merges.
    app.MergeReport.clear();
    // *target is safe here because BatchAddInputOk returned false for an empty target.
    for (const std::string& rule : BatchRuleTexts(text)) {
        // A target that is not a group ends the run; rules merged before stay.
        if (!MergeRule(app, policy, rule, *target)) break;
        policy.PolicyChanged = true;
        // Lets the UI process events between rules during a long batch.
        app.prompter().processEvents();
    }
    if (showReport) showReport();
    // Marks the policy changed even when no rule text came out of the split, for example when
    // every line was a continuation.
    policy.PolicyChanged = true;
    return true;
}

std::vector<std::size_t> AddRuleToSelectedPolicies(App& app, const std::vector<std::size_t>& selected,
                                                   const std::string& text) {
    std::vector<std::size_t> written;
    // The line ending follows the configured file format.
    const std::string eol(EolText(app.settings.FileFormat));
    for (std::size_t i = 0; i < app.policies.size(); ++i) {
        bool chosen = false;
        // Membership is tested per policy, so a position listed twice in selected is still written
        // only once.
        for (std::size_t s : selected)
            chosen = chosen || s == i;
        // Unnamed policies are skipped silently and do not stop the run.
        if (!chosen || app.policies[i].Name.empty()) continue;
        const std::string path = DirOfConf(app.policies[i].Dir) + kBatchLocalRules;
        std::string content;
        // break, not continue: one unreadable or unwritable file ends the whole run, and written
        // lists only the policies done before it.
        if (!ReadWholeFile(path, content)) break;
        content += text;
        content += eol;
        if (!WriteFileAtomic(path, content)) break;
        written.push_back(i);
    }
    return written;
}

} // namespace bw
