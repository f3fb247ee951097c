#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bw {

struct RuleReference {
    std::string System;  // lower case
    std::string Id;      // lower case
    bool operator==(const RuleReference&) const = default;
};

// One rule. An entry with an empty Msg is a blank entry (skipped by tree, listing, writer and sid map).
struct RuleEntry {
    std::string Action;
    std::string Protocol;
    std::string SrcAddr;
    std::string SrcPort;
    std::string Direction;
    std::string DstAddr;
    std::string DstPort;
    std::string Msg;
    std::string Classtype;
    std::string Priority;
    std::int32_t Sid = 0;
    std::int16_t Rev = 0;
    std::string Idmef;
    std::vector<RuleReference> References;
    std::string Options;
    std::string Comment;
    bool Enabled = false;
    bool Bold = false;
    bool operator==(const RuleEntry&) const = default;
};

// One rules file of the policy.
struct RuleGroup {
    std::string Name;
    std::string BaseDir;
    bool Included = false;
    std::string Modified;
    std::vector<RuleEntry> Rules;
    bool operator==(const RuleGroup&) const = default;
};

} // namespace bw
