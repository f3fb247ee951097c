/*
 * Loads the five tuning lists of a policy folder into a Tuning, keeping each file's lines verbatim
 * and rebuilding its entries and problems from those lines whenever they change. The editing calls
 * (SetTuningText, AddRuleEntry, RemoveRuleEntry, NoteUserToggle) therefore only rewrite lines,
 * re-parse, and set the changed flag that SaveTuning acts on. ApplyTuning first rewrites rule text
 * through the modify lines. It then indexes the edited policy and records, per rule, the last
 * disable, enable and drop entry that selects it, matching patterns through a PatternSet in one
 * pass. It applies drop over enable over disable, and every problem and change goes into the
 * TuningReport instead of stopping the run.
 */
#include "update/Tuning.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <regex>
#include <unordered_map>

#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "rules/TextHelpers.h"
#include "update/MergeEngine.h"

namespace bw {

namespace {

// Indexed by the TuningList value, so its order must stay Disable, Enable, Drop, Modify,
// LocalMods.
constexpr std::array<const char*, kTuningLists> kFileNames = {"disable.conf", "enable.conf", "drop.conf",
                                                              "modify.conf", "localmods.conf"};

// Only space and tab count, which decides whether a '#' inside a re: pattern starts a comment.
bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// An empty folder yields the bare file name, and a trailing slash is not doubled.
std::string Join(const std::string& dir, const char* name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The whole view must be a positive int32: "2001219" passes, while "0", "-5", "12x" and values
// that overflow fail.
bool ReadNumber(std::string_view s, std::int32_t& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && out > 0;
}

// "gid:sid" or "sid".
bool ReadRuleId(std::string_view s, std::int32_t& gid, std::int32_t& sid) {
    s = TrimBlanksCrView(s);
    const std::size_t colon = s.find(':');
    // Without a colon the gid defaults to 1, so "2001219" reads as 1:2001219 and "3:5" as gid 3,
    // sid 5.
    if (colon == std::string_view::npos) {
        gid = 1;
        return ReadNumber(s, sid);
    }
    return ReadNumber(TrimBlanksCrView(s.substr(0, colon)), gid) &&
           ReadNumber(TrimBlanksCrView(s.substr(colon + 1)), sid);
}

// One entry other than a pattern; nullopt when it is not one.
std::optional<TuningSelector> ReadSelector(std::string_view token, bool allowAll) {
    TuningSelector s;
    // "group:" is six characters; "group:web-misc.rules" and "group:web-misc" both select the
    // group "web-misc".
    if (token.starts_with("group:")) {
        s.kind = TuningSelector::Kind::Group;
        std::string_view name = TrimBlanksCrView(token.substr(6));
        if (name.ends_with(".rules")) name.remove_suffix(6);
        if (name.empty()) return std::nullopt;
        s.text = std::string(name);
        return s;
    }
    // '*' is accepted only when allowAll is set, which ParseModifyLine does and ParseListLine does
    // not.
    if (token == "*") {
        if (!allowAll) return std::nullopt;
        s.kind = TuningSelector::Kind::All;
        return s;
    }
    // Any dash makes a range, and both ends must share a gid with last >= first: "10-20" gives
    // 1:10-1:20, while "1:10-1:5" and "1:10-2:20" are refused.
    if (const std::size_t dash = token.find('-'); dash != std::string_view::npos) {
        s.kind = TuningSelector::Kind::Range;
        if (!ReadRuleId(token.substr(0, dash), s.gid, s.sid) ||
            !ReadRuleId(token.substr(dash + 1), s.lastGid, s.lastSid) || s.gid != s.lastGid ||
            s.lastSid < s.sid)
            return std::nullopt;
        return s;
    }
    if (!ReadRuleId(token, s.gid, s.sid)) return std::nullopt;
    return s;
}

// A quoted string at the start of s (after blanks); \" stands for a quote. Moves s past it.
std::optional<std::string> ReadQuoted(std::string_view& s) {
    s = TrimBlanksCrView(s);
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    // Only \" is an escape; any other backslash is kept as written, so regex escapes such as \d
    // reach std::regex unchanged.
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
            out += '"';
            ++i;
        } else if (s[i] == '"') {
            // s now starts right after the closing quote, ready for the next ReadQuoted or
            // OnlyComment.
            s.remove_prefix(i + 1);
            return out;
        } else {
            out += s[i];
        }
    }
    // No closing quote: nullopt, with s only trimmed.
    return std::nullopt;
}

bool OnlyComment(std::string_view rest) {
    // After TO only blanks or a '#' comment may follow; anything else makes the modify line
    // unreadable.
    rest = TrimBlanksCrView(rest);
    return rest.empty() || rest.front() == '#';
}

// The entries of a disable, enable or drop line, as written, and its comment (from the '#').
struct ListLine {
    // These views point into the line passed to SplitListLine, so they are valid only while that
    // string lives.
    std::vector<std::string_view> tokens;
    std::string_view comment;
};
ListLine SplitListLine(std::string_view line) {
    ListLine out;
    std::string_view rest = line;
    while (true) {
        rest = TrimBlanksCrView(rest);
        if (rest.empty()) return out;
        if (rest.front() == '#') {
            out.comment = rest;
            return out;
        }
        // A re: token takes the rest of the line, so entries written after a pattern become part
        // of it.
        if (rest.starts_with("re:")) {
            // The pattern runs to the end of the line or to a comment a blank introduces.
            std::string_view pattern = rest;
            // The scan starts after the first pattern character: "re:foo #bar" splits into pattern
            // "re:foo" and comment "#bar", but "re:a#b" is all pattern.
            for (std::size_t i = 4; i < rest.size(); ++i)
                if (rest[i] == '#' && Blank(rest[i - 1])) {
                    pattern = rest.substr(0, i);
                    out.comment = rest.substr(i);
                    break;
                }
            out.tokens.push_back(TrimBlanksCrView(pattern));
            return out;
        }
        // Empty pieces such as the gap in "1:5,,1:6" are skipped without a problem.
        const std::size_t end = rest.find_first_of(",#");
        std::string_view token = TrimBlanksCrView(rest.substr(0, end));
        if (!token.empty()) out.tokens.push_back(token);
        if (end == std::string_view::npos) return out;
        if (rest[end] == '#') {
            out.comment = rest.substr(end);
            return out;
        }
        rest.remove_prefix(end + 1);
    }
}

// Each token becomes its own entry carrying the line number; a bad token is reported and the rest
// of the line is still read.
void ParseListLine(TuningFile& file, const char* name, std::string_view line, int number) {
    for (std::string_view token : SplitListLine(line).tokens) {
        TuningEntry e;
        e.line = number;
        if (token.starts_with("re:")) {
            e.select.kind = TuningSelector::Kind::Regex;
            // The pattern text is trimmed after "re:", so "re:   " gives an empty pattern and is
            // reported, not kept.
            e.select.text = std::string(TrimBlanksCrView(token.substr(3)));
            if (e.select.text.empty()) {
                file.problems.push_back({name, number, "an empty pattern"});
                continue;
            }
        } else if (auto s = ReadSelector(token, false)) {
            e.select = std::move(*s);
        } else {
            file.problems.push_back({name, number, "unknown entry \"" + std::string(token) + "\""});
            continue;
        }
        file.entries.push_back(std::move(e));
    }
}

void ParseModifyLine(TuningFile& file, const char* name, std::string_view line, int number) {
    auto problem = [&](const std::string& text) { file.problems.push_back({name, number, text}); };
    std::string_view rest = TrimBlanksCrView(line);
    if (rest.empty() || rest.front() == '#') return;
    // The SID list ends at the first blank, tab or quote, so "1:5, 1:6 \"a\" \"b\"" leaves " 1:6
    // ..." where FROM should start and the line is reported.
    const std::size_t blank = rest.find_first_of(" \t\"");
    const std::string_view ids = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank);
    std::optional<std::string> from = ReadQuoted(rest);
    // TO is read only after FROM succeeded; an empty TO is allowed and deletes what FROM matches.
    std::optional<std::string> to = from ? ReadQuoted(rest) : std::nullopt;
    if (!from || !to || !OnlyComment(rest)) {
        problem("expected SID \"FROM\" \"TO\"");
        return;
    }
    if (from->empty()) {
        problem("an empty FROM pattern");
        return;
    }
    std::vector<TuningSelector> selectors;
    std::string_view list = ids;
    // Unlike list lines, one bad SID rejects the whole line; groups are refused here while '*' is
    // accepted.
    while (true) {
        const std::size_t comma = list.find(',');
        std::string_view token = TrimBlanksCrView(list.substr(0, comma));
        auto s = ReadSelector(token, true);
        if (!s || s->kind == TuningSelector::Kind::Group) {
            problem("unknown SID \"" + std::string(token) + "\"");
            return;
        }
        selectors.push_back(std::move(*s));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    // One entry per selector, each with the same FROM, TO and line; Modify regroups them by that
    // line number.
    for (TuningSelector& s : selectors)
        file.entries.push_back({std::move(s), *from, *to, number});
}

// Entries and problems are rebuilt from scratch, so they always match the current lines; numbers
// are 1-based.
void Parse(TuningFile& file, TuningList list) {
    const char* name = TuningFileName(list);
    file.entries.clear();
    file.problems.clear();
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        if (list == TuningList::Modify)
            ParseModifyLine(file, name, file.lines[i], number);
        else
            ParseListLine(file, name, file.lines[i], number);
    }
}

void SetLines(TuningFile& file, std::string_view text) {
    file.lines = SplitLines(text, true);
    // The line ending is fixed by the first text read, so later replacement text is saved with the
    // file's original ending.
    if (!file.eol) file.eol = LineEndingOf(text);
}

// Only an exact Rule selector counts; a range covering just this rule does not.
bool IsRule(const TuningSelector& s, std::int32_t gid, std::int32_t sid) {
    return s.kind == TuningSelector::Kind::Rule && s.gid == gid && s.sid == sid;
}

// The std::regex stand-in for a pattern set: every pattern tried on its own.
class StdPatternSet : public PatternSet {
  public:
    // Returns the pattern's index in add order, which ApplyTuning uses to map hits back to
    // entries; -1 with the error text when it does not compile.
    int add(std::string_view pattern, std::string* error) override {
        try {
            m_patterns.emplace_back(pattern.begin(), pattern.end(),
                                    std::regex::ECMAScript | std::regex::optimize);
        } catch (const std::regex_error& e) {
            if (error) *error = e.what();
            return -1;
        }
        return static_cast<int>(m_patterns.size() - 1);
    }
    // Each regex was already built in add, so there is nothing left to compile.
    bool compile(std::string*) override { return true; }
    // Every pattern is searched separately, so the cost grows with patterns times rules; hits are
    // cleared first.
    void match(std::string_view text, std::vector<int>& hits) const override {
        hits.clear();
        for (std::size_t i = 0; i < m_patterns.size(); ++i)
            if (std::regex_search(text.begin(), text.end(), m_patterns[i]))
                hits.push_back(static_cast<int>(i));
    }

  private:
    std::vector<std::regex> m_patterns;
};

// The rule text patterns are matched against: as written, without the '#' of a disabled rule.
void RuleText(const RuleEntry& r, std::string& out) {
    out.clear();
    AppendFormattedRule(r, out);
    // Only one leading '#' is removed, so an enabled and a disabled copy of a rule give the same
    // text.
    if (!out.empty() && out.front() == '#') out.erase(0, 1);
}

// Where the policy's rules stand, sorted by gid:sid, for rule and range entries.
struct RuleIndex {
    struct Item {
        std::uint64_t key;
        std::size_t flat;
        // Equal keys are ordered by flat position, so duplicated gid:sid rules are visited in
        // policy order.
        bool operator<(const Item& o) const { return key < o.key || (key == o.key && flat < o.flat); }
    };
    // A flat position numbers the indexed rules across all groups in policy order.
    std::vector<PolicyRuleIndex::Place> places; // flat position -> place
    std::vector<std::size_t> groupStart;        // first flat position of each group
    std::vector<Item> sorted;
    std::unordered_map<std::string, std::size_t> groups;

    // Rules with an empty Msg get no flat position, so no tuning entry can reach them.
    explicit RuleIndex(const Policy& policy) {
        for (std::size_t g = 0; g < policy.Groups.size(); ++g) {
            groupStart.push_back(places.size());
            // emplace keeps the first group when two share a name.
            groups.emplace(policy.Groups[g].Name, g);
            const auto& rules = policy.Groups[g].Rules;
            for (std::size_t p = 0; p < rules.size(); ++p) {
                if (rules[p].Msg.empty()) continue;
                sorted.push_back({RuleKey(rules[p].Gid, rules[p].Sid), places.size()});
                places.push_back({g, p});
            }
        }
        // The closing sentinel lets group g span [groupStart[g], groupStart[g+1]), including the
        // last group.
        groupStart.push_back(places.size());
        std::sort(sorted.begin(), sorted.end());
    }

    // Calls visit(flat) for every rule the selector chooses (patterns excepted); false when the
    // selector names something the policy does not hold.
    template <typename Visit> bool select(const TuningSelector& s, Visit&& visit) const {
        using Kind = TuningSelector::Kind;
        switch (s.kind) {
        case Kind::Rule:
        case Kind::Range: {
            const std::uint64_t first = RuleKey(s.gid, s.sid);
            const std::uint64_t last = s.kind == Kind::Rule ? first : RuleKey(s.lastGid, s.lastSid);
            // Flat 0 is the smallest, so lower_bound lands on the first item whose key is at least
            // the start.
            auto it = std::lower_bound(sorted.begin(), sorted.end(), Item{first, 0});
            bool any = false;
            for (; it != sorted.end() && it->key <= last; ++it) {
                visit(it->flat);
                any = true;
            }
            // A single rule that matches nothing is reported, while an empty range is accepted
            // silently.
            return any || s.kind == Kind::Range;
        }
        case Kind::Group: {
            auto g = groups.find(s.text);
            if (g == groups.end()) return false;
            for (std::size_t f = groupStart[g->second]; f < groupStart[g->second + 1]; ++f)
                visit(f);
            return true;
        }
        case Kind::All:
            for (std::size_t f = 0; f < places.size(); ++f)
                visit(f);
            return true;
        // Patterns visit nothing here; ApplyTuning matches them separately through the PatternSet.
        case Kind::Regex:
            return true;
        }
        return true;
    }
};

// The normalised form used in messages: a sid written alone shows as "1:sid".
std::string SelectorText(const TuningSelector& s) {
    using Kind = TuningSelector::Kind;
    switch (s.kind) {
    case Kind::Rule:
        return std::to_string(s.gid) + ":" + std::to_string(s.sid);
    case Kind::Range:
        return std::to_string(s.gid) + ":" + std::to_string(s.sid) + "-" + std::to_string(s.lastGid) + ":" +
               std::to_string(s.lastSid);
    case Kind::Group:
        return "group:" + s.text;
    case Kind::All:
        return "*";
    case Kind::Regex:
        return "re:" + s.text;
    }
    return {};
}

void Modify(Policy& policy, const TuningFile& file, TuningReport& report) {
    const char* name = TuningFileName(TuningList::Modify);
    // Built once before any rewrite; rewritten rules stay at the same group and position, so
    // places stays valid.
    RuleIndex index(policy);
    std::string text, changed;
    // Consecutive entries of one line share their FROM and TO.
    for (std::size_t i = 0; i < file.entries.size();) {
        const int line = file.entries[i].line;
        std::size_t end = i;
        while (end < file.entries.size() && file.entries[end].line == line)
            ++end;
        const TuningEntry& first = file.entries[i];
        // FROM is compiled once per line; if it fails, every SID of that line is skipped after one
        // problem.
        std::regex from;
        try {
            from = std::regex(first.from, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            report.problems.push_back(
                {name, line, "the pattern \"" + first.from + "\" does not compile: " + e.what()});
            i = end;
            continue;
        }
        std::vector<std::size_t> chosen;
        for (std::size_t k = i; k < end; ++k)
            if (!index.select(file.entries[k].select, [&](std::size_t f) { chosen.push_back(f); }))
                report.problems.push_back({name, line, "no rule " + SelectorText(file.entries[k].select)});
        // Sorting and de-duplicating means a rule chosen twice on one line, as by "*" and "1:5",
        // is rewritten once.
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        bool matched = false;
        for (std::size_t f : chosen) {
            const auto [g, p] = index.places[f];
            RuleEntry& rule = policy.Groups[g].Rules[p];
            RuleText(rule, text);
            // matched is set whenever FROM is found, even when the replacement leaves the text
            // unchanged.
            if (!std::regex_search(text, from)) continue;
            matched = true;
            // Every match is replaced, and TO may use $1 and the other ECMAScript format
            // references.
            changed = std::regex_replace(text, from, first.to);
            if (changed == text) continue;
            // The new text is read on its own first; a text that no longer reads as a rule (no
            // message or no sid) is refused and the rule left as it was.
            Policy scratch;
            scratch.env = policy.env;
            scratch.DeferNewSids = true;
            scratch.Groups.emplace_back();
            // The rewritten text is parsed into a throwaway policy that shares the real one's env.
            const bool read = FillRuleArrAt(scratch, 0, changed, false);
            const std::vector<RuleEntry>& parsed = scratch.Groups[0].Rules;
            if (!read || parsed.empty() || parsed[0].Msg.empty() || parsed[0].Sid < 1) {
                report.problems.push_back({name, line,
                                           "the new text of " + std::to_string(rule.Gid) + ":" +
                                               std::to_string(rule.Sid) + " is not a rule; left as it was"});
                continue;
            }
            // Only the first rule read is kept.
            RuleEntry updated = parsed[0];
            // Comment, Enabled and Bold come from the old rule, so a rewrite never changes whether
            // the rule is on; RuleText removed the '#', so the parsed copy would otherwise read as
            // enabled.
            updated.Comment = std::move(rule.Comment);
            updated.Enabled = rule.Enabled;
            updated.Bold = rule.Bold;
            rule = std::move(updated);
            report.changes.push_back(
                {TuningChange::What::Modified, g, p, rule.Gid, rule.Sid, name, line, {}});
        }
        // When nothing was chosen, each selector was already reported as naming no rule, so only
        // lines that chose rules get this message.
        if (!chosen.empty() && !matched)
            report.problems.push_back({name, line, "\"" + first.from + "\" matches none of its rules"});
        i = end;
    }
}

} // namespace

const char* TuningFileName(TuningList list) {
    // The enum value indexes kFileNames directly.
    return kFileNames[static_cast<std::size_t>(list)];
}

std::string TuningProblem::describe() const {
    return line > 0 ? file + " line " + std::to_string(line) + ": " + text : file + ": " + text;
}

std::string TuningChange::describe() const {
    // Indexed by What, so Enabled and FlowbitEnabled both read "enabled"; a flowbit change shows
    // its note instead of file and line.
    static constexpr const char* kWhat[] = {"modified", "disabled", "enabled", "set to drop", "enabled"};
    std::string out = std::to_string(gid) + ":" + std::to_string(sid) + " " + kWhat[static_cast<int>(what)];
    if (what == What::FlowbitEnabled) return out + " for flowbits: " + note;
    return out + " by " + file + " line " + std::to_string(line);
}

// Only reading problems; those found while applying appear in the TuningReport.
std::vector<TuningProblem> Tuning::problems() const {
    std::vector<TuningProblem> out;
    for (const TuningFile& f : lists)
        out.insert(out.end(), f.problems.begin(), f.problems.end());
    return out;
}

// Exact rules and same-gid ranges count; groups and patterns in localmods.conf are ignored.
bool Tuning::isLocal(std::int32_t gid, std::int32_t sid) const {
    for (const TuningEntry& e : list(TuningList::LocalMods).entries) {
        const TuningSelector& s = e.select;
        if (IsRule(s, gid, sid)) return true;
        if (s.kind == TuningSelector::Kind::Range && gid == s.gid && sid >= s.sid && sid <= s.lastSid)
            return true;
    }
    return false;
}

Tuning LoadTuning(const std::string& policyDir) {
    Tuning t;
    for (std::size_t i = 0; i < kTuningLists; ++i) {
        TuningFile& file = t.lists[i];
        const std::string path = Join(policyDir, kFileNames[i]);
        std::error_code ec;
        // A missing file, or one whose existence cannot be checked, leaves the list empty with
        // exists false and no problem.
        if (!std::filesystem::exists(path, ec)) continue;
        std::string text, error;
        if (!ReadWholeFile(path, text, &error)) {
            file.problems.push_back({kFileNames[i], 0, "cannot be read: " + error});
            continue;
        }
        file.exists = true;
        SetLines(file, text);
        Parse(file, static_cast<TuningList>(i));
    }
    return t;
}

void SetTuningText(Tuning& tuning, TuningList list, std::string_view text) {
    TuningFile& file = tuning.list(list);
    const std::string before = TuningText(file);
    SetLines(file, text);
    Parse(file, list);
    // The comparison uses the rebuilt text, so handing in the same lines with another line ending
    // does not mark the list changed.
    if (TuningText(file) != before) file.changed = true;
}

std::string TuningText(const TuningFile& file) {
    return JoinLines(file.lines, file.eol.value_or(LineEnding::LF));
}

std::vector<std::string> SaveTuning(Tuning& tuning, const std::string& policyDir) {
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < kTuningLists; ++i) {
        TuningFile& file = tuning.lists[i];
        // Unchanged lists are skipped, as is a list never read from disk that has no lines; an
        // existing file emptied by edits is still written.
        if (!file.changed || (!file.exists && file.lines.empty())) continue;
        const std::string path = Join(policyDir, kFileNames[i]);
        std::string error;
        if (!WriteFileAtomic(path, TuningText(file), &error)) {
            // On failure changed stays true, so the next SaveTuning tries that list again.
            failed.push_back(error.empty() ? path : path + ": " + error);
            continue;
        }
        file.exists = true;
        file.changed = false;
    }
    return failed;
}

bool HasRuleEntry(const Tuning& tuning, TuningList list, std::int32_t gid, std::int32_t sid) {
    for (const TuningEntry& e : tuning.list(list).entries)
        if (IsRule(e.select, gid, sid)) return true;
    return false;
}

// Only an exact entry prevents the append; a range or group already covering the rule does not.
bool AddRuleEntry(Tuning& tuning, TuningList list, std::int32_t gid, std::int32_t sid) {
    if (HasRuleEntry(tuning, list, gid, sid)) return false;
    TuningFile& file = tuning.list(list);
    file.lines.push_back(std::to_string(gid) + ":" + std::to_string(sid));
    Parse(file, list);
    file.changed = true;
    return true;
}

bool RemoveRuleEntry(Tuning& tuning, TuningList list, std::int32_t gid, std::int32_t sid) {
    TuningFile& file = tuning.list(list);
    // Modify lines are not comma lists, so nothing is removed there.
    if (list == TuningList::Modify) return false;
    // Pattern tokens and ranges or groups never match, so only exact gid:sid or sid entries are
    // removed.
    auto names = [&](std::string_view token) {
        if (token.starts_with("re:")) return false;
        auto s = ReadSelector(token, false);
        return s && IsRule(*s, gid, sid);
    };
    bool removed = false;
    std::vector<std::string> kept;
    for (const std::string& line : file.lines) {
        ListLine parts = SplitListLine(line);
        // Lines without the rule are kept verbatim, including comment-only lines.
        if (std::none_of(parts.tokens.begin(), parts.tokens.end(), names)) {
            kept.push_back(line);
            continue;
        }
        removed = true;
        // The line again without that entry: the other entries as written, then its comment. A
        // line left without entries goes, its comment with it.
        std::string code;
        for (std::string_view token : parts.tokens)
            if (!names(token)) code += (code.empty() ? "" : ", ") + std::string(token);
        if (code.empty()) continue;
        if (!parts.comment.empty()) code += " " + std::string(parts.comment);
        kept.push_back(std::move(code));
    }
    // When nothing matched, the lines stay untouched and the list is not marked changed.
    if (!removed) return false;
    file.lines = std::move(kept);
    Parse(file, list);
    file.changed = true;
    return true;
}

// Tests one rule, compiling a pattern on each call; a pattern that does not compile selects
// nothing.
bool Selects(const TuningSelector& s, const RuleEntry& rule, std::string_view groupName) {
    using Kind = TuningSelector::Kind;
    switch (s.kind) {
    case Kind::Rule:
        return s.gid == rule.Gid && s.sid == rule.Sid;
    case Kind::Range:
        // Only the range's starting gid is compared, matching ReadSelector's rule that both ends
        // share it.
        return rule.Gid == s.gid && rule.Sid >= s.sid && rule.Sid <= s.lastSid;
    case Kind::Group:
        return s.text == groupName;
    case Kind::All:
        return true;
    case Kind::Regex: {
        std::string text;
        RuleText(rule, text);
        try {
            return std::regex_search(text, std::regex(s.text, std::regex::ECMAScript));
        } catch (const std::regex_error&) {
            return false;
        }
    }
    }
    return false;
}

void NoteUserToggle(Tuning& tuning, const RuleEntry& rule, std::string_view groupName, bool enabled) {
    // own is the list whose exact entry held the opposite state and is removed first; other
    // receives the new entry when needed.
    const TuningList own = enabled ? TuningList::Disable : TuningList::Enable;
    const TuningList other = enabled ? TuningList::Enable : TuningList::Disable;
    const bool undone = RemoveRuleEntry(tuning, own, rule.Gid, rule.Sid);
    if (!enabled) {
        // Unchecking: undoing one's own enable entry is enough when nothing else enabled it.
        if (!undone) AddRuleEntry(tuning, other, rule.Gid, rule.Sid);
        return;
    }
    const auto& disables = tuning.list(TuningList::Disable).entries;
    // Checked after the removal, so it finds only other disable entries: ranges, groups, patterns
    // or duplicate lines.
    const bool stillDisabled = std::any_of(disables.begin(), disables.end(), [&](const TuningEntry& e) {
        return Selects(e.select, rule, groupName);
    });
    // Example: a rule off through "group:web" has no exact entry, undone is false, and 1:sid goes
    // into enable.conf.
    if (!undone || stillDisabled) AddRuleEntry(tuning, other, rule.Gid, rule.Sid);
}

TuningReport ApplyTuning(Policy& policy, const Tuning& tuning, const TuningOptions& options) {
    TuningReport report;
    // Reading problems come first in the report, then those found while applying.
    report.problems = tuning.problems();
    // Modify runs before indexing, so the three lists and their patterns see the rewritten text.
    Modify(policy, tuning.list(TuningList::Modify), report);

    // Disable, enable and drop: each rule keeps the last entry of each list that selects it, and
    // the lists are then applied in that order.
    const RuleIndex index(policy);
    constexpr TuningList kStates[] = {TuningList::Disable, TuningList::Enable, TuningList::Drop};
    struct Decision {
        // One slot per list (disable, enable, drop) holding the entry that decides it.
        const TuningEntry* by[3] = {nullptr, nullptr, nullptr};
    };
    std::vector<Decision> decided(index.places.size());

    std::unique_ptr<PatternSet> patterns =
        options.patterns ? options.patterns() : std::make_unique<StdPatternSet>();
    std::vector<std::pair<int, const TuningEntry*>> byPattern; // pattern index -> (list, entry)
    for (int l = 0; l < 3; ++l) {
        const char* name = TuningFileName(kStates[l]);
        for (const TuningEntry& e : tuning.list(kStates[l]).entries) {
            if (e.select.kind == TuningSelector::Kind::Regex) {
                std::string error;
                const int at = patterns->add(e.select.text, &error);
                if (at < 0) {
                    report.problems.push_back(
                        {name, e.line, "the pattern \"" + e.select.text + "\" does not compile: " + error});
                    continue;
                }
                // Resized to the returned index rather than appended, so hits map back even if
                // indices are not dense.
                if (static_cast<std::size_t>(at) >= byPattern.size()) byPattern.resize(std::size_t(at) + 1);
                byPattern[std::size_t(at)] = {l, &e};
                continue;
            }
            // Later entries of the same list overwrite earlier ones, so the last selecting line
            // decides.
            const bool found = index.select(e.select, [&](std::size_t f) { decided[f].by[l] = &e; });
            if (!found)
                report.problems.push_back(
                    {name, e.line,
                     (e.select.kind == TuningSelector::Kind::Group ? "no rules file " : "no rule ") +
                         SelectorText(e.select)});
        }
    }
    if (!byPattern.empty()) {
        std::string error;
        if (!patterns->compile(&error)) {
            report.problems.push_back({TuningFileName(TuningList::Disable), 0, "the patterns: " + error});
        } else {
            std::string text;
            std::vector<int> hits;
            for (std::size_t f = 0; f < index.places.size(); ++f) {
                const auto [g, p] = index.places[f];
                RuleText(policy.Groups[g].Rules[p], text);
                patterns->match(text, hits);
                for (int h : hits) {
                    const auto& [l, entry] = byPattern[std::size_t(h)];
                    // A later line of the same list decides, as with the other entries.
                    const TuningEntry*& slot = decided[f].by[l];
                    // Comparing lines lets a pattern override an earlier rule, range or group
                    // entry of the same list, but not a later one.
                    if (!slot || slot->line < entry->line) slot = entry;
                }
            }
        }
    }

    for (std::size_t f = 0; f < decided.size(); ++f) {
        const Decision& d = decided[f];
        if (!d.by[0] && !d.by[1] && !d.by[2]) continue;
        const auto [g, p] = index.places[f];
        RuleEntry& rule = policy.Groups[g].Rules[p];
        auto note = [&](TuningChange::What what, int l) {
            report.changes.push_back(
                {what, g, p, rule.Gid, rule.Sid, TuningFileName(kStates[l]), d.by[l]->line, {}});
        };
        // Drop wins over enable and disable; a change is recorded only if the rule was off or had
        // another action.
        if (d.by[2]) {
            const bool change = !rule.Enabled || rule.Action != "drop";
            rule.Enabled = true;
            rule.Action = "drop";
            if (change) note(TuningChange::What::Dropped, 2);
        } else if (d.by[1]) {
            // Enabling an already enabled rule records nothing.
            if (!rule.Enabled) note(TuningChange::What::Enabled, 1);
            rule.Enabled = true;
        } else if (rule.Enabled) {
            rule.Enabled = false;
            note(TuningChange::What::Disabled, 0);
        }
    }

    // Flowbits are resolved on the state left after all three lists.
    if (options.resolveFlowbits) {
        for (const FlowbitEnable& e : ResolveFlowbits(policy))
            report.changes.push_back({TuningChange::What::FlowbitEnabled,
                                      e.group,
                                      e.pos,
                                      e.gid,
                                      e.sid,
                                      {},
                                      0,
                                      "sets " + e.bit + ", tested by " + std::to_string(e.testerGid) + ":" +
                                          std::to_string(e.testerSid)});
    }
    return report;
}

} // namespace bw
