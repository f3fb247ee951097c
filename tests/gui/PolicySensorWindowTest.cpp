// The windows of policy fills, policy removal and uploads: work runs off the window's thread and
// stops when asked; a refusal is a message, never lost work.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTreeView>
#include <atomic>
#include <filesystem>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "app/frmMain.h"
#include "platform/CurlHttpClient.h"
#include "platform/LibArchive.h"
#include "platform/ProcessRunner.h"
#include "rules/Policy.h"
#include "update/frmPolicyFill.h"
#include "update/frmResetPolicy.h"

namespace bw::test {

namespace fs = std::filesystem;

namespace {

// Settings text loaded by every test. It holds one enabled sensor on loopback that uses policy
// Web, and two policies, Web and Dmz. start() replaces their Dir paths with files in the fixture's
// directory. The sensor's Status of "Updated" is what the upload test expects to survive a cancel.
const char* const kIni = R"([Settings]
chkNewRev=False
Sensors=1
Policies=2
[Sensor0]
Name=probe
IP=127.0.0.1
Policy=Web
Proto=scp
Port=22
User=u
HostKey=SHA256:known
Status=Updated
Enable=True
[Policy0]
Name=Web
Dir=/tmp/web/snort.conf
IDS=Snort 2.3.2
[Policy1]
Name=Dmz
Dir=/tmp/dmz/snort.conf
IDS=Snort 2.3.2
)";

// Runs until its cancel flag is set (or 10 s pass); records whether the flag came.
struct CancellableRunner : ProcessRunner {
    // calls lets the upload test wait for the first copy and then prove no second one began.
    // sawCancel becomes true only when run() saw the cancel flag set.
    std::atomic<int> calls{0};
    std::atomic<bool> sawCancel{false};
    // Polls the cancel flag every 5 ms. A set flag returns at once with started, cancelled and
    // exit code 143. A null flag, or one never set, returns exit code 0 only after 10000 ms.
    ProcessResult run(const std::vector<std::string>&, bool, const std::atomic<bool>* cancel,
                      const std::string&) override {
        ++calls;
        ProcessResult r;
        r.started = true;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (cancel && cancel->load()) {
                sawCancel = true;
                r.cancelled = true;
                r.exitCode = 143;
                return r;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.exitCode = 0;
        return r;
    }
    // Reports success without starting anything.
    bool startDetached(const std::vector<std::string>&, const std::string&) override { return true; }
};

// A listening socket on 127.0.0.1 that never answers: a connection is made, no reply comes.
struct SilentServer {
    // fd stays -1 if socket() fails, and port stays 0 if socket, bind, listen or getsockname
    // fails. The reset test asserts port > 0 before building a URL from it.
    int fd = -1, port = 0;
    SilentServer() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Value-initialisation leaves sin_port at 0, so bind takes a free port chosen by the
        // system. getsockname reads that port back into a.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Because the socket listens, the kernel completes connections even though nothing ever
        // calls accept. A client connects and then waits for a reply that never comes.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    // Closes only a descriptor that socket() actually returned.
    ~SilentServer() {
        if (fd >= 0) ::close(fd);
    }
};

// fx supplies the application state, the scripted prompter and a scratch directory. w is created
// only by start().
struct PolicySensorWindows : ::testing::Test {
    GuiFixture fx;
    std::unique_ptr<frmMain> w;
    std::string web, dmz;

    // Order matters here. Settings are loaded, the two policy directories are written with a
    // snort.conf that includes a one-rule a.rules, and the policies' Dir is pointed at them. Only
    // then is frmMain built and started, so the window sees the real paths.
    void start() {
        fx.load(kIni);
        web = fx.dir.file("web");
        dmz = fx.dir.file("dmz");
        for (const std::string& d : {web, dmz}) {
            fs::create_directories(d);
            WriteFile(d + "/snort.conf", "var HOME_NET any\nvar EXTERNAL_NET any\ninclude a.rules\n");
            WriteFile(d + "/a.rules",
                      "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"a\"; sid:1000001; rev:1;)\n");
        }
        fx.app.policies[0].Dir = web + "/snort.conf";
        fx.app.policies[1].Dir = dmz + "/snort.conf";
        w = std::make_unique<frmMain>(fx.app);
        w->startUp();
    }
    // Makes current every row whose column 0 equals name exactly, clearing any earlier selection.
    // A name with no row leaves the selection untouched.
    void selectPolicy(const std::string& name) {
        auto* v = Find<QTreeView>(w.get(), "lvPolicy");
        for (int row = 0; row < v->model()->rowCount(); ++row)
            if (v->model()->index(row, 0).data().toString() == QString::fromStdString(name))
                v->selectionModel()->setCurrentIndex(v->model()->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    }
};

} // namespace

TEST_F(PolicySensorWindows, RemovingThePolicyOpenInTheEditorIsRefused) {
    start();
    selectPolicy("Dmz");
    w->findChild<QAction*>("mnuOpenPolicy")->trigger();
    auto* editor = w->findChild<QMainWindow*>("frmPVE");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(fx.app.openPolicy);

    // OK is the only answer queued. The refusal must come as a single "Remove Policy" message, and
    // both policies stay.
    fx.prompter.answer(MsgAnswer::OK);
    w->mnuRemovePolicy_Click();
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].title, "Remove Policy");
    EXPECT_NE(fx.prompter.prompts[0].text.find("is open in the Policy Editor"), std::string::npos);
    EXPECT_EQ(fx.app.policies.size(), 2u);

    // Another policy may go; the open one keeps its record.
    selectPolicy("Web");
    // Dmz sat at index 1. Once Web at index 0 is removed, the open editor's PolicyIndex must have
    // moved to 0, so it still names Dmz.
    fx.prompter.answer(MsgAnswer::Yes);
    w->mnuRemovePolicy_Click();
    ASSERT_EQ(fx.app.policies.size(), 1u);
    ASSERT_GE(fx.app.openPolicy->PolicyIndex, 0);
    EXPECT_EQ(fx.app.policies[static_cast<size_t>(fx.app.openPolicy->PolicyIndex)].Name, "Dmz");
    editor->close();
    // Runs any deletion that closing the editor posted, before the fixture is torn down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The scripted runner replaces the process runner and the sensor gets a password. Row 0 of
// lvSensors is selected on tab 0 before the upload is triggered.
TEST_F(PolicySensorWindows, CancelUploadStopsTheRunningCopyAndKeepsTheStatus) {
    start();
    CancellableRunner runner;
    fx.app.platform.processes = &runner;
    fx.app.sensors[0].Pass = "pw";
    w->tabs()->setCurrentIndex(0);
    auto* sensors = Find<QTreeView>(w.get(), "lvSensors");
    sensors->selectionModel()->setCurrentIndex(
        sensors->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w->findChild<QAction*>("mnuUpload")->trigger();
    // transferRunning() is already true when trigger() returns, so the copy runs off the window's
    // thread.
    ASSERT_TRUE(w->transferRunning());
    QElapsedTimer t;
    t.start();
    // Pumps events until the runner has been entered, for at most 5 s.
    while (runner.calls == 0 && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(runner.calls, 1);
    w->findChild<QAction*>("mnuCancelUpload")->trigger();
    // Uses the same timer, so the wait for the transfer to end stops at 8 s after the start, not 8
    // s after the cancel.
    while (w->transferRunning() && t.elapsed() < 8000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(w->transferRunning());
    EXPECT_TRUE(runner.sawCancel) << "the batch under way ran to its end";
    EXPECT_EQ(runner.calls, 1);
    EXPECT_EQ(fx.app.sensors[0].Status, "Updated");
}

// A download that never answers: Cancel in the progress window ends it, the window answering all
// along, and the policy keeps its files.
TEST_F(PolicySensorWindows, ResetFromTheWebRunsBehindAProgressWindowWithCancel) {
    start();
    // Real curl and libarchive clients are set, and Snort 2.3.2 maps to a URL on the silent
    // server. A download therefore connects and then hangs.
    SilentServer silent;
    ASSERT_GT(silent.port, 0);
    CurlHttpClient http;
    LibArchive archive;
    fx.app.platform.http = &http;
    fx.app.platform.archive = &archive;
    fx.app.settings.IDSVers = {
        {"Snort 2.3.2", "http://127.0.0.1:" + std::to_string(silent.port) + "/snort.tar.gz"}};
    fx.app.settings.DefaultIDS = "Snort 2.3.2";
    const std::string before = ReadFile(web + "/snort.conf");

    // Opens the reset window for policy 0, Web. The handler fires when frmPolicyFill goes modal
    // and clicks its Cancel. The prompter answers Yes to the confirmation before cmdOK_Click runs.
    frmResetPolicy d(fx.app, 0);
    bool sawWindow = false;
    WhenModal<frmPolicyFill>([&](frmPolicyFill& p) {
        sawWindow = true;
        Find<QPushButton>(&p, "cmdCancel")->click();
    });
    fx.prompter.answer(MsgAnswer::Yes);
    QElapsedTimer t;
    t.start();
    d.cmdOK_Click();
    EXPECT_TRUE(sawWindow);
    // Cancel must end the hung download well within 20 s, leave snort.conf byte-for-byte
    // unchanged, and report the cancellation as the last status.
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_EQ(ReadFile(web + "/snort.conf"), before);
    EXPECT_EQ(fx.app.log.lastStatus(), "Canceled; the policy Web was not changed");
}

} // namespace bw::test
