// The rule merge engine: editor and update mode, MergeRule, the report file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "UpdateTestSupport.h"
#include "rules/RuleParser.h"
#include "update/MergeEngine.h"
#include "update/RuleSetLayout.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Builds one rule line with no newline. extra goes before sid, so a different extra changes the
// options while sid, rev and msg stay the same.
std::string Rule(int sid, int rev, const std::string& msg, const std::string& extra = "content:\"x\"; ") {
    return "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"" + msg + "\"; " + extra +
           "sid:" + std::to_string(sid) + "; rev:" + std::to_string(rev) + ";)";
}

// A rule set in a folder of its own: snort.conf with the given lines, and rules files.
struct RuleSet {
    // Every RuleSet lives in the folder "set" under the test's temp dir, so each test has one set.
    explicit RuleSet(const TempDir& tmp) : dir(tmp.file("set")) { fs::create_directories(dir); }
    // Writes snort.conf from the given lines, each ending in a newline, and replaces any earlier
    // text.
    RuleSet& conf(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        WriteFile(dir + "/snort.conf", text);
        return *this;
    }
    RuleSet& rules(const std::string& name, const std::vector<std::string>& lines) {
        // A header comment comes first, so line one of a rules file is never a rule.
        std::string text = "# header\n";
        for (const auto& l : lines)
            text += l + "\n";
        WriteFile(dir + "/" + name + ".rules", text);
        return *this;
    }
    std::string confPath() const { return dir + "/snort.conf"; }
    std::string dir;
};

// Records what the merge passes to each hook, for the tests to compare afterwards.
struct Recorder {
    std::vector<std::string> reports, groupsAdded;
    int rebuilds = 0;
    std::vector<std::pair<std::string, std::string>> variables;
    MergeHooks hooks() {
        MergeHooks h;
        h.showReport = [this](const std::string& c) { reports.push_back(c); };
        h.rebuildTree = [this] { ++rebuilds; };
        // Only the group name is recorded; the index and the flag are ignored.
        h.groupAdded = [this](std::size_t, const std::string& n, bool) { groupsAdded.push_back(n); };
        h.addVariable = [this](Policy&, const std::string& n, const std::string& v) {
            variables.emplace_back(n, v);
        };
        return h;
    }
};

// A rule of generator gid (a preprocessor or decoder rule when not 1).
std::string GenRule(int gid, int sid, int rev, const std::string& msg) {
    return "alert ( msg:\"" + msg + "\"; sid:" + std::to_string(sid) + "; gid:" + std::to_string(gid) +
           "; rev:" + std::to_string(rev) + "; metadata:rule-type preproc;)";
}

// The policy's groups as "name[gid:sid/rev ...]", a "-" after a disabled rule, "!" after the
// name of a group whose include is off.
std::string State(const Policy& p) {
    // A group web holding sid 7 at rev 1 and a group misc holding a disabled sid 8 at rev 2 give
    // "web[1:7/1] misc[1:8/2-]". Rules with an empty Msg are left out, so lines that are not rules
    // never show.
    std::string out;
    for (const auto& g : p.Groups) {
        out += (out.empty() ? "" : " ") + g.Name + (g.Included ? "" : "!") + "[";
        bool first = true;
        for (const auto& r : g.Rules) {
            if (r.Msg.empty()) continue;
            out += (first ? "" : " ") + std::to_string(r.Gid) + ":" + std::to_string(r.Sid) + "/" +
                   std::to_string(r.Rev) + (r.Enabled ? "" : "-");
            first = false;
        }
        out += "]";
    }
    return out;
}

} // namespace

TEST(MergeEngine, SidAndRevAsTheMergeReadsThem) {
    struct Case {
        const char* line;
        int sid, rev, gid = 1;
    };
    // Each case gives line, sid, rev, then gid, which defaults to 1. A missing rev reads as 0, as
    // does a sid or rev that is not a number or is too large for an int. Spaces around values are
    // allowed, and a leading # does not hide a rule.
    const Case cases[] = {
        {"alert tcp a b -> c d (msg:\"x\"; sid:5; rev:3;)", 5, 3},
        {"alert ( msg:\"DECODE\"; sid:2; gid:116; rev:1; metadata:rule-type decode;)", 2, 1, 116},
        {"alert tcp a b -> c d (msg:\"x\"; gid: 3 ; sid:4; rev:1;)", 4, 1, 3},
        {"alert tcp a b -> c d (msg:\"x\"; sid: 7 ;rev: 2 ;)", 7, 2},
        {"alert tcp a b -> c d (msg:\"x\"; sid:9;)", 9, 0},
        {"alert tcp a b -> c d (msg:\"x\"; sid:abc; rev:x;)", 0, 0},
        {"alert tcp a b -> c d (msg:\"x\"; sid:12; rev:53660;)", 12, 53660},
        {"alert tcp a b -> c d (msg:\"x\"; sid:99999999999; rev:1;)", 0, 1},
        {"alert tcp a b -> c d (sid:4; msg:\"x\"; rev:1;)", 0, 1}, // a sid glued to the header is not seen
        {"#alert tcp a b -> c d (msg:\"x\"; sid:6; rev:1;)", 6, 1},
    };
    for (const auto& c : cases) {
        // ReadSidRev works on the raw line text, without a parsed rule.
        SidRev r = ReadSidRev(c.line);
        EXPECT_EQ(r.sid, c.sid) << c.line;
        EXPECT_EQ(r.rev, c.rev) << c.line;
        EXPECT_EQ(r.gid, c.gid) << c.line;
    }
}

TEST(MergeEngine, ReplacesOnlyHigherRevsInPlaceAndReportsThem) {
    UpdateEnv env;
    RuleSet set(env.tmp);
    // Against the policy, the set has sid 1 equal, sid 2 and sid 3 at higher revs, sid 4 new, sid
    // 5 at a lower rev, and sid 9 commented out in both.
    set.conf({"include $RULE_PATH/web.rules"})
        .rules("web",
               {Rule(1, 1, "same"), Rule(2, 4, "was disabled"), Rule(3, 5, "new text", "content:\"y\"; "),
                Rule(4, 1, "brand new"), Rule(5, 1, "older than the policy's"), "#" + Rule(9, 1, "other")});
    auto policy = env.makePolicy();
    // A comment pending on the policy when the merge starts.
    policy->PendingComment = "info";
    AddGroup(*policy, "web", true,
             {Rule(1, 1, "same"), Rule(2, 3, "was disabled"), "#" + Rule(9, 1, "other"),
              Rule(3, 2, "old text", "content:\"x\"; classtype:misc; priority:2; reference:bugtraq,1; "),
              Rule(5, 2, "newer")});
    // Index 1 is sid 2, disabled before the merge so the test can check that its state survives
    // the update.
    policy->Groups[0].Rules[1].Enabled = false;
    // Cleared so the check below shows that the merge itself marked the policy changed.
    policy->PolicyChanged = false;
    env.app.MergeSource = set.confPath();
    Recorder rec;
    MergeCounts c = MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Editor, rec.hooks());

    // added counts sid 4, updated counts sid 2 and sid 3, and sid 5's lower rev in the set leaves
    // the policy's rev 2 in place.
    EXPECT_EQ(c.added, 1);
    EXPECT_EQ(c.updated, 2);
    const auto& rules = policy->Groups[0].Rules;
    // The five rules and the added sid 4, which goes at the end as index 5.
    ASSERT_EQ(rules.size(), 6u);
    // Sid 1, unchanged, is not bold; the updated sid 2 and the added sid 4 are.
    EXPECT_FALSE(rules[0].Bold);
    // The disabled rule is replaced where it stood and stays disabled; its comment stays.
    EXPECT_EQ(rules[1].Rev, 4);
    EXPECT_FALSE(rules[1].Enabled);
    EXPECT_TRUE(rules[1].Bold);
    EXPECT_EQ(rules[0].Comment, "## info\n");
    // The replacement is the published rule: new message, nothing of the old options left.
    EXPECT_EQ(FormatRule(rules[3]), Rule(3, 5, "new text", "content:\"y\"; "));
    EXPECT_TRUE(rules[3].Enabled);
    EXPECT_EQ(rules[4].Rev, 2);
    EXPECT_EQ(rules[5].Sid, 4);
    EXPECT_TRUE(rules[5].Bold);
    EXPECT_TRUE(policy->PolicyChanged);

    // Disabled rules are reported with a leading #, the group header comes first, and sid 5 and
    // sid 9 do not appear.
    EXPECT_EQ(env.app.MergeReport,
              (std::vector<std::string>{"Group   : web", "Updated : #" + Rule(2, 4, "was disabled"),
                                        "Updated : " + Rule(3, 5, "new text", "content:\"y\"; "),
                                        "Added   : " + Rule(4, 1, "brand new")}));
    EXPECT_EQ(rec.reports, std::vector<std::string>{"Added 1 New Rules, Updated 2 Rules"});
    // One rebuild for the whole merge, not one per rule.
    EXPECT_EQ(rec.rebuilds, 1);
    EXPECT_TRUE(env.logged("Information: Starting Merge of Snort Ruleset"));
    EXPECT_TRUE(env.logged("Information: Updated Rule: new text"));
    EXPECT_TRUE(env.logged("Information: Added Rule: brand new"));
    EXPECT_TRUE(env.logged("Information: Added 1 New Rules, Updated 2 Rules"));
    // No prompt when the merge found something; the message box shows only for an empty merge.
    EXPECT_TRUE(env.prompter.prompts.empty());

    // The same set again finds nothing.
    env.prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Editor, rec.hooks()).changed());
    ASSERT_EQ(env.prompter.prompts.size(), 1u);
    EXPECT_EQ(env.prompter.prompts[0].text, "No new rules found");
    EXPECT_EQ(env.prompter.prompts[0].title, "Merge Rules");
    // A merge that finds nothing clears the report and does not call showReport, so reports stays
    // at one entry.
    EXPECT_TRUE(env.app.MergeReport.empty());
    EXPECT_EQ(rec.reports.size(), 1u);
}

// Small sets, one fault each: rules are known by gid:sid over the whole policy.
TEST(MergeEngine, IdentityPlacementAndRemovedRulesOfSmallSets) {
    using Files = std::vector<std::pair<std::string, std::vector<std::string>>>;
    struct Group {
        std::string name;
        bool included;
        std::vector<std::string> lines;
    };
    // policy lists each group's name, include state and lines. set lists the rules files in
    // include order. expect is compared field by field in the order added, updated, moved,
    // removed, disabled. state is State's text and newGroups the groups the merge made.
    struct Case {
        const char* name;
        std::vector<Group> policy;
        Files set; // in include order
        bool disableRemoved;
        MergeCounts expect;
        const char* state;
        std::vector<std::string> newGroups;
    };
    // A leading # makes a line a disabled rule, in the policy and in the set alike.
    const std::string d = "#";
    // In the moved case, sid 8 at rev 2 now sits in the set's web file: it counts as moved, not
    // updated, and is updated in misc while staying disabled. In the DisableRemoved case, sid 2
    // and sid 4 are gone from the set, so removed is 2, but only sid 2 was enabled, so disabled is
    // 1.
    const std::vector<Case> cases = {
        {"decoder and preprocessor rules reuse sids under their own gids",
         {{"preproc", true, {GenRule(105, 2, 1, "bo"), GenRule(137, 2, 1, "ssl")}}},
         {{"preproc", {GenRule(105, 2, 1, "bo"), GenRule(137, 2, 2, "ssl"), GenRule(116, 2, 1, "decode")}}},
         false,
         {1, 1, 0, 0, 0},
         "preproc[105:2/1 137:2/2 116:2/1]",
         {}},
        {"a rule that moved to another file is updated where it stands, its state kept",
         {{"web", true, {Rule(7, 1, "seven")}},
          {"misc", true, {"#" + Rule(8, 1, "eight"), Rule(9, 1, "nine")}}},
         {{"web", {Rule(7, 1, "seven"), Rule(8, 2, "eight"), Rule(9, 1, "nine")}}},
         false,
         {0, 0, 1, 0, 0},
         "web[1:7/1] misc[1:8/2- 1:9/1]",
         {}},
        {"a rule that moved at the same rev is current, not added twice",
         {{"web", true, {Rule(7, 1, "seven")}}, {"misc", true, {Rule(8, 2, "eight")}}},
         {{"web", {Rule(7, 1, "seven"), Rule(8, 2, "eight")}}},
         false,
         {0, 0, 0, 0, 0},
         "web[1:7/1] misc[1:8/2]",
         {}},
        {"rules the set dropped are reported and kept; local sids and groups are not the set's",
         {{"web", true, {Rule(1, 1, "one"), Rule(2, 1, "two"), Rule(1000005, 1, "mine")}},
          {"local", true, {Rule(3, 1, "three")}}},
         {{"web", {Rule(1, 1, "one")}}},
         false,
         {0, 0, 0, 1, 0},
         "web[1:1/1 1:2/1 1:1000005/1] local[1:3/1]",
         {}},
        {"the policy setting disables them",
         {{"web", true, {Rule(1, 1, "one"), Rule(2, 1, "two"), d + Rule(4, 1, "four")}}},
         {{"web", {Rule(1, 1, "one")}}},
         true,
         {0, 0, 0, 2, 1},
         "web[1:1/1 1:2/1- 1:4/1-]",
         {}},
        {"a rule retired into deleted.rules is removed, not moved there",
         {{"web", true, {Rule(1, 1, "one"), Rule(2, 1, "two")}}},
         {{"web", {Rule(1, 1, "one")}}, {"deleted", {d + Rule(2, 2, "two"), d + Rule(5, 1, "five")}}},
         false,
         {1, 0, 0, 1, 0},
         "web[1:1/1 1:2/1] deleted![1:5/1-]",
         {"deleted"}},
        {"a live rule is not moved out of the policy's retired rules",
         {{"web", true, {Rule(1, 1, "one")}}, {"emerging-deleted", false, {d + Rule(6, 1, "six")}}},
         {{"web", {Rule(1, 1, "one"), Rule(6, 2, "six")}}},
         false,
         {1, 0, 0, 0, 0},
         "web[1:1/1 1:6/2] emerging-deleted![1:6/1-]",
         {}},
        {"a new file makes a group that keeps the set's states, its include off",
         {{"web", true, {Rule(1, 1, "one")}}},
         {{"web", {Rule(1, 1, "one")}}, {"fresh", {Rule(5, 1, "five"), d + Rule(6, 1, "six")}}},
         false,
         {2, 0, 0, 0, 0},
         "web[1:1/1] fresh![1:5/1 1:6/1-]",
         {"fresh"}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure that follows.
        SCOPED_TRACE(c.name);
        UpdateEnv env;
        RuleSet set(env.tmp);
        std::vector<std::string> conf;
        // Writes each rules file and its include line, in the order given.
        for (const auto& [name, lines] : c.set) {
            conf.push_back("include $RULE_PATH/" + name + ".rules");
            set.rules(name, lines);
        }
        set.conf(conf);
        auto policy = env.makePolicy();
        for (const Group& g : c.policy)
            AddGroup(*policy, g.name, g.included, g.lines);
        PolicyEntry entry;
        // Only DisableRemoved is set; every other entry field keeps its default value.
        entry.DisableRemoved = c.disableRemoved;
        // Update mode, with the set read through DescribeRuleSet on its folder instead of through
        // MergeSource.
        const MergeResult r =
            MergeRules(env.app, *policy, entry, MergeMode::Update, DescribeRuleSet(set.dir));
        EXPECT_EQ(r.counts.added, c.expect.added);
        EXPECT_EQ(r.counts.updated, c.expect.updated);
        EXPECT_EQ(r.counts.moved, c.expect.moved);
        EXPECT_EQ(r.counts.removed, c.expect.removed);
        EXPECT_EQ(r.counts.disabled, c.expect.disabled);
        // State shows where rules landed. In the deleted.rules case, sid 2 stays live in web and
        // counts as removed, while sid 5, being new, lands in a new group "deleted" whose include
        // is off.
        EXPECT_EQ(State(*policy), c.state);
        EXPECT_EQ(r.newGroups, c.newGroups);
        // The merge's last status line is the same text that MergeSummary builds from the counts.
        EXPECT_EQ(env.app.log.lastStatus(), MergeSummary(r.counts));
    }
}

TEST(MergeEngine, SummaryNamesMovedAndRemovedRulesOnlyWhenThereAreAny) {
    struct Case {
        MergeCounts counts;
        const char* text;
    };
    // Counts are in the order added, updated, moved, removed, disabled. Moved appears only when
    // nonzero. A removed count adds "Removed Upstream", with the disabled count in parentheses
    // only when it is nonzero. With nothing added, updated or moved, the first part reads "No new
    // rules found".
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, "No new rules found"},
        {{12, 3, 0, 0, 0}, "Added 12 New Rules, Updated 3 Rules"},
        {{1, 0, 2, 0, 0}, "Added 1 New Rules, Updated 0 Rules, Moved 2 Rules"},
        {{0, 0, 0, 3, 0}, "No new rules found, 3 Rules Removed Upstream"},
        {{0, 1, 0, 3, 2}, "Added 0 New Rules, Updated 1 Rules, 3 Rules Removed Upstream (2 Disabled)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergeSummary(c.counts), c.text);
}

TEST(MergeEngine, EditorReportNamesMovedAndRemovedRules) {
    UpdateEnv env;
    RuleSet set(env.tmp);
    // The set moves sid 8 into web at rev 2 and drops sid 2.
    set.conf({"include $RULE_PATH/web.rules"}).rules("web", {Rule(1, 1, "one"), Rule(8, 2, "eight")});
    auto policy = env.makePolicy();
    AddGroup(*policy, "web", true, {Rule(1, 1, "one"), Rule(2, 1, "two")});
    AddGroup(*policy, "misc", true, {Rule(8, 1, "eight")});
    env.app.MergeSource = set.confPath();
    Recorder rec;
    const MergeCounts c = MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Editor, rec.hooks());
    EXPECT_EQ(c.moved, 1);
    EXPECT_EQ(c.removed, 1);
    // Each moved or removed line gets its own group header.
    EXPECT_EQ(env.app.MergeReport,
              (std::vector<std::string>{"Group   : web", "Moved   : " + Rule(8, 2, "eight"), "Group   : web",
                                        "Removed : " + Rule(2, 1, "two")}));
    // The hook gets the same summary text that the counts give.
    EXPECT_EQ(rec.reports, std::vector<std::string>{MergeSummary(c)});
}

TEST(MergeEngine, NewDisableAppliesToUpdatesInEditorModeOnly) {
    struct Case {
        MergeMode mode;
        bool newDisable;
        bool updatedEnabled;
    };
    // Editor mode with NewDisable leaves the updated rule disabled; update mode ignores
    // NewDisable.
    const Case cases[] = {
        {MergeMode::Editor, true, false}, {MergeMode::Editor, false, true}, {MergeMode::Update, true, true}};
    for (const auto& c : cases) {
        UpdateEnv env;
        RuleSet set(env.tmp);
        set.conf({"include $RULE_PATH/web.rules"}).rules("web", {Rule(1, 2, "upd"), Rule(2, 1, "new")});
        auto policy = env.makePolicy();
        AddGroup(*policy, "web", true, {Rule(1, 1, "upd")});
        env.app.MergeSource = set.confPath();
        PolicyEntry entry;
        entry.NewDisable = c.newDisable;
        MergeRuleSet(env.app, *policy, entry, c.mode);
        const auto& rules = policy->Groups[0].Rules;
        ASSERT_EQ(rules.size(), 2u);
        EXPECT_EQ(rules[0].Enabled, c.updatedEnabled) << int(c.mode) << c.newDisable;
        EXPECT_TRUE(rules[1].Enabled) << "a brand-new rule keeps the state of its line";
    }
}

TEST(MergeEngine, NewGroupsForCommentedIncludesByMode) {
    struct Case {
        MergeMode mode;
        const char* logText;
        bool enabled;
    };
    const Case cases[] = {{MergeMode::Editor, "Information: Added Group   : fresh", true},
                          {MergeMode::Update, "Information: Added Group: fresh", false}};
    for (const auto& c : cases) {
        UpdateEnv env;
        RuleSet set(env.tmp);
        // The commented include makes fresh a new group with its include off, in both modes.
        set.conf({"#include $RULE_PATH/fresh.rules", "include $RULE_PATH/web.rules"})
            .rules("fresh", {Rule(1, 1, "one"), "#" + Rule(2, 1, "two")})
            .rules("web", {Rule(3, 1, "three")});
        auto policy = env.makePolicy();
        // The policy's web group has its include off, which decides the state of sid 3 when it is
        // merged into that group in update mode.
        AddGroup(*policy, "web", false, {Rule(4, 1, "four")});
        env.app.MergeSource = set.confPath();
        Recorder rec;
        MergeCounts counts = MergeRuleSet(env.app, *policy, PolicyEntry{}, c.mode, rec.hooks());
        // Counts rules one and two in fresh and rule three in web.
        EXPECT_EQ(counts.added, 3);
        ASSERT_EQ(policy->Groups.size(), 2u);
        const RuleGroup& fresh = policy->Groups[1];
        EXPECT_EQ(fresh.Name, "fresh");
        EXPECT_FALSE(fresh.Included);
        ASSERT_EQ(fresh.Rules.size(), 2u);
        // A new group keeps the set's states: its include line is what leaves it off.
        EXPECT_TRUE(fresh.Rules[0].Enabled);
        EXPECT_FALSE(fresh.Rules[1].Enabled);
        // In update mode every rule merged into an existing group whose include is off arrives
        // disabled.
        EXPECT_EQ(policy->Groups[0].Rules[1].Enabled, c.enabled);
        // Editor and update modes log the new group with different spacing.
        EXPECT_TRUE(env.logged(c.logText));
        // The groupAdded hook runs only in editor mode, and so does the per-rule log line checked
        // below.
        EXPECT_EQ(rec.groupsAdded, c.mode == MergeMode::Editor ? std::vector<std::string>{"fresh"}
                                                               : std::vector<std::string>{});
        EXPECT_EQ(env.logged("Information: Added Rule: one"), c.mode == MergeMode::Editor);
    }
}

TEST(MergeEngine, ExperimentalRulesByModeAndERules) {
    struct Case {
        MergeMode mode;
        bool eRules;
        int added;
    };
    const Case cases[] = {
        {MergeMode::Editor, false, 0}, {MergeMode::Editor, true, 1}, {MergeMode::Update, false, 1}};
    for (const auto& c : cases) {
        UpdateEnv env;
        RuleSet set(env.tmp);
        set.conf({"include $RULE_PATH/experimental.rules"}).rules("experimental", {Rule(1, 1, "exp")});
        auto policy = env.makePolicy();
        env.app.MergeSource = set.confPath();
        PolicyEntry entry;
        entry.eRules = c.eRules;
        // Only an empty merge shows the "No new rules found" box, which needs an answer.
        if (c.added == 0) env.prompter.answer(MsgAnswer::OK);
        EXPECT_EQ(MergeRuleSet(env.app, *policy, entry, c.mode).added, c.added) << int(c.mode) << c.eRules;
    }
}

TEST(MergeEngine, LinesThatAreNeverMerged) {
    UpdateEnv env;
    RuleSet set(env.tmp);
    std::string junk;
    // 37 is odd, so 256 steps of i*37 mod 256 give every byte value once, NUL and newline among
    // them; the 4096 bytes repeat that pattern 16 times.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 37) % 256);
    // The lines skipped are a rule without msg, an empty line, a comment that mentions sid:, and a
    // rule without sid. missing.rules is included but never written.
    set.conf({"include $RULE_PATH/web.rules", "include $RULE_PATH/junk.rules",
              "include $RULE_PATH/missing.rules"})
        .rules("web", {"alert tcp any any -> any any (content:\"x\"; sid:1; rev:9;)", "",
                       "# just a comment sid:", "alert tcp any any -> any any (msg:\"no sid\"; rev:1;)"});
    WriteFile(set.dir + "/junk.rules", junk + "sid:1 msg:\0\n" + junk);
    auto policy = env.makePolicy();
    AddGroup(*policy, "web", true, {Rule(1, 1, "kept", "content:\"x\"; classtype:misc; ")});
    // A copy of the groups, compared whole after the merge.
    const auto before = policy->Groups;
    env.app.MergeSource = set.confPath();
    // The merge finds nothing, so the message box will want an answer.
    env.prompter.answer(MsgAnswer::OK);
    MergeCounts c = MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Editor);
    EXPECT_FALSE(c.changed());
    // A line with a higher rev but without msg leaves the policy's rule whole.
    EXPECT_EQ(policy->Groups, before);
    // Nothing was merged, so the policy is not marked changed.
    EXPECT_FALSE(policy->PolicyChanged);

    // A source that does not exist, and a single rules file.
    env.app.MergeSource = env.tmp.file("nowhere/snort.conf");
    env.prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Editor).changed());
    EXPECT_EQ(policy->Groups, before);
    // One good rule and one whose sid is not a number.
    set.rules("local", {Rule(50, 1, "single"), "alert tcp any any -> any any (msg:\"bad sid\"; sid:x;)"});
    // A single rules file as the source: its name without .rules becomes the group name.
    env.app.MergeSource = set.dir + "/local.rules";
    // Both rules count as added, since the bad sid matches nothing in the policy.
    MergeCounts single = MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Update);
    EXPECT_EQ(single.added, 2);
    ASSERT_EQ(policy->Groups.size(), 2u);
    EXPECT_EQ(policy->Groups[1].Name, "local");
    // A sid that is not a number matches nothing; the rule takes a local id.
    EXPECT_EQ(policy->Groups[1].Rules[1].Sid, 1000001);
}

TEST(MergeEngine, EditorModeMergesVariablesClassificationsAndResolvesRuleVariables) {
    UpdateEnv env;
    RuleSet set(env.tmp);
    // HOME_NET already exists in the policy, NEW_NET is new and written with a trailing space,
    // OLD_NET is on a commented var line, and the rule uses ODD_NET, which nothing defines.
    set.conf({"var HOME_NET any", "var NEW_NET 10.0.0.0/8 ", "#var OLD_NET [1.2.3.4, 5.6.7.8]",
              "include classification.config", "include $RULE_PATH/web.rules"})
        .rules("web", {"alert tcp $ODD_NET any -> $HOME_NET 80 (msg:\"odd\"; sid:1; rev:1;)"});
    WriteFile(set.dir + "/classification.config",
              "config classification: new-class,A New Class,2\nconfig classification: misc,Misc,3\n");
    auto policy = env.makePolicy(true);
    policy->Config.Variables.push_back({"HOME_NET", "any", true});
    policy->Config.Side.Classifications.push_back({"misc", "Misc", "3"});
    AddGroup(*policy, "web", true, {});
    env.app.MergeSource = set.confPath();
    // Answers the prompt about the rule's unknown variable by changing it to HOME_NET.
    env.prompter.answerNewVar({NewVarAnswer::Choice::Change, "HOME_NET"});
    Recorder rec;
    MergeCounts c = MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Editor, rec.hooks());
    EXPECT_EQ(c.added, 1);
    // New variables reach the hook with their values trimmed, and the commented OLD_NET is offered
    // too; HOME_NET, already defined, is not.
    EXPECT_EQ(rec.variables, (std::vector<std::pair<std::string, std::string>>{
                                 {"NEW_NET", "10.0.0.0/8"}, {"OLD_NET", "[1.2.3.4, 5.6.7.8]"}}));
    // misc is already in the policy, so only new-class is appended.
    ASSERT_EQ(policy->Config.Side.Classifications.size(), 2u);
    EXPECT_EQ(policy->Config.Side.Classifications[1].Name, "new-class");
    ASSERT_FALSE(env.prompter.prompts.empty());
    EXPECT_EQ(env.prompter.prompts[0].kind, "newvar");
    // The Change answer rewrote the rule's source address.
    EXPECT_EQ(policy->Groups[0].Rules[0].SrcAddr, "$HOME_NET");
    // The report shows the rule as merged, with its variable already replaced.
    EXPECT_EQ(env.app.MergeReport.back(),
              "Added   : alert tcp $HOME_NET any -> $HOME_NET 80 (msg:\"odd\"; sid:1; rev:1;)");
}

TEST(MergeEngine, MergeRuleMovesAnOlderRuleToTheTargetGroup) {
    UpdateEnv env;
    auto policy = env.makePolicy();
    // Group A holds two copies of sid 10 at rev 1 and sid 11 at rev 5. Every call below targets
    // index 1, group B.
    AddGroup(*policy, "A", true, {Rule(10, 1, "ten"), Rule(10, 1, "ten again"), Rule(11, 5, "eleven")});
    AddGroup(*policy, "B", true, {Rule(12, 1, "twelve")});
    env.app.MergeReport = {"earlier"};

    // A comment line returns true without being a rule; it ends up as the Comment of the rule
    // merged next.
    ASSERT_TRUE(MergeRule(env.app, *policy, "## rule info", 1));
    // Sid 10 at rev 2 removes both older copies from A, each with its own report line, and adds
    // the new rule to B.
    EXPECT_TRUE(MergeRule(env.app, *policy, Rule(10, 2, "ten new"), 1));
    // The same rev is already in A, so the rule is reported as found and left where it is.
    EXPECT_TRUE(MergeRule(env.app, *policy, Rule(11, 5, "eleven"), 1));
    EXPECT_TRUE(MergeRule(env.app, *policy, "", 1));
    EXPECT_TRUE(MergeRule(env.app, *policy, "alert tcp any any -> any any (content:\"x\"; sid:13;)", 1));
    // Index 2 is past the two groups, so MergeRule refuses it.
    EXPECT_FALSE(MergeRule(env.app, *policy, Rule(14, 1, "x"), 2));

    ASSERT_EQ(policy->Groups[0].Rules.size(), 1u);
    EXPECT_EQ(policy->Groups[0].Rules[0].Sid, 11);
    ASSERT_EQ(policy->Groups[1].Rules.size(), 2u);
    const RuleEntry& moved = policy->Groups[1].Rules[1];
    EXPECT_EQ(moved.Sid, 10);
    EXPECT_EQ(moved.Rev, 2);
    // The added rule is bold, marked as touched by the merge.
    EXPECT_TRUE(moved.Bold);
    EXPECT_EQ(moved.Comment, "## rule info\n");
    // Entries already in MergeReport are kept; MergeRule appends after them.
    EXPECT_EQ(env.app.MergeReport,
              (std::vector<std::string>{"earlier", "Removed Old rule \"ten\" in group A",
                                        "Removed Old rule \"ten again\" in group A",
                                        "Added - " + Rule(10, 2, "ten new"),
                                        "Found Rule \"eleven\" in group A", "Skipped - "}));
    // The log line says "in group:" with a colon, unlike the report line.
    EXPECT_TRUE(env.logged("Information: Removed Old rule \"ten\" in group: A"));
    EXPECT_TRUE(env.logged("Information: Added Rule: ten new"));
}

TEST(MergeEngine, ReportFileNameAndContent) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 105 and 3 mean April 2005; hour 21 prints as
    // 9:05 PM in the header below.
    tm.tm_year = 105;
    tm.tm_mon = 3;
    tm.tm_mday = 3;
    tm.tm_hour = 21;
    tm.tm_min = 5;
    // -1 lets mktime decide whether daylight saving applies, so the round trip keeps hour 21 in
    // any local zone.
    tm.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // The name gives the month, then the day, then the year.
    EXPECT_EQ(MergeReportFileName(when), "SnortRules.New.04.03.2005.txt");

    UpdateEnv env;
    env.app.settings.FileFormat = LineEnding::LF;
    // The line of blanks does not reach the file, as the expected text shows.
    env.app.MergeReport = {"Group   : web", "   ", "Added   : alert x"};
    std::string error;
    // Returns the path written; on failure the message goes to error, which the assert prints.
    const std::string path = SaveMergeReport(env.app, env.tmp.str(), when, &error);
    ASSERT_EQ(path, env.tmp.file("SnortRules.New.04.03.2005.txt")) << error;
    const std::string dashes = "#" + std::string(50, '-');
    // The header is a dashed line, lines naming the program and the time, and a dashed line,
    // followed by the report lines, each ending in LF.
    EXPECT_EQ(ReadFile(path), dashes +
                                  "\n#   https://www.brackwell.example Snort  Ruleset\n"
                                  "#   Brackwell Version: 1.6 Build(61)\n"
                                  "#    New Rules on -- Apr 03, 2005 9:05 PM\n" +
                                  dashes + "\nGroup   : web\nAdded   : alert x\n");
    // The same report is saved again with CRLF endings, under the same name because when is
    // unchanged.
    env.app.settings.FileFormat = LineEnding::CRLF;
    SaveMergeReport(env.app, env.tmp.str(), when);
    // dashes is 51 characters, so the first 53 cover the first line and its CRLF.
    EXPECT_EQ(ReadFile(path).substr(0, 53), dashes + "\r\n");
}
