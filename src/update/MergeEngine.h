#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct App;
struct Policy;
struct PolicyEntry;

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
};

struct MergeCounts {
    int added = 0;
    int updated = 0;
    bool changed() const { return added > 0 || updated > 0; }
};

// "Added 12 New Rules, Updated 3 Rules", or "No new rules found".
std::string MergeSummary(const MergeCounts& counts);

// How a merge finds the policy's rule of a sid in the target group. Both give the same result;
// the scan is the plain form, kept to measure the index against.
enum class SidLookup { Indexed, LinearScan };

// Merges the rule set named by app.MergeSource (a ".conf" file and the rules files its include
// lines name, or a single rules file) into the policy: rules are matched by sid within the group
// of the same name and replaced only by a higher rev. entry supplies eRules and NewDisable.
MergeCounts MergeRuleSet(App& app, Policy& policy, const PolicyEntry& entry, MergeMode mode,
                         const MergeHooks& hooks = {}, SidLookup lookup = SidLookup::Indexed);

// The names of the rules files a merge reads from a configuration file's lines, in order.
std::vector<std::string> MergeRulesFileList(const std::vector<std::string>& confLines, MergeMode mode,
                                            bool eRules);

// Merges one line of rule text into the group at targetGroup (batch add): an older rule of the
// same sid is removed from whichever group holds it, the new rule is appended to the target.
// Report lines go to app.MergeReport. False when targetGroup is not a group.
bool MergeRule(App& app, Policy& policy, const std::string& line, std::size_t targetGroup);

// The sid and rev a merge reads from a rule line (0 when absent or not a number).
struct SidRev {
    std::int32_t sid = 0;
    std::int32_t rev = 0;
};
SidRev ReadSidRev(std::string_view line);

// The new-rules report file: "SnortRules.New." + mm.dd.yyyy + ".txt".
std::string MergeReportFileName(std::chrono::system_clock::time_point when);
// Writes the report file into dir, every line ended by the FileFormat setting. Returns the
// file's path, or empty text with a reason in error.
std::string SaveMergeReport(const App& app, const std::string& dir,
                            std::chrono::system_clock::time_point when, std::string* error = nullptr);

} // namespace bw
