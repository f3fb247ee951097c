/*
 * Applies the options page's edits to the open policy's config, writing through member pointers or
 * list indexes. PolicyChanged is set only when a stored value actually differs or a list is
 * altered. Unknown exclusion names, rows without the matching member pointer, and out-of-range
 * indexes leave the policy unchanged.
 */
#include "snortconf/OptionsEdits.h"

#include <utility>

#include "rules/Policy.h"

namespace bw {

namespace {

// Null for any other name, which the setter treats as a no-op and the query as false.
bool ConfigOptions::*ExclusionFlag(const std::string& name) {
    if (name == "noicmp") return &ConfigOptions::checksum_noicmp;
    if (name == "noip") return &ConfigOptions::checksum_noip;
    if (name == "notcp") return &ConfigOptions::checksum_notcp;
    if (name == "noudp") return &ConfigOptions::checksum_noudp;
    return nullptr;
}

// Out of range, or at the edge in the move direction, the index comes back unchanged and nothing
// is marked. Otherwise the returned index follows the moved entry: in a list of 5, i = 2 moving up
// swaps entries 2 and 1 and returns 1.
std::size_t SwapOrder(Policy& policy, std::size_t i, bool up) {
    auto& list = policy.Config.Options.RuleOrder;
    if (i >= list.size() || (up ? i == 0 : i + 1 == list.size())) return i;
    const std::size_t j = up ? i - 1 : i + 1;
    std::swap(list[i], list[j]);
    policy.PolicyChanged = true;
    return j;
}

} // namespace

void SetOptionValue(Policy& policy, const ConfigOptionRow& row, const std::string& text) {
    // A row without a text member, such as a flag row, is ignored here.
    if (!row.value) return;
    std::string& field = policy.Config.Options.*row.value;
    if (field == text) return;
    field = text;
    policy.PolicyChanged = true;
}

void SetOptionFlag(Policy& policy, const ConfigOptionRow& row, bool on) {
    // A row without a flag member is ignored, just as SetOptionValue ignores rows without a value.
    if (!row.flag) return;
    bool& flag = policy.Config.Options.*row.flag;
    if (flag == on) return;
    flag = on;
    policy.PolicyChanged = true;
}

void SetChecksumExclusion(Policy& policy, const std::string& name, bool on) {
    auto flag = ExclusionFlag(name);
    if (!flag) return;
    ConfigOptions& o = policy.Config.Options;
    if (o.*flag == on) return;
    o.*flag = on;
    // The user now picks single exclusions; a read "all" no longer stands for them.
    o.checksum_all = false;
    policy.PolicyChanged = true;
}

// Reads only the single flag; checksum_all is not consulted.
bool ChecksumExclusion(const ConfigOptions& o, const std::string& name) {
    auto flag = ExclusionFlag(name);
    return flag && o.*flag;
}

std::size_t RuleOrderUp(Policy& policy, std::size_t selected) {
    return SwapOrder(policy, selected, true);
}
std::size_t RuleOrderDown(Policy& policy, std::size_t selected) {
    return SwapOrder(policy, selected, false);
}

// Appends without checking for an existing type, so duplicates are possible; the policy is always
// marked changed.
void AddPolicyReference(Policy& policy, const std::string& type, const std::string& url) {
    policy.Config.Side.ReferenceTypes.push_back({type, url});
    policy.PolicyChanged = true;
}

bool EditPolicyReference(Policy& policy, std::size_t selected, const std::string& type,
                         const std::string& url) {
    auto& list = policy.Config.Side.ReferenceTypes;
    if (selected >= list.size()) return false;
    list[selected] = {type, url};
    policy.PolicyChanged = true;
    return true;
}

bool DeletePolicyReference(Policy& policy, std::size_t selected) {
    auto& list = policy.Config.Side.ReferenceTypes;
    if (selected >= list.size()) return false;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(selected));
    policy.PolicyChanged = true;
    return true;
}

// Equal text is not a change, so PolicyChanged stays as it was.
void SetReferenceDir(Policy& policy, const std::string& text) {
    if (policy.Config.Side.ReferenceDir == text) return;
    policy.Config.Side.ReferenceDir = text;
    policy.PolicyChanged = true;
}

} // namespace bw
