#pragma once
#include <ostream>
#include <string>

#include "rules/Policy.h"
#include "rules/RuleModel.h"

namespace bw::test {

// A compact picture of a rule's fields, so expectations fit in one table row:
// "E|alert|tcp|src|sp|->|dst|dp|msg|cls|pri|sid|rev|idmef|refs|opts" (D for a disabled rule).
inline std::string Describe(const RuleEntry& e) {
    std::string refs;
    for (const auto& r : e.References)
        refs += (refs.empty() ? "" : " ") + r.System + "," + r.Id;
    return std::string(e.Enabled ? "E" : "D") + "|" + e.Action + "|" + e.Protocol + "|" + e.SrcAddr + "|" +
           e.SrcPort + "|" + e.Direction + "|" + e.DstAddr + "|" + e.DstPort + "|" + e.Msg + "|" +
           e.Classtype + "|" + e.Priority + "|" + std::to_string(e.Sid) + "|" + std::to_string(e.Rev) + "|" +
           e.Idmef + "|" + refs + "|" + e.Options;
}

// A policy with the named empty groups, as the editor has it right after opening.
inline Policy PolicyWithGroups(std::initializer_list<const char*> names) {
    Policy p;
    for (const char* n : names)
        p.Groups.emplace_back().Name = n;
    return p;
}

} // namespace bw::test

namespace bw {
// Readable failure messages for rule comparisons.
inline void PrintTo(const RuleEntry& e, std::ostream* os) {
    *os << bw::test::Describe(e) << " ##" << e.Comment;
}
} // namespace bw
