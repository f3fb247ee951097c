/*
 * Drives RunUpload and UploadRun against test FTP servers and upload scripts. It checks
 * UploadSummary counts, sensor statuses, log lines, status texts and the files that land on the
 * server. A run takes the sensors of one UploadSet and sends each one's PolicyFileList. A sensor
 * that succeeds becomes Current, while a failed one stays Updated. Depending on the error, the run
 * then either moves to the next sensor or is cancelled.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "DeployServers.h"
#include "deploy/PolicyFileList.h"
#include "deploy/Upload.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::DeployFixture;
using test::FtpServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Port comes from the given server. The default password matches the login the test servers
// accept, and another one is refused with 530.
SensorEntry FtpSensor(const std::string& name, const FtpServer& srv, const std::string& dir,
                      const std::string& pass = "ftp secret") {
    SensorEntry s;
    s.Name = name;
    s.IP = "127.0.0.1";
    s.Port = srv.port();
    s.User = "ftpuser";
    s.Pass = pass;
    s.Proto = "ftp";
    s.Dir = dir;
    s.Policy = "P";
    s.Enable = true;
    s.Status = "Updated";
    return s;
}

std::vector<size_t> All(const App& app) {
    std::vector<size_t> v;
    for (size_t i = 0; i < app.sensors.size(); ++i)
        v.push_back(i);
    return v;
}

TEST(UploadFtp, RealPolicyArrivesByteIdentical) {
    FtpServer srv;
    ASSERT_TRUE(srv.ok());
    DeployFixture f;
    TempDir pol;
    test::MakeFlatPolicy(test::TestDataDir() + "/snort-2.3.3", pol.str());
    f.addPolicy("P", pol.file("snort.conf"));
    // unicode.map is also named in the conf; the checks below show it arrives only once.
    f.app.settings.Files = {"unicode.map"};
    // Entries under ../rules/ land in /up/rules, beside the sensor's /up/etc, so both folders must
    // exist first.
    fs::create_directories(srv.root() + "/up/etc");
    fs::create_directories(srv.root() + "/up/rules");
    f.addSensor(FtpSensor("ftp1", srv, "/up/etc/"));

    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    EXPECT_EQ(sum.completed, 1u);
    EXPECT_EQ(f.app.sensors[0].Status, "Current");
    EXPECT_EQ(f.logTexts(), std::vector<std::string>{"Upload: Upload Completed to: ftp1"});
    EXPECT_EQ(f.statuses.back(), "Upload Completed");

    // The conf and side files go to the sensor's folder, $RULE_PATH files to ../rules/ from there,
    // and what follows a path entry stays in that folder.
    PolicyFiles files =
        PolicyFileList(f.app.sensors[0], f.app.policies, f.app.settings, FileListMode::Upload);
    ASSERT_GT(files.entries.size(), 50u);
    size_t rulesCount = 0;
    // Each entry is compared by name with the flat local copy. The ../rules/ count lets the last
    // check show that nothing extra reached /up/rules.
    for (const auto& e : files.entries) {
        std::string name = EntryName(e);
        bool inRules = e.rfind("../rules/", 0) == 0;
        std::string remote = srv.root() + (inRules ? "/up/rules/" : "/up/etc/") + name;
        ASSERT_TRUE(fs::exists(remote)) << remote;
        EXPECT_EQ(ReadFile(remote), ReadFile(pol.file(name))) << name;
        rulesCount += inRules;
    }
    EXPECT_TRUE(fs::exists(srv.root() + "/up/rules/web-attacks.rules")); // a commented include
    // Files that snort.conf names without a folder go beside it, the extra unicode.map only once.
    EXPECT_TRUE(fs::exists(srv.root() + "/up/etc/threshold.conf"));
    EXPECT_TRUE(fs::exists(srv.root() + "/up/etc/unicode.map"));
    EXPECT_EQ(test::FolderFiles(srv.root() + "/up/rules").size(), rulesCount);
}

TEST(UploadFtp, WrongPasswordThen550StopsTheRun) {
    FtpServer srv;
    ASSERT_TRUE(srv.ok());
    DeployFixture f;
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "include a.rules\n");
    WriteFile(pol.file("a.rules"), "alert tcp any any -> any any (msg:\"x\"; sid:1;)\n");
    WriteFile(pol.file("sid-msg.map"), "1 || x\n");
    f.addPolicy("P", pol.file("snort.conf"));
    // The order matters here. A 530 login failure fails only bad-pass, but a 550 on the missing
    // folder cancels the run, so never is not tried.
    f.addSensor(FtpSensor("bad-pass", srv, "/", "wrong"));
    f.addSensor(FtpSensor("no-dir", srv, "/missing/"));
    f.addSensor(FtpSensor("never", srv, "/"));

    UploadSummary sum = RunUpload(f.app, UploadSet::Enabled, {}, f.ctx());
    EXPECT_TRUE(sum.cancelled);
    auto log = f.logTexts();
    ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("Error: Error Uploading to: bad-pass : ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("530"), std::string::npos) << log[0];
    EXPECT_EQ(log[1].rfind("Upload: Error Uploading to Sensor: no-dir - Message : 550", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "Warning: Canceled Uploading to: no-dir");
    for (const auto& s : f.app.sensors)
        EXPECT_EQ(s.Status, "Updated") << s.Name;
    // a.rules would be at the root only if never had been served.
    EXPECT_FALSE(fs::exists(srv.root() + "/a.rules"));
}

TEST(UploadFtp, ServerClosingMidTransferFailsThatSensorOnly) {
    FtpServer cutting("ftpuser", "ftp secret", 4096);
    FtpServer good;
    ASSERT_TRUE(cutting.ok() && good.ok());
    DeployFixture f;
    TempDir pol;
    // The conf is 200000 bytes, so the transfer lasts long enough to be cut. That failure does not
    // stop good from completing.
    WriteFile(pol.file("snort.conf"), std::string(200000, '#') + "\n");
    WriteFile(pol.file("sid-msg.map"), "1 || x\n");
    f.addPolicy("P", pol.file("snort.conf"));
    f.addSensor(FtpSensor("cut", cutting, "/"));
    f.addSensor(FtpSensor("good", good, "/"));
    UploadSummary sum = RunUpload(f.app, UploadSet::Enabled, {}, f.ctx());
    EXPECT_EQ(sum.completed, 1u);
    EXPECT_EQ(sum.failed, 1u);
    EXPECT_EQ(f.app.sensors[0].Status, "Updated");
    EXPECT_EQ(f.app.sensors[1].Status, "Current");
    auto log = f.logTexts();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front().rfind("Error: Error Uploading to: cut : ", 0), 0u) << log.front();
    EXPECT_EQ(log.back(), "Upload: Upload Completed to: good");
    EXPECT_EQ(ReadFile(good.root() + "/snort.conf"), ReadFile(pol.file("snort.conf")));
}

TEST(UploadFtp, CancelStopsBeforeTheNextSensorAndUpdatedSkipsCurrent) {
    FtpServer srv;
    ASSERT_TRUE(srv.ok());
    DeployFixture f;
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "include a.rules\ninclude b.rules\n");
    for (const char* n : {"a.rules", "b.rules", "sid-msg.map"})
        WriteFile(pol.file(n), n);
    f.addPolicy("P", pol.file("snort.conf"));
    f.addSensor(FtpSensor("current", srv, "/"));
    f.app.sensors[0].Status = "Current";
    f.addSensor(FtpSensor("first", srv, "/"));
    f.addSensor(FtpSensor("second", srv, "/"));
    f.addSensor(FtpSensor("disabled", srv, "/"));
    f.app.sensors[3].Enable = false;

    // Updated plans enabled sensors whose status is Updated: sensor 0 is Current and sensor 3 is
    // disabled, leaving {1, 2}.
    UploadRun run(f.app, UploadSet::Updated, {}, f.ctx());
    EXPECT_EQ(run.plan(), (std::vector<size_t>{1, 2}));
    // Cancelling on the first planned sensor's progress stops the run: neither sensor becomes
    // Current, nothing is logged and b.rules never arrives.
    run.onProgress = [&](const UploadProgress& p) {
        if (p.position == 1 && p.percent > 0) run.cancel();
    };
    // Each step serves one sensor, and ApplyOutcome writes its result into the App.
    while (!run.done())
        ApplyOutcome(f.app, run.step());
    EXPECT_TRUE(run.cancelRequested());
    EXPECT_EQ(f.app.sensors[1].Status, "Updated");
    EXPECT_EQ(f.app.sensors[2].Status, "Updated");
    EXPECT_TRUE(f.logTexts().empty()) << ::testing::PrintToString(f.logTexts());
    EXPECT_FALSE(fs::exists(srv.root() + "/b.rules"));

    // Enabled ignores status, so the Current sensor 0 is planned while the disabled sensor 3 is
    // not.
    UploadRun enabled(f.app, UploadSet::Enabled, {}, f.ctx());
    EXPECT_EQ(enabled.plan(), (std::vector<size_t>{0, 1, 2}));
}

TEST(UploadFtp, NoPasswordPassesTheSensorOver) {
    DeployFixture f;
    f.addPolicy("P", f.work.file("snort.conf"));
    SensorEntry s;
    s.Name = "nopw";
    s.Proto = "ftp";
    s.Policy = "P";
    s.Status = "Updated";
    f.addSensor(s);
    SensorEntry blank = s;
    blank.Policy = "  "; // no policy: not served, not asked
    f.addSensor(blank);
    // Declining the password prompt fails the sensor without connecting. The blank-policy sensor
    // gets no prompt and is not counted.
    f.prompter.answerPassword(std::nullopt);
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0, 1}, f.ctx());
    EXPECT_EQ(sum.completed, 0u);
    EXPECT_EQ(sum.failed, 1u);
    EXPECT_EQ(f.prompter.prompts.size(), 1u);
    EXPECT_EQ(f.app.sensors[0].Status, "Updated");
}

TEST(UploadFtp, NothingToSendIsAFailure) {
    FtpServer srv;
    ASSERT_TRUE(srv.ok());
    DeployFixture f;
    f.addPolicy("P", f.work.file("snort.conf"));
    f.addSensor(FtpSensor("orphan", srv, "/"));
    f.app.sensors[0].Policy = "Removed"; // names no policy any more: no file to send
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    EXPECT_EQ(sum.completed, 0u);
    EXPECT_EQ(sum.failed, 1u);
    EXPECT_EQ(f.app.sensors[0].Status, "Updated");
    EXPECT_EQ(f.logTexts(), std::vector<std::string>{"Error: Error Uploading to: orphan : no file was sent"});
}

TEST(UploadScript, ExitCodesAndMissingScript) {
    DeployFixture f;
    f.addPolicy("P", f.work.file("snort.conf"));
    TempDir scripts;
    auto script = [&](const std::string& name, int code) {
        std::string p = scripts.file(name);
        WriteFile(p, "#!/bin/sh\necho ran >> " + scripts.file(name + ".ran") + "\nexit " +
                         std::to_string(code) + "\n");
        fs::permissions(p, fs::perms::owner_all);
        return p;
    };
    // Exit status 1 fails while 2 completes. The second Two row replaces /nonexistent, Gone names
    // a missing file, and Blank matches no script.
    f.app.settings.Scripts = {{"Fails", script("fails.sh", 1)},
                              {"Two", "/nonexistent"},
                              {"Two", script("two.sh", 2)}, // the last of one name counts
                              {"Gone", scripts.file("missing.sh")}};
    for (const char* proto : {"Fails", "Two", "Gone", "Blank"}) {
        SensorEntry s;
        s.Name = std::string("s-") + proto;
        s.Proto = proto;
        s.Policy = "P";
        s.Status = "Updated";
        f.addSensor(s);
    }
    // Only fails.sh and the missing file raise error boxes; Blank fails with a log line only.
    f.prompter.answer(MsgAnswer::OK).answer(MsgAnswer::OK);
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, All(f.app), f.ctx());
    EXPECT_EQ(sum.completed, 1u);
    EXPECT_EQ(sum.failed, 3u);
    ASSERT_EQ(f.prompter.prompts.size(), 2u);
    EXPECT_EQ(f.prompter.prompts[0].title, "Error executing script");
    EXPECT_EQ(f.prompter.prompts[0].text, "Error in Upload Script:\n\n\"" + scripts.file("fails.sh") + "\"");
    EXPECT_EQ(f.prompter.prompts[1].text,
              "Error in Upload Script:\n\n\"" + scripts.file("missing.sh") + "\"");
    EXPECT_EQ(f.logTexts(), (std::vector<std::string>{"Error: Error in Upload Script to Sensor : s-Fails",
                                                      "Information: Upload ScriptCompleted to: s-Two",
                                                      "Error: Error in Upload Script to Sensor : s-Gone",
                                                      "Error: Error in Upload Script to Sensor : s-Blank"}));
    EXPECT_EQ(f.app.sensors[1].Status, "Current");
    // Info records the update time in a fixed text form, so the time comes from the fixture.
    EXPECT_EQ(f.app.sensors[1].Info, "Policy Updated Dec 15, 2026 6:00 AM");
    EXPECT_EQ(f.app.sensors[0].Status, "Updated");
    // The failing script did run; it failed on its exit status.
    EXPECT_TRUE(fs::exists(scripts.file("fails.sh.ran")));
    // The status text is cleared first, then names the script by its entry name rather than its
    // path.
    EXPECT_EQ(f.statuses[0], "");
    EXPECT_EQ(f.statuses[1], "Running Upload Script: Fails");
}

} // namespace
} // namespace bw
