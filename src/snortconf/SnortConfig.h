#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "snortconf/ConfigOptions.h"
#include "snortconf/FlowPreprocessors.h"
#include "snortconf/OutputModules.h"
#include "snortconf/Preprocessors.h"
#include "snortconf/SideFiles.h"

namespace bw {

struct SnortVariable {
    std::string Name;
    std::string Value;
    bool Enabled = true;
    bool operator==(const SnortVariable&) const = default;
};

struct CustomRuleType {
    std::string Name;
    bool Enabled = true;
    std::vector<std::string> Body;
    bool operator==(const CustomRuleType&) const = default;
};

// The snort.conf a policy was read from, kept so that a save rewrites only what the model changed
// and leaves every other line of the file as it stood.
struct ConfSource {
    // A run of physical lines: one directive (with its continuations or its ruletype block), or
    // a line the model does not own (comment, blank, commented directive).
    struct Unit {
        std::size_t first = 0;
        std::size_t last = 0; // one past the unit's last line
        // What the writer renders for this directive; empty for lines written as they stand.
        std::string key;
        bool header = false; // the program's own header, written fresh at every save
        bool open = false;   // continued past the end of the file: no line may follow it
    };
    std::vector<std::string> lines; // physical lines without their line ends
    std::vector<Unit> units;
    // Every key's rendered directives right after reading (multi-line ones joined by "\n"), so the
    // writer can tell a directive the user changed from one the model merely renders differently.
    std::unordered_map<std::string, std::vector<std::string>> baseline;
    // Where each key's directives stood in the layout order then: a directive the user moved
    // against the others is written where it now belongs.
    std::unordered_map<std::string, std::vector<std::size_t>> rank;
    bool fromFile = false; // set by the reader, even for a file of no lines

    bool empty() const { return !fromFile; }
    // How the file looked is not a setting: two models are equal whatever files they came from.
    bool operator==(const ConfSource&) const { return true; }
};

// Everything of snort.conf other than the rules.
struct SnortConfig {
    std::vector<SnortVariable> Variables;
    PreprocessorSettings Pre;
    FlowSettings Flow;
    OutputSettings Out;
    ConfigOptions Options;
    SideFiles Side;
    std::vector<CustomRuleType> RuleTypes; // numbered from 1 in the documents; stored from 0 here
    std::vector<std::string> CustomLines;
    ConfSource Source; // empty for a policy not read from a file
    bool operator==(const SnortConfig&) const = default;
};

} // namespace bw
