/*
 * Passes each rule line and each classtype value the parser reads to the policy check's resolvers
 * for unknown variables and unknown classtypes.
 */
#include "rules/RuleHooks.h"

#include "rules/Policy.h"
#include "rules/PolicyCheck.h"

namespace bw {

void ResolveRuleVars(Policy& policy, std::string& line) {
    ResolveUnknownVars(policy, line);
}

std::string ResolveClasstype(Policy& policy, std::string_view value) {
    return ResolveUnknownClasstype(policy, value);
}

} // namespace bw
