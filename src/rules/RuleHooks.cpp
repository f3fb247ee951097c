#include "rules/RuleHooks.h"

#include "rules/Policy.h"

namespace bw {

void ResolveRuleVars(Policy& /*policy*/, std::string& /*line*/) {}

std::string ResolveClasstype(Policy& /*policy*/, std::string_view value) {
    return std::string(value);
}

} // namespace bw
