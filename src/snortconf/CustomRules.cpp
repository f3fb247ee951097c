/*
 * Edits the custom rule types and custom lines of a policy's config, converting between the stored
 * line lists and the CR LF text of the page's text boxes. Every change to a rule type marks the
 * policy changed. Adding or toggling one also logs a message when the policy's environment has a
 * log.
 */
#include "snortconf/CustomRules.h"

#include "app/EventLog.h"
#include "rules/Policy.h"
#include "snortconf/SnortConfig.h"

namespace bw {

namespace {

void LogInfo(Policy& policy, const std::string& text, bool verbose) {
    if (policy.env.log) policy.env.log->info(text, verbose);
}

// No separator follows the last line, so joining what SplitBoxLines made of "a\r\nb" gives
// "a\r\nb" back.
std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

} // namespace

std::vector<std::string> SplitBoxLines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t len = end - start;
        // Only one carriage return right before the break is dropped, so "a\r\nb\n" gives "a", "b"
        // and a last empty line. A final "a\r" still gives "a".
        if (len > 0 && text[start + len - 1] == '\r') --len;
        lines.push_back(text.substr(start, len));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::size_t AddCustomRuleType(Policy& policy) {
    CustomRuleType rt;
    rt.Name = kNewCustomRuleName;
    rt.Enabled = false;
    policy.Config.RuleTypes.push_back(std::move(rt));
    LogInfo(policy, "Added new Custom Rule", false);
    policy.PolicyChanged = true;
    return policy.Config.RuleTypes.size() - 1;
}

bool DeleteCustomRuleType(Policy& policy, std::size_t index) {
    auto& list = policy.Config.RuleTypes;
    if (index >= list.size()) return false;
    // Erasing shifts every later rule type down by one, so an index the caller holds past this one
    // then points at the next type.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    policy.PolicyChanged = true;
    return true;
}

bool RenameCustomRuleType(Policy& policy, std::size_t index, const std::string& name) {
    auto& list = policy.Config.RuleTypes;
    if (index >= list.size()) return false;
    if (!name.empty()) list[index].Name = name;
    policy.PolicyChanged = true;
    return true;
}

bool SetCustomRuleTypeEnabled(Policy& policy, std::size_t index, bool enabled) {
    auto& list = policy.Config.RuleTypes;
    if (index >= list.size()) return false;
    list[index].Enabled = enabled;
    policy.PolicyChanged = true;
    LogInfo(policy, (enabled ? "Enabled Custom Rule" : "Disabled Custom Rule") + list[index].Name, true);
    return true;
}

std::string CustomRuleBodyText(const CustomRuleType& rt) {
    return JoinCrLf(rt.Body);
}

bool SetCustomRuleBodyText(Policy& policy, std::size_t index, const std::string& text) {
    auto& list = policy.Config.RuleTypes;
    if (index >= list.size()) return false;
    list[index].Body = SplitBoxLines(text);
    policy.PolicyChanged = true;
    return true;
}

std::string CustomLinesText(const Policy& policy) {
    return JoinCrLf(policy.Config.CustomLines);
}

void SetCustomLinesText(Policy& policy, const std::string& text) {
    policy.Config.CustomLines = SplitBoxLines(text);
}

} // namespace bw
