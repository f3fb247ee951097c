#include "cli/CliVerbs.h"

namespace bw::cli {

// Each room adds its verbs here.
std::vector<Verb> AllVerbs() {
    std::vector<Verb> v;
    return v;
}

} // namespace bw::cli
