/*
 * Tests the rule editor against a one-rule policy. The Loaded fixture builds that rule and selects
 * it, which fills the editor's fields. Each test changes fields, calls ApplyRuleEditor and checks
 * the result, the stored RuleEntry, the flags and any prompt. A refused apply shows a message box,
 * so the prompter's answer is queued before it.
 */
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/RuleEditor.h"

using namespace bw;
using bw::test::EditorEnv;
using bw::test::RuleLine;

namespace {

// Sets the only classification, builds the group, then fills the tree and selects the rule so the
// editor starts loaded; extra goes to RuleLine as option text such as a classtype or references.
struct Loaded : EditorEnv {
    Loaded(int sid = 1322, const std::string& extra = {}) {
        policy.Config.Side.Classifications = {{"misc", "Misc", "3"}};
        group("web", {RuleLine("x", sid, true, extra)});
        rule(0, 0).Sid = sid; // also one of the local range, which the parser hands out anew
        m().FillTree();
        m().SelectNode(NodeKey::Rule(0, 0));
    }
    RuleEditor& ed() { return m().ruleEditor(); }
};

TEST(RuleEditorTest, ApplyChecksPortsAndAddressesInOrder) {
    Loaded env;
    const RuleEntry before = env.rule(0, 0);
    auto& f = env.ed().fields;
    // With all four fields empty, each pass expects Apply to stop at the first empty one (port 1,
    // address 1, port 2, address 2); the pass then fills that field with "any" so the next pass
    // reaches the following check.
    f.txtPort1 = f.cmbIP1 = f.txtPort2 = f.cmbIP2 = "";
    struct Step {
        std::string* fill; // filled before the next Apply
        ApplyResult result;
        const char* text;
    };
    const Step steps[] = {{&f.txtPort1, ApplyResult::MissingPort, kMsgPortMissing},
                          {&f.cmbIP1, ApplyResult::MissingAddress, kMsgAddressMissing},
                          {&f.txtPort2, ApplyResult::MissingPort, kMsgPortMissing},
                          {&f.cmbIP2, ApplyResult::MissingAddress, kMsgAddressMissing}};
    for (const Step& s : steps) {
        env.prompter.answer(MsgAnswer::OK);
        EXPECT_EQ(env.m().ApplyRuleEditor(), s.result);
        ASSERT_FALSE(env.prompter.prompts.empty());
        EXPECT_EQ(env.prompter.prompts.back().text, s.text);
        EXPECT_EQ(env.prompter.prompts.back().title, "Brackwell");
        EXPECT_EQ(env.prompter.prompts.back().buttons, MsgButtons::OK);
        // A refused apply leaves the rule as it was, and PolicyChanged stays false.
        EXPECT_EQ(env.rule(0, 0), before);
        *s.fill = "any";
    }
    EXPECT_FALSE(env.policy.PolicyChanged);
    EXPECT_EQ(env.m().ApplyRuleEditor(), ApplyResult::Applied);
}

// Typed text is converted on apply: a non-empty option text gets a trailing ";", "<-" is stored as
// "->" while "<>" is kept, and SID and revision are parsed.
TEST(RuleEditorTest, ApplyWritesFieldsAndCompletesOptions) {
    Loaded env;
    auto& f = env.ed().fields;
    f.txtName = "renamed";
    f.txtSig = "nocase";
    f.cmbDir = "<-"; // not a direction the editor writes
    f.cmbAction = "redalert";
    f.cmbClass = "misc";
    f.txtPriority = "high";
    f.txtSID = "abc";   // not a number: the rule keeps its SID
    f.txtRev = "53660"; // revisions are 32-bit
    f.txtRuleInfo = "note";
    f.lvRef = {{"cve", "2003-1"}};
    env.ed().changed();
    EXPECT_EQ(env.m().ApplyRuleEditor(), ApplyResult::Applied);
    const RuleEntry& r = env.rule(0, 0);
    EXPECT_EQ(r.Msg, "renamed");
    EXPECT_EQ(r.Options, "nocase;");
    EXPECT_EQ(r.Direction, "->");
    EXPECT_EQ(r.Action, "redalert");
    EXPECT_EQ(r.Classtype, "misc");
    EXPECT_EQ(r.Priority, "high");
    EXPECT_EQ(r.Sid, 1322);
    EXPECT_EQ(r.Rev, 53660);
    EXPECT_EQ(r.Comment, "## note\n"); // typed text becomes a comment line of the file
    EXPECT_EQ(r.References, (std::vector<RuleReference>{{"cve", "2003-1"}}));
    EXPECT_EQ(env.m().StatusPanel1(), "Rule changed");
    // A successful apply clears RuleDirty, sets PolicyChanged, shows "Rule changed" and logs the
    // new name.
    EXPECT_FALSE(env.policy.RuleDirty);
    EXPECT_TRUE(env.policy.PolicyChanged);
    EXPECT_EQ(env.logged().back(), "Modified rule renamed");

    f.txtSig = "";
    // The SID is trimmed before parsing, giving 2000123; this apply runs without changed() and
    // still writes the fields.
    f.txtSID = " 2000123 ";
    f.txtRev = "7";
    f.cmbDir = "<>";
    env.m().ApplyRuleEditor();
    EXPECT_EQ(r.Options, ""); // an empty text gets no ";"
    EXPECT_EQ(r.Sid, 2000123);
    EXPECT_EQ(r.Rev, 7);
    EXPECT_EQ(r.Direction, "<>");
}

// An empty name is refused before anything is written: the message stays "x" and no rule is added.
TEST(RuleEditorTest, ApplyRefusesAnEmptyName) {
    Loaded env;
    env.ed().fields.txtName = "";
    env.prompter.answer(MsgAnswer::OK);
    EXPECT_EQ(env.m().ApplyRuleEditor(), ApplyResult::MissingName);
    EXPECT_EQ(env.rule(0, 0).Msg, "x");
    EXPECT_EQ(env.m().TotalRules(), 1u);
}

TEST(RuleEditorTest, SidBoxesAndLockedPolicy) {
    struct Row {
        bool sidRev;
        int sid;
        bool editable;
    };
    // Without SidRev the SID box is locked below 100000 (1322, 99999) and open from 100000 up;
    // with SidRev even 1322 is open.
    for (const Row& row : {Row{false, 1322, false}, Row{false, 99999, false}, Row{false, 100000, true},
                           Row{false, 1000003, true}, Row{true, 1322, true}}) {
        Loaded env(row.sid);
        env.settings.SidRev = row.sidRev;
        // Selected again because the access flags reflect the setting only after a new selection.
        env.m().SelectNode(NodeKey::Rule(0, 0));
        EXPECT_EQ(env.ed().access.sidEditable, row.editable) << row.sid << " " << row.sidRev;
        EXPECT_EQ(env.ed().fields.txtSID, std::to_string(row.sid));
        EXPECT_TRUE(env.ed().access.headerEditable);
    }
    Loaded locked;
    locked.policy.Locked = true;
    locked.m().SelectNode(NodeKey::Rule(0, 0));
    EXPECT_FALSE(locked.ed().access.headerEditable);
    // What stays editable still reaches the rule.
    locked.ed().fields.cmbIP1 = "$HOME_NET";
    EXPECT_EQ(locked.m().ApplyRuleEditor(), ApplyResult::Applied);
    EXPECT_EQ(locked.rule(0, 0).SrcAddr, "$HOME_NET");
}

TEST(RuleEditorTest, PriorityFallsBackToTheClassification) {
    Loaded env(1322, "classtype:misc; ");
    // Two classes share the name misc with priorities 3 and 2; the editor shows 2, the later one.
    // A priority stored on the rule, here 9, wins over the class.
    env.policy.Config.Side.Classifications = {{"misc", "a", "3"}, {"misc", "b", "2"}, {"other", "c", "1"}};
    env.m().SelectNode(NodeKey::Rule(0, 0));
    EXPECT_EQ(env.ed().fields.txtPriority, "2");
    // ChooseClass refills the priority from the new class, 1 for other, and marks the rule dirty.
    env.ed().ChooseClass("other");
    EXPECT_EQ(env.ed().fields.txtPriority, "1");
    EXPECT_TRUE(env.policy.RuleDirty);
    env.rule(0, 0).Priority = "9";
    env.policy.RuleDirty = false;
    env.m().SelectNode(NodeKey::Rule(0, 0));
    EXPECT_EQ(env.ed().fields.txtPriority, "9");
}

TEST(RuleEditorTest, ChoiceLists) {
    Loaded env;
    env.policy.Config.RuleTypes = {
        {"redalert", true, {"type alert"}}, {"nobody", true, {}}, {"", true, {"x"}}};
    EXPECT_EQ(env.ed().ActionList(), (std::vector<std::string>{"log", "alert", "pass", "activate", "dynamic",
                                                               "redalert", "drop", "sdrop"}));
    // Only enabled variables become addresses, prefixed with "$" and listed once although HOME_NET
    // appears twice, followed by "any".
    env.policy.Config.Variables = {{"HOME_NET", "a", true}, {"OFF", "b", false}, {"HOME_NET", "c", true}};
    EXPECT_EQ(env.ed().AddressList(), (std::vector<std::string>{"$HOME_NET", "any"}));
    env.policy.Config.Side.Classifications = {{"misc", "a", "3"}};
    EXPECT_EQ(env.ed().ClassList(), (std::vector<std::string>{"", "misc"}));
}

TEST(RuleEditorTest, TabsForSnortDbAndReferences) {
    // Sid 1322 gives four tabs: Signature, SnortDB with kSnortDbBase plus the SID, and one per
    // reference whose URL is its type's prefix from the settings followed by the id.
    Loaded low(1322, "reference:bugtraq,1234; reference:nosuch,1; ");
    low.settings.RefTypes = {{"bugtraq", "http://bt.example/bid/"}};
    const auto tabs = low.ed().Tabs();
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_EQ(tabs[0].caption, "Signature");
    EXPECT_EQ(tabs[1].caption, "SnortDB");
    EXPECT_EQ(tabs[1].url, std::string(kSnortDbBase) + "1322");
    EXPECT_EQ(tabs[2].caption, "bugtraq");
    EXPECT_EQ(tabs[2].url, "http://bt.example/bid/1234");
    EXPECT_EQ(tabs[3].url, ""); // a type the settings do not know stays blank

    Loaded high(1000003);
    for (const auto& t : high.ed().Tabs())
        EXPECT_NE(t.caption, "SnortDB");
}

TEST(RuleEditorTest, ClearKeepsTheListsThatStay) {
    Loaded env(1322, "classtype:misc; ");
    env.ed().fields.txtRuleInfo = "info";
    // Selecting a group clears the rule fields but keeps class, protocol and typed info; Apply
    // then returns NoRule.
    env.m().SelectNode(NodeKey::Group(0));
    const auto& f = env.ed().fields;
    EXPECT_EQ(f.txtName, "");
    EXPECT_EQ(f.txtSID, "");
    EXPECT_TRUE(f.lvRef.empty());
    EXPECT_EQ(f.cmbClass, "misc");
    EXPECT_EQ(f.cmbProto, "tcp");
    EXPECT_EQ(f.txtRuleInfo, "info");
    EXPECT_EQ(env.m().ApplyRuleEditor(), ApplyResult::NoRule);
}

TEST(RuleEditorTest, BuiltInGroupDescriptions) {
    // Names without a built-in text, here web-cgi and ICMP, give an empty string.
    EXPECT_EQ(BuiltInGroupDescription("web-cgi"), "");
    EXPECT_EQ(BuiltInGroupDescription("ICMP"), "");
    EXPECT_EQ(BuiltInGroupDescription("ftp"),
              "These signatures are based on various ftp exploits and unpassword protected accounts.");
    EXPECT_NE(BuiltInGroupDescription("icmp-info").find("\"catch all\""), std::string::npos);
    EXPECT_TRUE(BuiltInGroupDescription("virus").ends_with(std::string("e-mail ") + kRuleWritersList));
}

} // namespace
