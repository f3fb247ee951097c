#pragma once
#include <cstddef>
#include <string>

#include "snortconf/ConfigOptions.h"

namespace bw {

struct Policy;

// The edits of the options page on the open policy. Each one marks the policy changed when it
// changes something; an index out of range changes nothing.

void SetOptionValue(Policy& policy, const ConfigOptionRow& row, const std::string& text);
void SetOptionFlag(Policy& policy, const ConfigOptionRow& row, bool on);
// The four exclusions of "checksum_mode:" by name: "noicmp", "noip", "notcp", "noudp".
void SetChecksumExclusion(Policy& policy, const std::string& name, bool on);
bool ChecksumExclusion(const ConfigOptions& o, const std::string& name);

// Up and down swap the rule-order entry with its neighbour; the result is the row to keep selected.
std::size_t RuleOrderUp(Policy& policy, std::size_t selected);
std::size_t RuleOrderDown(Policy& policy, std::size_t selected);

// The policy's own reference list (reference.config) and its directory on the sensor.
void AddPolicyReference(Policy& policy, const std::string& type, const std::string& url);
bool EditPolicyReference(Policy& policy, std::size_t selected, const std::string& type,
                         const std::string& url);
bool DeletePolicyReference(Policy& policy, std::size_t selected);
void SetReferenceDir(Policy& policy, const std::string& text);

} // namespace bw
