#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "update/ChangeSet.h"

namespace bw {

struct Tuning;

struct App;
struct Policy;
struct PolicyEntry;
struct RuleSetLayout;

enum class MergeMode { Editor, Update };

// What the policy editor does around an editor-mode merge. Every member may be empty.
struct MergeHooks {
    // The add-variable dialog, prefilled with a variable the rule set defines and the policy lacks.
    std::function<void(Policy&, const std::string& name, const std::string& value)> addVariable;
    // A group the merge appended (displayName as the tree shows it, bold: shown in bold).
    std::function<void(std::size_t groupIndex, const std::string& displayName, bool bold)> groupAdded;
    // The new-rules report window (frmMergeRules) over app.MergeReport, shown modally.
    std::function<void(const std::string& caption)> showReport;
    // Rebuilds the editor's group tree.
    std::function<void()> rebuildTree;
    // Asked between rules files; true stops the merge (the policy then holds part of the set).
    std::function<bool()> cancelled;
    // The policy's tuning lists as the editor holds them (unsaved toggles included); without
    // them the merge reads the lists from the policy's folder.
    const Tuning* tuning = nullptr;
};

struct MergeCounts {
    int added = 0;
    int updated = 0;
    // Rules the set now ships in another file than the one of the group holding them: updated
    // where they stand, their own enabled state kept.
    int moved = 0;
    // Rules of the set's groups that the set no longer ships (or ships only among its retired
    // rules), and of those the ones the merge disabled (the policy's DisableRemoved).
    int removed = 0;
    int disabled = 0;
    bool changed() const { return added > 0 || updated > 0 || moved > 0 || disabled > 0; }
};

// "Added 12 New Rules, Updated 3 Rules", or "No new rules found"; moved and removed rules are
// named after it when there are any.
std::string MergeSummary(const MergeCounts& counts);

struct MergeResult {
    MergeCounts counts;
    // The report lines: "Group   : ", "Added   : ", "Updated : ", "Moved   : ", "Removed : ",
    // "New group: ". An editor-mode merge hands them to app.MergeReport as well.
    std::vector<std::string> report;
    // The groups the merge appended, in order.
    std::vector<std::string> newGroups;
    // Every rule the merge added, updated, moved or found removed upstream, in merge order.
    ChangeSet changes;
    bool cancelled = false;
};

// A rule's identity: its generator and signature ids.
inline std::uint64_t RuleKey(std::int32_t gid, std::int32_t sid) {
    return (std::uint64_t(std::uint32_t(gid)) << 32) | std::uint32_t(sid);
}

// Where a policy's rules of each gid:sid stand, in policy order (group, then position). Rules
// appended after the index was made are searched after the others.
class PolicyRuleIndex {
  public:
    struct Place {
        std::size_t group = 0, pos = 0;
        bool operator==(const Place&) const = default;
    };
    explicit PolicyRuleIndex(const Policy& policy);
    std::vector<Place> find(std::int32_t gid, std::int32_t sid) const;
    void add(std::int32_t gid, std::int32_t sid, Place at);
    template <typename Visit> void forEach(std::uint64_t key, Visit&& visit) const {
        Entry probe{key, 0, 0};
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), probe);
        for (; it != m_sorted.end() && it->key == key; ++it)
            if (!visit(Place{it->group, it->pos})) return;
        if (auto a = m_appended.find(key); a != m_appended.end())
            for (const Place& at : a->second)
                if (!visit(at)) return;
    }

  private:
    struct Entry {
        std::uint64_t key;
        std::uint32_t group, pos;
        auto operator<=>(const Entry&) const = default;
    };
    std::vector<Entry> m_sorted;
    // The rules a merge adds, in the order it added them.
    std::unordered_map<std::uint64_t, std::vector<Place>> m_appended;
};

// Merges a rule set into the policy, by gid:sid over the whole policy: a rule the policy holds
// is replaced only by a higher rev, where it stands; a rule it lacks is added to the group of
// its file's name (made when needed). entry supplies eRules, NewDisable and DisableRemoved.
MergeResult MergeRules(App& app, Policy& policy, const PolicyEntry& entry, MergeMode mode,
                       const RuleSetLayout& source, const MergeHooks& hooks = {});

// The same for the rule set named by app.MergeSource (a folder, a ".conf" or a ".rules" file).
MergeCounts MergeRuleSet(App& app, Policy& policy, const PolicyEntry& entry, MergeMode mode,
                         const MergeHooks& hooks = {});

// Merges one line of rule text into the group at targetGroup (batch add): an older rule of the
// same gid:sid is removed from whichever group holds it, the new rule is appended to the target.
// Report lines go to app.MergeReport. False when targetGroup is not a group.
bool MergeRule(App& app, Policy& policy, const std::string& line, std::size_t targetGroup);

// The sid, rev and gid a merge reads from a rule line (0 when absent or not a number; gid 1
// when absent).
struct SidRev {
    std::int32_t sid = 0;
    std::int32_t rev = 0;
    std::int32_t gid = 1;
};
SidRev ReadSidRev(std::string_view line);

// The new-rules report file: "SnortRules.New." + mm.dd.yyyy + ".txt".
std::string MergeReportFileName(std::chrono::system_clock::time_point when);
// Writes the report file into dir, every line ended by the FileFormat setting. Returns the
// file's path, or empty text with a reason in error.
std::string SaveMergeReport(const App& app, const std::string& dir,
                            std::chrono::system_clock::time_point when, std::string* error = nullptr);

} // namespace bw
