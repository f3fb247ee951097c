#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/RuleModel.h"

namespace bw {

struct Policy;

inline constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

// Index of the first group whose Name equals name exactly, or kNoGroup.
std::size_t FindGroup(const Policy& policy, std::string_view name);

// Parses one rule text into the first group named strGroup2. Without an entry the rule is
// appended (or fills the group's lone blank entry); with one, that entry of the group is
// overwritten in place. Bold marks the rule as added or replaced and logs it. Returns false, and
// changes nothing, when there is no such group or no such entry.
bool FillRuleArr(Policy& policy, std::string_view strGroup2, std::string_view strRule2, bool Bold,
                 std::optional<std::size_t> entry = std::nullopt);

// The same with the group given by index, for callers that already hold it.
bool FillRuleArrAt(Policy& policy, std::size_t groupIndex, std::string_view strRule2, bool Bold,
                   std::optional<std::size_t> entry = std::nullopt);

// Prepares an entry to be parsed again in place: empties Classtype and Options, drops References.
void clearnode(Policy& policy, std::size_t groupIndex, std::size_t entryIndex);

// The rule line of an entry without a line terminator; empty for a blank entry.
std::string FormatRule(const RuleEntry& entry);
// Appends the rule line of an entry to out (nothing for a blank entry).
void AppendFormattedRule(const RuleEntry& entry, std::string& out);

// Hands out the next local signature id (NextSid + 1) and raises the counter.
std::int32_t TakeNextSid(Policy& policy);

// Gives every rule without a sid one from the counter, after raising the counter past every local
// sid of the policy (so a number handed out never meets one a later file holds).
void AssignMissingSids(Policy& policy);

// A rule's comment lines from free text: every non-blank line that is not already a comment gets
// "## " in front, each line ends in "\n"; "" stays "".
std::string CommentLines(std::string_view text);

// The local ids: rules keep them as read; new numbers are handed out above the highest one.
inline constexpr std::int32_t kLocalSidFirst = 1000000;
inline constexpr std::int32_t kLocalSidLast = 2000000;

} // namespace bw
