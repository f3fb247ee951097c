#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bw {

// One rule that differs between two policies, known by gid:sid.
struct RuleDifference {
    enum class Kind { Added, Removed, Changed, Enabled, Disabled };
    Kind kind = Kind::Changed;
    std::int32_t gid = 1, sid = 0;
    std::int32_t oldRev = 0, newRev = 0;
    // Changed: only the descriptive parts differ (msg, classtype, priority, references,
    // metadata, rev); header and detection options are the same.
    bool metadataOnly = false;
    std::string msg;   // the newer text's message (the old one for a removed rule)
    std::string group; // its rules file (the old one for a removed rule)
};

// "added", "removed", "changed", "enabled", "disabled".
const char* DifferenceKindName(RuleDifference::Kind kind);

struct PolicyDifferences {
    bool ok = false;
    std::string error;
    std::vector<RuleDifference> rules; // by gid:sid, then kind
    // The lines of the first snort.conf missing from the second ("-" first) and of the second
    // missing from the first ("+" first), from a plain line diff.
    std::vector<std::string> confLines;
    std::size_t count(RuleDifference::Kind kind) const;
    std::size_t metadataOnlyCount() const;
    // "12 added, 3 removed, 40 changed (5 only metadata), 2 enabled, 1 disabled; 6 snort.conf lines differ"
    std::string summary() const;
    // One line per difference, as the command line prints them.
    std::vector<std::string> lines() const;
    std::string json() const;
    std::string csv() const;
};

// Compares the policies of two snort.conf files as an update reads them (the rules files their
// include lines name, active or commented out). A rule's enabled state is its own (its line
// commented out or not); a group's include line shows in the snort.conf lines.
PolicyDifferences DiffPolicies(const std::string& confA, const std::string& confB);

// Compares the policy of conf with itself as it stood before one of its snapshots, built in work
// (an empty folder the caller made and removes).
PolicyDifferences DiffWithSnapshot(const std::string& conf, const std::string& snapshot,
                                   const std::string& work);

} // namespace bw
