/*
 * Tests the small policy editors for variables, classifications, thresholds, suppressions and rule
 * references. Each editor works the same way: the test fills the text fields of a plain dialog
 * struct and passes it to the matching DialogOk function, which adds a new entry when no index is
 * given and replaces the entry at the index otherwise. The OpenEdit functions return a dialog
 * prefilled from an existing entry, or nothing when the index is out of range. Assertions check
 * the stored entry, what the dialog looks like after OK, the log line, and the PolicyChanged or
 * RuleDirty flag. The Up, Down, Delete and Sort helpers are tested at the list ends and through
 * the snort.conf lines they reorder.
 */
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/SmallEditors.h"
#include "snortconf/SnortConfWriter.h"

using namespace bw;
using bw::test::EditorEnv;

namespace {

// Returns the variable names in stored order, so one assertion can check a whole reordering.
std::vector<std::string> VarNames(const Policy& p) {
    std::vector<std::string> out;
    for (const auto& v : p.Config.Variables)
        out.push_back(v.Name);
    return out;
}

// Adding trims the text and enables the new variable. Editing keeps the Enabled flag, and a
// successful OK turns the dialog back into an add dialog.
TEST(SmallEditorsTest, VariableAddEditAndLog) {
    EditorEnv env;
    env.policy.Config.Variables.clear();
    NameValueDialog d;
    // The surrounding spaces show that the stored name and value are trimmed while the log line
    // keeps the raw name, so "Added Variable:" is followed by two spaces and a trailing one.
    d.txtName = " HOME_NET ";
    d.txtValue = " 10.0.0.0/8 ";
    ASSERT_TRUE(VariableDialogOk(env.policy, d));
    EXPECT_EQ(env.policy.Config.Variables[0], (SnortVariable{"HOME_NET", "10.0.0.0/8", true}));
    EXPECT_EQ(env.logged().back(), "Added Variable:  HOME_NET ");
    EXPECT_TRUE(env.policy.PolicyChanged);

    // The variable is disabled before the edit, so the check after OK shows that an edit keeps the
    // flag instead of setting it to true as an add does.
    env.policy.Config.Variables[0].Enabled = false;
    auto e = OpenEditVariable(env.policy, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->caption, "Edit Variable");
    e->txtValue = "any";
    ASSERT_TRUE(VariableDialogOk(env.policy, *e, 0));
    EXPECT_EQ(env.policy.Config.Variables[0], (SnortVariable{"HOME_NET", "any", false}));
    // After a successful edit, the same dialog object carries the add caption again.
    EXPECT_EQ(e->caption, "Add Variable");
    EXPECT_EQ(env.logged().back(), "Modified Variable: HOME_NET");
}

TEST(SmallEditorsTest, VariableUpDownAtTheEnds) {
    EditorEnv env;
    env.policy.Config.Variables = {{"A", "1", true}, {"B", "2", false}, {"C", "3", true}};
    // At the top edge nothing moves: the same index comes back and PolicyChanged stays false. The
    // next line shows the same at the bottom edge, where 2 stays 2.
    EXPECT_EQ(VariableUp(env.policy, 0), 0u);
    EXPECT_FALSE(env.policy.PolicyChanged);
    EXPECT_EQ(VariableDown(env.policy, 2), 2u);
    // The return value is the moved entry's new index: A goes from 0 to 1 and swaps with B.
    EXPECT_EQ(VariableDown(env.policy, 0), 1u);
    EXPECT_EQ(VarNames(env.policy), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_FALSE(env.policy.Config.Variables[0].Enabled); // the state moves with it
    EXPECT_EQ(VariableUp(env.policy, 2), 1u);
    EXPECT_EQ(VarNames(env.policy), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_TRUE(DeleteVariable(env.policy, 0));
    EXPECT_EQ(VarNames(env.policy), (std::vector<std::string>{"C", "A"}));
}

TEST(SmallEditorsTest, SortingVariablesChangesTheSnortConfOrder) {
    EditorEnv env;
    // The values are deliberately out of name order, so sorting on column 1 (the value) gives B,
    // C, A, which differs from the name order A, B, C.
    env.policy.Config.Variables = {{"A", "zeta", true}, {"B", "Alpha", true}, {"C", "mid", true}};
    HeaderSort sort;
    SortVariables(env.policy, sort, 1);
    EXPECT_EQ(VarNames(env.policy), (std::vector<std::string>{"B", "C", "A"}));
    std::vector<std::string> varLines;
    // Only the "var " lines are kept, so the rest of the generated snort.conf does not affect the
    // check.
    for (const auto& l : BuildSnortConfLines(env.policy, "d"))
        if (l.starts_with("var ")) varLines.push_back(l);
    EXPECT_EQ(varLines, (std::vector<std::string>{"var B Alpha", "var C mid", "var A zeta"}));
    SortVariables(env.policy, sort, 1); // the same heading again: descending
    EXPECT_EQ(VarNames(env.policy), (std::vector<std::string>{"A", "C", "B"}));
    // Switching to another column (0, the name) sorts ascending again instead of toggling.
    SortVariables(env.policy, sort, 0);
    EXPECT_EQ(VarNames(env.policy), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(SmallEditorsTest, ClassificationNeedsAllThree) {
    EditorEnv env;
    env.policy.Config.Side.Classifications.clear();
    ClassificationDialog d;
    d.txtName = "misc";
    d.txtDesc = "Misc";
    // Queues the OK answer for the warning that the incomplete form raises.
    env.prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(ClassificationDialogOk(env.policy, d));
    EXPECT_TRUE(env.policy.Config.Side.Classifications.empty());
    EXPECT_EQ(env.prompter.prompts.back().text, "Fill in all 3 variables");
    EXPECT_EQ(env.prompter.prompts.back().title, "Form not Complete");
    d.txtPri = "3";
    ASSERT_TRUE(ClassificationDialogOk(env.policy, d));
    EXPECT_EQ(env.policy.Config.Side.Classifications[0], (Classification{"misc", "Misc", "3"}));
    // After an add, the name field keeps its text and the description field is cleared.
    EXPECT_EQ(d.txtName, "misc");
    EXPECT_EQ(d.txtDesc, "");
    EXPECT_EQ(env.logged().back(), "Added Classification:misc");
    auto e = OpenEditClassification(env.policy, 0);
    e->txtPri = "1";
    // The log size is recorded so that the next check can show an edit writes no log line.
    const std::size_t logs = env.logged().size();
    ASSERT_TRUE(ClassificationDialogOk(env.policy, *e, 0));
    EXPECT_EQ(env.policy.Config.Side.Classifications[0].Priority, "1");
    EXPECT_EQ(e->caption, "Add Classification");
    EXPECT_EQ(env.logged().size(), logs);
}

TEST(SmallEditorsTest, ThresholdsAndSuppressions) {
    EditorEnv env;
    ThresholdDialog t = OpenAddThreshold();
    EXPECT_EQ(t.caption, "Add New Thresholding");
    t.txtGenID = "1";
    t.txtSigID = "2";
    t.txtCount = "3";
    EXPECT_FALSE(ThresholdDialogOk(env.policy, t)); // seconds missing
    t.txtSec = "60";
    ASSERT_TRUE(ThresholdDialogOk(env.policy, t));
    EXPECT_TRUE(env.policy.Config.Side.Thresholds[0].Enabled);
    SetThresholdEnabled(env.policy, 0, false);
    auto te = OpenEditThreshold(env.policy, 0);
    ASSERT_TRUE(te);
    EXPECT_EQ(te->caption, "Edit Thresholding Entry");
    te->txtCount = "9";
    ASSERT_TRUE(ThresholdDialogOk(env.policy, *te, 0));
    // "limit" and "by_src" were never typed, so they come from the dialog that OpenAddThreshold
    // returned. The false flag was set by SetThresholdEnabled and survives the edit.
    EXPECT_EQ(env.policy.Config.Side.Thresholds[0],
              (ThresholdEntry{"1", "2", "limit", "by_src", "9", "60", false}));
    EXPECT_EQ(te->caption, "Add Threshold");

    SuppressionDialog s = OpenAddSuppression();
    s.txtGenID = "1";
    EXPECT_FALSE(SuppressionDialogOk(env.policy, s));
    s.txtSigID = "5";
    ASSERT_TRUE(SuppressionDialogOk(env.policy, s));
    EXPECT_EQ(env.policy.Config.Side.Suppressions[0], (SuppressEntry{"1", "5", "", "", true}));
    // With track and IP empty, the formatted line ends after the sig_id.
    EXPECT_EQ(FormatSuppressLine(env.policy.Config.Side.Suppressions[0]), "suppress gen_id 1, sig_id 5");
    auto se = OpenEditSuppression(env.policy, 0);
    se->cmbTrack = "by_dst";
    se->txtIP = "10.1.1.1";
    ASSERT_TRUE(SuppressionDialogOk(env.policy, *se, 0));
    EXPECT_EQ(env.policy.Config.Side.Suppressions[0].track, "by_dst");
    EXPECT_TRUE(DeleteSuppression(env.policy, 0));
    // Once the only suppression is deleted, index 0 is out of range and opening it gives nothing.
    EXPECT_FALSE(OpenEditSuppression(env.policy, 0));
    // No threshold or suppression add, edit or delete wrote a log line.
    EXPECT_TRUE(env.logged().empty());
}

TEST(SmallEditorsTest, ReferenceDialogFeedsTheRuleEditor) {
    EditorEnv env;
    // The middle type's name is only a space. The next line shows that such blank names are left
    // out of the list.
    env.settings.RefTypes = {{"bugtraq", "u"}, {" ", "x"}, {"cve", "v"}};
    EXPECT_EQ(ReferenceDialogTypes(env.settings), (std::vector<std::string>{"bugtraq", "cve"}));
    RuleEditor& ed = env.m().ruleEditor();
    ReferenceDialog d;
    d.cmbType = "cve";
    // A type alone is refused: the value is still empty.
    EXPECT_FALSE(ReferenceDialogOk(ed, d));
    d.txtValue = "2003-1";
    ASSERT_TRUE(ReferenceDialogOk(ed, d));
    EXPECT_TRUE(env.policy.RuleDirty);
    auto e = OpenEditReference(ed, 0);
    e->txtValue = "2004-2";
    ASSERT_TRUE(ReferenceDialogOk(ed, *e, 0));
    // Only one reference remains, so the edit at index 0 replaced the entry instead of appending a
    // new one.
    EXPECT_EQ(ed.fields.lvRef, (std::vector<RuleReference>{{"cve", "2004-2"}}));
    EXPECT_EQ(e->caption, "Add Reference");
    EXPECT_TRUE(DeleteReference(ed, 0));
    EXPECT_TRUE(ed.fields.lvRef.empty());
}

} // namespace
