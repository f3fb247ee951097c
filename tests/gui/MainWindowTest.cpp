/*
 * Drives the main window over an App loaded from kIni, which holds three sensors and two policies.
 * start loads the settings, builds frmMain, runs startUp and finds the two tree views. Tests then
 * act through the window's handlers and check the App's records, the prompter's recorded questions
 * and the log. Modal dialogs are answered by a WhenModal queued before the call that opens them.
 * Commands go through substitute ProcessRunners: BlockingRunner holds each command until a
 * GUI-thread timer releases it, which shows the work runs off the GUI thread.
 */
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "app/frmMain.h"
#include "app/frmSettings.h"
#include "deploy/frmAddSensor.h"
#include "platform/PosixProcessRunner.h"
#include "platform/ProcessRunner.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"
#include "ui/ListModels.h"
#include "update/frmMergeRules.h"

namespace bw::test {

namespace fs = std::filesystem;

namespace {

// Three sensors (the second names a policy that is gone) and two policies.
const char* const kIni = R"([Settings]
chkNewRev=False
Sensors=3
Policies=2
[Sensor0]
Name=alpha
IP=10.0.0.30
Policy=Web
Proto=ftp
Port=21
Status=Current
Enable=True
[Sensor1]
Name=bravo
IP=10.0.0.10
Policy=Removed
Proto=scp
Port=22
Status=Updated
[Sensor2]
Name=charlie
IP=10.0.0.20
Policy=Dmz
Proto=ftp
Port=21
Status=Updated
[Policy0]
Name=Web
Dir=/tmp/web/snort.conf
IDS=Snort 2.3.2
Ver=2.3
[Policy1]
Name=Dmz
Dir=/tmp/dmz/snort.conf
IDS=Snort 2.2.0
)";

// Lists the menu's visible items in order, with each separator as "-", so that a whole pop-up can
// be compared as one list.
QStringList Visible(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
        if (a->isVisible()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Reads the display text through the view's model, so the rows come in the order shown after
// sorting, not in record order.
QString Cell(QTreeView* v, int row, int col) {
    return v->model()->index(row, col).data().toString();
}

// Each test calls start first. The window is held by pointer so that it can be destroyed and
// rebuilt, as the download test does on every pass.
struct MainWindow : ::testing::Test {
    GuiFixture fx;
    std::unique_ptr<frmMain> w;
    QTreeView* sensors = nullptr;
    QTreeView* policies = nullptr;

    // The settings are loaded before the window exists, so startUp already sees the records.
    void start(const std::string& ini = kIni) {
        fx.load(ini);
        w = std::make_unique<frmMain>(fx.app);
        w->startUp();
        sensors = Find<QTreeView>(w.get(), "lvSensors");
        policies = Find<QTreeView>(w.get(), "lvPolicy");
    }
    // ClearAndSelect with Rows replaces any earlier selection with the whole row and makes it
    // current, as a click would.
    void selectRow(QTreeView* v, int row) {
        v->selectionModel()->setCurrentIndex(v->model()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

} // namespace

TEST_F(MainWindow, StartUpFillsBothListsAndDropsMissingPolicies) {
    start();
    ASSERT_EQ(sensors->model()->rowCount(), 3);
    ASSERT_EQ(policies->model()->rowCount(), 2);
    EXPECT_EQ(Cell(sensors, 0, 0), "alpha");
    EXPECT_EQ(Cell(sensors, 0, 1), "Current");
    EXPECT_EQ(Cell(sensors, 0, 2), "Web");
    EXPECT_EQ(Cell(sensors, 0, 3), "10.0.0.30");
    EXPECT_EQ(sensors->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // bravo's policy no longer exists: the column is empty and so is the record's field.
    EXPECT_EQ(Cell(sensors, 1, 2), "");
    EXPECT_EQ(fx.app.sensors[1].Policy, "");
    EXPECT_EQ(Cell(policies, 0, 0), "Web");
    EXPECT_EQ(Cell(policies, 0, 1), "/tmp/web/snort.conf");
    EXPECT_EQ(Cell(policies, 0, 4), "2.3");
    // Dmz has no Ver line in kIni, so its version cell reads "0".
    EXPECT_EQ(Cell(policies, 1, 4), "0");
    EXPECT_EQ(policies->model()->index(1, 0).data(RowKeyRole).toString(), "K1");
    // An empty console address leaves three tabs.
    EXPECT_EQ(w->tabs()->count(), 3);
    EXPECT_EQ(w->windowTitle(), "Trevant - Brackwell");
}

TEST_F(MainWindow, CheckBoxSetsEnableOfItsRecord) {
    start();
    sensors->model()->setData(sensors->model()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(fx.app.sensors[2].Enable);
}

TEST_F(MainWindow, SortedRowsStillActOnTheirOwnRecords) {
    start();
    w->lvSensors_ColumnClick(3); // "IP Address", ascending
    EXPECT_EQ(Cell(sensors, 0, 0), "bravo");
    EXPECT_EQ(Cell(sensors, 2, 0), "alpha");
    w->lvSensors_ColumnClick(3); // same column: order flips
    EXPECT_EQ(Cell(sensors, 0, 0), "alpha");
    // A third click returns to ascending, so view row 0 is bravo again while bravo is record 1.
    w->lvSensors_ColumnClick(3);
    selectRow(sensors, 0); // bravo, record 1
    EXPECT_EQ(w->selectedSensor(), 1);

    QString shownName;
    // Queued before the handler runs: the poll only fires once the dialog's own event loop spins
    // inside mnuEditSensor_Click.
    WhenModal<frmAddSensor>([&](frmAddSensor& d) {
        shownName = Find<QLineEdit>(&d, "txtName")->text();
        EXPECT_EQ(d.windowTitle(), "Edit Sensor");
    });
    w->mnuEditSensor_Click();
    EXPECT_EQ(shownName, "bravo");
}

TEST_F(MainWindow, PopupItemsDependOnWhereTheClickLanded) {
    start();
    // Each pop-up is restored right after it is read, so every later call starts from the full
    // menu. hit says whether the click landed on a row.
    auto popup = [&](QTreeView* v, bool hit) {
        QStringList items = Visible(w->preparePopup(v, hit));
        w->restorePopup();
        return items;
    };
    const QStringList fullSensor = popup(sensors, true);
    EXPECT_TRUE(fullSensor.contains("Edit Sensor"));
    EXPECT_TRUE(fullSensor.contains("Connect with External App"));
    EXPECT_FALSE(fullSensor.contains("Cancel Upload to Server"));
    EXPECT_EQ(popup(sensors, false),
              QStringList({"Add Sensor", "-", "Restart Selected Sensors",
                           "Upload Enabled Policies to Sensors", "Upload Updated Policies to Sensors"}));
    EXPECT_EQ(popup(policies, false),
              QStringList({"Add Policy", "Add Rule to Selected Policies", "Test Policy"}));
    EXPECT_EQ(popup(policies, true).size(), 14);
    // The hidden items come back when the pop-up closes.
    EXPECT_EQ(Visible(w->sensorMenu()), fullSensor);

    // With no sensors, the separator and both upload items also drop out of the empty-area pop-up.
    fx.app.sensors.clear();
    w->Fill_Sensor();
    EXPECT_EQ(popup(sensors, false), QStringList({"Add Sensor", "Restart Selected Sensors"}));
}

TEST_F(MainWindow, MenusFollowTheTab) {
    start();
    struct Case {
        int tab;
        bool sensorMenu, policyMenu;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        w->tabs()->setCurrentIndex(c.tab);
        EXPECT_EQ(w->sensorMenu()->menuAction()->isVisible(), c.sensorMenu) << c.tab;
        EXPECT_EQ(w->policyMenu()->menuAction()->isVisible(), c.policyMenu) << c.tab;
    }
}

TEST_F(MainWindow, SelectAllActsOnTheListOfTheTab) {
    start();
    // On tab 2 select-all touches neither list.
    w->tabs()->setCurrentIndex(2);
    w->mnuSelectAll_Click();
    EXPECT_TRUE(w->selectedSensors().empty());
    EXPECT_TRUE(w->selectedPolicies().empty());
    w->tabs()->setCurrentIndex(0);
    w->mnuSelectAll_Click();
    EXPECT_EQ(w->selectedSensors(), std::vector<int>({0, 1, 2}));
    EXPECT_TRUE(w->selectedPolicies().empty());
}

TEST_F(MainWindow, SettingsOkWithAnAddressBringsBackTheEventsTabAsAcid) {
    start();
    ASSERT_EQ(w->tabs()->count(), 3);
    WhenModal<frmSettings>([](frmSettings& d) {
        Find<QLineEdit>(&d, "txtURL")->setText("127.0.0.1/base");
        d.cmdOK_Click();
    });
    w->mnuSettings_Click();
    EXPECT_EQ(fx.app.settings.AcidURL, "http://127.0.0.1/base");
    ASSERT_EQ(w->tabs()->count(), 4);
    EXPECT_EQ(w->tabs()->tabText(3), "Acid");
}

TEST_F(MainWindow, RemovingARowRemovesThatRecord) {
    start();
    // Two clicks on the name column give descending order, so view row 0 is charlie, which is
    // record 2; the removal must follow the sort back to that record.
    w->lvSensors_ColumnClick(0);
    w->lvSensors_ColumnClick(0); // descending by name: charlie, bravo, alpha
    selectRow(sensors, 0);
    fx.prompter.answer(MsgAnswer::Yes);
    w->mnuRemoveSensor_Click();
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].text,
              "Are you sure you want to             \nremove sensor : charlie ?");
    ASSERT_EQ(fx.app.sensors.size(), 2u);
    EXPECT_EQ(fx.app.sensors[0].Name, "alpha");
    EXPECT_EQ(fx.app.sensors[1].Name, "bravo");
    EXPECT_EQ(sensors->model()->rowCount(), 2);

    // The policy list is unsorted, so row 0 is Web; alpha named Web, so removing it must also
    // clear alpha's Policy field.
    selectRow(policies, 0);
    fx.prompter.answer(MsgAnswer::Yes);
    w->mnuRemovePolicy_Click();
    ASSERT_EQ(fx.app.policies.size(), 1u);
    EXPECT_EQ(fx.app.policies[0].Name, "Dmz");
    // alpha named the removed policy and now shows none.
    EXPECT_EQ(fx.app.sensors[0].Policy, "");
    EXPECT_EQ(fx.app.log.entries().back().Description, "Removed Policy: Web");
}

TEST_F(MainWindow, AddSensorWithoutPoliciesIsRefused) {
    start();
    fx.app.policies.clear();
    // No dialog opens here, only the refusal box, so the answer is queued on the prompter and no
    // WhenModal is needed.
    fx.prompter.answer(MsgAnswer::OK);
    w->mnuAddSensor_Click();
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].title, "Error Adding Sensor");
}

namespace {
// run returns a default result, and startDetached records each argv and reports success, so the
// viewer launch is captured instead of started.
struct RecordingRunner : ProcessRunner {
    std::vector<std::vector<std::string>> started;
    ProcessResult run(const std::vector<std::string>&, bool, const std::atomic<bool>*,
                      const std::string&) override {
        return {};
    }
    bool startDetached(const std::vector<std::string>& argv, const std::string&) override {
        started.push_back(argv);
        return true;
    }
};
} // namespace

TEST_F(MainWindow, ViewPolicyInNotepadOpensTheJoinedFile) {
    start();
    RecordingRunner runner;
    fx.app.platform.processes = &runner;
    WriteFile(fx.dir.file("snort.conf"), "var HOME_NET any\n#include a.rules\n");
    WriteFile(fx.dir.file("a.rules"), "alert tcp any any -> any any (msg:\"a\"; sid:1;)\n");
    fx.app.policies[0].Dir = fx.dir.file("snort.conf");
    selectRow(policies, 0);
    QAction* view = w->findChild<QAction*>("mnuViewPolicy");
    ASSERT_TRUE(view);
    view->trigger();
    ASSERT_EQ(runner.started.size(), 1u);
    // The last argument is the joined file, written into the data folder, and it must hold the
    // rule text from a.rules.
    EXPECT_EQ(runner.started[0].back(), fx.dir.file("tmprules.txt"));
    EXPECT_NE(ReadFile(fx.dir.file("tmprules.txt")).find("msg:\"a\""), std::string::npos);
    EXPECT_EQ(fx.app.log.lastStatus(), "Opened Policy in Notepad");
}

TEST_F(MainWindow, OpenInPolicyEditorIsOffOnlyWhileTheEditorIsOpen) {
    start();
    WriteFile(fx.dir.file("snort.conf"), "var HOME_NET any\nvar EXTERNAL_NET any\ninclude a.rules\n");
    WriteFile(fx.dir.file("a.rules"),
              "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"a\"; sid:1000001; rev:1;)\n");
    fx.app.policies[0].Dir = fx.dir.file("snort.conf");
    selectRow(policies, 0);
    QAction* open = w->findChild<QAction*>("mnuOpenPolicy");
    ASSERT_TRUE(open);
    open->trigger();
    auto* editor = w->findChild<QMainWindow*>("frmPVE");
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(open->isEnabled());
    ASSERT_TRUE(fx.app.openPolicy);
    EXPECT_EQ(fx.app.openPolicy->Groups.size(), 1u);

    // The action is disabled while the editor is open, so triggering it again must not create a
    // second frmPVE.
    open->trigger(); // a second editor is never opened
    EXPECT_EQ(w->findChildren<QMainWindow*>("frmPVE").size(), 1);

    editor->close();
    // Flushing deferred deletions lets the closed editor be destroyed. Its teardown re-enables the
    // action, clears openPolicy and removes the lock file checked below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(fx.app.openPolicy);
    EXPECT_FALSE(std::filesystem::exists(LockPath(fx.dir.file("snort.conf"))));
}

namespace {

// A command that runs until the test lets it end: it can only end once the GUI thread has run a
// timer, so the command's caller must not be holding that thread.
struct BlockingRunner : ProcessRunner {
    // The GUI-thread timer in RunUntilDone sets this flag; until then each run call waits in 5 ms
    // sleeps.
    std::atomic<bool> release{false};
    // Atomic because the worker thread increments it while the test thread reads it.
    std::atomic<int> calls{0};
    // Guards commands, which the worker thread appends to.
    std::mutex mutex;
    std::vector<std::vector<std::string>> commands;
    // Describes a command that started and exited with 0.
    ProcessResult result = [] {
        ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        return r;
    }();

    ProcessResult run(const std::vector<std::string>& argv, bool, const std::atomic<bool>*,
                      const std::string&) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(argv);
        }
        ++calls;
        QElapsedTimer t;
        t.start();
        // The 10-second cap ends the wait even if release never comes, and the same result is
        // still returned.
        while (!release && t.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return result;
    }
    bool startDetached(const std::vector<std::string>&, const std::string&) override { return true; }
};

// Pumps the GUI thread until the window's worker is done; true when the release timer ran first.
bool RunUntilDone(frmMain& w, BlockingRunner& runner, const std::function<void()>& whileBlocked = {}) {
    bool timerRan = false;
    // The timer fires only if the GUI thread is free while the worker is held in run. whileBlocked
    // therefore sees the window mid-transfer, and release is set after it.
    QTimer::singleShot(50, [&] {
        timerRan = true;
        if (whileBlocked) whileBlocked();
        runner.release = true;
    });
    QElapsedTimer t;
    t.start();
    // Events are pumped until the worker has finished and the timer has fired, or for 15 seconds
    // at most.
    while ((w.transferRunning() || !timerRan) && t.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more pass delivers anything the worker posted as it finished.
    QApplication::processEvents();
    return timerRan && !w.transferRunning();
}

} // namespace

TEST_F(MainWindow, RestartAndTestPolicyRunWhileTheWindowKeepsWorking) {
    start();
    BlockingRunner runner;
    fx.app.platform.processes = &runner;

    // Restart: bravo (record 1) asks for its password on the worker; one command runs at a time.
    fx.app.sensors[1].User = "snort";
    fx.app.sensors[1].HostKey = "ssh-ed25519 255 SHA256:test";
    fx.app.sensors[1].RestartScript = "/etc/init.d/snort restart";
    // The password is asked for on the worker thread, so the answer is queued before the restart
    // starts.
    fx.prompter.answerPassword(std::string("pw"));
    selectRow(sensors, 1);
    w->mnuRestart_Click();
    EXPECT_TRUE(w->transferRunning());
    // This call comes while the first restart is still blocked, so it must start nothing; calls
    // stays at 1.
    w->mnuRestart_Click(); // refused while the first runs
    ASSERT_TRUE(RunUntilDone(*w, runner));
    EXPECT_EQ(runner.calls, 1);
    ASSERT_EQ(runner.commands.size(), 1u);
    EXPECT_EQ(runner.commands[0][0], "plink");
    EXPECT_EQ(fx.app.log.entries().back().Description, "Ran Restart Script on Sensor: bravo");
    EXPECT_EQ(fx.app.log.lastStatus(), "Done Restarting Sensors");

    // Test Policy: a clean Snort test of the selected policy.
    runner.release = false;
    // Empty files are enough here because BlockingRunner never executes the command.
    WriteFile(fx.dir.file("snort"), "");
    WriteFile(fx.dir.file("snort.conf"), "");
    fx.app.settings.SnortEXELoc = fx.dir.file("snort");
    fx.app.policies[0].Dir = fx.dir.file("snort.conf");
    selectRow(policies, 0);
    w->mnuTestPolicy_Click();
    EXPECT_TRUE(w->transferRunning());
    ASSERT_TRUE(RunUntilDone(*w, runner));
    // The expected argv is the program, -l with the data folder and a trailing slash, -T, then -c
    // with the policy's conf.
    EXPECT_EQ(runner.commands.back(),
              std::vector<std::string>(
                  {fx.dir.file("snort"), "-l", fx.dir.str() + "/", "-T", "-c", fx.dir.file("snort.conf")}));
    EXPECT_EQ(fx.app.log.lastStatus(), "No Errors Testing Policy : Web");
}

TEST_F(MainWindow, DownloadResultGoesOnlyToTheSameSensor) {
    // The user may remove the row while the download runs; the result must not land on the record
    // that moved into its place.
    for (bool removeMeanwhile : {false, true}) {
        SCOPED_TRACE(removeMeanwhile ? "row removed meanwhile" : "rows unchanged");
        // start is called on every pass, so each pass gets a new window.
        start();
        BlockingRunner runner;
        fx.app.platform.processes = &runner;
        // This reference is only used before the erase, which would invalidate it.
        SensorEntry& bravo = fx.app.sensors[1];
        bravo.Policy = "Web";
        bravo.User = "snort";
        bravo.Pass = "pw";
        bravo.Dir = "/etc/snort/";
        bravo.HostKey = "ssh-ed25519 255 SHA256:test";
        fx.app.policies[0].Dir = fx.dir.file("snort.conf");
        w->Fill_Sensor();
        selectRow(sensors, 1);
        w->startDownload();
        ASSERT_TRUE(RunUntilDone(*w, runner, [&] {
            // The erase runs on the GUI thread while the download is still blocked, so charlie
            // moves into index 1 before the result arrives.
            if (removeMeanwhile) fx.app.sensors.erase(fx.app.sensors.begin() + 1);
        }));
        EXPECT_EQ(fx.app.log.lastStatus(), "Download Completed");
        if (removeMeanwhile) {
            EXPECT_EQ(fx.app.sensors[1].Name, "charlie");
            EXPECT_EQ(fx.app.sensors[1].Status, "Updated");
            EXPECT_EQ(fx.app.sensors[1].Info, "");
        } else {
            EXPECT_EQ(fx.app.sensors[1].Status, "Current");
            // rfind with position 0 returns 0 only when Info begins with "Policy Updated ".
            EXPECT_EQ(fx.app.sensors[1].Info.rfind("Policy Updated ", 0), 0u);
        }
        // The window is destroyed while this pass's runner is still alive, since
        // fx.app.platform.processes points to that runner.
        w.reset();
    }
}

TEST_F(MainWindow, QuickUpdateThatSnortRefusesIsRolledBackWithABox) {
    const char* bin = std::getenv("BRACKWELL_SNORT_BIN");
    // The test only runs when BRACKWELL_SNORT_BIN is set and non-empty and the folder it names
    // holds a snort-2.9 program.
    const std::string snort = bin && *bin ? std::string(bin) + "/snort-2.9" : "";
    if (snort.empty() || !fs::exists(snort)) GTEST_SKIP() << "BRACKWELL_SNORT_BIN names no snort-2.9";
    start();
    PosixProcessRunner runner;
    fx.app.platform.processes = &runner;
    fx.app.settings.SnortEXELoc = snort;
    const std::string web = fx.dir.file("web"), src = fx.dir.file("src");
    fs::create_directories(web);
    fs::create_directories(src);
    const std::string rule = "alert tcp any any -> any 80 (msg:\"m\"; sid:5; rev:1;)\n";
    WriteFile(web + "/snort.conf", "include a.rules\n");
    WriteFile(web + "/a.rules", rule);
    WriteFile(src + "/snort.conf", "include a.rules\n");
    // The source copy of the rule adds the option bogus:1 and raises rev to 2.
    WriteFile(src + "/a.rules", "alert tcp any any -> any 80 (msg:\"m\"; bogus:1; sid:5; rev:2;)\n");
    fx.app.policies[0].Dir = web + "/snort.conf";
    fx.app.policies[0].UpdateLoc = "Local";
    // Web is updated from the local policy Dmz, which points at src.
    fx.app.policies[0].UpdatePol = "Dmz";
    fx.app.policies[1].Dir = src + "/snort.conf";
    // Dmz is given version 2.4, above the 2.3 that Web has from kIni.
    fx.app.policies[1].Ver = 2.4f;
    w->Fill_Policy();
    selectRow(policies, 0);
    // OK answers the rollback box, which is the only prompt expected.
    fx.prompter.answer(MsgAnswer::OK);
    // The change set is reviewed first; Apply lets the update land (and Snort judge it).
    bool reviewed = false;
    WhenModal<frmMergeRules>([&](frmMergeRules& review) {
        reviewed = true;
        Find<QPushButton>(&review, "cmdApply")->click();
    });
    w->mnuQuickUpdate_Click();
    EXPECT_TRUE(reviewed);
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].title, "Update Rolled Back");
    EXPECT_NE(fx.prompter.prompts[0].text.find("Unknown rule option: 'bogus'"), std::string::npos);
    // The box must also name the failing rule by generator and sid, along with its msg.
    EXPECT_NE(fx.prompter.prompts[0].text.find("(rule 1:5 \"m\")"), std::string::npos);
    // After the rollback, Web's rules file holds the original rule and its version is back at 2.3.
    EXPECT_EQ(ReadFile(web + "/a.rules"), rule);
    EXPECT_FLOAT_EQ(fx.app.policies[0].Ver, 2.3f);
}

} // namespace bw::test
