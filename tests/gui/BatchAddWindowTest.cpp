/*
 * GUI tests for the batch-add window, frmBatchAdd, in its two uses. From the main window's Add
 * Rule menu, it appends the typed text to the local.rules file of each selected policy. From the
 * rule editor, through ShowBatchAdd, it parses the text and merges the rules into one chosen
 * group. WhenModal registers a handler that runs once the named modal window opens, so each test
 * queues its handler before the call that shows the window. Other tests check the order of the
 * input checks, what Escape does, and how the layout follows a resize.
 */
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "EditorGuiSupport.h"
#include "app/frmMain.h"
#include "editor/frmBatchAdd.h"
#include "ui/EditorDialogs.h"

namespace bw::test {

namespace {

// Lists the combo box's entries in order, so the offered targets can be compared in one check.
QStringList Items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Replaces the whole content of the Text1 box, not appending to it.
void Type(frmBatchAdd& d, const std::string& text) {
    Find<QPlainTextEdit>(&d, "Text1")->setPlainText(QString::fromStdString(text));
}

} // namespace

TEST(BatchAddWindow, AddRuleToSelectedPoliciesAppendsTheSameTextToEach) {
    GuiFixture fx;
    // Three policies; the second has no local.rules.
    std::string ini = "[Settings]\nchkNewRev=False\nFileFormat=Windows\nPolicies=3\n";
    // Each policy's Dir points at a snort.conf in its own folder, and local.rules sits beside it.
    // Only p1 gets no local.rules.
    for (int i = 0; i < 3; ++i) {
        const std::string dir = fx.dir.file("p" + std::to_string(i));
        std::filesystem::create_directories(dir);
        if (i != 1) WriteFile(dir + "/local.rules", "# local\r\n");
        ini += "[Policy" + std::to_string(i) + "]\nName=P" + std::to_string(i) + "\nDir=" + dir +
               "/snort.conf\n";
    }
    fx.load(ini);
    frmMain w(fx.app);
    w.startUp();
    auto* policies = Find<QTreeView>(&w, "lvPolicy");
    // Clears the selection and then selects each given row as a whole row, so earlier selections
    // never carry over.
    auto select = [&](std::initializer_list<int> rows) {
        policies->selectionModel()->clearSelection();
        for (int r : rows)
            policies->selectionModel()->select(policies->model()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // The handler is queued before the menu call that opens the window. The combo offers only
    // local.rules and has it preselected, so typing and clicking Add is enough.
    auto add = [&](const std::string& text) {
        WhenModal<frmBatchAdd>([&](frmBatchAdd& d) {
            EXPECT_EQ(d.windowTitle(), "Add Rules");
            auto* combo = Find<QComboBox>(&d, "Combo1");
            EXPECT_EQ(Items(combo), QStringList({"local.rules"}));
            EXPECT_EQ(combo->currentIndex(), 0);
            Type(d, text);
            Find<QPushButton>(&d, "cmdAdd")->click();
        });
        w.mnuAddRule_Click();
    };
    const std::string rules = "alert tcp any any -> any 80 (msg:\"a\"; sid:1000001;)\n"
                              "alert tcp any any -> any 81 (msg:\"b\"; sid:1000002;)";
    // Each typed line is appended after the existing content with CRLF endings, which matches
    // FileFormat=Windows in the ini. This includes the second line, which had no newline in the
    // input.
    const std::string written = "# local\r\nalert tcp any any -> any 80 (msg:\"a\"; sid:1000001;)\r\n"
                                "alert tcp any any -> any 81 (msg:\"b\"; sid:1000002;)\r\n";
    select({0, 2});
    add(rules);
    EXPECT_EQ(ReadFile(fx.dir.file("p0/local.rules")), written);
    EXPECT_EQ(ReadFile(fx.dir.file("p2/local.rules")), written);

    // A policy without local.rules stops the run there: the one after it is not written.
    select({1, 2});
    // p1 comes first and has no local.rules. p2 still holding exactly the earlier text shows that
    // "x" never reached it.
    add("x");
    EXPECT_FALSE(std::filesystem::exists(fx.dir.file("p1/local.rules")));
    EXPECT_EQ(ReadFile(fx.dir.file("p2/local.rules")), written);

    // Cancel adds nothing.
    select({0});
    // Cancel closes the window after text is typed. The file below is unchanged.
    WhenModal<frmBatchAdd>([&](frmBatchAdd& d) {
        Type(d, "y");
        Find<QPushButton>(&d, "cmdCancel")->click();
    });
    w.mnuAddRule_Click();
    EXPECT_EQ(ReadFile(fx.dir.file("p0/local.rules")), written);
}

TEST(BatchAddWindow, AddChecksTextThenTargetAndStaysOpen) {
    GuiFixture fx;
    // Each case gives the text, the starting target index and the single prompt expected. The
    // second case has no target either, yet gets the text message, so the text is checked before
    // the target.
    struct Case {
        const char* text;
        int target;
        const char* message;
        const char* title;
    } cases[] = {
        {"", 0, "Please Enter Rules to Batch Add", "Enter Rules"},
        {"  \n\t\n", -1, "Please Enter Rules to Batch Add", "Enter Rules"},
        {"alert ip any any -> any any (sid:5;)", -1, "Select a group to add the rules to", "Select Group"},
    };
    for (const Case& c : cases) {
        fx.prompter.prompts.clear();
        // The constructor takes the prompter, the title, the target names and the preselected
        // index, where -1 means that no target is chosen.
        frmBatchAdd d(&fx.prompter, "Batch Add Rules", {"a.rules", "b.rules"}, c.target);
        bool worked = false;
        // work is replaced by a flag setter, so the test sees whether Add would have gone ahead.
        d.work = [&](const std::string&, std::size_t) { worked = true; };
        d.show();
        Type(d, c.text);
        fx.prompter.answer(MsgAnswer::OK);
        Find<QPushButton>(&d, "cmdAdd")->click();
        // Exactly one prompt per case: a failed check stops at its first message.
        ASSERT_EQ(fx.prompter.prompts.size(), 1u) << c.text;
        EXPECT_EQ(fx.prompter.prompts[0].text, c.message);
        EXPECT_EQ(fx.prompter.prompts[0].title, c.title);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(worked);
    }
}

TEST(BatchAddWindow, EditorMergesIntoTheChosenGroupAndRebuildsTheTree) {
    EditorGuiFixture fx;
    fx.group("a.rules", {EditorGuiFixture::rule("old", 1000001)});
    fx.group("b.rules", {});
    fx.group("c.rules", {});
    int rebuilt = 0;
    fx.m().events.treeRebuilt = [&] { ++rebuilt; };
    bool reported = false;
    WhenModal<frmBatchAdd>([&](frmBatchAdd& d) {
        EXPECT_EQ(d.windowTitle(), "Batch Add Rules");
        auto* combo = Find<QComboBox>(&d, "Combo1");
        EXPECT_EQ(Items(combo), QStringList({"a.rules", "b.rules", "c.rules"}));
        EXPECT_EQ(combo->currentIndex(), -1);
        // Nothing is preselected (index -1 above), so the test picks c.rules itself.
        combo->setCurrentIndex(2);
        // Two rules, each continued over two lines, with a blank line between.
        Type(d, "alert tcp any any -> any 80 \\\n(msg:\"one\"; sid:1000010; rev:1;)\n\n"
                "alert tcp any any -> any 81 \\\n  (msg:\"two\"; sid:1000011; rev:1;)\n");
        // The report window follows the merge.
        WhenModal<QDialog>([&](QDialog& report) {
            // The report handler is nested because the report opens while the Add click is still
            // being handled. By then the batch window is already hidden.
            reported = true;
            EXPECT_NE(&report, &d);
            EXPECT_FALSE(d.isVisible());
        });
        Find<QPushButton>(&d, "cmdAdd")->click();
    });
    ShowBatchAdd(fx.app, fx.m(), nullptr);
    EXPECT_TRUE(reported);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(fx.policy().PolicyChanged);
    const RuleGroup& c = fx.policy().Groups[2];
    ASSERT_EQ(c.Rules.size(), 2u);
    EXPECT_EQ(c.Rules[0].Msg, "one");
    EXPECT_EQ(c.Rules[1].Msg, "two");
    // b.rules stays empty, so rules go only to the chosen group.
    EXPECT_TRUE(fx.policy().Groups[1].Rules.empty());
    EXPECT_EQ(fx.app.log.entries().front().Description, "Starting Batch Add/Merge");
}

TEST(BatchAddWindow, EscapeClosesWithoutMergingYetThePolicyIsMarkedChanged) {
    // Escape closes the window without adding the typed rule. Even so, the checks below find the
    // policy marked changed and the tree rebuilt once.
    EditorGuiFixture fx;
    fx.group("a.rules", {});
    int rebuilt = 0;
    fx.m().events.treeRebuilt = [&] { ++rebuilt; };
    WhenModal<frmBatchAdd>([&](frmBatchAdd& d) {
        auto* text = Find<QPlainTextEdit>(&d, "Text1");
        text->setPlainText("alert tcp any any -> any 80 (msg:\"x\"; sid:1000020;)");
        Find<QComboBox>(&d, "Combo1")->setCurrentIndex(0);
        QTest::keyClick(text, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    ShowBatchAdd(fx.app, fx.m(), nullptr);
    EXPECT_TRUE(fx.policy().Groups[0].Rules.empty());
    EXPECT_TRUE(fx.policy().PolicyChanged);
    EXPECT_EQ(rebuilt, 1);
}

TEST(BatchAddWindow, ResizingKeepsTheBottomRowInsideBelowTheText) {
    GuiFixture fx;
    frmBatchAdd d(&fx.prompter, "Batch Add Rules", {"a.rules"}, 0);
    d.show();
    auto* text = Find<QPlainTextEdit>(&d, "Text1");
    const char* const bottom[] = {"Label1", "Combo1", "cmdAdd", "cmdCancel"};
    QRect before;
    // Two sizes are tried. At each, the bottom row must stay inside the window and below the text
    // box.
    for (QSize size : {QSize(500, 260), QSize(900, 600)}) {
        d.resize(size);
        QApplication::processEvents();
        for (const char* name : bottom) {
            const QRect g = Find<QWidget>(&d, name)->geometry();
            EXPECT_TRUE(d.rect().contains(g)) << name << " at " << size.width() << "x" << size.height();
            EXPECT_GT(g.top(), text->geometry().bottom()) << name;
        }
        // before is invalid on the first pass, so growth is compared only at the second size:
        // 900-500 gives 400 and 600-260 gives 340.
        if (before.isValid()) {
            // The text box takes all of the growth.
            EXPECT_EQ(text->width() - before.width(), 400);
            EXPECT_EQ(text->height() - before.height(), 340);
        }
        before = text->geometry();
    }
    // cmdAdd is the default button, so Enter in the window triggers Add.
    EXPECT_TRUE(Find<QPushButton>(&d, "cmdAdd")->isDefault());
}

} // namespace bw::test
