#pragma once
#include <string>
#include <vector>

namespace bw {

struct PreprocessorSettings {
    bool operator==(const PreprocessorSettings&) const = default;
};

} // namespace bw
