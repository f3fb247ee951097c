// The policy editor window driven through its real widgets and item models.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <filesystem>

#include "EditorGuiSupport.h"
#include "editor/frmBatchAdd.h"
#include "editor/frmPVE.h"
#include "editor/frmSigView.h"
#include "rules/frmCheckPolicy.h"
#include "ui/PolicyTreeModel.h"
#include "ui/RuleListingModel.h"
#include "ui/UiUtil.h"
#include "update/frmMerge.h"

namespace bw::test {
namespace {

// Three groups: web (alpha, beta disabled, gamma), empty (no rules), dns (delta, echo).
class PolicyEditorWindow : public ::testing::Test, public EditorGuiFixture {
  protected:
    std::unique_ptr<frmPVE> w;
    // Both models are watched with Fatal reporting, so any inconsistent index or signal from the
    // tree or the listing aborts the test at once.
    std::unique_ptr<QAbstractItemModelTester> tester, listingTester;
    // Counts calls of the callback handed to frmPVE.
    int fills = 0;

    // Groups are set up before the window is built. A false third argument to rule disables beta,
    // and one to group leaves empty excluded. The three load stages then run in order: build the
    // tree, attach the settings pages, select the first group.
    void SetUp() override {
        group("web", {rule("alpha", 101), rule("beta", 102, false), rule("gamma", 103)});
        group("empty", {}, false);
        group("dns", {rule("delta", 201), rule("echo", 202)});
        // The testers attach after construction but before the load stages, so they watch the tree
        // being built.
        w = std::make_unique<frmPVE>(app, [this] { ++fills; });
        tester = std::make_unique<QAbstractItemModelTester>(
            w->treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        listingTester = std::make_unique<QAbstractItemModelTester>(
            w->listingModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        w->loadStage(LoadStage::BuildTree);
        w->loadStage(LoadStage::AttachPages);
        w->loadStage(LoadStage::SelectFirst);
    }
    // The testers are released before the window whose models they watch.
    void TearDown() override {
        listingTester.reset();
        tester.reset();
        w.reset();
    }

    PolicyTreeModel& tree() { return *w->treeModel(); }
    // Keys are "g" for a group and "g:r" for rule r of group g, the form rows() prints.
    QModelIndex node(const std::string& key) { return tree().indexOf(NodeKey::Parse(key)); }
    void select(const std::string& key) { w->tree()->setCurrentIndex(node(key)); }
    QString text(const QModelIndex& i) { return i.data().toString(); }
    // Check state as an int, for comparison with Qt::Checked or Qt::Unchecked.
    int check(const std::string& key) { return node(key).data(Qt::CheckStateRole).toInt(); }
    bool bold(const QModelIndex& i) { return i.data(Qt::FontRole).value<QFont>().bold(); }
    // The rule texts of a group node, each with its key.
    std::string rows(const std::string& groupKey) {
        std::string out;
        const QModelIndex g = node(groupKey);
        for (int r = 0; r < tree().rowCount(g); ++r) {
            const QModelIndex i = tree().index(r, 0, g);
            // Rows are joined by single spaces, e.g. "0:0=alpha 0:1=beta"; a group with no rules
            // gives "".
            out +=
                (out.empty() ? "" : " ") + S(i.data(PolicyTreeModel::KeyRole).toString()) + "=" + S(text(i));
        }
        return out;
    }
    // The status labels are named pnlStatus1 to pnlStatus4.
    QString panel(int n) { return Find<QLabel>(w.get(), ("pnlStatus" + std::to_string(n)).c_str())->text(); }
    QAction* action(const char* name) { return Find<QAction>(w.get(), name); }
    template <typename W> W* control(const char* name) { return Find<W>(w.get(), name); }
};

TEST_F(PolicyEditorWindow, TreeShowsGroupsRulesChecksKeysAndStatus) {
    // Two top-level nodes: Signatures with one child per group, then Settings holding the pages.
    EXPECT_EQ(tree().rowCount(), 2);
    EXPECT_EQ(text(tree().signaturesIndex()), "Signatures");
    EXPECT_EQ(text(tree().settingsIndex()), "Settings");
    ASSERT_EQ(tree().rowCount(tree().signaturesIndex()), 3);
    EXPECT_EQ(text(node("0")), "web");
    EXPECT_TRUE(bold(node("0")));
    EXPECT_EQ(rows("0"), "0:0=alpha 0:1=beta 0:2=gamma");
    EXPECT_EQ(rows("1"), "");
    EXPECT_EQ(rows("2"), "2:0=delta 2:1=echo");
    // A group's box is its include line; an excluded group is shown greyed and in italics.
    EXPECT_EQ(check("0"), Qt::Checked);   // included, though beta is disabled
    EXPECT_EQ(check("1"), Qt::Unchecked); // excluded
    // Only the excluded group gets italics and a foreground colour; included groups leave the
    // foreground role unset.
    EXPECT_TRUE(node("1").data(Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(node("0").data(Qt::FontRole).value<QFont>().italic());
    EXPECT_TRUE(node("1").data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(node("0").data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(check("2"), Qt::Checked);
    EXPECT_EQ(check("0:1"), Qt::Unchecked);
    EXPECT_EQ(check("0:2"), Qt::Checked);
    // Group nodes are bold and rule nodes are not; a copied rule is shown bold in the command
    // test.
    EXPECT_FALSE(bold(node("0:0")));

    std::vector<std::string> pages;
    for (int r = 0; r < tree().rowCount(tree().settingsIndex()); ++r)
        pages.push_back(S(text(tree().index(r, 0, tree().settingsIndex()))));
    EXPECT_EQ(pages,
              (std::vector<std::string>{"Settings", "Alerting", "Logging", "PreProcessors",
                                        "Flow PreProcessors", "Thresholding", "Options", "Custom Actions"}));

    // Loading selected and showed the first group.
    EXPECT_EQ(w->tree()->currentIndex(), node("0"));
    EXPECT_EQ(w->listingModel()->rowCount(), 3);
    EXPECT_EQ(panel(1), "");
    // Totals count every group: 5 rules, 4 enabled since only beta is off.
    EXPECT_EQ(panel(2), "Total Rules: 5");
    EXPECT_EQ(panel(3), "Rules Enabled: 4");
    EXPECT_EQ(panel(4), Q("Rules File: " + policy().ConfPath));
}

TEST_F(PolicyEditorWindow, CheckBoxesOfNodesAndRowsChangeTheModelAndTheOtherNodes) {
    auto& groups = policy().Groups;
    // The group box switches the include line only: beta stays as the vendor left it.
    tree().setData(node("0"), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(groups[0].Included);
    EXPECT_EQ(check("0"), Qt::Unchecked);
    EXPECT_TRUE(groups[0].Rules[0].Enabled);
    EXPECT_FALSE(groups[0].Rules[1].Enabled);
    // Excluding web leaves the enabled count at 4, because the count follows rule switches only.
    EXPECT_EQ(panel(3), "Rules Enabled: 4");
    EXPECT_TRUE(policy().PolicyChanged);
    tree().setData(node("0"), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(groups[0].Included);
    EXPECT_EQ(check("0:1"), Qt::Unchecked);

    // Rules off: the include line stays as it is.
    tree().setData(node("0:0"), Qt::Unchecked, Qt::CheckStateRole);
    tree().setData(node("0:2"), Qt::Unchecked, Qt::CheckStateRole);
    // With alpha and gamma off as well, 2 of the 5 stay enabled (delta and echo), and web's
    // include line is untouched.
    EXPECT_EQ(check("0"), Qt::Checked);
    EXPECT_TRUE(groups[0].Included);
    EXPECT_EQ(panel(3), "Rules Enabled: 2");

    // A group without rules is an include line like any other.
    tree().setData(node("1"), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(check("1"), Qt::Checked);

    // A listing row: its tree node follows.
    select("2");
    RuleListingModel& listing = *w->listingModel();
    ASSERT_EQ(listing.rowCount(), 2);
    // Column 0 of the listing carries the rule's check box; unchecking echo there updates the rule
    // and its tree node but not the group's box.
    listing.setData(listing.index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(groups[2].Rules[1].Enabled);
    EXPECT_EQ(check("2:1"), Qt::Unchecked);
    EXPECT_EQ(check("2"), Qt::Checked);
    EXPECT_EQ(listing.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Space on a rule node toggles it.
    select("2:1");
    // Space goes through the view to the current rule node, turning echo back on.
    QTest::keyClick(w->tree(), Qt::Key_Space);
    EXPECT_TRUE(groups[2].Rules[1].Enabled);
    EXPECT_EQ(check("2"), Qt::Checked);
}

TEST_F(PolicyEditorWindow, RuleAndGroupCommandsThroughThePopUpsAndKeys) {
    // The window must be on screen and expanded so visualRect gives a real position for the rule
    // node.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->tree()->expandAll();
    // A right click selects the node and pops up the menu of its kind.
    const QRect r = w->tree()->visualRect(node("0:1"));
    // Emitting the signal stands in for a right click at the centre of beta's row.
    emit w->tree()->customContextMenuRequested(r.center());
    EXPECT_EQ(w->editor().Selected(), NodeKey::Rule(0, 1));
    EXPECT_TRUE(w->ruleMenu()->isVisible());
    EXPECT_FALSE(w->groupMenu()->isVisible());
    w->ruleMenu()->hide();

    // Copy appends "Copy of beta" at the end of the group, disabled like beta and shown bold; its
    // sid equals NextSid as read afterwards, and the total rises to 6.
    action("mnuCopyRule")->trigger();
    EXPECT_EQ(rows("0"), "0:0=alpha 0:1=beta 0:2=gamma 0:3=Copy of beta");
    EXPECT_TRUE(bold(node("0:3")));
    EXPECT_EQ(check("0:3"), Qt::Unchecked);
    EXPECT_EQ(policy().Groups[0].Rules[3].Sid, policy().NextSid);
    EXPECT_EQ(panel(2), "Total Rules: 6");

    select("0:1");
    // Deleting the selected rule shifts the later rules' keys down by one and moves the selection
    // to the group.
    action("mnuDeleteRule")->trigger();
    EXPECT_EQ(rows("0"), "0:0=alpha 0:1=gamma 0:2=Copy of beta");
    EXPECT_EQ(w->tree()->currentIndex(), node("0"));
    EXPECT_EQ(panel(2), "Total Rules: 5");

    // Delete on a group node removes the group; the later group and its rules are re-keyed.
    select("1");
    QTest::keyClick(w->tree(), Qt::Key_Delete);
    ASSERT_EQ(tree().rowCount(tree().signaturesIndex()), 2);
    EXPECT_EQ(text(node("1")), "dns");
    EXPECT_EQ(rows("1"), "1:0=delta 1:1=echo");

    select("1");
    // The input is queued before the action so the rename prompt takes it; pending() at 0 at the
    // end shows both queued inputs were used.
    prompter.answerInput(std::string("domain"));
    action("mnuRenameGroup")->trigger();
    EXPECT_EQ(text(node("1")), "domain");
    EXPECT_EQ(control<QLabel>("lblGroupName")->text(), "domain");

    prompter.answerInput(std::string("zeta"));
    // A rule added by name goes to the end of the selected group, disabled, and the listing shows
    // it too.
    action("mnuAddSigName")->trigger();
    EXPECT_EQ(rows("1"), "1:0=delta 1:1=echo 1:2=zeta");
    EXPECT_EQ(check("1:2"), Qt::Unchecked);
    EXPECT_EQ(w->listingModel()->rowCount(), 3);
    EXPECT_EQ(prompter.pending(), 0u);
}

TEST_F(PolicyEditorWindow, DroppingARuleOntoARuleMovesItAfterTheTarget) {
    PolicyTreeModel& t = tree();
    // Drag data is built from alpha's node; a group node yields no data at all.
    std::unique_ptr<QMimeData> data(t.mimeData({node("0:0")}));
    ASSERT_TRUE(data);
    EXPECT_FALSE(t.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, node("2")));   // a group node
    EXPECT_FALSE(t.canDropMimeData(data.get(), Qt::MoveAction, 0, 0, node("2")));     // between rows
    EXPECT_FALSE(t.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, node("0:0"))); // itself
    EXPECT_EQ(t.mimeData({node("0")}), nullptr); // groups are not dragged

    // Dropped onto delta with row and column -1, alpha lands after delta. Web's remaining rules
    // are re-keyed, alpha keeps its sid and its check, and the policy is marked changed.
    ASSERT_TRUE(t.dropMimeData(data.get(), Qt::MoveAction, -1, -1, node("2:0")));
    EXPECT_EQ(rows("0"), "0:0=beta 0:1=gamma");
    EXPECT_EQ(rows("2"), "2:0=delta 2:1=alpha 2:2=echo");
    EXPECT_EQ(check("2:1"), Qt::Checked);
    EXPECT_EQ(policy().Groups[2].Rules[1].Sid, 101);
    EXPECT_TRUE(policy().PolicyChanged);
}

TEST_F(PolicyEditorWindow, ListingColumnsSortingAndDoubleClick) {
    select("0");
    RuleListingModel& listing = *w->listingModel();
    QHeaderView* header = w->listing()->header();
    // Each column's caption, width and centring must match kListingColumnTable entry for entry.
    for (std::size_t c = 0; c < kListingColumns; ++c) {
        const auto& col = kListingColumnTable[c];
        SCOPED_TRACE(col.caption);
        const int column = static_cast<int>(c);
        EXPECT_EQ(listing.headerData(column, Qt::Horizontal).toString(), col.caption);
        EXPECT_EQ(header->sectionSize(column), col.width);
        const int align = listing.index(0, column).data(Qt::TextAlignmentRole).toInt();
        EXPECT_EQ((align & Qt::AlignHCenter) != 0, col.align == Align::Centre);
    }
    // Column 4 joins address and port, e.g. "$EXTERNAL_NET/any".
    EXPECT_EQ(listing.index(0, 4).data().toString(), "$EXTERNAL_NET/any");
    EXPECT_EQ(listing.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    auto names = [&] {
        std::string s;
        for (int r = 0; r < listing.rowCount(); ++r)
            s += S(listing.index(r, 1).data().toString()) + " ";
        return s;
    };
    // The first click on column 1 sorts by name ascending, a second click on the same column
    // reverses it; the policy counts as changed afterwards.
    emit header->sectionClicked(1);
    EXPECT_EQ(names(), "alpha beta gamma ");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    emit header->sectionClicked(1);
    EXPECT_EQ(names(), "gamma beta alpha ");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_TRUE(policy().PolicyChanged);

    // Row 0 is now gamma, entry 2.
    emit w->listing()->doubleClicked(listing.index(0, 3));
    EXPECT_EQ(w->editor().Selected(), NodeKey::Rule(0, 2));
    EXPECT_EQ(w->tree()->currentIndex(), node("0:2"));
    EXPECT_EQ(control<QLineEdit>("txtName")->text(), "gamma");
    EXPECT_EQ(control<QTabWidget>("tabRule")->tabText(0), "Signature");
}

TEST_F(PolicyEditorWindow, SwitchingAwayFromAnEditedRuleAsksAndNoDropsTheChanges) {
    select("0:0");
    // Typing into the name box marks the rule dirty without touching the stored rule yet.
    QTest::keyClicks(control<QLineEdit>("txtName"), "X");
    EXPECT_TRUE(policy().RuleDirty);
    prompter.answer(MsgAnswer::No);
    // Moving the selection while dirty raises one Yes/No question; No drops the typed "X" and
    // clears RuleDirty.
    select("2");
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].text, "The Rule has been changed. Would you like to save your changes?");
    EXPECT_EQ(prompter.prompts[0].title, "Changed Rule");
    EXPECT_EQ(prompter.prompts[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompter.prompts[0].icon, MsgIcon::Question);
    EXPECT_EQ(policy().Groups[0].Rules[0].Msg, "alpha");
    EXPECT_FALSE(policy().RuleDirty);

    // Yes applies the edit before the other node is shown.
    select("0:0");
    QTest::keyClicks(control<QLineEdit>("txtName"), "Y");
    prompter.answer(MsgAnswer::Yes);
    select("0:2");
    EXPECT_EQ(policy().Groups[0].Rules[0].Msg, "alphaY");
    EXPECT_EQ(text(node("0:0")), "alphaY");
}

TEST_F(PolicyEditorWindow, ApplyChangesChecksTheBoxesAndWritesTheRule) {
    select("0:0");
    auto* port1 = control<QLineEdit>("txtPort1");
    // An empty source port makes Apply refuse with kMsgPortMissing and leave SrcPort as "any".
    port1->selectAll();
    QTest::keyClick(port1, Qt::Key_Backspace);
    control<QPlainTextEdit>("txtSig")->setPlainText("content:\"x\"; nocase");
    prompter.answer(MsgAnswer::OK);
    control<QPushButton>("cmdAppRuleSig")->click();
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].text, kMsgPortMissing);
    EXPECT_EQ(policy().Groups[0].Rules[0].SrcPort, "any");

    // With a port filled in, Apply writes every box at once; the options gain a trailing semicolon
    // both in the rule and in txtSig, and the tree text and status panel follow.
    QTest::keyClicks(port1, "1024");
    QTest::keyClicks(control<QLineEdit>("txtName"), "2");
    control<QPushButton>("cmdAppRuleSig")->click();
    const RuleEntry& r = policy().Groups[0].Rules[0];
    EXPECT_EQ(r.SrcPort, "1024");
    EXPECT_EQ(r.Msg, "alpha2");
    EXPECT_EQ(r.Options, "content:\"x\"; nocase;");
    EXPECT_EQ(control<QPlainTextEdit>("txtSig")->toPlainText(), "content:\"x\"; nocase;");
    EXPECT_EQ(text(node("0:0")), "alpha2");
    EXPECT_EQ(panel(1), "Rule changed");
    EXPECT_FALSE(policy().RuleDirty);
    EXPECT_TRUE(policy().PolicyChanged);
}

TEST_F(PolicyEditorWindow, BytesThatAreNotUtf8ComeBackFromTheRuleEditorUnchanged) {
    // A Latin-1 msg and content, as old rule sets carry them, and a comment with a stray byte.
    policy().Groups[0].Rules[0].Msg = "caf\xE9 \xC3\xA9t\xE9";
    policy().Groups[0].Rules[0].Options = "content:\"\xE9\xFF|00|\"; nocase;";
    policy().Groups[0].Rules[0].Comment = "# r\xE9sum\xE9\n";
    // Selecting another rule and then this one again makes the editor load the fields set just
    // above.
    select("0:1");
    select("0:0");
    EXPECT_EQ(control<QLineEdit>("txtName")->text().size(), 8);
    // Only the port is edited, so msg, options and comment must come back from Apply byte for byte
    // as set.
    QTest::keyClicks(control<QLineEdit>("txtPort1"), "0");
    control<QPushButton>("cmdAppRuleSig")->click();
    const RuleEntry& r = policy().Groups[0].Rules[0];
    EXPECT_EQ(r.SrcPort, "any0");
    EXPECT_EQ(r.Msg, "caf\xE9 \xC3\xA9t\xE9");
    EXPECT_EQ(r.Options, "content:\"\xE9\xFF|00|\"; nocase;");
    EXPECT_EQ(r.Comment, "# r\xE9sum\xE9\n");
    // S(Q(...)) must give back each sample unchanged, whether or not its bytes are valid UTF-8.
    for (const std::string& bytes :
         {std::string("\xF0\x9F\x98\x80 \xED\xA0\x80 \xC0\xAF \xE2\x82"), std::string("plain")})
        EXPECT_EQ(S(Q(bytes)), bytes);
}

TEST_F(PolicyEditorWindow, GroupDetailsChooseTheGroupPane) {
    select("0");
    // lblRules counts all three of web's rules and lblActiveRules the enabled two.
    EXPECT_EQ(control<QLabel>("lblRules")->text(), "3");
    EXPECT_EQ(control<QLabel>("lblActiveRules")->text(), "2");
    const std::size_t logged = app.log.entries().size();
    action("mnuGroupBoth")->trigger(); // already the choice: nothing
    EXPECT_EQ(app.log.entries().size(), logged);

    struct Case {
        const char* item;
        int setting;
        bool info, listing;
        const char* log;
    } cases[] = {
        {"mnuGroupInfo", 1, true, false, "Show Group Details set to: Group Info"},
        {"mnuGroupListing", 2, false, true, "Show Group Details set to: Rule Listing"},
        {"mnuGroupBoth", 3, true, true, "Show Group Details set to: Group Info and Rule Listing"},
    };
    // Each item sets GroupDetails to 1, 2 or 3, checks itself, shows or hides the group-info frame
    // and the listing, and logs its choice; the last case returns to the starting setting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        action(c.item)->trigger();
        EXPECT_EQ(app.settings.GroupDetails, c.setting);
        EXPECT_TRUE(action(c.item)->isChecked());
        EXPECT_EQ(!control<QWidget>("FrGroupInfo")->isHidden(), c.info);
        EXPECT_EQ(!w->listing()->isHidden(), c.listing);
        EXPECT_EQ(app.log.entries().back().Description, c.log);
    }
}

TEST_F(PolicyEditorWindow, SingleLineViewShowsTheRule) {
    select("0:2");
    std::string shown, title;
    // The handler is set before the action opens the dialog; Escape in the text box must close it,
    // and the text shown must equal SingleLineText of gamma.
    WhenModal<frmSigView>([&](frmSigView& d) {
        title = S(d.windowTitle());
        shown = S(Find<QPlainTextEdit>(&d, "txtSignature")->toPlainText());
        QTest::keyClick(Find<QPlainTextEdit>(&d, "txtSignature"), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    action("mnuSingleLine")->trigger();
    EXPECT_EQ(title, "Signature");
    EXPECT_EQ(shown, EditorModel::SingleLineText(policy().Groups[0].Rules[2]));
}

TEST_F(PolicyEditorWindow, ABatchAddThatMovedRulesLeavesTheRuleEditorNoRuleToOverwrite) {
    select("0:1");
    ASSERT_EQ(control<QLineEdit>("txtName")->text(), "beta");
    // A newer alpha goes to dns, so beta and gamma move up one place in web.
    WhenModal<frmBatchAdd>([](frmBatchAdd& d) {
        // Index 2 picks the dns group as the target of the batch add.
        Find<QComboBox>(&d, "Combo1")->setCurrentIndex(2);
        Find<QPlainTextEdit>(&d, "Text1")
            ->setPlainText("alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"alpha\"; sid:101; rev:2;)");
        // A nested handler dismisses the report dialog the add opens.
        WhenModal<QDialog>([](QDialog&) {}); // the report
        Find<QPushButton>(&d, "cmdAdd")->click();
    });
    action("mnuBatchAdd")->trigger();
    // Lets queued updates reach the tree before checking.
    QApplication::processEvents();
    EXPECT_EQ(rows("0"), "0:0=beta 0:1=gamma");
    // The editor falls back to the group, so the Apply press below finds no rule to write: web
    // keeps beta and gamma with gamma's sid 103, and alpha sits in dns.
    EXPECT_EQ(w->editor().Selected(), NodeKey::Group(0));

    control<QPushButton>("cmdAppRuleSig")->click();
    EXPECT_EQ(rows("0"), "0:0=beta 0:1=gamma");
    EXPECT_EQ(policy().Groups[0].Rules[1].Sid, 103);
    EXPECT_EQ(rows("2"), "2:0=delta 2:1=echo 2:2=alpha");
}

TEST_F(PolicyEditorWindow, WhileAMergeOrBatchAddRunsTheEditorTakesNoInput) {
    const std::string file = dir.file("web.rules");
    WriteFile(file, "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"new\"; sid:104; rev:1;)\n");
    // Each of these actions must be disabled while the work runs and enabled again after it.
    const char* const items[] = {"mnuDeleteGroup", "mnuDeleteRule", "mnuSave",
                                 "mnuExit",        "mnuBatchAdd",   "mnuMerge"};
    int checks = 0;
    // The report window opens in the middle of the work (for a merge, the review: applied).
    auto whileRunning = [&] {
        WhenModal<QDialog>([&](QDialog& d) {
            ++checks;
            EXPECT_FALSE(w->tree()->isEnabled());
            EXPECT_FALSE(w->listing()->isEnabled());
            for (const char* item : items)
                EXPECT_FALSE(action(item)->isEnabled()) << item;
            // A close event sent mid-run must be ignored, keeping the window and the open policy.
            QCloseEvent close;
            QApplication::sendEvent(w.get(), &close);
            EXPECT_FALSE(close.isAccepted()) << "the editor stays open";
            EXPECT_TRUE(app.openPolicy);
            // For the merge the modal window is the review, whose cmdApply is pressed so the new
            // rule is applied; the batch-add report has no such button.
            if (auto* apply = d.findChild<QPushButton*>(QStringLiteral("cmdApply"))) apply->click();
        });
    };
    WhenModal<frmBatchAdd>([&](frmBatchAdd& d) {
        // Index 1 picks the empty group, where zeta ends up.
        Find<QComboBox>(&d, "Combo1")->setCurrentIndex(1);
        Find<QPlainTextEdit>(&d, "Text1")->setPlainText(Q(rule("zeta", 105)));
        whileRunning();
        Find<QPushButton>(&d, "cmdAdd")->click();
    });
    action("mnuBatchAdd")->trigger();
    WhenModal<frmMerge>([&](frmMerge& d) {
        Find<QComboBox>(&d, "cmbLoc")->setCurrentText("Local File");
        Find<QLineEdit>(&d, "txtName")->setText(Q(file));
        whileRunning();
        Find<QPushButton>(&d, "cmdMerge")->click();
    });
    action("mnuMerge")->trigger();

    // One check per run: once during the batch add and once during the merge.
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(rows("0"), "0:0=alpha 0:1=beta 0:2=gamma 0:3=new");
    EXPECT_EQ(rows("1"), "1:0=zeta");
    EXPECT_TRUE(w->tree()->isEnabled());
    for (const char* item : items)
        EXPECT_TRUE(action(item)->isEnabled()) << item;
}

TEST_F(PolicyEditorWindow, TheGroupPageHasNoEmptyDescriptionBoxAndLeavesTheRestToTheListing) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    select("0");
    QApplication::processEvents();
    // web has no built-in description, so the description box is hidden and the listing gets the
    // greater height.
    EXPECT_TRUE(control<QPlainTextEdit>("Text1")->isHidden());
    EXPECT_GT(w->listing()->height(), control<QWidget>("FrGroupInfo")->height());
    // A group with a built-in description shows it.
    policy().Groups[1].Name = "icmp";
    // Once renamed to icmp, the group shows the built-in description as soon as it is selected.
    select("1");
    EXPECT_FALSE(control<QPlainTextEdit>("Text1")->isHidden());
    EXPECT_EQ(S(control<QPlainTextEdit>("Text1")->toPlainText()), BuiltInGroupDescription("icmp"));
}

// An edit whose own code does not mark the policy changed is still offered for saving on close.
TEST(PolicyEditorClose, EveryEditIsOfferedForSaving) {
    // Selects a settings page by its key, "Settings/<page name>".
    auto page = [](frmPVE& w, const char* node) {
        w.tree()->setCurrentIndex(w.treeModel()->indexOf(NodeKey::Parse(std::string("Settings/") + node)));
    };
    struct Case {
        const char* name;
        std::function<void(frmPVE&)> edit;
    } cases[] = {
        {"stream4 switch",
         [&](frmPVE& w) {
             page(w, "PreProcessors");
             Find<QCheckBox>(&w, "chkStream4")->click();
         }},
        {"sfportscan",
         [&](frmPVE& w) {
             page(w, "Flow PreProcessors");
             Find<QCheckBox>(&w, "chksfPortscan")->click();
         }},
        {"custom lines",
         [&](frmPVE& w) {
             page(w, "Custom Actions");
             QTest::keyClicks(Find<QPlainTextEdit>(&w, "txtLines"), "config checksum_mode: none");
         }},
        {"sids renumbered by Check Policy",
         [&](frmPVE& w) {
             WhenModal<frmCheckPolicy>([](frmCheckPolicy& d) {
                 Find<QCheckBox>(&d, "chkVars")->setChecked(false);
                 Find<QCheckBox>(&d, "chkClass")->setChecked(false);
                 WhenModal<QDialog>([](QDialog&) {}); // the report
                 Find<QPushButton>(&d, "cmdOK")->click();
             });
             Find<QAction>(&w, "mnuCheckPolicy")->trigger();
         }},
    };
    // Each case gets a fresh fixture and window, with two groups whose rules share sid 1001, so
    // Check Policy has a sid to renumber.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorGuiFixture fx;
        fx.group("a", {EditorGuiFixture::rule("one", 1001)});
        fx.group("b", {EditorGuiFixture::rule("two", 1001)});
        // QPointer becomes null once the window is deleted, which is what EXPECT_FALSE(w) checks
        // after the close.
        QPointer<frmPVE> w = new frmPVE(fx.app, {});
        w->loadStage(LoadStage::BuildTree);
        w->loadStage(LoadStage::AttachPages);
        w->loadStage(LoadStage::SelectFirst);
        c.edit(*w);
        // No to the save question closes without saving; exactly one "Save Changes?" prompt is
        // expected per case.
        fx.prompter.answer(MsgAnswer::No);
        w->close();
        // Deferred deletes run only when asked, as no event loop runs in the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w);
        ASSERT_EQ(fx.prompter.prompts.size(), 1u);
        EXPECT_EQ(fx.prompter.prompts[0].title, "Save Changes?");
    }
}

// --- opening and closing through OpenPolicyEditor ---

struct OpenEditor : ::testing::Test, GuiFixture {
    int fills = 0;
    // Dir holds the path of snort.conf itself, not its folder.
    PolicyEntry entry(const std::string& conf) {
        PolicyEntry e;
        e.Name = "web-dmz";
        e.Dir = conf;
        e.IDS = "Snort 2.9.6";
        return e;
    }
    // Opens with no parent; the callback counts into fills, which the tests expect at 1 after the
    // first close.
    frmPVE* open(int index) {
        return OpenPolicyEditor(app, index, nullptr, [this] { ++fills; });
    }
    // Runs pending deferred deletes so a closed editor is really gone and its QPointer clears.
    static void deleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(OpenEditor, ARealPolicyShowsEveryGroupAndClosingAfterAChangeAsksToSave) {
    const std::string policyDir = dir.file("policy");
    std::filesystem::create_directories(policyDir);
    MakeFlatPolicy(TestDataDir() + "/snort-2.3.3", policyDir);
    const std::string conf = policyDir + "/snort.conf";
    // The conf text is kept to prove that closing with No leaves it unchanged.
    const std::string before = ReadFile(conf);
    app.policies.push_back(entry(conf));

    QPointer<frmPVE> w = open(0);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Policy Editor - web-dmz");
    // A .tmp beside snort.conf exists while the editor is open; closing removes it.
    EXPECT_TRUE(std::filesystem::exists(conf + ".tmp"));
    // No visible frmLoadPE window remains once open has returned.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->objectName() == "frmLoadPE" && top->isVisible());
    const Policy& p = *app.openPolicy;
    EXPECT_FALSE(p.PolicyChanged);
    ASSERT_GT(p.Groups.size(), 40u);
    PolicyTreeModel& t = *w->treeModel();
    ASSERT_EQ(t.rowCount(t.signaturesIndex()), static_cast<int>(p.Groups.size()));
    std::size_t rules = 0;
    for (std::size_t g = 0; g < p.Groups.size(); ++g) {
        const QModelIndex i = t.index(static_cast<int>(g), 0, t.signaturesIndex());
        EXPECT_EQ(S(i.data().toString()), p.Groups[g].Name);
        rules += static_cast<std::size_t>(t.rowCount(i));
    }
    EXPECT_EQ(w->findChild<QLabel*>("pnlStatus2")->text(), Q("Total Rules: " + std::to_string(rules)));
    EXPECT_EQ(w->tree()->currentIndex(), t.index(0, 0, t.signaturesIndex()));

    // The first group with rules, switched the other way.
    int g = 0;
    while (t.rowCount(t.index(g, 0, t.signaturesIndex())) == 0)
        ++g;
    const QModelIndex gi = t.index(g, 0, t.signaturesIndex());
    // Flipping the group's include box, whichever way it stands, makes a real change for the close
    // to ask about.
    t.setData(gi, gi.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked,
              Qt::CheckStateRole);
    EXPECT_TRUE(p.PolicyChanged);
    prompter.answer(MsgAnswer::No);
    w->close();
    deleteClosed();
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].title, "Save Changes?");
    EXPECT_FALSE(w);
    EXPECT_FALSE(app.openPolicy);
    EXPECT_FALSE(std::filesystem::exists(conf + ".tmp"));
    EXPECT_EQ(ReadFile(conf), before);
    EXPECT_EQ(fills, 1);
}

TEST_F(OpenEditor, TheFirstOpenTakesTwoThirdsOfTheScreenWithTheGroupNamesInView) {
    const std::string policyDir = dir.file("policy");
    std::filesystem::create_directories(policyDir);
    MakeFlatPolicy(TestDataDir() + "/snort-2.3.3", policyDir);
    app.policies.push_back(entry(policyDir + "/snort.conf"));
    QPointer<frmPVE> w = open(0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    // Two thirds of the screen, or wider on a small one until the tree has room for its names.
    const QRect area = w->screen()->availableGeometry();
    EXPECT_GE(w->width(), area.width() * 2 / 3 - 2);
    EXPECT_LE(w->width(), area.width());
    // Height is not widened: two thirds within 2 pixels, e.g. 1080 available gives 720.
    EXPECT_NEAR(w->height(), area.height() * 2 / 3, 2);
    EXPECT_GE(Find<QSplitter>(w, "PVExplorer")->handleWidth(), 6);
    QTreeView* tree = w->tree();
    const QModelIndex groups = w->treeModel()->signaturesIndex();
    for (int g = 0; g < w->treeModel()->rowCount(groups); ++g) {
        const QModelIndex i = w->treeModel()->index(g, 0, groups);
        const QRect text = tree->visualRect(i);
        // Each group name must fit: its left edge plus its text width stays within the viewport
        // width.
        const int needed = text.left() + tree->fontMetrics().horizontalAdvance(i.data().toString());
        EXPECT_LE(needed, tree->viewport()->width()) << S(i.data().toString());
    }
    w->close();
    deleteClosed();
}

TEST_F(OpenEditor, ClosingWithoutChangesAsksNothingAndKeepsThePlacement) {
    WriteFile(dir.file("snort.conf"), "var RULE_PATH .\ninclude $RULE_PATH/web.rules\n");
    WriteFile(dir.file("web.rules"), "alert tcp any any -> any 80 (msg:\"a\"; sid:1; rev:1;)\n");
    app.policies.push_back(entry(dir.file("snort.conf")));
    QPointer<frmPVE> w = open(0);
    ASSERT_TRUE(w);
    // The size is given in twips, and closing must store 12000 by 8100 in the settings.
    w->resize(Twips(12000), Twips(8100));
    w->close();
    deleteClosed();
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_FALSE(w);
    EXPECT_FALSE(app.openPolicy);
    EXPECT_FALSE(std::filesystem::exists(dir.file("snort.conf.tmp")));
    EXPECT_EQ(app.settings.peSize.Width, 12000);
    EXPECT_EQ(app.settings.peSize.Height, 8100);
    EXPECT_EQ(fills, 1);

    // A stored placement is used again; a missing policy opens nothing.
    QPointer<frmPVE> again = open(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width(), Twips(12000));
    again->close();
    deleteClosed();
    // With Dir pointing at a missing folder, open shows one message and returns null.
    app.policies[0].Dir = dir.file("missing/snort.conf");
    prompter.answer(MsgAnswer::OK);
    EXPECT_EQ(open(0), nullptr);
    EXPECT_EQ(prompter.prompts.back().text, "The policy does not exist in this Directory");
}

} // namespace
} // namespace bw::test
