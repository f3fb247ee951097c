// The arachNIDS merge on a small rules file in that layout.
#include <gtest/gtest.h>

#include "UpdateTestSupport.h"
#include "rules/RuleParser.h"
#include "update/ArachnidsMerge.h"

using namespace bw;
using namespace bw::test;

// The first id needs the blank after "reference:"; the second line writes
// "reference:arachnids,552" without it and gets an empty id. In this example the rebuild splits
// the msg "IDS552/web-iis_IIS ISAPI Overflow ida" so that the text between '/' and '_' becomes the
// category and the rest becomes the new msg. It also rewrites the option spacing, giving
// "content:\"x\"; reference: arachnids,552; " with a blank before ')'.
TEST(ArachnidsMerge, IdAndRebuiltRule) {
    EXPECT_EQ(ArachnidsId("alert tcp a b -> c d (msg:\"x\"; reference: arachnids,552; sid:1;)"), "552");
    EXPECT_EQ(ArachnidsId("alert tcp a b -> c d (msg:\"x\"; reference:arachnids,552;)"), "");
    std::string rule, category;
    ASSERT_TRUE(RebuildArachnidsRule("alert tcp a 1 -> b 80 (msg:\"IDS552/web-iis_IIS ISAPI Overflow ida\";  "
                                     "content:\"x\";reference: arachnids,552;)",
                                     rule, category));
    EXPECT_EQ(category, "web-iis");
    EXPECT_EQ(
        rule,
        "alert tcp a 1 -> b 80 (msg:\"IIS ISAPI Overflow ida\"; content:\"x\"; reference: arachnids,552; )");
    // A msg without that shape, or a rule with no msg at all, makes the rebuild return false.
    EXPECT_FALSE(RebuildArachnidsRule("alert tcp a 1 -> b 80 (msg:\"no category\";)", rule, category));
    EXPECT_FALSE(RebuildArachnidsRule("alert tcp a 1 -> b 80 (content:\"x\";)", rule, category));
}

TEST(ArachnidsMerge, AddsByCategoryAndNeverTwice) {
    // The policy starts with a "web-iis" group that already holds one rule and an empty "ftp"
    // group, so existing groups receive rules by category and other categories need new groups.
    UpdateEnv env;
    auto policy = env.makePolicy();
    AddGroup(*policy, "web-iis", true, {"alert tcp any any -> any 80 (msg:\"old\"; sid:5; rev:1;)"});
    AddGroup(*policy, "ftp", true, {});
    env.app.MergeSource = FixturesDir() + "/update/vision18.rules";
    std::vector<std::pair<std::string, bool>> shown;
    std::vector<std::string> captions;
    MergeHooks hooks;
    // Only groups the merge creates reach groupAdded: "Trojan" is reported here while the stored
    // group name checked below is "trojan".
    hooks.groupAdded = [&](std::size_t, const std::string& name, bool bold) {
        shown.emplace_back(name, bold);
    };
    hooks.showReport = [&](const std::string& c) { captions.push_back(c); };

    // Four rules come in: one into web-iis after "old", one into ftp, one into a new trojan group,
    // and one into a new "arachNIDS" group that takes the rule without a category.
    EXPECT_EQ(MergeArachnids(env.app, *policy, hooks), 4);
    ASSERT_EQ(policy->Groups.size(), 4u);
    const RuleEntry& iis = policy->Groups[0].Rules.at(1);
    EXPECT_EQ(iis.Msg, "IIS ISAPI Overflow ida");
    EXPECT_TRUE(iis.Bold);
    // The stored text keeps the fixture's own addresses, options, sid and rev rather than the
    // short rule used above.
    EXPECT_EQ(FormatRule(iis),
              "alert tcp $EXTERNAL_NET any -> $HTTP_SERVERS 80 (msg:\"IIS ISAPI Overflow ida\"; "
              "flow:to_server,established; uricontent:\".ida?\"; nocase; reference:arachnids,552; "
              "classtype:web-application-attack; sid:1243; rev:8;)");
    // The reference without a blank has no id; its line is still added (to ftp). The second
    // line with id 552 is a duplicate of the first by then.
    ASSERT_EQ(policy->Groups[1].Rules.size(), 1u);
    EXPECT_EQ(policy->Groups[1].Rules[0].Msg, "wu-ftpd site exec");
    EXPECT_EQ(policy->Groups[2].Name, "trojan");
    EXPECT_EQ(policy->Groups[2].Rules.at(0).Msg, "NetBus active");
    EXPECT_EQ(policy->Groups[3].Name, "arachNIDS");
    EXPECT_EQ(policy->Groups[3].Rules.at(0).Msg, "BackOrifice access");
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{{"Trojan", true}, {"arachNIDS", true}}));
    EXPECT_EQ(captions, std::vector<std::string>{"Found 4 New Rules"});
    EXPECT_TRUE(policy->PolicyChanged);
    ASSERT_EQ(env.app.MergeReport.size(), 5u);
    EXPECT_EQ(env.app.MergeReport[0], "Group: arachNIDS");
    EXPECT_TRUE(env.logged("Information: Starting Merge of Whitehat/arachNIDS Ruleset"));
    EXPECT_TRUE(env.logged("Information: Added Group: Trojan"));
    EXPECT_TRUE(env.logged("Information: Found 4 New Rules"));
    // The merge leaves the side file's classifications untouched.
    EXPECT_TRUE(policy->Config.Side.Classifications.empty());

    // Again: only the line without an id comes in a second time.
    EXPECT_EQ(MergeArachnids(env.app, *policy, hooks), 1);
    EXPECT_EQ(policy->Groups[1].Rules.size(), 2u);
    EXPECT_EQ(policy->Groups.size(), 4u);
}

// A missing source adds nothing, leaves PolicyChanged false and raises exactly one prompt.
TEST(ArachnidsMerge, NothingToAddOrNoSource) {
    UpdateEnv env;
    auto policy = env.makePolicy();
    env.app.MergeSource = env.tmp.file("absent.rules");
    // The answer is queued before the call so that the prompt returns OK without anyone present.
    env.prompter.answer(MsgAnswer::OK);
    EXPECT_EQ(MergeArachnids(env.app, *policy), 0);
    ASSERT_EQ(env.prompter.prompts.size(), 1u);
    EXPECT_EQ(env.prompter.prompts[0].text, "No new rules found");
    EXPECT_EQ(env.prompter.prompts[0].title, "Merge Rules");
    EXPECT_TRUE(policy->Groups.empty());
    EXPECT_FALSE(policy->PolicyChanged);
}
