#pragma once
#include <string>
#include <vector>

namespace bw {

struct OutputSettings {
    bool operator==(const OutputSettings&) const = default;
};

} // namespace bw
