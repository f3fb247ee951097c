#pragma once
#include <string>
#include <vector>

namespace bw::cli {

// Exit status: 0 success, 1 the operation failed, 2 bad usage (one line on stderr).
using VerbFn = int (*)(const std::vector<std::string>& args);

struct Verb {
    std::string name;
    std::string usage;
    std::string summary;
    VerbFn run;
};

// Every verb; each room's verbs live in cli/Cli<Room>.cpp.
std::vector<Verb> AllVerbs();

} // namespace bw::cli
