#pragma once
// The administrator's own tuning of a policy, kept apart from the rules so that it survives every
// rule-set update: a rule the vendor ships enabled stays off when disable.conf names it, whatever
// revision the next set brings.
//
// The lists are files of the policy's folder, in the form administrators already keep them, so an
// existing list can be dropped in:
//   disable.conf  enable.conf  drop.conf   one or more entries a line, separated by commas:
//       1:2001219          a rule by gid:sid
//       2001219            the same with gid 1
//       1:2000000-1:2001000  every rule of a range (both ends of one gid, both included)
//       group:web-misc     every rule of a rules file (its name without ".rules")
//       re:REGEX           every rule whose text (as written, without a leading '#') it matches;
//                          the rest of the line is the pattern
//   modify.conf   SID "FROM" "TO": FROM (a regular expression) replaced by TO ($1 names a group)
//                 in the text of the rules SID selects: a gid:sid or sid, a comma list, a range, or
//                 '*' for every rule. \" stands for a quote inside FROM and TO.
//   localmods.conf  rules (gid:sid, as disable.conf) whose text the user edited here: an upstream
//                 revision must not overwrite them without asking.
// re: patterns are read in RE2's syntax when the program's pattern set is handed in (the
// standard library's ECMAScript otherwise; the two agree on the usual forms). A modify line's FROM
// and TO run only on the rules its SID selects, through the standard library (ECMAScript, $1).
// '#' starts a comment: a whole line, or the rest of a line after an entry (after a re: pattern
// only when a blank precedes it, since '#' is an ordinary character of a pattern). A line that
// cannot be read is reported with its file and line number, never skipped without a word.
//
// ApplyTuning works in this order: modify, then disable, then enable, then drop. So enable.conf
// wins over disable.conf for the same rule (a user enabling one rule of a disabled group keeps
// it), and drop.conf (which sets the action to "drop" and enables the rule) wins over both.
// Afterwards every enabled rule that tests a flowbit gets the rules that set it enabled.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/TextFile.h"
#include "platform/PatternSet.h"
#include "rules/Flowbits.h"

namespace bw {

struct Policy;
struct RuleEntry;

enum class TuningList { Disable, Enable, Drop, Modify, LocalMods };
inline constexpr std::size_t kTuningLists = 5;
// "disable.conf" and so on.
const char* TuningFileName(TuningList list);

// What one entry selects.
struct TuningSelector {
    enum class Kind { Rule, Range, Regex, Group, All } kind = Kind::Rule;
    std::int32_t gid = 1, sid = 0;         // Rule, and the first of a Range
    std::int32_t lastGid = 1, lastSid = 0; // the last of a Range
    std::string text;                      // the pattern of a Regex, the name of a Group
    bool operator==(const TuningSelector&) const = default;
};

struct TuningEntry {
    TuningSelector select;
    std::string from, to; // modify.conf only
    int line = 0;         // 1-based line of its file
};

struct TuningProblem {
    std::string file; // "disable.conf"
    int line = 0;     // 0 for the file as a whole
    std::string text;
    // "disable.conf line 3: unknown entry "abc""
    std::string describe() const;
};

// One list: its lines as read (kept verbatim, so an unchanged file is never rewritten and a
// changed one keeps its comments) and the entries read from them.
struct TuningFile {
    std::vector<std::string> lines;
    std::vector<TuningEntry> entries;
    std::vector<TuningProblem> problems;
    std::optional<LineEnding> eol; // as read; new files get LF
    bool exists = false;           // read from the folder
    bool changed = false;          // differs from the file; SaveTuning writes it
};

struct Tuning {
    std::array<TuningFile, kTuningLists> lists;
    TuningFile& list(TuningList l) { return lists[static_cast<std::size_t>(l)]; }
    const TuningFile& list(TuningList l) const { return lists[static_cast<std::size_t>(l)]; }
    // Every list's reading problems, in list order.
    std::vector<TuningProblem> problems() const;
    // Whether localmods.conf names the rule.
    bool isLocal(std::int32_t gid, std::int32_t sid) const;
};

// Reads the lists from the policy folder; a missing file is an empty list.
Tuning LoadTuning(const std::string& policyDir);
// Replaces one list by text (the tuning page's edit, or a list dropped in), read again.
void SetTuningText(Tuning& tuning, TuningList list, std::string_view text);
// A list's text, each line ended by the line ending it was read with (LF for a new one).
std::string TuningText(const TuningFile& file);
// Writes the changed lists atomically into the folder (a list that has no file and no lines is
// not created). Returns the files that could not be written, each with its reason.
std::vector<std::string> SaveTuning(Tuning& tuning, const std::string& policyDir);

// --- the editor's record of the user's own choices ---

// Whether the list holds an entry naming exactly this rule (not a range, group or pattern).
bool HasRuleEntry(const Tuning& tuning, TuningList list, std::int32_t gid, std::int32_t sid);
// Appends "gid:sid" unless the list already names the rule. True when it changed the list.
bool AddRuleEntry(Tuning& tuning, TuningList list, std::int32_t gid, std::int32_t sid);
// Removes every entry naming exactly this rule (from a comma list too; a line left empty goes).
bool RemoveRuleEntry(Tuning& tuning, TuningList list, std::int32_t gid, std::int32_t sid);
// The user checked (enabled) or unchecked a rule of the rules file groupName. Undoing one's own
// entry removes it rather than adding the opposite one: unchecking a rule enable.conf names takes
// it out of enable.conf; otherwise it goes into disable.conf. Checking a rule disable.conf names
// takes it out of there, and it goes into enable.conf when it was disabled by the rule set itself
// or another disable entry (a range, group or pattern) still selects it.
void NoteUserToggle(Tuning& tuning, const RuleEntry& rule, std::string_view groupName, bool enabled);
// Whether the entry selects the rule (patterns are tried with the standard library's regex).
bool Selects(const TuningSelector& select, const RuleEntry& rule, std::string_view groupName);

// --- applying ---

struct TuningChange {
    enum class What { Modified, Disabled, Enabled, Dropped, FlowbitEnabled } what = What::Modified;
    std::size_t group = 0, pos = 0;
    std::int32_t gid = 1, sid = 0;
    std::string file; // the deciding entry's list; empty for a flowbit
    int line = 0;
    std::string note; // a flowbit: "sets X, tested by 1:123"
    // "1:2001219 disabled by disable.conf line 4"
    std::string describe() const;
};

struct TuningReport {
    std::vector<TuningChange> changes;
    // Reading problems of the lists, then those found applying them: a pattern that does not
    // compile, a modify line whose FROM matches none of its rules, an entry naming no rule.
    std::vector<TuningProblem> problems;
};

struct TuningOptions {
    // Matches the re: entries in one pass (the program hands app.platform.makePatternSet); without
    // one they are tried one by one with the standard library's regex, fine for a few patterns
    // over a small policy.
    PatternSetFactory patterns = nullptr;
    bool resolveFlowbits = true;
};

// Applies the lists to the policy's rules (see the order above), then, unless told otherwise,
// resolves flowbits. Every change names its rule and the entry that decided it.
TuningReport ApplyTuning(Policy& policy, const Tuning& tuning, const TuningOptions& options = {});

} // namespace bw
