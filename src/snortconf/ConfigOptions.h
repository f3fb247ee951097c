#pragma once
#include <string>
#include <vector>

namespace bw {

struct ConfigOptions {
    bool operator==(const ConfigOptions&) const = default;
};

} // namespace bw
