// The tuning lists: their forms, the order they apply in, their files, and the editor's record of
// the user's own toggles.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Re2PatternSet.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "support/TestEnv.h"
#include "update/Tuning.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Builds one rule with msg "rule SID", the given body, sid and rev:1; a disabled rule is the same
// text prefixed by #. Pattern cases below match this exact text. For example, 1002's body
// content:"evil" is what re:content:"evil finds.
std::string Rule(const std::string& sid, const std::string& body, bool enabled = true) {
    return std::string(enabled ? "" : "#") + "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"rule " +
           sid + "\"; " + body + " sid:" + sid + "; rev:1;)";
}

// Two rules files and a decoder rule that shares a sid with a gid-1 rule.
struct SmallPolicy {
    Policy policy;
    SmallPolicy() {
        policy.env.interactive = false;
        // This order fixes the indexes used by rule(g, p) and the "|" segments of states(): 0 is
        // web-misc, 1 is policy, 2 is decoder.
        add("web-misc", {Rule("1001", "content:\"abc\";"), Rule("1002", "content:\"evil\";"),
                         Rule("1003", "content:\"evil two\";"), Rule("1004", "content:\"old\";", false)});
        add("policy", {Rule("2000000", "content:\"p0\";"), Rule("2000001", "content:\"p1\";", false),
                       Rule("2000002", "content:\"p2\";"), Rule("2000003", "content:\"p3\";")});
        // The decoder rule reuses sid 1001 with gid 3, so a bare 1001 reaches only 1:1001 and the
        // decoder rule must be named 3:1001.
        add("decoder", {Rule("1001", "gid:3;")});
    }
    void add(const std::string& name, const std::vector<std::string>& rules) {
        RuleGroup g;
        g.Name = name;
        g.Included = true;
        policy.Groups.push_back(g);
        for (const std::string& r : rules)
            FillRuleArrAt(policy, policy.Groups.size() - 1, r, false);
    }
    const RuleEntry& rule(std::size_t g, std::size_t p) const { return policy.Groups[g].Rules[p]; }
    // "1001+ 1002- 1003!": enabled, disabled, enabled with action drop; files apart by "|".
    std::string states() const {
        std::string out;
        for (const RuleGroup& g : policy.Groups) {
            if (!out.empty()) out += "| ";
            for (const RuleEntry& r : g.Rules) {
                // Gid 1 is left implicit, so only the decoder rule shows a prefix, as 3:1001.
                if (r.Gid != 1) out += std::to_string(r.Gid) + ":";
                // A drop action shows as ! whatever the enabled flag holds, taking precedence over
                // + and -.
                out += std::to_string(r.Sid) + (r.Action == "drop" ? "!" : r.Enabled ? "+" : "-") + " ";
            }
        }
        // Drops the trailing space. SmallPolicy always has rules, so out is never empty here.
        out.pop_back();
        return out;
    }
};

// The states of a SmallPolicy that no tuning touched; rows that must change nothing compare
// against it.
const std::string kUntouched = "1001+ 1002+ 1003+ 1004- | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+";

// One row: the lists set in order, the expected states after ApplyTuning, and the problem texts in
// report order.
struct ListCase {
    const char* name;
    std::vector<std::pair<TuningList, std::string>> lists;
    std::string states;
    std::vector<std::string> problems;
};

const ListCase kListCases[] = {
    {"sid",
     {{TuningList::Disable, "1001\n"}},
     "1001- 1002+ 1003+ 1004- | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+",
     {}},
    {"gid_sid_and_trailing_comment",
     {{TuningList::Disable, "# mine\n\n1:1002   # noisy\n"}},
     "1001+ 1002- 1003+ 1004- | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+",
     {}},
    {"gid_keeps_decoder_apart",
     {{TuningList::Disable, "3:1001\n"}},
     "1001+ 1002+ 1003+ 1004- | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001-",
     {}},
    {"comma_list",
     {{TuningList::Disable, "1001, 1:1003,2000003\n"}},
     "1001- 1002+ 1003- 1004- | 2000000+ 2000001- 2000002+ 2000003- | 3:1001+",
     {}},
    {"range",
     {{TuningList::Disable, "1:2000000-1:2000002\n"}},
     "1001+ 1002+ 1003+ 1004- | 2000000- 2000001- 2000002- 2000003+ | 3:1001+",
     {}},
    {"group_with_and_without_suffix",
     {{TuningList::Disable, "group:web-misc\n"}, {TuningList::Enable, "group:policy.rules\n"}},
     "1001- 1002- 1003- 1004- | 2000000+ 2000001+ 2000002+ 2000003+ | 3:1001+",
     {}},
    {"regex_on_rule_text",
     {{TuningList::Disable, "re:content:\"evil\n"}},
     "1001+ 1002- 1003- 1004- | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+",
     {}},
    {"regex_keeps_commas_and_hash_comment",
     {{TuningList::Disable, "re:p[0-9]{1,1}\";.*sid:200000[23] # two of them\n"}},
     "1001+ 1002+ 1003+ 1004- | 2000000+ 2000001- 2000002- 2000003- | 3:1001+",
     {}},
    {"enable_wins_over_disable",
     {{TuningList::Disable, "group:web-misc\n"}, {TuningList::Enable, "1002,1004\n"}},
     "1001- 1002+ 1003- 1004+ | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+",
     {}},
    {"drop_enables_and_wins",
     {{TuningList::Disable, "1001\n"}, {TuningList::Drop, "1001,1004\n"}},
     "1001! 1002+ 1003+ 1004! | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+",
     {}},
    {"malformed_lines_reported_rest_applied",
     {{TuningList::Disable, "abc\n1:\n1001\n1:5-3:9, 9-3\nre:\ngroup:\n*\n"}},
     "1001- 1002+ 1003+ 1004- | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+",
     {"disable.conf line 1: unknown entry \"abc\"", "disable.conf line 2: unknown entry \"1:\"",
      "disable.conf line 4: unknown entry \"1:5-3:9\"", "disable.conf line 4: unknown entry \"9-3\"",
      "disable.conf line 5: an empty pattern", "disable.conf line 6: unknown entry \"group:\"",
      "disable.conf line 7: unknown entry \"*\""}},
    {"names_that_do_not_exist",
     {{TuningList::Enable, "999\n1002\n"}, {TuningList::Drop, "group:nosuch\n"}},
     kUntouched,
     {"enable.conf line 1: no rule 1:999", "drop.conf line 1: no rules file group:nosuch"}},
    {"bad_pattern_reported_others_applied",
     {{TuningList::Disable, "re:(unclosed\nre:content:\"old|abc\n"}},
     "1001- 1002+ 1003+ 1004- | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+",
     {"disable.conf line 1: the pattern \"(unclosed\" does not compile"}},
    {"modify_runs_first",
     {{TuningList::Modify, "1001 \"abc\" \"tuned\"\n"}, {TuningList::Disable, "re:tuned\n"}},
     "1001- 1002+ 1003+ 1004- | 2000000+ 2000001- 2000002+ 2000003+ | 3:1001+",
     {}},
    {"modify_problems",
     {{TuningList::Modify, "1001 \"nomatch\" \"x\"\n1002 \"evil\"\nfoo \"a\" \"b\"\n998 \"a\" \"b\"\n"
                           "1003 \"(\" \"x\"\n"}},
     kUntouched,
     {"modify.conf line 2: expected SID \"FROM\" \"TO\"", "modify.conf line 3: unknown SID \"foo\"",
      "modify.conf line 1: \"nomatch\" matches none of its rules", "modify.conf line 4: no rule 1:998",
      "modify.conf line 5: the pattern \"(\" does not compile"}},
};

// Cuts each "does not compile" message right after those 16 characters, because the reason the
// compiler gives differs between matchers.
std::vector<std::string> Described(const std::vector<TuningProblem>& problems) {
    std::vector<std::string> out;
    for (const TuningProblem& p : problems) {
        std::string d = p.describe();
        // The compiler's reason differs between matchers; the rest is the program's own text.
        if (const std::size_t at = d.find("does not compile"); at != std::string::npos) d.resize(at + 16);
        out.push_back(d);
    }
    return out;
}

// The parameter is the pattern matcher factory: null (named std) or RE2, so that every row must
// give the same states and problems with both.
class TuningLists : public testing::TestWithParam<PatternSetFactory> {};

TEST_P(TuningLists, FormsAgainstSmallPolicy) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        SmallPolicy p;
        Tuning t;
        for (const auto& [list, text] : c.lists)
            SetTuningText(t, list, text);
        // The table is walked inside one test per matcher; SCOPED_TRACE names the failing row.
        TuningReport report = ApplyTuning(p.policy, t, {GetParam(), true});
        EXPECT_EQ(p.states(), c.states);
        EXPECT_EQ(Described(report.problems), c.problems);
    }
}

INSTANTIATE_TEST_SUITE_P(Matchers, TuningLists,
                         testing::Values(PatternSetFactory(nullptr), &MakeRe2PatternSet),
                         [](const auto& row) { return row.param ? "re2" : "std"; });

TEST(Tuning, ReportNamesRuleAndDecidingLine) {
    SmallPolicy p;
    Tuning t;
    SetTuningText(t, TuningList::Disable, "group:web-misc\n1001\n2000000\n");
    SetTuningText(t, TuningList::Enable, "1002\n1:2000001\n");
    SetTuningText(t, TuningList::Drop, "# none\n2000003\n");
    TuningReport r = ApplyTuning(p.policy, t);
    std::vector<std::string> lines;
    for (const TuningChange& c : r.changes)
        lines.push_back(c.describe());
    // 1002 is disabled by its group and enabled again: no change to report.
    EXPECT_EQ(lines, (std::vector<std::string>{"1:1001 disabled by disable.conf line 2",
                                               "1:1003 disabled by disable.conf line 1",
                                               "1:2000000 disabled by disable.conf line 3",
                                               "1:2000001 enabled by enable.conf line 2",
                                               "1:2000003 set to drop by drop.conf line 2"}));
}

// A modify line holds a sid list, a range or *, then a quoted pattern and a quoted replacement
// where $1 is a capture. Worked: 1001's content:"abc" becomes content:"abc-x"; nocase, and * turns
// msg "rule 1001" into "R 1001". The range sets rev 7 on 2000000 and 2000001 and leaves 2000002 at
// rev 1. Enabled states are untouched, so the modified 1004 stays disabled.
TEST(Tuning, ModifyReplacesTextAndKeepsState) {
    SmallPolicy p;
    Tuning t;
    SetTuningText(t, TuningList::Modify,
                  "1001,1:1004 \"content:\\\"(\\w+)\\\"\" \"content:\\\"$1-x\\\"; nocase\" # both\n"
                  "2000000-2000001 \"rev:1\" \"rev:7\"\n* \"msg:\\\"rule \" \"msg:\\\"R \"\n");
    TuningReport r = ApplyTuning(p.policy, t);
    EXPECT_TRUE(r.problems.empty()) << Described(r.problems).front();
    EXPECT_EQ(
        FormatRule(p.rule(0, 0)),
        "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"R 1001\"; content:\"abc-x\"; nocase; sid:1001; "
        "rev:1;)");
    EXPECT_FALSE(p.rule(0, 3).Enabled);
    EXPECT_NE(FormatRule(p.rule(0, 3)).find("content:\"old-x\"; nocase;"), std::string::npos);
    EXPECT_EQ(p.rule(1, 1).Rev, 7);
    EXPECT_EQ(p.rule(1, 2).Rev, 1);
    EXPECT_EQ(p.states(), kUntouched);
}

// The pattern \(.* removes everything from the first ( onward, leaving text that no longer parses
// as a rule. The edit is refused and the entry stays equal to its copy from before.
TEST(Tuning, ModifyThatBreaksTheRuleIsRefused) {
    SmallPolicy p;
    const RuleEntry before = p.rule(0, 0);
    Tuning t;
    SetTuningText(t, TuningList::Modify, "1001 \"\\(.*\" \"\"\n");
    TuningReport r = ApplyTuning(p.policy, t);
    EXPECT_EQ(Described(r.problems),
              (std::vector<std::string>{
                  "modify.conf line 1: the new text of 1:1001 is not a rule; left as it was"}));
    EXPECT_EQ(p.rule(0, 0), before);
}

// Three entries: the comma line counts as two sids, plus re:evil. localmods.conf lists gid:sid
// entries and gid ranges, so 3:5 falls inside 3:1-3:9 while 1:5 does not.
TEST(TuningFiles, LoadSaveKeepsWhatWasWritten) {
    TempDir dir;
    const std::string disable = "# my list\r\n1001, 1002   # both noisy\r\nre:evil # patterns\r\n";
    WriteFile(dir.file("disable.conf"), disable);
    WriteFile(dir.file("localmods.conf"), "1:2000000\n3:1-3:9\n");
    Tuning t = LoadTuning(dir.str() + "/");
    EXPECT_TRUE(t.list(TuningList::Disable).exists);
    EXPECT_FALSE(t.list(TuningList::Enable).exists);
    EXPECT_EQ(t.list(TuningList::Disable).entries.size(), 3u);
    EXPECT_TRUE(t.isLocal(1, 2000000));
    EXPECT_TRUE(t.isLocal(3, 5));
    EXPECT_FALSE(t.isLocal(1, 5));

    // Nothing changed: nothing written, no file made.
    EXPECT_TRUE(SaveTuning(t, dir.str()).empty());
    EXPECT_FALSE(fs::exists(dir.file("enable.conf")));

    // Removing 1001 rewrites only its line: 1002 keeps the trailing comment with single spacing,
    // and the CRLF endings stay. A new list is written with LF and with the gid spelled out.
    // Adding an entry that is already there returns false.
    EXPECT_TRUE(RemoveRuleEntry(t, TuningList::Disable, 1, 1001));
    EXPECT_TRUE(AddRuleEntry(t, TuningList::Enable, 1, 1004));
    EXPECT_FALSE(AddRuleEntry(t, TuningList::Enable, 1, 1004));
    EXPECT_TRUE(SaveTuning(t, dir.str()).empty());
    EXPECT_EQ(ReadFile(dir.file("disable.conf")), "# my list\r\n1002 # both noisy\r\nre:evil # patterns\r\n");
    EXPECT_EQ(ReadFile(dir.file("enable.conf")), "1:1004\n");

    // Removing the last sid on a line drops the whole line with its comment; a second removal
    // returns false.
    EXPECT_TRUE(RemoveRuleEntry(t, TuningList::Disable, 1, 1002));
    EXPECT_FALSE(RemoveRuleEntry(t, TuningList::Disable, 1, 1002));
    EXPECT_EQ(TuningText(t.list(TuningList::Disable)), "# my list\r\nre:evil # patterns\r\n");
}

TEST(TuningFiles, UnreadableFileIsAProblem) {
    TempDir dir;
    // A folder named drop.conf cannot be read as a file. Loading still returns a Tuning, with one
    // problem naming that file; the path here has no trailing slash, unlike the one above.
    fs::create_directories(dir.file("drop.conf"));
    Tuning t = LoadTuning(dir.str());
    ASSERT_EQ(t.problems().size(), 1u);
    EXPECT_EQ(t.problems()[0].file, "drop.conf");
}

// The editor's record of the user's own toggles: what each list holds after a sequence.
TEST(TuningToggles, UndoingRemovesRatherThanAddsTheOpposite) {
    struct Step {
        std::size_t group, pos;
        bool enabled;
    };
    struct Case {
        const char* name;
        std::string disable;
        std::vector<Step> steps;
        std::string disableAfter, enableAfter;
    };
    // Unchecking a rule the vendor enabled adds gid:sid to disable, and checking it again removes
    // that entry instead of adding one to enable. Checking a rule that a group line disables adds
    // an enable entry and keeps the group line. In a comma list only the toggled sid goes, so
    // "1001, 1:1002" becomes "1001". The decoder rule is written 3:1001.
    const Case cases[] = {
        {"vendor_enabled_unchecked", "", {{0, 0, false}}, "1:1001\n", ""},
        {"vendor_enabled_unchecked_and_checked", "", {{0, 0, false}, {0, 0, true}}, "", ""},
        {"vendor_disabled_checked", "", {{0, 3, true}}, "", "1:1004\n"},
        {"vendor_disabled_checked_and_unchecked", "", {{0, 3, true}, {0, 3, false}}, "", ""},
        {"checked_inside_disabled_group", "group:web-misc\n", {{0, 1, true}}, "group:web-misc\n", "1:1002\n"},
        {"own_entry_in_comma_list", "1001, 1:1002\n", {{0, 1, true}}, "1001\n", ""},
        {"decoder_rule_by_gid", "", {{2, 0, false}}, "3:1001\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallPolicy p;
        Tuning t;
        SetTuningText(t, TuningList::Disable, c.disable);
        for (const Step& s : c.steps)
            NoteUserToggle(t, p.rule(s.group, s.pos), p.policy.Groups[s.group].Name, s.enabled);
        EXPECT_EQ(TuningText(t.list(TuningList::Disable)), c.disableAfter);
        EXPECT_EQ(TuningText(t.list(TuningList::Enable)), c.enableAfter);
    }
}

} // namespace
