#pragma once
#include <string>
#include <vector>

namespace bw {

struct SideFiles {
    bool operator==(const SideFiles&) const = default;
};

} // namespace bw
