/*
 * Tests quick and detail search over a two-group policy. Each call moves the selection to the next
 * matching rule after the current one and returns true; at the end it sets the title to
 * kSearchDone and returns false. A further quick search then asks whether to start from the top.
 * Detail tests repeat SearchPolicy until false and collect each selected key as text.
 */
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/Search.h"

using namespace bw;
using bw::test::EditorEnv;
using bw::test::RuleLine;

namespace {

// Group a: "TCP one" (sid 1), "udp two" (sid 2, class web). Group b: "Tcp three" (sid 3), "other"
// (sid 4, misc, source $HOME_NET), "last tcp" (sid 5, destination $HOME_NET).
struct SearchEnv : EditorEnv {
    SearchEnv() {
        policy.Config.Side.Classifications = {{"misc", "Misc", "3"}, {"web", "Web", "1"}};
        group("a", {RuleLine("TCP one", 1), RuleLine("udp two", 2, true, "classtype:web; ")});
        group("b", {RuleLine("Tcp three", 3, true, "reference:bugtraq,1234; content:\"x\"; "),
                    RuleLine("other", 4, true, "reference:bugtraq,12345; classtype:misc; "),
                    RuleLine("last tcp", 5, true, "reference:cve,99; ")});
        rule(1, 1).SrcAddr = "$HOME_NET";
        rule(1, 2).DstAddr = "$HOME_NET";
        m().FillTree();
    }
};

TEST(SearchTest, QuickSearchFromSelectionWrapsWithQuestion) {
    SearchEnv env;
    QuickSearchForm f;
    f.txtName = "tcp";
    env.m().SelectNode(NodeKey::Rule(0, 0));
    // Matching ignores case; starting after a:0, "tcp" is found at b:0 and then at b:2.
    EXPECT_TRUE(SearchPolicyQuick(env.m(), f));
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(1, 0));
    EXPECT_EQ(f.title, kSearchFound);
    EXPECT_TRUE(SearchPolicyQuick(env.m(), f));
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(1, 2)); // the last rule of a group is found
    EXPECT_FALSE(SearchPolicyQuick(env.m(), f));
    EXPECT_EQ(f.title, kSearchDone);

    // Only this call prompts; No ends without moving, while Yes restarts from the top and finds
    // a:0 again.
    env.prompter.answer(MsgAnswer::No);
    EXPECT_FALSE(SearchPolicyQuick(env.m(), f));
    EXPECT_EQ(f.title, kSearchDone);
    ASSERT_EQ(env.prompter.prompts.size(), 1u);
    EXPECT_EQ(env.prompter.prompts[0].text, "Search Complete,\r\nWould you like to Start from top?");
    EXPECT_EQ(env.prompter.prompts[0].title, "Start from top");
    EXPECT_EQ(env.prompter.prompts[0].icon, MsgIcon::Information);
    EXPECT_EQ(env.prompter.prompts[0].buttons, MsgButtons::YesNoCancel);

    env.prompter.answer(MsgAnswer::Yes);
    EXPECT_TRUE(SearchPolicyQuick(env.m(), f));
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(0, 0));
    EXPECT_FALSE(env.policy.PolicyChanged);
}

TEST(SearchTest, EmptyTextStepsRuleByRuleFromAGroup) {
    SearchEnv env;
    QuickSearchForm f;
    // Blank text matches every rule, so the search steps from group b to its first rule and then
    // to the next.
    f.txtName = "  ";
    env.m().SelectNode(NodeKey::Group(1));
    SearchPolicyQuick(env.m(), f);
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(1, 0));
    SearchPolicyQuick(env.m(), f);
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(1, 1));
}

TEST(SearchTest, DetailConditions) {
    struct Row {
        const char* what;
        void (*set)(DetailSearchForm&);
        std::vector<std::string> hits; // keys from the top, in order
    };
    // Address, class and group values match regardless of case, a SID is trimmed before comparing,
    // and a reference matches inside a longer id, so 1234 finds 12345. Every row ends on
    // kSearchDone, even with no hits.
    const Row rows[] = {
        {"port 81", [](DetailSearchForm& f) { f.cmbPort = "81"; }, {"0:0", "1:1"}},
        {"address", [](DetailSearchForm& f) { f.cmbIP = "$home_net"; }, {"0:0", "0:1", "1:0", "1:1", "1:2"}},
        {"address src/dst",
         [](DetailSearchForm& f) {
             f.cmbIP = "$HOME_NET";
             f.cmbPort = "any";
         },
         {"0:0", "0:1", "1:0", "1:1", "1:2"}},
        {"reference", [](DetailSearchForm& f) { f.txtRef = "1234"; }, {"1:0", "1:1"}},
        {"class", [](DetailSearchForm& f) { f.cmbClass = "MISC"; }, {"1:1"}},
        {"sid", [](DetailSearchForm& f) { f.txtSigID = " 3 "; }, {"1:0"}},
        {"sid not a number", [](DetailSearchForm& f) { f.txtSigID = "x"; }, {}},
        {"group",
         [](DetailSearchForm& f) {
             f.cmbGroupName = "B";
             f.txtName = "t";
         },
         {"1:0", "1:1", "1:2"}},
        {"options",
         [](DetailSearchForm& f) {
             f.txtOptions = "CONTENT";
             f.cmbProtocol = "tcp";
         },
         {"1:0"}},
        {"action", [](DetailSearchForm& f) { f.cmbAction = "log"; }, {}},
    };
    for (const Row& row : rows) {
        SearchEnv env;
        env.rule(1, 1).SrcAddr = "$HOME_NET";
        DetailSearchForm f;
        row.set(f);
        std::vector<std::string> got;
        while (SearchPolicy(env.m(), f))
            got.push_back(env.m().Selected().text());
        EXPECT_EQ(got, row.hits) << row.what;
        EXPECT_EQ(f.title, kSearchDone) << row.what;
    }
}

// A named group makes the search jump from a selection in group a to the first rule of b.
TEST(SearchTest, NamedGroupIsSearchedFromItsTopWhenTheSelectionIsElsewhere) {
    SearchEnv env;
    env.m().SelectNode(NodeKey::Rule(0, 1));
    DetailSearchForm f;
    f.cmbGroupName = "b";
    EXPECT_TRUE(SearchPolicy(env.m(), f));
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(1, 0));
}

TEST(SearchTest, RestoreDefaultsActsLikeAnEmptyQuickSearch) {
    SearchEnv env;
    DetailSearchForm f;
    f.txtName = "nothing like it";
    f.cmbPort = "9";
    // RestoreDefaults drops both filters, so from a:1 the next rule, b:0, is found as in an empty
    // quick search.
    f.RestoreDefaults();
    EXPECT_EQ(f.cmbPort, kSearchAll);
    env.m().SelectNode(NodeKey::Rule(0, 1));
    EXPECT_TRUE(SearchPolicy(env.m(), f));
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(1, 0));
}

TEST(SearchTest, DetailLists) {
    SearchEnv env;
    // Each list starts with "(All)", followed by the distinct values from the policy in sorted
    // order.
    const auto l = FillSearchLists(env.policy);
    EXPECT_EQ(l.cmbGroupName, (std::vector<std::string>{"(All)", "a", "b"}));
    EXPECT_EQ(l.cmbProtocol, (std::vector<std::string>{"(All)", "icmp", "ip", "tcp", "udp"}));
    EXPECT_EQ(l.cmbIP, (std::vector<std::string>{"(All)", "$EXTERNAL_NET", "$HOME_NET"}));
    EXPECT_EQ(l.cmbPort, (std::vector<std::string>{"(All)", "80", "81", "82", "any"}));
    EXPECT_EQ(l.cmbClass, (std::vector<std::string>{"(All)", "misc", "web"}));
}

} // namespace
