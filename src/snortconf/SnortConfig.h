#pragma once
#include <string>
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

// Everything of snort.conf other than the rules.
struct SnortConfig {
    std::vector<SnortVariable> Variables;
    PreprocessorSettings Pre;
    FlowSettings Flow;
    OutputSettings Out;
    ConfigOptions Options;
    SideFiles Side;
    std::vector<CustomRuleType> RuleTypes;  // numbered from 1 in the documents; stored from 0 here
    std::vector<std::string> CustomLines;
    bool operator==(const SnortConfig&) const = default;
};

} // namespace bw
