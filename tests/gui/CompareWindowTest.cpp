// The "Compare with..." window over two real policy folders and a snapshot.
#include <filesystem>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "app/TextFile.h"
#include "ui/UiUtil.h"
#include "update/frmCompare.h"

namespace bw::test {

namespace fs = std::filesystem;

namespace {

// Builds one rule line whose msg is "m" plus the sid. The content, sid and rev come from the
// arguments. The line ends with a newline so that rules can be concatenated.
std::string Rule(int sid, int rev, const char* content = "a") {
    return "alert tcp any any -> any 80 (msg:\"m" + std::to_string(sid) + "\"; content:\"" + content +
           "\"; sid:" + std::to_string(sid) + "; rev:" + std::to_string(rev) + ";)\n";
}

// Policy A has rules 1 and 2 at rev 1 and rule 3 commented out. Policy B keeps rule 1, has rule 2
// at rev 2 with other content, has rule 3 enabled and adds rule 4. HOME_NET differs between the
// two snort.conf files.
struct CompareWindow : ::testing::Test {
    GuiFixture fx;
    std::string a = fx.dir.file("a"), b = fx.dir.file("b");
    CompareWindow() {
        fs::create_directories(a);
        fs::create_directories(b);
        WriteFile(a + "/snort.conf", "var HOME_NET any\ninclude web.rules\n");
        // The "# " prefix makes rule 3 a commented-out rule in A, which B then shows as enabled.
        WriteFile(a + "/web.rules", Rule(1, 1) + Rule(2, 1) + "# " + Rule(3, 1));
        WriteFile(b + "/snort.conf", "var HOME_NET 10.0.0.0/8\ninclude web.rules\n");
        WriteFile(b + "/web.rules", Rule(1, 1) + Rule(2, 2, "b") + Rule(3, 1) + Rule(4, 1));
        fx.app.policies.resize(2);
        fx.app.policies[0].Name = "A";
        fx.app.policies[0].Dir = a + "/snort.conf";
        fx.app.policies[1].Name = "B";
        fx.app.policies[1].Dir = b + "/snort.conf";
    }
    // Chooses the entry of cmbWith whose text starts with head and waits for its result.
    void choose(frmCompare& w, const QString& head) {
        auto* with = Find<QComboBox>(&w, "cmbWith");
        // The spy is created before the index changes, so a compared signal emitted during
        // setCurrentIndex is not missed. The wait also covers a result that arrives later.
        QSignalSpy done(&w, &frmCompare::compared);
        // The loop does not stop at the first match, so the last matching entry wins.
        int at = -1;
        for (int i = 0; i < with->count(); ++i)
            if (with->itemText(i).startsWith(head)) at = i;
        ASSERT_GE(at, 0) << S(head);
        with->setCurrentIndex(at);
        ASSERT_TRUE(done.wait(10000));
    }
    // Joins columns 0 and 1 of each row with a space, for example "changed 1:2".
    std::vector<std::string> rows(frmCompare& w) {
        auto* table = Find<QTableView>(&w, "lvChanges");
        std::vector<std::string> out;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            out.push_back(S(table->model()->index(r, 0).data().toString()) + " " +
                          S(table->model()->index(r, 1).data().toString()));
        return out;
    }
};

} // namespace

TEST_F(CompareWindow, AnotherPolicyShowsItsRulesAndSettingsAndSaves) {
    // Index 0 makes policy A the side that is compared with the entry chosen in cmbWith.
    frmCompare w(fx.app, 0);
    choose(w, "Policy B");
    QAbstractItemModelTester tester(Find<QTableView>(&w, "lvChanges")->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(w.differences() && w.differences()->ok);
    // Rule 1 is identical in both policies and does not appear. Rule 2 changed rev and content,
    // rule 3 went from commented to enabled, and rule 4 exists only in B.
    EXPECT_EQ(rows(w), (std::vector<std::string>{"changed 1:2", "enabled 1:3", "added 1:4"}));
    EXPECT_EQ(S(Find<QLabel>(&w, "lblCounts")->text()), w.differences()->summary());
    EXPECT_EQ(Find<QListView>(&w, "lstConf")->model()->rowCount(), 2); // - HOME_NET any, + 10.0.0.0/8

    auto* kind = Find<QComboBox>(&w, "cmbKind");
    kind->setCurrentIndex(kind->findText(QStringLiteral("added")));
    EXPECT_EQ(rows(w), std::vector<std::string>{"added 1:4"});
    kind->setCurrentIndex(0);
    // "M3" matches the msg "m3", so the text filter ignores case. The kind filter was reset to
    // index 0 first, so it does not narrow the result.
    Find<QLineEdit>(&w, "txtFilter")->setText(QStringLiteral("M3"));
    EXPECT_EQ(rows(w), std::vector<std::string>{"enabled 1:3"});

    const std::string report = fx.dir.file("diff.json");
    // The file chooser is replaced so that the save needs no file dialog.
    w.chooseReportFile = [&] { return Q(report); };
    w.cmdSave_Click();
    EXPECT_EQ(ReadFile(report), w.differences()->json());
}

TEST_F(CompareWindow, ASnapshotShowsWhatTheWriteChanged) {
    {
        // The atomic write inside the scope leaves a snapshot of the earlier folder state, which
        // cmbWith then offers under "Snapshot ".
        HistoryScope history(HistoryTarget{a, "save", "edited", 10});
        ASSERT_TRUE(WriteFileAtomic(a + "/web.rules", Rule(1, 2, "z") + Rule(2, 1)));
    }
    frmCompare w(fx.app, 0);
    choose(w, "Snapshot ");
    ASSERT_TRUE(w.differences() && w.differences()->ok) << w.differences()->error;
    // The snapshot holds the policy as it was: rule 1 at rev 1 and the commented rule 3.
    EXPECT_EQ(rows(w), (std::vector<std::string>{"changed 1:1", "added 1:3"}));
    // Only web.rules was rewritten, so the snort.conf comparison has no rows.
    EXPECT_TRUE(Find<QListView>(&w, "lstConf")->model()->rowCount() == 0);
}

} // namespace bw::test
