#pragma once
#include <memory>

#include "platform/PatternSet.h"

namespace bw {

// PatternSet over RE2's set matcher: every text is scanned once for all patterns. Patterns use
// RE2's syntax (Perl-like, without back references or look-around).
std::unique_ptr<PatternSet> MakeRe2PatternSet();

} // namespace bw
