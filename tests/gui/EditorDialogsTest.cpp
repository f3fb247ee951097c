/*
 * GUI tests for the rule editor's dialogs: the quick and the detailed search windows, the merge
 * window with its report and review, the review table's sorting, filtering and saving, saving a
 * merge report, and the policy check. All tests build on EditorGuiFixture, and the EditorDialogs
 * fixture counts each treeRebuilt event. The merge and check windows show their result in an
 * frmMergeRules window. ExpectReport captures that window, so it has to be queued before the
 * action that opens it; when the report opens from inside another dialog, it is queued inside that
 * dialog's handler. One merge test fetches a real .tar.gz from a local HTTP server through curl
 * and libarchive.
 */
#include <filesystem>
#include <random>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "EditorGuiSupport.h"
#include "HttpServerSupport.h"
#include "editor/frmAddVar.h"
#include "editor/frmSearchPolicy.h"
#include "editor/frmSearchQuick.h"
#include "platform/CurlHttpClient.h"
#include "platform/LibArchive.h"
#include "rules/frmCheckPolicy.h"
#include "ui/ChangeSetModel.h"
#include "ui/EditorDialogs.h"
#include "update/MergeEngine.h"
#include "update/RuleSetDownload.h"
#include "update/RuleSetLayout.h"
#include "update/UpdateLocations.h"
#include "update/frmMerge.h"
#include "update/frmMergeRules.h"

namespace bw::test {

namespace fs = std::filesystem;

namespace {

// The rows of a report window's list; of the review's table, each row's cells joined by "|".
std::vector<std::string> Rows(frmMergeRules& d) {
    // If the window has the review table, each row's cells are joined. Otherwise the rows come
    // from the lstRules list, and the result is empty when the window has neither.
    std::vector<std::string> out;
    if (auto* table = d.findChild<QTableView*>(QStringLiteral("lvChanges"))) {
        const QAbstractItemModel* m = table->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < m->columnCount(); ++c)
                row += (c ? "|" : "") + m->index(r, c).data().toString().toStdString();
            out.push_back(row);
        }
        return out;
    }
    auto* list = Find<QListView>(&d, "lstRules");
    // The list pointer is tested in the loop condition, so a window without the list gives an
    // empty result rather than a dereference.
    for (int r = 0; list && r < list->model()->rowCount(); ++r)
        out.push_back(list->model()->index(r, 0).data().toString().toStdString());
    return out;
}

// Holds what ExpectReport saw: whether the report opened, its title and its rows.
struct Report {
    bool shown = false;
    std::string title;
    std::vector<std::string> rows;
};

// Captures the next report window and closes it with OK (Apply or Cancel for a review).
void ExpectReport(Report& report, const char* button = "cmdOK") {
    // The lambda keeps button as a pointer and may run after ExpectReport returns, so callers pass
    // string literals that outlive it. report must also stay alive until the window has opened.
    WhenModal<frmMergeRules>([&report, button](frmMergeRules& d) {
        report.shown = true;
        report.title = d.windowTitle().toStdString();
        report.rows = Rows(d);
        // Only a review window has the lvChanges table. For a review, cmdOK is mapped to cmdApply,
        // and any other button name is clicked as given.
        const bool review = d.findChild<QTableView*>(QStringLiteral("lvChanges")) != nullptr;
        Find<QPushButton>(&d, review && std::string(button) == "cmdOK" ? "cmdApply" : button)->click();
    });
}

struct EditorDialogs : ::testing::Test, EditorGuiFixture {
    int rebuilt = 0;
    EditorDialogs() {
        // Every tree rebuild raises the counter, which tests reset before the action they measure.
        m().events.treeRebuilt = [this] { ++rebuilt; };
    }
    // Formats group g's rules as "sid/rev" pairs separated by spaces, for example "100/2 101/3
    // 102/1".
    std::string sidsOf(std::size_t g) {
        std::string s;
        for (const auto& r : policy().Groups[g].Rules)
            s += (s.empty() ? "" : " ") + std::to_string(r.Sid) + "/" + std::to_string(r.Rev);
        return s;
    }
};

// ---- search ----

struct SearchWindows : EditorDialogs {
    SearchWindows() {
        // "tcp" matches rules 1 and 3 in the first group in any case, and rule 4 in the second.
        // "udp flood" never matches. FillTree builds the nodes that SelectNode and Selected work
        // on.
        group("first", {rule("TCP sweep", 1), rule("udp flood", 2), rule("tcp probe", 3)});
        group("Second", {rule("Tcp last", 4)});
        m().FillTree();
    }
};

TEST_F(SearchWindows, QuickSearchWalksHitsRunsOffTheEndAndAsksToStartAgain) {
    // The search starts after the selected rule, so the first hit is Rule(0, 2), not the selected
    // Rule(0, 0).
    m().SelectNode(NodeKey::Rule(0, 0));
    frmSearchQuick* w = frmSearchQuick::Open(app, m(), nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(frmSearchQuick::Open(app, m(), nullptr), w) << "one window per editor";
    // The window is not modal, so it stays open between clicks on Find Next.
    EXPECT_FALSE(w->isModal());
    Find<QLineEdit>(w, "txtName")->setText("tcp");
    auto* find = Find<QPushButton>(w, "cmdFindNext");

    find->click();
    EXPECT_EQ(m().Selected(), NodeKey::Rule(0, 2));
    EXPECT_EQ(w->windowTitle(), "Found Policy");
    find->click();
    EXPECT_EQ(m().Selected(), NodeKey::Rule(1, 0)) << "the last rule of a group is found";
    find->click();
    // The first click after the last hit only changes the title to Done and asks nothing. Only the
    // later clicks raise the "Start from top" prompt, which is why just two prompts are recorded.
    EXPECT_EQ(w->windowTitle(), "Done Searching Policies");

    prompter.answer(MsgAnswer::No);
    find->click();
    EXPECT_EQ(w->windowTitle(), "Done Searching Policies");
    prompter.answer(MsgAnswer::Yes);
    find->click();
    ASSERT_EQ(prompter.prompts.size(), 2u);
    EXPECT_EQ(prompter.prompts[1].text, "Search Complete,\r\nWould you like to Start from top?");
    EXPECT_EQ(prompter.prompts[1].title, "Start from top");
    EXPECT_EQ(prompter.prompts[1].buttons, MsgButtons::YesNoCancel);
    // After Yes, the search restarts at the top, and the first rule is itself a hit.
    EXPECT_EQ(m().Selected(), NodeKey::Rule(0, 0));
    EXPECT_EQ(w->windowTitle(), "Found Policy");
    w->close();
}

TEST_F(SearchWindows, DetailSearchBySidAndByGroupAndRestoreDefaults) {
    frmSearchPolicy* w = frmSearchPolicy::Open(app, m(), nullptr);
    ASSERT_TRUE(w);
    auto* groups = Find<QComboBox>(w, "cmbGroupName");
    // The group combo holds "(All)" plus one entry for each of the two groups.
    ASSERT_EQ(groups->count(), 3);
    EXPECT_EQ(groups->itemText(0), "(All)");
    EXPECT_EQ(groups->currentText(), "(All)");
    auto* sid = Find<QLineEdit>(w, "txtSigID");
    auto* find = Find<QPushButton>(w, "cmdFindNext");

    m().SelectNode(NodeKey::Root());
    sid->setText(" 3 ");
    find->click();
    // The padded " 3 " still finds sid 3, so the SID text is trimmed before matching.
    EXPECT_EQ(m().Selected(), NodeKey::Rule(0, 2));

    m().SelectNode(NodeKey::Root());
    sid->clear();
    // The group combo is editable. The lowercase text finds the group "Second".
    groups->setEditText("second");
    find->click();
    EXPECT_EQ(m().Selected(), NodeKey::Rule(1, 0)) << "the group is matched ignoring case";

    Find<QLineEdit>(w, "txtOptions")->setText("nothing like it");
    Find<QComboBox>(w, "cmbPort")->setEditText("80");
    // cmdDef sets every combo back to "(All)" and clears every text field, including the two
    // filled just above.
    Find<QPushButton>(w, "cmdDef")->click();
    for (const char* c : {"cmbGroupName", "cmbAction", "cmbProtocol", "cmbIP", "cmbPort", "cmbClass"})
        EXPECT_EQ(Find<QComboBox>(w, c)->currentText(), "(All)") << c;
    for (const char* t : {"txtName", "txtSigID", "txtRef", "txtOptions"})
        EXPECT_TRUE(Find<QLineEdit>(w, t)->text().isEmpty()) << t;
    // With nothing asked, "Find Next" steps to the next rule.
    m().SelectNode(NodeKey::Rule(0, 0));
    find->click();
    EXPECT_EQ(m().Selected(), NodeKey::Rule(0, 1));
    w->close();
}

// ---- merge ----

struct MergeWindows : EditorDialogs {
    MergeWindows() {
        // The web group starts with sid 100 at rev 1 and sid 101 at rev 3. Later tests merge files
        // that update, keep, add or drop these.
        group("web", {"alert tcp any any -> any 80 (msg:\"old\"; sid:100; rev:1;)",
                      "alert tcp any any -> any 80 (msg:\"kept\"; sid:101; rev:3;)"});
        m().FillTree();
    }
    void localFile(frmMerge& d, const std::string& path) {
        // The location combo starts at Web with the file name box hidden. Choosing "Local File"
        // shows the box, which then takes the path.
        auto* loc = Find<QComboBox>(&d, "cmbLoc");
        EXPECT_EQ(loc->currentText(), "Web");
        EXPECT_FALSE(Find<QLineEdit>(&d, "txtName")->isVisible());
        loc->setCurrentText("Local File");
        EXPECT_TRUE(Find<QLineEdit>(&d, "txtName")->isVisible());
        Find<QLineEdit>(&d, "txtName")->setText(QString::fromStdString(path));
    }
};

TEST_F(MergeWindows, LocalRulesFileAddsAndUpdatesAndShowsTheReport) {
    const std::string file = dir.file("web.rules");
    // The file raises sid 100 to rev 2 with a new msg, repeats sid 101 unchanged and adds sid 102.
    WriteFile(file, "alert tcp any any -> any 80 (msg:\"new\"; sid:100; rev:2;)\n"
                    "alert tcp any any -> any 80 (msg:\"kept\"; sid:101; rev:3;)\n"
                    "alert tcp any any -> any 80 (msg:\"added\"; sid:102; rev:1;)\n");
    Report report;
    WhenModal<frmMerge>([&](frmMerge& d) {
        localFile(d, file);
        ExpectReport(report);
        Find<QPushButton>(&d, "cmdMerge")->click();
    });
    // A rule is selected first, so the last check shows that the merge leaves the selection at the
    // root.
    m().SelectNode(NodeKey::Rule(0, 1));
    EXPECT_TRUE(ShowMergeRules(app, m(), nullptr));

    EXPECT_EQ(sidsOf(0), "100/2 101/3 102/1");
    EXPECT_EQ(policy().Groups[0].Rules[0].Msg, "new");
    EXPECT_TRUE(policy().PolicyChanged);
    EXPECT_TRUE(report.shown);
    EXPECT_EQ(report.title, "Added 1 New Rules, Updated 1 Rules");
    // The updated row goes from rev 1 to rev 2 and is marked "metadata only" because only the msg
    // changed. The added row has no old rev and no detection entry. The unchanged sid 101 gets no
    // row.
    EXPECT_EQ(report.rows, (std::vector<std::string>{"updated|1:100|new|web|1|2|metadata only|enabled",
                                                     "added|1:102|added|web||1||enabled"}));
    EXPECT_GE(rebuilt, 1);
    EXPECT_EQ(m().Selected(), NodeKey::Root());
}

TEST_F(MergeWindows, CancelByButtonOrEscapeLeavesThePolicyAlone) {
    const std::string file = dir.file("web.rules");
    WriteFile(file, "alert tcp any any -> any 80 (msg:\"added\"; sid:102; rev:1;)\n");
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        WhenModal<frmMerge>([&](frmMerge& d) {
            localFile(d, file);
            if (escape)
                QTest::keyClick(Find<QLineEdit>(&d, "txtName"), Qt::Key_Escape);
            else
                Find<QPushButton>(&d, "cmdCancel")->click();
        });
        // The counter is reset on each pass, so the second pass measures only its own run.
        rebuilt = 0;
        EXPECT_FALSE(ShowMergeRules(app, m(), nullptr));
        // Cancel and Escape both leave "CANCEL" as the merge source, and ShowMergeRules returns
        // false.
        EXPECT_EQ(app.MergeSource, "CANCEL");
        EXPECT_EQ(sidsOf(0), "100/1 101/3");
        EXPECT_FALSE(policy().PolicyChanged);
        EXPECT_EQ(rebuilt, 0);
    }
}

TEST_F(MergeWindows, WebRuleSetIsFetchedUnpackedAndMerged) {
    // The official set of the policy's IDS version, served as a .tar.gz.
    const std::string site = dir.file("site"), src = dir.file("src");
    fs::create_directories(site);
    fs::create_directories(src + "/rules");
    fs::create_directories(src + "/doc");
    WriteFile(src + "/rules/snort.conf", "var RULE_PATH ../rules\ninclude $RULE_PATH/web.rules\n");
    WriteFile(src + "/rules/web.rules", "alert tcp any any -> any 80 (msg:\"new\"; sid:100; rev:2;)\n"
                                        "alert tcp any any -> any 80 (msg:\"added\"; sid:102; rev:1;)\n");
    // Too small an archive counts as a missing page; this member is never unpacked.
    std::mt19937 gen(7);
    std::string noise;
    for (int i = 0; i < 4000; ++i)
        noise += static_cast<char>('a' + gen() % 26);
    WriteFile(src + "/doc/README", noise);
    QProcess tar;
    // With -C src, the archive holds rules/ and doc/ at its top level.
    tar.start(QStringLiteral("/usr/bin/tar"),
              {QStringLiteral("-czf"), QString::fromStdString(site + "/snortrules-snapshot-2.3.tar.gz"),
               QStringLiteral("-C"), QString::fromStdString(src), QStringLiteral("rules"),
               QStringLiteral("doc")});
    ASSERT_TRUE(tar.waitForFinished(10000) && tar.exitCode() == 0);

    // The server serves the site folder, so the archive is reachable under its file name.
    HttpServer server(site);
    ASSERT_GT(server.port(), 0) << "the test HTTP server did not start";
    CurlHttpClient http;
    LibArchive archive;
    app.platform.http = &http;
    app.platform.archive = &archive;
    // The entry's name equals the policy's IDS value set below, which ties the policy to this URL.
    app.settings.IDSVers = {{"Snort 2.3.2", server.url("/snortrules-snapshot-2.3.tar.gz")}};
    app.policies.resize(1);
    app.policies[0].Name = "Test";
    app.policies[0].IDS = "Snort 2.3.2";
    // PolicyIndex 0 links the editor's policy to app.policies[0] and so to its IDS version.
    policy().PolicyIndex = 0;
    // The set defines RULE_PATH, which the policy lacks: the merge offers to add it.
    Report report;
    std::string offered;
    WhenModal<frmMerge>([&](frmMerge& d) {
        EXPECT_EQ(Find<QComboBox>(&d, "cmbType")->currentText().toStdString(), kOfficialRuleSetType);
        // The variable window opens while the merge runs, and the report opens after it. Each
        // handler is therefore queued inside the one before it, in the order the windows appear.
        WhenModal<frmAddVar>([&](frmAddVar& v) {
            offered = v.windowTitle().toStdString() + ": " +
                      Find<QLineEdit>(&v, "txtName")->text().toStdString() + " = " +
                      Find<QLineEdit>(&v, "txtValue")->text().toStdString();
            ExpectReport(report);
            Find<QPushButton>(&v, "cmdOK")->click();
        });
        Find<QPushButton>(&d, "cmdMerge")->click();
    });
    EXPECT_TRUE(ShowMergeRules(app, m(), nullptr));
    // The merge read the rules from the folder where the download was unpacked.
    EXPECT_EQ(app.MergeSource, UnpackDirPath(app));
    EXPECT_EQ(sidsOf(0), "100/2 101/3 102/1");
    // sid 101 is in the policy but not in the downloaded set, which adds the "Removed Upstream"
    // count.
    EXPECT_EQ(report.title, "Added 1 New Rules, Updated 1 Rules, 1 Rules Removed Upstream");
    EXPECT_EQ(offered, "Add Variable: RULE_PATH = ../rules");
    // RULE_PATH is appended after the two variables the fixture policy already held.
    ASSERT_EQ(policy().Config.Variables.size(), 3u);
    EXPECT_EQ(policy().Config.Variables[2].Name, "RULE_PATH");
}

TEST_F(MergeWindows, ReviewCancelLeavesThePolicyApplyGivesTheDirectMerge) {
    const std::string file = dir.file("web.rules");
    WriteFile(file, "alert tcp any any -> any 80 (msg:\"new\"; content:\"y\"; sid:100; rev:2;)\n"
                    "alert tcp any any -> any 80 (msg:\"added\"; sid:102; rev:1;)\n"
                    "alert tcp any any -> any 80 (msg:\"other\"; sid:103; rev:1;)\n");
    // The four report rows below are sids 100, 102, 103 and the removed 101, so the mail.rules
    // file beside the chosen file does not enter the merge.
    WriteFile(dir.file("mail.rules"), "alert tcp any any -> any 25 (msg:\"mail\"; sid:200; rev:1;)\n");
    const std::vector<RuleGroup> before = policy().Groups;
    Policy direct = policy();
    // The copy is merged directly, with no review, which gives the groups that Apply in the review
    // must produce.
    MergeRules(app, direct, PolicyEntry{}, MergeMode::Editor, DescribeRuleSet(file, true, true));
    ASSERT_NE(direct.Groups, before);

    // Cancel runs first and leaves the policy as it was, so the Apply pass starts from the same
    // groups as the direct merge.
    for (const char* button : {"cmdCancel", "cmdApply"}) {
        SCOPED_TRACE(button);
        Report report;
        WhenModal<frmMerge>([&](frmMerge& d) {
            localFile(d, file);
            ExpectReport(report, button);
            Find<QPushButton>(&d, "cmdMerge")->click();
        });
        rebuilt = 0;
        const bool landed = ShowMergeRules(app, m(), nullptr);
        EXPECT_TRUE(report.shown);
        EXPECT_EQ(report.rows.size(), 4u) << "sid 101 is removed upstream";
        if (std::string(button) == "cmdCancel") {
            EXPECT_FALSE(landed);
            EXPECT_EQ(policy().Groups, before);
            EXPECT_FALSE(policy().PolicyChanged);
            EXPECT_EQ(rebuilt, 0);
        } else {
            EXPECT_TRUE(landed);
            EXPECT_EQ(policy().Groups, direct.Groups);
            EXPECT_TRUE(policy().PolicyChanged);
            EXPECT_GE(rebuilt, 1);
        }
    }
}

TEST_F(MergeWindows, ReviewTableSortsFiltersAndSavesTheChanges) {
    ChangeSet set;
    // Builds one change. A moved rule ships in the set's group "policy", while other kinds keep
    // their own group. Added rules have old rev 0, only updates count as detection changes, and
    // only removed rules are disabled.
    auto add = [&set](ChangeKind kind, int sid, const char* msg, const char* classtype, const char* group) {
        RuleChange c;
        c.Kind = kind;
        c.Sid = sid;
        c.Msg = msg;
        c.Classtype = classtype;
        c.Group = group;
        c.SetGroup = kind == ChangeKind::Moved ? "policy" : group;
        c.OldRev = kind == ChangeKind::Added ? 0 : 1;
        c.NewRev = 2;
        c.Detection = kind == ChangeKind::Updated ? DetectionChange::Changed : DetectionChange::NotCompared;
        c.Enabled = kind != ChangeKind::Removed;
        set.add(std::move(c));
    };
    add(ChangeKind::Updated, 30, "WEB-MISC probe", "web-application-attack", "web-misc");
    add(ChangeKind::Added, 4, "SMTP relay", "attempted-recon", "smtp");
    add(ChangeKind::Added, 200, "WEB-IIS cmd", "web-application-attack", "web-iis");
    add(ChangeKind::Moved, 7, "POLICY ftp", "misc-activity", "ftp");
    add(ChangeKind::Removed, 9, "old scan", "attempted-recon", "web-misc");

    // Given a change set, the window opens as a review with the lvChanges table.
    frmMergeRules d(app, "Review", set);
    auto* table = Find<QTableView>(&d, "lvChanges");
    QAbstractItemModelTester viewTester(table->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The view shows a QSortFilterProxyModel. Both the proxy and its source model are checked by
    // the model testers.
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(table->model());
    ASSERT_TRUE(proxy);
    QAbstractItemModelTester sourceTester(proxy->sourceModel(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(
        Find<QLabel>(&d, "lblCounts")->text().toStdString(),
        "2 added, 1 updated (1 detection changed), 1 moved (0 detection changed), 1 removed (0 disabled)");
    auto ids = [&] {
        std::string out;
        for (int r = 0; r < proxy->rowCount(); ++r)
            out += (r ? " " : "") + proxy->index(r, ChangeSetModel::Id).data().toString().toStdString();
        return out;
    };
    // Before any sort, rows follow the order in which the changes were added.
    EXPECT_EQ(ids(), "1:30 1:4 1:200 1:7 1:9") << "merge order at first";
    table->sortByColumn(ChangeSetModel::Id, Qt::AscendingOrder);
    // As text, "1:200" would sort before "1:30". Numeric order puts 4 first and 200 last.
    EXPECT_EQ(ids(), "1:4 1:7 1:9 1:30 1:200") << "ids sort as numbers";
    // Row 1 after the sort is sid 7, the moved rule, which shows its own group and the set's group
    // joined by an arrow.
    EXPECT_EQ(proxy->index(1, ChangeSetModel::Group).data().toString(), QStringLiteral("ftp \u2192 policy"));

    auto* kind = Find<QComboBox>(&d, "cmbKind");
    EXPECT_EQ(kind->count(), 5) << "(All) and the four kinds that occur";
    kind->setCurrentText("added");
    EXPECT_EQ(ids(), "1:4 1:200");
    kind->setCurrentText("(All)");
    Find<QComboBox>(&d, "cmbGroup")->setCurrentText("web-misc");
    // Both the removed sid 9 and the updated sid 30 are in web-misc. They keep the id sort that is
    // still active.
    EXPECT_EQ(ids(), "1:9 1:30");
    Find<QComboBox>(&d, "cmbGroup")->setCurrentText("policy");
    EXPECT_EQ(ids(), "1:7") << "a moved rule is found by the group the set ships it in";
    Find<QComboBox>(&d, "cmbGroup")->setCurrentText("(All)");
    Find<QLineEdit>(&d, "txtFilter")->setText("WEB-APPLICATION");
    // The classtype "web-application-attack" matches the uppercase filter.
    EXPECT_EQ(ids(), "1:30 1:200") << "classtype, ignoring case";
    Find<QLineEdit>(&d, "txtFilter")->setText("relay");
    EXPECT_EQ(ids(), "1:4") << "msg";

    // Save writes the whole set, whatever the filters show, in the format its name asks for.
    const std::string json = dir.file("changes.json");
    // Replacing the file chooser avoids a dialog. A ".json" name gives JSON, and a name with no
    // extension gets ".csv" added and CSV content.
    d.chooseReportFile = [&json] { return QString::fromStdString(json); };
    Find<QPushButton>(&d, "cmdSave")->click();
    EXPECT_EQ(ReadFile(json), ChangeSetJson(set));
    d.chooseReportFile = [this] { return QString::fromStdString(dir.file("plain")); };
    Find<QPushButton>(&d, "cmdSave")->click();
    EXPECT_EQ(ReadFile(dir.file("plain.csv")), ChangeSetCsv(set));
    EXPECT_TRUE(prompter.prompts.empty());
}

TEST_F(MergeWindows, ReportIsSavedIntoTheDataFolder) {
    // The middle entry is an empty line between the group line and the added line.
    app.MergeReport = {"Group   : web", "", "Added   : alert tcp any any -> any 80 (msg:\"x\"; sid:5;)"};
    app.settings.FileFormat = LineEnding::CRLF;
    frmMergeRules d(app, "Found New Rules");
    // The save folder starts as the application's data folder.
    EXPECT_EQ(d.saveDir, app.dataDir);
    Find<QPushButton>(&d, "cmdSave")->click();
    const std::string path = app.dataDir + "/" + MergeReportFileName(std::chrono::system_clock::now());
    ASSERT_TRUE(fs::exists(path));
    const std::string text = ReadFile(path);
    // Lines end with CRLF as the settings ask, and the group line is followed directly by the
    // added line, so the empty middle entry does not appear as a blank line.
    EXPECT_NE(text.find("Group   : web\r\nAdded   : alert"), std::string::npos) << text;
}

// ---- check ----

TEST_F(EditorDialogs, CheckRenumbersADuplicateSidAndReportsUnknownVariables) {
    // Groups a and c share sid 1001, and the rule in b uses the variables EXTERNAL_NET and
    // SMTP_SERVERS, of which only SMTP_SERVERS is reported as unknown.
    group("a", {rule("one", 1001)});
    group("b", {"alert tcp $EXTERNAL_NET any -> $SMTP_SERVERS 25 (msg:\"mail\"; sid:2005; rev:1;)"});
    group("c", {rule("two", 1001)});
    m().FillTree();
    // The duplicate is expected to get the policy's NextSid plus one.
    const int next = policy().NextSid + 1;
    Report report;
    WhenModal<frmCheckPolicy>([&](frmCheckPolicy& d) {
        // Unchecking chkClass skips the classification check, which the next test shows as "Not
        // Checked".
        Find<QCheckBox>(&d, "chkClass")->setChecked(false);
        ExpectReport(report);
        Find<QPushButton>(&d, "cmdOK")->click();
    });
    rebuilt = 0;
    ShowCheckPolicy(app, m(), nullptr);

    EXPECT_EQ(report.title, "Check policy Status");
    EXPECT_EQ(report.rows,
              (std::vector<std::string>{"Duplicate SID: 1001 Setting SID Value to: " + std::to_string(next),
                                        "Unknown Variable : SMTP_SERVERS in SID: 2005"}));
    // The rule in group a gets the new sid, and the one in group c keeps 1001.
    EXPECT_EQ(policy().Groups[0].Rules[0].Sid, next);
    EXPECT_EQ(policy().Groups[2].Rules[0].Sid, 1001);
    EXPECT_EQ(rebuilt, 1);
    // The check's report does not remain in the app's MergeReport once the check ends.
    EXPECT_TRUE(app.MergeReport.empty());
}

TEST_F(EditorDialogs, CheckThatFindsNothingSaysSo) {
    group("a", {rule("one", 1001)});
    WhenModal<frmCheckPolicy>([&](frmCheckPolicy& d) {
        Find<QCheckBox>(&d, "chkClass")->setChecked(false);
        Find<QPushButton>(&d, "cmdOK")->click();
        // The labels are read after OK, once the check has run inside the window.
        EXPECT_EQ(Find<QLabel>(&d, "lbChkDupeSid")->text(), "Done");
        EXPECT_EQ(Find<QLabel>(&d, "lblCheckClass")->text(), "Not Checked");
    });
    // With nothing found, a message box replaces the report window, so its answer is queued.
    prompter.answer(MsgAnswer::OK);
    ShowCheckPolicy(app, m(), nullptr);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].text, "Found NO errors in the policy");
    EXPECT_EQ(prompter.prompts[0].title, "Policy Check");
}

} // namespace

} // namespace bw::test
