/*
 * Tests the update check against a local HTTP server that serves a version file written into the
 * fixture's directory. The fixture installs a curl client as the app's HTTP client, and check()
 * stores the server address in VersionFile and calls CheckUpdate with a callback that records any
 * page opened. Silent checks stay quiet unless a newer build is found, and failures raise no
 * message.
 */
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "HttpServerSupport.h"
#include "app/VersionCheck.h"
#include "app/frmMain.h"
#include "platform/CurlHttpClient.h"

namespace bw::test {

namespace {

struct VersionCheck : ::testing::Test {
    GuiFixture fx;
    CurlHttpClient http;
    std::unique_ptr<HttpServer> server;
    std::vector<std::string> opened;

    // The client must be installed before any check; a port of 0 means the server did not start.
    void SetUp() override {
        fx.app.platform.http = &http;
        server = std::make_unique<HttpServer>(fx.dir.str());
        ASSERT_GT(server->port(), 0) << "the test HTTP server did not start";
    }
    void serve(const std::string& content) { WriteFile(fx.dir.file("brackwell.ver"), content); }
    void check(bool silent, const std::string& path = "/brackwell.ver") {
        fx.app.settings.VersionFile = server->url(path);
        CheckUpdate(
            fx.app, silent, [this](const std::string& u) { opened.push_back(u); },
            "http://www.example.com/programs/brackwell/");
    }
};

} // namespace

// Build 70 counts as newer than the running build, and answering Yes opens the page passed to
// CheckUpdate.
TEST_F(VersionCheck, NewerBuildIsOffered) {
    serve("ver:1.7.0,build:70,type:Release\n");
    fx.prompter.answer(MsgAnswer::Yes);
    check(true);
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].title, "Found a new Version");
    EXPECT_EQ(fx.prompter.prompts[0].text, "Found a new Build:\n\nBrackwell version 1.7.0 Build (70)\n\n"
                                           "Would you like to open the webpage now?");
    EXPECT_EQ(fx.prompter.prompts[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(opened, std::vector<std::string>({"http://www.example.com/programs/brackwell/"}));
}

// Build 61 counts as the same build: a silent check says nothing, a check from the menu says so in
// one message.
TEST_F(VersionCheck, SameBuildIsSilentAtStartUpAndReportedFromTheMenu) {
    serve("ver:1.6.0,build:61");
    check(true);
    EXPECT_TRUE(fx.prompter.prompts.empty());
    fx.prompter.answer(MsgAnswer::OK);
    check(false);
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].text, "No new version of Brackwell Found");
    EXPECT_EQ(fx.prompter.prompts[0].title, "No new Version Found");
}

TEST_F(VersionCheck, FailuresEndQuietly) {
    // A build that is not a number, an error page, and nothing listening: no message in any case.
    serve("ver:1.7.0,build:seventy");
    check(false);
    check(false, "/missing.ver");
    fx.app.settings.VersionFile = "http://127.0.0.1:1/brackwell.ver";
    // An empty callback is passed since no page opens; port 1 has nothing listening.
    CheckUpdate(fx.app, false, {});
    EXPECT_TRUE(fx.prompter.prompts.empty());
}

// startUp runs the check when chkNewRev is True without blocking, so events are pumped for up to
// ten seconds until versionCheckRunning turns false, then once more so the message is shown.
TEST_F(VersionCheck, StartUpAsksTheStoredAddress) {
    serve("ver:1.7.0,build:70,type:Release");
    fx.load("[Settings]\nchkNewRev=True\nVersionFile=" + server->url("/brackwell.ver") + "\n");
    fx.app.platform.http = &http;
    fx.prompter.answer(MsgAnswer::No);
    frmMain w(fx.app);
    w.startUp();
    QElapsedTimer t;
    t.start();
    while (w.versionCheckRunning() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].title, "Found a new Version");
}

// Items are split at commas and found by key, with surrounding spaces ignored and unknown keys
// skipped; a file without a build, or one that is not key:value text, gives no result.
TEST(VersionFile, ItemsAreReadByKey) {
    const auto a = ParseVersionFile("type:Release, build:62 ,ver:1.6.1,extra:1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ver, "1.6.1");
    EXPECT_EQ(a->build, "62");
    EXPECT_EQ(a->type, "Release");
    EXPECT_TRUE(a->newer);
    EXPECT_FALSE(ParseVersionFile("ver:1.6.0"));
    EXPECT_FALSE(ParseVersionFile("<html>not found</html>"));
}

} // namespace bw::test
