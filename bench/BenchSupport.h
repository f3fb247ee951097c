#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/QuietPrompter.h"

namespace bw::bench {

std::string TestDataDir();
// Peak resident set size of this process so far, in bytes (VmHWM).
std::size_t PeakRssBytes();
// Current resident set size in bytes (VmRSS).
std::size_t CurrentRssBytes();

} // namespace bw::bench
