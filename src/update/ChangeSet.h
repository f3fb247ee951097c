#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bw {

struct RuleEntry;

// What happened to one rule in a merge or update. The tuning kinds are recorded by whatever
// switches rules on or off after the merge (the policy's tuning files, the flowbits a rule set
// needs), into the same change set.
enum class ChangeKind {
    Added,
    Updated,
    Moved,
    Removed,
    EnabledByTuning,
    DisabledByTuning,
    EnabledForFlowbits
};
inline constexpr std::size_t kChangeKindCount = 7;

// "added", "updated", "moved", "removed", "enabled by tuning", "disabled by tuning", "enabled for
// flowbits": the words the reports and the window use.
const char* ChangeKindName(ChangeKind kind);

// Whether an updated rule's detection changed. Metadata are msg, reference, classtype, priority,
// rev, metadata (and the identity, gid and sid); everything else, the header included, detects.
enum class DetectionChange { NotCompared, Changed, MetadataOnly };

struct RuleChange {
    ChangeKind Kind = ChangeKind::Added;
    std::int32_t Gid = 1;
    std::int32_t Sid = 0;
    std::string Msg;
    std::string Classtype;
    // The policy's group that holds the rule afterwards.
    std::string Group;
    // The group (rules file) the rule set ships it in; differs from Group for a moved rule, which
    // is updated where it stands. Empty for a rule the set no longer ships.
    std::string SetGroup;
    std::int32_t OldRev = 0; // 0 for an added rule
    std::int32_t NewRev = 0;
    DetectionChange Detection = DetectionChange::NotCompared;
    bool WasEnabled = false;
    bool Enabled = false;
};

struct ChangeSet {
    std::vector<RuleChange> changes;

    void add(RuleChange change);
    void clear();
    int count(ChangeKind kind) const { return m_counts[static_cast<std::size_t>(kind)]; }
    // Removed rules the merge switched off (the policy's DisableRemoved).
    int disabledRemoved() const { return m_disabledRemoved; }
    // True when applying the set changes a rule: anything but a removed rule left as it was.
    bool changesRules() const;

  private:
    std::array<int, kChangeKindCount> m_counts{};
    int m_disabledRemoved = 0;
};

// Compares two parses of a rule: true when anything but its metadata differs.
bool DetectionChanged(const RuleEntry& before, const RuleEntry& after);

// "3 added, 1 updated (1 detection changed), ..." naming only the kinds that occur;
// "no changes" for an empty set.
std::string ChangeSetSummary(const ChangeSet& set);
// One line for a change: "updated 1:2003 rev 4 -> 5 detection web-misc: msg".
std::string ChangeLine(const RuleChange& change);

// The change set as CSV (a header row, then one row a change, fields quoted where they need it,
// lines ended by "\n") and as JSON ({"counts": {...}, "changes": [{...}, ...]}).
std::string ChangeSetCsv(const ChangeSet& set);
std::string ChangeSetJson(const ChangeSet& set);

// The change sets of several policies in one report: CSV with a leading "policy" column, JSON as
// {"policies": [{"policy": name, "counts": {...}, "changes": [...]}, ...]}.
struct NamedChangeSet {
    std::string policy;
    const ChangeSet* set = nullptr;
};
std::string ChangeSetCsv(const std::vector<NamedChangeSet>& sets);
std::string ChangeSetJson(const std::vector<NamedChangeSet>& sets);

// The writer the name of a report file asks for (".json" or ".csv", any case); nullopt for any
// other name.
enum class ReportFormat { Csv, Json };
std::optional<ReportFormat> ReportFormatOf(const std::string& path);

} // namespace bw
