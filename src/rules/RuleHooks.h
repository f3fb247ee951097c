#pragma once
#include <string>
#include <string_view>

namespace bw {

struct Policy;

// Every rule line read from a rules file passes through here before it is parsed; the policy
// check may rewrite unknown address variables in place. For now the line is left as it is.
void ResolveRuleVars(Policy& policy, std::string& line);

// Every classtype value the parser meets passes through here; the result is stored, an empty
// result stores none. For now the value is returned unchanged.
std::string ResolveClasstype(Policy& policy, std::string_view value);

} // namespace bw
