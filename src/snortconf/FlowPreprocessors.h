#pragma once
#include <string>
#include <vector>

namespace bw {

struct FlowSettings {
    bool operator==(const FlowSettings&) const = default;
};

} // namespace bw
