/*
 * Exercises EditorModel over the in-memory policy that EditorEnv builds. The tests cover node-key
 * parsing, tree filling and rule counts, check boxes against include lines, and deleting, copying
 * and moving rules and groups with their keys re-numbered. They also cover input-box commands
 * answered by the scripted prompter, the group listing, and the changed-rule question. Tests that
 * address tree nodes call FillTree before using the model. IncludeLineOf renders the snort.conf
 * lines to show the include line each group would get.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "EditorFixture.h"
#include "editor/EditorModel.h"
#include "snortconf/SnortConfWriter.h"
#include "support/TestEnv.h"

using namespace bw;
using bw::test::EditorEnv;
using bw::test::RuleLine;
using K = NodeKey::Kind;

namespace {

// The include line snort.conf gets for a group at the next save.
std::string IncludeLineOf(const Policy& p, const std::string& group) {
    // "date" fills the header's date field. The first line containing both "include " and the
    // group's file name is returned, so a commented "#include" line matches too.
    for (const auto& l : BuildSnortConfLines(p, "date"))
        if (l.find("include ") != std::string::npos && l.find(group + ".rules") != std::string::npos)
            return l;
    return "(none)";
}

// Each key must parse to the listed kind and indexes, and text() must give back the exact string.
TEST(NodeKeyTest, KeysReadAndWriteBack) {
    struct Row {
        const char* key;
        K kind;
        std::size_t g, r;
    };
    for (const Row& row :
         {Row{"Signatures", K::Root, 0, 0}, Row{"3", K::Group, 3, 0}, Row{"3:17", K::Rule, 3, 17},
          Row{"Settings", K::Settings, 0, 0}, Row{"0:0", K::Rule, 0, 0}}) {
        const NodeKey k = NodeKey::Parse(row.key);
        EXPECT_EQ(k.kind, row.kind) << row.key;
        EXPECT_EQ(k.group, row.g) << row.key;
        EXPECT_EQ(k.entry, row.r) << row.key;
        EXPECT_EQ(k.text(), row.key);
    }
    // Empty, non-numeric, half-written, negative and three-part keys, and a lower-case
    // "signatures", all parse to None.
    for (const char* bad : {"", "x", "3:", ":4", "-1", "3:4:5", "signatures"})
        EXPECT_EQ(NodeKey::Parse(bad).kind, K::None) << bad;
    // A "Settings/<page>" key keeps the page name.
    EXPECT_EQ(NodeKey::Parse("Settings/Alerting").page, "Alerting");
}

TEST(EditorTreeTest, PageNodesAndIdmef) {
    // Joins each page node's text and picture number, so a single string comparison checks the
    // order, the names and the icons.
    auto names = [](bool on) {
        std::string s;
        for (const auto& p : SettingsPageNodes(on))
            s += p.text + "," + std::to_string(p.picture) + ";";
        return s;
    };
    EXPECT_EQ(names(false), "Settings,3;Alerting,7;Logging,8;PreProcessors,5;Flow PreProcessors,5;"
                            "Thresholding,5;Options,5;Custom Actions,3;");
    EXPECT_EQ(names(true), names(false) + "IDMEF,6;");
}

TEST(EditorTreeTest, FillTreeCountsAndGroupChecks) {
    EditorEnv env;
    env.group("all", {RuleLine("a", 1), RuleLine("b", 2)});
    env.group("some", {RuleLine("c", 3), RuleLine("d", 4, false)});
    env.group("none", {});
    // A lone blank entry is neither counted nor given a rule node.
    env.policy.Groups[2].Rules.emplace_back(); // a lone blank entry is not a rule node
    env.m().FillTree();
    // Four rules were added and d is disabled, so 4 total and 3 enabled.
    EXPECT_EQ(env.m().StatusPanel2(), "Total Rules: 4");
    EXPECT_EQ(env.m().StatusPanel3(), "Rules Enabled: 3");
    // A group's box is its include line, whatever its rules' states.
    env.policy.Groups[2].Included = false;
    EXPECT_TRUE(env.m().GroupChecked(0));
    EXPECT_TRUE(env.m().GroupChecked(1));
    EXPECT_FALSE(env.m().GroupChecked(2));
    EXPECT_EQ(env.m().RuleNodes(2).size(), 0u);
    EXPECT_FALSE(env.m().IsNode(NodeKey::Rule(2, 0)));
}

TEST(EditorCheckTest, RuleChecksLeaveTheIncludeAloneButSwitchingOneOnIncludesItsGroup) {
    EditorEnv env;
    env.group("web", {RuleLine("a", 1), RuleLine("b", 2, false)});
    env.m().FillTree();
    // Unchecking a rule changes its Enabled flag only, and the group's include line stays.
    env.m().CheckNode(NodeKey::Rule(0, 0), false);
    EXPECT_FALSE(env.rule(0, 0).Enabled);
    EXPECT_TRUE(env.m().GroupChecked(0));
    EXPECT_EQ(IncludeLineOf(env.policy, "web"), "include web.rules");
    EXPECT_EQ(env.m().StatusPanel3(), "Rules Enabled: 0");
    EXPECT_TRUE(env.policy.PolicyChanged);

    env.m().CheckNode(NodeKey::Group(0), false);
    EXPECT_EQ(IncludeLineOf(env.policy, "web"), "#include web.rules");
    // Row 1 is the disabled b. Switching it on while the group is excluded also re-includes the
    // group.
    env.m().CheckRow(0, 1, true); // a rule switched on in an excluded group takes effect
    EXPECT_TRUE(env.policy.Groups[0].Included);
    EXPECT_TRUE(env.m().GroupChecked(0));
    EXPECT_EQ(IncludeLineOf(env.policy, "web"), "include web.rules");
}

TEST(EditorCheckTest, GroupCheckIsTheIncludeLineAndKeepsTheRulesStates) {
    EditorEnv env;
    env.group("web", {RuleLine("a", 1), RuleLine("b", 2, false), RuleLine("c", 3)}, false);
    env.m().FillTree();
    env.m().CheckNode(NodeKey::Group(0), true);
    EXPECT_TRUE(env.policy.Groups[0].Included);
    // Including the group keeps each rule's own state, so 2 of the 3 rules count as enabled.
    EXPECT_EQ(env.m().EnabledCount(0), 2u); // the vendor's disabled rule stays disabled
    EXPECT_FALSE(env.rule(0, 1).Enabled);
    EXPECT_EQ(env.m().StatusPanel3(), "Rules Enabled: 2");
    EXPECT_TRUE(env.policy.PolicyChanged);
    env.m().CheckNode(NodeKey::Group(0), false);
    // Excluding the group again leaves the rules' states alone.
    EXPECT_EQ(env.m().EnabledRules(), 2u);
    EXPECT_EQ(IncludeLineOf(env.policy, "web"), "#include web.rules");
}

TEST(EditorCheckTest, EmptyGroupsIncludeCanBeSwitchedToo) {
    EditorEnv env;
    env.group("empty", {}, false);
    // A group holding only a blank entry can still have its include switched on.
    env.policy.Groups[0].Rules.emplace_back();
    env.m().FillTree();
    env.m().CheckNode(NodeKey::Group(0), true);
    EXPECT_TRUE(env.policy.Groups[0].Included);
    EXPECT_TRUE(env.m().GroupChecked(0));
    EXPECT_TRUE(env.policy.PolicyChanged);
}

TEST(EditorCheckTest, SpaceTogglesListingRowOrRuleNode) {
    EditorEnv env;
    env.group("web", {RuleLine("a", 1), RuleLine("b", 2)});
    env.m().FillTree();
    env.m().SelectNode(NodeKey::Group(0));
    // With a group selected, KeySpace toggles the listing row it is given. With no argument and a
    // rule selected, it toggles that rule.
    env.m().KeySpace(1);
    EXPECT_FALSE(env.rule(0, 1).Enabled);
    env.m().SelectNode(NodeKey::Rule(0, 0));
    env.m().KeySpace();
    EXPECT_FALSE(env.rule(0, 0).Enabled);
    EXPECT_TRUE(env.policy.Groups[0].Included);
}

TEST(EditorRuleTest, DeleteRuleRekeysTheGroup) {
    EditorEnv env;
    env.numbered("g", 6, 100);
    env.m().FillTree();
    int groupEvents = 0;
    // Counts only the change events for group 0.
    env.m().events.groupChanged = [&](std::size_t g) { groupEvents += g == 0; };
    env.m().SelectNode(NodeKey::Rule(0, 2));
    ASSERT_TRUE(env.m().DeleteRule(NodeKey::Rule(0, 2)));
    // Deleting index 2 of 6 shifts every later rule down one key, so (0,2) now holds g-3 and (0,5)
    // is gone.
    EXPECT_EQ(env.msgs(0), (std::vector<std::string>{"g-0", "g-1", "g-3", "g-4", "g-5"}));
    EXPECT_EQ(env.m().RuleAt(NodeKey::Rule(0, 2))->Msg, "g-3");
    EXPECT_EQ(env.m().RuleAt(NodeKey::Rule(0, 4))->Msg, "g-5");
    EXPECT_EQ(env.m().RuleAt(NodeKey::Rule(0, 5)), nullptr);
    EXPECT_EQ(env.m().StatusPanel2(), "Total Rules: 5");
    EXPECT_EQ(env.m().StatusPanel3(), "Rules Enabled: 5");
    // The selected rule was deleted, so selection falls back to its group and the rule editor is
    // emptied.
    EXPECT_EQ(env.m().Selected(), NodeKey::Group(0));
    EXPECT_FALSE(env.m().ruleEditor().loaded());
    EXPECT_TRUE(env.policy.PolicyChanged);
    EXPECT_GE(groupEvents, 1);
    EXPECT_FALSE(env.m().DeleteRule(NodeKey::Group(0))); // wrong kind of node
}

TEST(EditorRuleTest, DeletingTheOnlyRuleLeavesABlankEntry) {
    EditorEnv env;
    env.group("one", {RuleLine("a", 1)});
    env.m().FillTree();
    // A group never ends up with an empty Rules vector. The last rule is replaced by a blank
    // entry, which counts as no rule.
    env.m().DeleteRule(NodeKey::Rule(0, 0));
    ASSERT_EQ(env.policy.Groups[0].Rules.size(), 1u);
    EXPECT_TRUE(env.rule(0, 0).Msg.empty());
    EXPECT_TRUE(env.m().GroupChecked(0)); // its include line stays
    EXPECT_EQ(env.m().TotalRules(), 0u);
    EXPECT_EQ(env.m().EnabledRules(), 0u);
}

TEST(EditorRuleTest, CopyRuleTakesNextLocalIdInBold) {
    EditorEnv env;
    env.group("g", {RuleLine("x", 5, false, "reference:bugtraq,1; ")});
    env.m().FillTree();
    ASSERT_TRUE(env.m().CopyRule(NodeKey::Rule(0, 0)));
    const RuleEntry& c = env.rule(0, 1);
    EXPECT_EQ(c.Msg, "Copy of x");
    // The copy takes the next local sid, 1000001, and NextSid records it. A copy of the copy gets
    // 1000002 and a second "Copy of" prefix.
    EXPECT_EQ(c.Sid, 1000001);
    EXPECT_EQ(env.policy.NextSid, 1000001);
    EXPECT_TRUE(c.Bold);
    // The copy keeps the source's disabled state and references, and Bold marks it as new.
    EXPECT_FALSE(c.Enabled);
    EXPECT_EQ(c.References, env.rule(0, 0).References);
    EXPECT_EQ(env.m().StatusPanel2(), "Total Rules: 2");
    EXPECT_TRUE(env.policy.PolicyChanged);
    env.m().CopyRule(NodeKey::Rule(0, 1));
    EXPECT_EQ(env.rule(0, 2).Msg, "Copy of Copy of x");
    EXPECT_EQ(env.rule(0, 2).Sid, 1000002);
}

TEST(EditorRuleTest, MoveRuleBetweenAndWithinGroups) {
    EditorEnv env;
    env.numbered("a", 3, 100);
    env.group("b", {RuleLine("b-0", 200), RuleLine("b-1", 201, false)});
    env.m().FillTree();

    // a-0 onto b-0: after b-0; the source loses it, both groups re-keyed.
    ASSERT_TRUE(env.m().MoveRule(NodeKey::Rule(0, 0), NodeKey::Rule(1, 0)));
    EXPECT_EQ(env.msgs(0), (std::vector<std::string>{"a-1", "a-2"}));
    EXPECT_EQ(env.msgs(1), (std::vector<std::string>{"b-0", "a-0", "b-1"}));
    EXPECT_EQ(env.m().RuleNodeCount(0), 2u);
    EXPECT_EQ(env.m().EnabledCount(1), 2u);
    EXPECT_EQ(env.rule(1, 1).Sid, 100); // keeps all its fields

    // Within one group, downwards: a-1 onto a-2.
    env.m().MoveRule(NodeKey::Rule(0, 0), NodeKey::Rule(0, 1));
    EXPECT_EQ(env.msgs(0), (std::vector<std::string>{"a-2", "a-1"}));
    // Upwards: b-1 onto b-0.
    env.m().MoveRule(NodeKey::Rule(1, 2), NodeKey::Rule(1, 0));
    EXPECT_EQ(env.msgs(1), (std::vector<std::string>{"b-0", "b-1", "a-0"}));

    // Onto its own group node or any group node: stays.
    env.policy.PolicyChanged = false;
    // A group node as target or as source refuses the move, and PolicyChanged stays false.
    EXPECT_FALSE(env.m().MoveRule(NodeKey::Rule(1, 0), NodeKey::Group(1)));
    EXPECT_FALSE(env.m().MoveRule(NodeKey::Group(0), NodeKey::Rule(1, 0)));
    EXPECT_FALSE(env.policy.PolicyChanged);
    EXPECT_EQ(env.m().TotalRules(), 5u);
}

TEST(EditorRuleTest, MovingRulesLeavesIncludeLinesAlone) {
    EditorEnv env;
    env.group("a", {RuleLine("a-0", 1, false)});
    env.numbered("b", 2, 10);
    env.m().FillTree();
    EXPECT_TRUE(env.m().GroupChecked(1));
    env.m().MoveRule(NodeKey::Rule(0, 0), NodeKey::Rule(1, 1));
    // Group 0 is left with only a blank entry and keeps its include line.
    EXPECT_TRUE(env.m().GroupChecked(0)); // no rule node left, the include stays
    EXPECT_TRUE(env.rule(0, 0).Msg.empty());
    EXPECT_TRUE(env.m().GroupChecked(1)); // a disabled rule arrived
    EXPECT_EQ(env.msgs(1), (std::vector<std::string>{"b-0", "b-1", "a-0"}));
}

TEST(EditorRuleTest, MoveKeepsTheRuleInTheEditor) {
    EditorEnv env;
    env.numbered("a", 3, 100);
    env.m().FillTree();
    env.m().SelectNode(NodeKey::Rule(0, 0));
    env.m().MoveRule(NodeKey::Rule(0, 0), NodeKey::Rule(0, 2));
    // Moving a-0 from (0,0) onto a-2 at (0,2) leaves it at index 2. The selection and the rule
    // editor follow it there.
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(0, 2));
    ASSERT_NE(env.m().ruleEditor().target(), nullptr);
    EXPECT_EQ(env.m().ruleEditor().target()->Msg, "a-0");
}

TEST(EditorGroupTest, DeleteGroupRekeysLaterGroups) {
    EditorEnv env;
    env.numbered("a", 2, 100);
    env.numbered("b", 2, 200);
    env.numbered("c", 3, 300);
    env.m().FillTree();
    env.m().SelectNode(NodeKey::Rule(2, 1));
    std::size_t from = 99;
    // groupsChangedFrom receives the first group index whose keys changed.
    env.m().events.groupsChangedFrom = [&](std::size_t g) { from = g; };
    ASSERT_TRUE(env.m().DeleteGroup(1));
    EXPECT_EQ(from, 1u);
    EXPECT_EQ(env.policy.Groups[1].Name, "c");
    EXPECT_EQ(env.m().RuleAt(NodeKey::Rule(1, 0))->Msg, "c-0");
    EXPECT_EQ(env.m().RuleAt(NodeKey::Rule(1, 2))->Msg, "c-2");
    // With group 1 removed, the selected Rule(2,1) becomes Rule(1,1), and the editor still shows
    // c-1.
    EXPECT_EQ(env.m().Selected(), NodeKey::Rule(1, 1));
    EXPECT_EQ(env.m().ruleEditor().target()->Msg, "c-1");
    EXPECT_EQ(env.m().StatusPanel2(), "Total Rules: 5");
    EXPECT_TRUE(env.policy.PolicyChanged);
}

TEST(EditorGroupTest, DeleteKeyOnGroupAndOnRule) {
    EditorEnv env;
    env.numbered("a", 2, 100);
    env.numbered("b", 1, 200);
    env.m().FillTree();
    env.m().SelectNode(NodeKey::Rule(0, 1));
    // The Delete key removes whichever node is selected. Deleting a group moves the selection to
    // the root.
    env.m().KeyDelete();
    EXPECT_EQ(env.msgs(0), (std::vector<std::string>{"a-0"}));
    env.m().SelectNode(NodeKey::Group(0));
    env.m().KeyDelete();
    ASSERT_EQ(env.policy.Groups.size(), 1u);
    EXPECT_EQ(env.policy.Groups[0].Name, "b");
    EXPECT_EQ(env.m().Selected(), NodeKey::Root());
}

TEST(EditorGroupTest, InputBoxCommands) {
    EditorEnv env;
    // These settings supply every field of a signature created from a name alone.
    env.settings.Action = "alert";
    env.settings.Proto = "udp";
    env.settings.IP1 = "$HOME_NET";
    env.settings.IP1Port = "53";
    env.settings.Direction = "<>";
    env.settings.IP2 = "any";
    env.settings.IP2Port = "any";
    env.numbered("web", 1, 100);
    env.m().FillTree();
    // The six answers are used in call order: the name, the full signature, the rename, the new
    // group, a cancel (std::nullopt) and an empty name.
    env.prompter.answerInput(std::string("New one"))
        .answerInput(std::string(R"(alert tcp any any -> any 23 (msg:"typed"; sid:7;))"))
        .answerInput(std::string("renamed"))
        .answerInput(std::string("fresh"))
        .answerInput(std::nullopt)
        .answerInput(std::string());

    ASSERT_TRUE(env.m().AddSignatureName(0));
    const RuleEntry& n = env.rule(0, 1);
    RuleEntry want;
    want.Action = "alert";
    want.Protocol = "udp";
    want.SrcAddr = "$HOME_NET";
    want.SrcPort = "53";
    want.Direction = "<>";
    want.DstAddr = want.DstPort = "any";
    want.Msg = "New one";
    // A signature created from a name takes the settings' fields and the first local sid, and is
    // not Bold. A typed complete signature is Bold.
    want.Sid = 1000001;
    EXPECT_EQ(n, want);
    EXPECT_FALSE(n.Bold);

    ASSERT_TRUE(env.m().AddCompleteSignature(0));
    EXPECT_EQ(env.rule(0, 2).Msg, "typed");
    EXPECT_TRUE(env.rule(0, 2).Bold);
    EXPECT_EQ(env.m().StatusPanel2(), "Total Rules: 3");

    ASSERT_TRUE(env.m().RenameGroup(0));
    EXPECT_EQ(env.policy.Groups[0].Name, "renamed");

    ASSERT_TRUE(env.m().AddGroup());
    ASSERT_EQ(env.policy.Groups.size(), 2u);
    EXPECT_EQ(env.policy.Groups[1].Name, "fresh");
    // A newly created group starts excluded.
    EXPECT_FALSE(env.policy.Groups[1].Included);

    env.policy.PolicyChanged = false;
    // A cancelled input and an empty name both return false and change nothing.
    EXPECT_FALSE(env.m().AddGroup()); // cancelled
    EXPECT_FALSE(env.m().AddGroup()); // empty
    EXPECT_FALSE(env.policy.PolicyChanged);
    EXPECT_EQ(env.policy.Groups.size(), 2u);

    // Six prompts match the six scripted answers, which shows that each command asked exactly
    // once.
    ASSERT_EQ(env.prompter.prompts.size(), 6u);
    EXPECT_EQ(env.prompter.prompts[0].text, "Enter new Signature Name");
    EXPECT_EQ(env.prompter.prompts[0].title, "New Signature");
    EXPECT_EQ(env.prompter.prompts[1].text, "Enter Signature");
    EXPECT_EQ(env.prompter.prompts[2].text, "Enter new Group name");
    EXPECT_EQ(env.prompter.prompts[2].title, "Change Group name");
    EXPECT_EQ(env.prompter.prompts[3].text, "Enter new Group name:");
    EXPECT_EQ(env.prompter.prompts[3].title, "Create New Group");
    const auto logged = env.logged();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Added Rule: typed"), logged.end());
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Add Group \"fresh\" to Policy: Test"), logged.end());
}

TEST(EditorGroupTest, AddRulesFileIsExcludedWithItsRulesStates) {
    EditorEnv env;
    test::TempDir dir;
    test::WriteFile(dir.file("extra.rules"), "# x\n" + RuleLine("e1", 1) + "\n" + RuleLine("e2", 2) + "\n");
    env.numbered("web", 1, 100);
    env.m().FillTree();
    ASSERT_TRUE(env.m().AddRulesFile(dir.file("extra.rules")));
    ASSERT_EQ(env.policy.Groups.size(), 2u);
    const RuleGroup& g = env.policy.Groups[1];
    EXPECT_EQ(g.Name, "extra");
    // The added file becomes a group named after the file, starting excluded with no base folder.
    // Its rules keep their own states, so 2 are enabled.
    EXPECT_FALSE(g.Included);
    EXPECT_EQ(g.BaseDir, "");
    EXPECT_EQ(env.m().EnabledCount(1), 2u);
    EXPECT_EQ(env.m().StatusPanel2(), "Total Rules: 3");
    EXPECT_EQ(env.m().Selected(), NodeKey::Group(0));
    EXPECT_TRUE(env.policy.PolicyChanged);
    // An empty path stands for a cancelled file dialog.
    EXPECT_FALSE(env.m().AddRulesFile("")); // dialog cancelled
}

TEST(EditorGroupTest, GroupInfoListingAndBaseDir) {
    EditorEnv env;
    // Two classifications share the name misc. The listing takes the later one's priority, 4.
    env.policy.Config.Side.Classifications = {{"misc", "Misc", "3"}, {"misc", "Misc again", "4"}};
    std::vector<std::string> rules;
    // The first four rules are enabled and the other six disabled, and all carry classtype misc.
    for (int i = 0; i < 10; ++i)
        rules.push_back(RuleLine("r" + std::to_string(i), 10 + i, i < 4, "classtype:misc; "));
    env.group("icmp", rules);
    // A rule's own priority takes precedence over its classification's.
    env.rule(0, 1).Priority = "1";
    env.policy.Groups[0].Modified = "3/22/2005";
    env.m().FillTree();
    const GroupInfo info = env.m().GroupInformation(0);
    EXPECT_EQ(info.lblRules, 10u);
    EXPECT_EQ(info.lblActiveRules, 4u);
    EXPECT_EQ(info.lblDateMod, "3/22/2005");
    EXPECT_EQ(info.description.substr(0, 40), "These rules are potentially bad ICMP tra");

    auto rows = env.m().FillListItems(0);
    ASSERT_EQ(rows.size(), 10u);
    // Columns used here: 0 is the rule number, 4 the source address/port, 6 the destination
    // address/port, 8 the priority and 9 an empty column.
    EXPECT_EQ(rows[0].text[0], "0");
    EXPECT_EQ(rows[0].text[4], "$EXTERNAL_NET/any");
    // sid 10 gives port 80 + 10 % 3 = 81 from RuleLine.
    EXPECT_EQ(rows[0].text[6], "$HOME_NET/" + std::to_string(80 + 10 % 3));
    EXPECT_EQ(rows[0].text[8], "4"); // the classification's (the last of that name)
    EXPECT_EQ(rows[1].text[8], "1"); // the rule's own
    EXPECT_EQ(rows[0].text[9], "");
    EXPECT_TRUE(rows[0].Enabled);
    EXPECT_FALSE(rows[5].Enabled);
    // Here true sorts column 0 descending, so entry 9 comes first, and false sorts column 1
    // ascending, so r0 comes first.
    SortListingRows(rows, 0, true);
    EXPECT_EQ(rows.front().entry, 9u); // "Rule #" sorts as a number: 9 before 10 would not hold as text
    SortListingRows(rows, 1, false);
    EXPECT_EQ(rows.front().text[1], "r0");

    // GroupDirChange sets one group's base folder. GroupDirChangeAll sets every group's, including
    // the web group added afterwards.
    env.m().GroupDirChange(0, "$RULE_PATH/");
    EXPECT_EQ(env.policy.Groups[0].BaseDir, "$RULE_PATH/");
    env.numbered("web", 1, 100);
    env.m().GroupDirChangeAll("/etc/snort/");
    EXPECT_EQ(env.policy.Groups[1].BaseDir, "/etc/snort/");
}

TEST(EditorShowTest, ChangedRuleQuestionOnLeavingUnappliedChanges) {
    EditorEnv env;
    env.numbered("g", 2, 100);
    env.m().FillTree();
    auto& ed = env.m().ruleEditor();

    env.m().SelectNode(NodeKey::Rule(0, 0));
    // Editing a field and calling changed() marks unapplied edits, so leaving the rule asks the
    // question.
    ed.fields.txtName = "edited";
    ed.changed();
    env.prompter.answer(MsgAnswer::No);
    // No discards the edits: Msg is unchanged and RuleDirty is cleared.
    env.m().SelectNode(NodeKey::Group(0)); // No drops the changes
    EXPECT_EQ(env.rule(0, 0).Msg, "g-0");
    EXPECT_FALSE(env.policy.RuleDirty);
    ASSERT_EQ(env.prompter.prompts.size(), 1u);
    EXPECT_EQ(env.prompter.prompts[0].text,
              "The Rule has been changed. Would you like to save your changes?");
    EXPECT_EQ(env.prompter.prompts[0].title, "Changed Rule");
    EXPECT_EQ(env.prompter.prompts[0].icon, MsgIcon::Question);
    EXPECT_EQ(env.prompter.prompts[0].buttons, MsgButtons::YesNo);

    env.m().SelectNode(NodeKey::Rule(0, 0));
    ed.fields.txtName = "edited";
    ed.changed();
    env.prompter.answer(MsgAnswer::Yes);
    // Yes applies the edit to rule 0 before rule 1 is loaded into the editor.
    env.m().SelectNode(NodeKey::Rule(0, 1)); // Yes applies, then the next rule is shown
    EXPECT_EQ(env.rule(0, 0).Msg, "edited");
    EXPECT_EQ(ed.fields.txtName, "g-1");
    EXPECT_FALSE(env.policy.RuleDirty);

    // Settings pages show themselves: no question.
    ed.changed();
    env.m().SelectNode(NodeKey::Parse("Settings/Options"));
    EXPECT_EQ(env.prompter.prompts.size(), 2u);
}

TEST(EditorShowTest, GroupDetailsAndViewLogs) {
    EditorEnv env;
    // The default setting is already 3, so choosing it again returns false and logs nothing.
    EXPECT_FALSE(env.m().SetGroupDetails(3)); // already the choice
    EXPECT_TRUE(env.m().SetGroupDetails(1));
    EXPECT_EQ(env.settings.GroupDetails, 1);
    EXPECT_TRUE(env.m().SetGroupDetails(2));
    env.m().ExpandAll();
    env.m().CollapseAll();
    // Only actual changes are logged: 1 shows as Group Info and 2 as Rule Listing, followed by the
    // expand and collapse entries.
    EXPECT_EQ(env.logged(), (std::vector<std::string>{"Show Group Details set to: Group Info",
                                                      "Show Group Details set to: Rule Listing",
                                                      "Policy Manager: Treeview Expand All",
                                                      "Policy Manager: Treeview Collapse All"}));
}

TEST(EditorShowTest, SingleLineViewPrintsEveryReference) {
    RuleEntry r;
    r.Action = "alert";
    r.Protocol = "tcp";
    r.SrcAddr = r.DstAddr = "any";
    r.SrcPort = r.DstPort = "any";
    r.Direction = "->";
    r.Msg = "x";
    r.References = {{"bugtraq", ""}, {"cve", "1"}};
    r.Sid = 5;
    r.Enabled = true;
    // SingleLineText prints every reference, including one with an empty value, while FormatRule
    // leaves that reference out.
    EXPECT_EQ(EditorModel::SingleLineText(r),
              "alert tcp any any -> any any (msg:\"x\";  reference:bugtraq,; reference:cve,1; sid:5;)");
    EXPECT_EQ(FormatRule(r), "alert tcp any any -> any any (msg:\"x\"; reference:cve,1; sid:5;)");
}

} // namespace
