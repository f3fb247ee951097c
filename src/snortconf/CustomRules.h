#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace bw {

struct Policy;
struct CustomRuleType;

inline constexpr const char* kNewCustomRuleName = "<New_Custom_Rules>";

// The operations of the custom rule types and custom lines page. Every index is a position in
// policy.Config.RuleTypes; an index out of range changes nothing and returns false.

// Appends a disabled rule type named "<New_Custom_Rules>" with an empty body; returns its index.
std::size_t AddCustomRuleType(Policy& policy);
bool DeleteCustomRuleType(Policy& policy, std::size_t index);
// An empty name keeps the old one; the policy is marked changed either way.
bool RenameCustomRuleType(Policy& policy, std::size_t index, const std::string& name);
bool SetCustomRuleTypeEnabled(Policy& policy, std::size_t index, bool enabled);

// The body as the page's text box shows it (lines joined by CR LF), and back.
std::string CustomRuleBodyText(const CustomRuleType& rt);
bool SetCustomRuleBodyText(Policy& policy, std::size_t index, const std::string& text);

// The custom lines as the page's text box shows them, and back. Setting them does not mark the
// policy changed.
std::string CustomLinesText(const Policy& policy);
void SetCustomLinesText(Policy& policy, const std::string& text);

// Splits a text box's content at CR LF (a lone LF also ends a line).
std::vector<std::string> SplitBoxLines(const std::string& text);

} // namespace bw
