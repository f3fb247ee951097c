// Batch add into an open policy, and appending typed rules to local.rules of selected policies.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/App.h"
#include "editor/BatchAdd.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Builds a minimal rule line on port 80 whose sid, rev and msg are the only parts that vary.
std::string R(int sid, int rev, const std::string& msg) {
    return "alert tcp any any -> any 80 (msg:\"" + msg + "\"; sid:" + std::to_string(sid) +
           "; rev:" + std::to_string(rev) + ";)";
}

// Group 0 holds sid 100 rev 5, group 1 holds sid 200 rev 1, and group 2 starts empty, so the tests
// can add rules with older and newer revisions.
struct BatchEnv {
    ScriptedPrompter prompter;
    App app;
    Policy policy;
    BatchEnv() {
        app.platform.prompter = &prompter;
        app.settings.LogLocal = 2;
        app.attachLog();
        policy.env = PolicyEnv{&prompter, &app.log, &app.settings, false};
        for (const char* g : {"one", "two", "three"})
            policy.Groups.emplace_back().Name = g;
        FillRuleArrAt(policy, 0, R(100, 5, "old high"), false);
        FillRuleArrAt(policy, 1, R(200, 1, "old low"), false);
    }
    // Lists the sids of non-blank entries only, skipping placeholders whose Msg is empty.
    std::vector<int> sids(std::size_t g) const {
        std::vector<int> v;
        for (const auto& r : policy.Groups[g].Rules)
            if (!r.Msg.empty()) v.push_back(r.Sid);
        return v;
    }
};

} // namespace

TEST(BatchAdd, ChecksKeepTheWindowOpen) {
    BatchEnv env;
    env.prompter.answer(MsgAnswer::OK).answer(MsgAnswer::OK);
    // Text made only of whitespace and line breaks counts as no rules at all.
    EXPECT_FALSE(BatchAdd(env.app, env.policy, " \r\n\t\n", 0));
    EXPECT_EQ(env.prompter.prompts.back().text, "Please Enter Rules to Batch Add");
    EXPECT_EQ(env.prompter.prompts.back().title, "Enter Rules");
    // std::nullopt means no group was chosen.
    EXPECT_FALSE(BatchAdd(env.app, env.policy, R(1, 1, "x"), std::nullopt));
    EXPECT_EQ(env.prompter.prompts.back().text, "Select a group to add the rules to");
    EXPECT_EQ(env.prompter.prompts.back().title, "Select Group");
    // Neither failed check marks the policy as changed.
    EXPECT_FALSE(env.policy.PolicyChanged);
}

TEST(BatchAdd, ContinuedRulesBlankLinesAndTheChosenGroup) {
    const std::string r1 = R(300, 1, "first"), r2 = R(301, 1, "second");
    // A trailing backslash joins a line to the next one, and blank or space-only lines are
    // skipped. The final rule ends in a backslash with nothing after it, so only 2 rules come out.
    const std::string text = r1.substr(0, 20) + "\\\r\n" + r1.substr(20) + "\r\n\r\n   \r\n" +
                             r2.substr(0, 30) + "\\\r\n" + r2.substr(30) + "\r\n" + R(302, 1, "dangling") +
                             "\\";
    EXPECT_EQ(BatchRuleTexts(text).size(), 2u);

    BatchEnv env;
    bool reported = false;
    // The callback is called once the rules are in, and MergeReport gets one line per added rule.
    EXPECT_TRUE(BatchAdd(env.app, env.policy, text, 2, [&] { reported = true; }));
    EXPECT_TRUE(reported);
    EXPECT_EQ(env.sids(2), (std::vector<int>{300, 301}));
    EXPECT_EQ(env.policy.Groups[2].Rules[0].Msg, "first");
    EXPECT_EQ(env.app.MergeReport.size(), 2u) << "blank lines make no report line";
    EXPECT_TRUE(env.policy.PolicyChanged);
}

TEST(BatchAdd, RevisionsDecideReplacement) {
    BatchEnv env;
    // sid 100 rev 2 is older than the stored rev 5, so it is ignored. sid 200 rev 3 is newer than
    // rev 1, so it replaces that rule.
    EXPECT_TRUE(BatchAdd(env.app, env.policy, R(100, 2, "older") + "\n" + R(200, 3, "newer") + "\n", 2));
    EXPECT_EQ(env.sids(0), (std::vector<int>{100}));
    EXPECT_EQ(env.policy.Groups[0].Rules[0].Msg, "old high");
    // The newer rev replaces the old rule wherever it was and lands in the chosen group.
    EXPECT_TRUE(env.sids(1).empty());
    EXPECT_EQ(env.sids(2), (std::vector<int>{200}));
    EXPECT_GE(env.app.MergeReport.size(), 2u);
}

TEST(BatchAdd, ALineThatCannotBecomeARuleChangesNothing) {
    BatchEnv env;
    const std::vector<RuleGroup> before = env.policy.Groups;
    // No msg, and an empty one: neither replaces the older rules of their sids.
    EXPECT_TRUE(BatchAdd(env.app, env.policy,
                         "alert tcp any any -> any 80 (content:\"x\"; sid:100; rev:9;)\n"
                         "alert tcp any any -> any 80 (msg:\"\"; sid:200; rev:9;)\n",
                         2));
    // A rule with no msg and a rule with an empty msg are both dropped, so the groups compare
    // equal to the copy and nothing is reported.
    EXPECT_EQ(env.policy.Groups, before);
    EXPECT_TRUE(env.app.MergeReport.empty());
}

TEST(BatchAdd, AddRuleToSelectedPoliciesAppendsUntilALocalRulesIsMissing) {
    TempDir tmp;
    App app;
    app.settings.FileFormat = LineEnding::LF;
    const char* names[] = {"a", "b", "c", "d"};
    for (const char* n : names) {
        fs::create_directories(tmp.file(n));
        WriteFile(tmp.file(std::string(n) + "/local.rules"), "# local\n");
        PolicyEntry p;
        p.Name = n;
        p.Dir = tmp.file(std::string(n) + "/snort.conf");
        app.policies.push_back(p);
    }
    fs::remove(tmp.file("c/local.rules"));
    // The text is written as it stands, backslash and line break included, with no parsing.
    const std::string text = "not parsed \\\nat all";
    // The selection is handled in index order, not in the order given. a and b are appended, the
    // run stops at the missing c, and d is never touched. The returned indexes are those written.
    EXPECT_EQ(AddRuleToSelectedPolicies(app, {0, 2, 3, 1}, text), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(ReadFile(tmp.file("a/local.rules")), "# local\n" + text + "\n");
    EXPECT_EQ(ReadFile(tmp.file("b/local.rules")), "# local\n" + text + "\n");
    EXPECT_FALSE(fs::exists(tmp.file("c/local.rules"))) << "never created";
    EXPECT_EQ(ReadFile(tmp.file("d/local.rules")), "# local\n") << "the run stopped at c";
}
