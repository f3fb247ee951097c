/*
 * Runs the upload, download, restart and sensor-setup paths against a real local SSH server and
 * records every external command through the fixture's runner. A single SshServer is created per
 * suite and shared by all tests through a static pointer, while each test gets a fresh
 * DeployFixture holding the app, runner, scripted prompter and log. SetUp skips the test when the
 * server reports a skip reason and clears a marker file. TearDown then checks that the password
 * never reached a shell, never appeared in a recorded argument and never appeared in a log line.
 * The sensor helper builds an scp SensorEntry aimed at that server, with or without its known host
 * key.
 */
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <thread>

#include "DeployServers.h"
#include "deploy/Download.h"
#include "deploy/PolicyFileList.h"
#include "deploy/Restart.h"
#include "deploy/SensorOps.h"
#include "deploy/Upload.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::DeployFixture;
using test::kSshPassword;
using test::kSshUser;
using test::ReadFile;
using test::SshServer;
using test::TempDir;
using test::WriteFile;

// One server for the whole suite: starting sshd and the account is the slow part.
class Scp : public ::testing::Test {
  protected:
    // SetUpTestSuite runs once before the first test and TearDownTestSuite once after the last, so
    // s_server is non-null for every SetUp and TearDown in between.
    static void SetUpTestSuite() { s_server = new SshServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        // GTEST_SKIP stops the test body, but TearDown still runs, which is why TearDown makes the
        // same check and returns early.
        if (!s_server->skipReason().empty()) GTEST_SKIP() << s_server->skipReason();
        // Removing the marker first means a file left by an earlier run cannot fail this test's
        // TearDown check.
        fs::remove("/tmp/bw-pwned");
    }
    void TearDown() override {
        // A skipped test ran nothing, so there is no runner output or log to inspect.
        if (!s_server->skipReason().empty()) return;
        // The marker is the file the option-like user name in FailuresEndTheSensorAndTheRunGoesOn
        // would create if it were ever run as a proxy command.
        EXPECT_FALSE(fs::exists("/tmp/bw-pwned")) << "the password reached a shell";
        EXPECT_FALSE(f.runner.anyArgContains(kSshPassword)) << "the password was on a command line";
        // Every log line is searched for the password text, and npos means it is absent.
        for (const auto& line : f.logTexts())
            EXPECT_EQ(line.find(kSshPassword), std::string::npos) << line;
    }
    // With knownKey false, HostKey stays empty, so first contact asks whether to accept the
    // server's key. With true, the fingerprint is already stored and no question comes. Status
    // starts at "Updated" so a success visibly turns it into "Current".
    SensorEntry sensor(const std::string& name, const std::string& dir, bool knownKey = true) {
        SensorEntry s;
        s.Name = name;
        s.IP = "127.0.0.1";
        s.Port = s_server->port();
        s.User = kSshUser;
        s.Pass = kSshPassword;
        s.Proto = "scp";
        s.Dir = dir;
        s.Policy = "P";
        s.Enable = true;
        s.Status = "Updated";
        if (knownKey) s.HostKey = s_server->fingerprint();
        return s;
    }
    // Each entry of runner.calls is one argument vector with the program first. The bool
    // comparison adds 1 for each pscp call.
    int pscpCalls() const {
        int n = 0;
        for (const auto& c : f.runner.calls)
            n += c[0] == "pscp";
        return n;
    }
    static SshServer* s_server;
    DeployFixture f;
};
SshServer* Scp::s_server = nullptr;

TEST_F(Scp, RealPolicyArrivesByteIdenticalAfterFirstContact) {
    TempDir pol;
    test::MakeFlatPolicy(test::TestDataDir() + "/snort-2.3.3", pol.str());
    f.addPolicy("P", pol.file("snort.conf"));
    f.app.settings.Files = {"unicode.map"};
    std::string remote = s_server->makeRemoteDir("policy");
    f.addSensor(sensor("scp1", remote, false));
    // The single scripted Yes answers the Unknown Host Key question, and the next assertion checks
    // that it was the only prompt.
    f.prompter.answer(MsgAnswer::Yes); // accept the host key

    // UploadSet::Selected with the index list {0} uploads to sensor 0 alone.
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    ASSERT_EQ(f.prompter.prompts.size(), 1u);
    EXPECT_EQ(f.prompter.prompts[0].title, "Unknown Host Key");
    EXPECT_NE(f.prompter.prompts[0].text.find(s_server->fingerprint()), std::string::npos);
    EXPECT_EQ(sum.completed, 1u);
    // Accepting the key stores the server's fingerprint in the sensor, so later runs pass it
    // without asking.
    EXPECT_EQ(f.app.sensors[0].HostKey, s_server->fingerprint());
    EXPECT_EQ(f.app.sensors[0].Status, "Current");
    EXPECT_EQ(f.app.sensors[0].Info, "Policy Updated Dec 15, 2026 6:00 AM");
    EXPECT_EQ(f.logTexts(), std::vector<std::string>{"Information: Upload Completed to: scp1"});

    // Every file goes flat into the upload folder, whatever path its entry had.
    PolicyFiles files =
        PolicyFileList(f.app.sensors[0], f.app.policies, f.app.settings, FileListMode::Upload);
    std::set<std::string> names;
    for (const auto& e : files.entries)
        names.insert(EntryName(e));
    auto arrived = test::FolderFiles(remote);
    // Equal sizes, plus every arrived name being in the set, mean nothing is missing and nothing
    // is extra.
    ASSERT_EQ(arrived.size(), names.size());
    for (const auto& [name, content] : arrived) {
        EXPECT_TRUE(names.count(name)) << name;
        EXPECT_EQ(content, ReadFile(pol.file(name))) << name;
    }
    // Files go at most three per pscp call, so the call count is the ceiling of entries/3. For
    // example, 7 entries give (7+2)/3 = 3 calls.
    EXPECT_EQ(pscpCalls(), static_cast<int>((files.entries.size() + 2) / 3));
    for (const auto& c : f.runner.calls) {
        if (c[0] != "pscp") continue;
        // Arguments 1 to 3 of every pscp call must be -batch, -P and the port, in that order.
        EXPECT_EQ(std::vector<std::string>(c.begin() + 1, c.begin() + 4),
                  (std::vector<std::string>{"-batch", "-P", std::to_string(s_server->port())}));
        // The password goes in through a file named after -pwfile, and the server fingerprint is
        // passed as an argument so no prompt can appear.
        EXPECT_NE(std::find(c.begin(), c.end(), "-pwfile"), c.end());
        EXPECT_NE(std::find(c.begin(), c.end(), s_server->fingerprint()), c.end());
        // The password file is gone once the tool is done.
        auto pw = std::find(c.begin(), c.end(), "-pwfile");
        // pw + 1 is the path that follows -pwfile. That file must be deleted by the time the run
        // returns.
        EXPECT_FALSE(fs::exists(*(pw + 1)));
    }
}

TEST_F(Scp, BatchesOfThreeAndAMissingFileStillCounts) {
    TempDir pol;
    // snort.conf includes three rule files, but b.rules is never written, so the list has five
    // entries and one of them is missing.
    WriteFile(pol.file("snort.conf"), "include a.rules\ninclude b.rules\ninclude c.rules\n");
    for (const char* n : {"sid-msg.map", "a.rules", "c.rules"})
        WriteFile(pol.file(n), std::string(n) + "\n");
    f.addPolicy("P", pol.file("snort.conf"));
    // A folder with spaces and quotes reaches the sensor as it stands.
    std::string remote = s_server->makeRemoteDir("dir with 'single' \"double\" $(x)");
    f.addSensor(sensor("batches", remote));
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    EXPECT_EQ(sum.completed, 1u);
    // The four present files split 3 + 1 into two calls. The missing b.rules is skipped rather
    // than taking a slot in a batch.
    ASSERT_EQ(pscpCalls(), 2);
    // Counts the arguments that start with /tmp/ but are not the password file, which are the
    // local files sent by one call. rfind with position 0 is a prefix test.
    auto count = [](const std::vector<std::string>& c) {
        int n = 0;
        for (const auto& a : c)
            n += a.rfind("/tmp/", 0) == 0 && a.find("/pw") == std::string::npos;
        return n;
    };
    EXPECT_EQ(count(f.runner.calls[0]), 3); // snort.conf, sid-msg.map, a.rules
    EXPECT_EQ(count(f.runner.calls[1]), 1); // b.rules is missing: c.rules alone
    EXPECT_EQ(test::FolderFiles(remote).size(), 4u);
    // The destination is the last argument, written user@host:folder with the folder exactly as
    // created, quotes and $( ) included.
    EXPECT_EQ(f.runner.calls[1].back(), std::string(kSshUser) + "@127.0.0.1:" + remote);
}

TEST_F(Scp, NothingSentIsAFailure) {
    // The empty TempDir means snort.conf does not exist, so the file list has nothing to send.
    TempDir pol; // the policy's files are gone from the workstation
    f.addPolicy("P", pol.file("snort.conf"));
    f.addSensor(sensor("empty", s_server->makeRemoteDir("empty")));
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    // Sending zero files counts as a failure, and the sensor's status stays at "Updated".
    EXPECT_EQ(sum.completed, 0u);
    EXPECT_EQ(f.app.sensors[0].Status, "Updated");
    EXPECT_EQ(f.logTexts(),
              std::vector<std::string>{"Error: Error in Secure Copy to Sensor : empty - no file was sent"});
}

TEST_F(Scp, FailuresEndTheSensorAndTheRunGoesOn) {
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "include a.rules\n");
    WriteFile(pol.file("a.rules"), "a\n");
    f.addPolicy("P", pol.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("failures");
    // "nowhere" has no stored key, yet port 1 fails before any host-key question. Only two prompts
    // occur in total, and both are "continue?" questions.
    f.addSensor(sensor("nowhere", remote, false));
    f.app.sensors[0].Port = 1; // nothing listens there
    f.addSensor(sensor("wrongpw", remote));
    f.app.sensors[1].Pass = "wrong";
    f.addSensor(sensor("optionlike", remote));
    // The user name looks like a tool option. The log shows it refused before any copy, and
    // TearDown checks that the marker command never ran.
    f.app.sensors[2].User = "-proxycmd=touch /tmp/bw-pwned";
    f.addSensor(sensor("good", remote));
    // Three sensors fail but only two answers are scripted, because the refused user name ends its
    // sensor without asking.
    f.prompter.answer(MsgAnswer::Yes).answer(MsgAnswer::Yes); // "continue?" after each failed copy
    // UploadSet::Enabled with an empty index list runs every enabled sensor in the order they were
    // added.
    UploadSummary sum = RunUpload(f.app, UploadSet::Enabled, {}, f.ctx());
    EXPECT_EQ(sum.completed, 1u);
    EXPECT_EQ(sum.failed, 3u);
    ASSERT_EQ(f.prompter.prompts.size(), 2u);
    EXPECT_EQ(f.prompter.prompts[0].title, "Error in Secure Copy to Sensor");
    // The prompt shows a display form of the command: -P, the password masked as ****, the quoted
    // local paths and the destination. It does not show the real -batch or -pwfile arguments.
    EXPECT_EQ(f.prompter.prompts[0].text, "Error in SCP command:\n\n\"pscp\" -P 1 -pw **** \"" +
                                              pol.file("snort.conf") + "\" \"" + pol.file("a.rules") + "\" " +
                                              kSshUser + "@127.0.0.1:" + remote +
                                              "\nWould you like to continue? ");
    auto log = f.logTexts();
    ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "Error: Error in Secure Copy to Sensor : nowhere");
    EXPECT_EQ(log[1], "Error: Error in Secure Copy to Sensor : wrongpw");
    // rfind at position 0 equal to 0 is a prefix check, because the rest of that message depends
    // on the user name.
    EXPECT_EQ(log[2].rfind("Error: Error in Secure Copy to Sensor : optionlike - the user name", 0), 0u)
        << log[2];
    EXPECT_EQ(log[3], "Information: Upload Completed to: good");
    EXPECT_EQ(f.app.sensors[1].Status, "Updated");
    EXPECT_EQ(f.app.sensors[3].Status, "Current");
}

// The wrong password makes the first copy fail, and answering No to "continue?" stops the run
// before the second sensor is tried.
TEST_F(Scp, AnsweringNoCancelsTheRun) {
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "\n");
    f.addPolicy("P", pol.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("cancel");
    f.addSensor(sensor("first", remote));
    f.app.sensors[0].Pass = "wrong";
    f.addSensor(sensor("second", remote));
    f.prompter.answer(MsgAnswer::No);
    UploadSummary sum = RunUpload(f.app, UploadSet::Enabled, {}, f.ctx());
    EXPECT_TRUE(sum.cancelled);
    // Cancelling writes only the warning, with no error line for the failed sensor.
    EXPECT_EQ(f.logTexts(), std::vector<std::string>{"Warning: Upload Canceled to: first"});
    EXPECT_EQ(f.app.sensors[1].Status, "Updated");
}

TEST_F(Scp, ChangedHostKeyIsRefusedWithAClearMessage) {
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "\n");
    f.addPolicy("P", pol.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("changed");
    f.addSensor(sensor("changed", remote));
    std::string oldKey = f.app.sensors[0].HostKey;
    // The fingerprint is stored before the server's key changes, so the next connection meets a
    // key that differs from the stored one.
    ASSERT_TRUE(s_server->changeHostKey());
    // OK answers the Host Key Changed message, which is information only.
    f.prompter.answer(MsgAnswer::OK);
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    EXPECT_EQ(sum.failed, 1u);
    ASSERT_EQ(f.prompter.prompts.size(), 1u);
    EXPECT_EQ(f.prompter.prompts[0].title, "Host Key Changed");
    EXPECT_NE(f.prompter.prompts[0].text.find(oldKey), std::string::npos);
    EXPECT_EQ(f.logTexts(),
              std::vector<std::string>{"Error: Error in Secure Copy to Sensor : changed - host key changed"});
    // A refused changed key leaves the stored fingerprint as it was, and nothing is copied.
    EXPECT_EQ(f.app.sensors[0].HostKey, oldKey);
    EXPECT_TRUE(test::FolderFiles(remote).empty());
}

TEST_F(Scp, RefusedFirstContactCopiesNothing) {
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "\n");
    f.addPolicy("P", pol.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("refused");
    // The host key is unknown, and the No answer refuses it, so HostKey stays empty and no file is
    // sent.
    f.addSensor(sensor("refused", remote, false));
    f.prompter.answer(MsgAnswer::No);
    RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    EXPECT_EQ(f.app.sensors[0].HostKey, "");
    EXPECT_EQ(f.logTexts(), std::vector<std::string>{
                                "Error: Error in Secure Copy to Sensor : refused - host key not accepted"});
    EXPECT_TRUE(test::FolderFiles(remote).empty());
}

TEST_F(Scp, RestartAfterUploadAppendsToRestartLog) {
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "\n");
    f.addPolicy("P", pol.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("restart");
    f.addSensor(sensor("rs", remote));
    f.app.sensors[0].Restart = true;
    // The marker is built from the remote folder's path, so the restart log line can be matched to
    // this run.
    std::string marker = "restarted-" + fs::path(remote).parent_path().filename().string();
    f.app.sensors[0].RestartScript = "echo " + marker;
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    EXPECT_EQ(sum.completed, 1u);
    EXPECT_EQ(f.logTexts(), (std::vector<std::string>{"Information: Upload Completed to: rs",
                                                      "Information: Ran Restart Script on Sensor: rs"}));
    // The restart script's output is appended to restart.log in the SSH account's home directory,
    // which getpwnam looks up.
    std::string log = ReadFile(std::string(::getpwnam(kSshUser)->pw_dir) + "/restart.log");
    EXPECT_NE(log.find(marker + "\n"), std::string::npos);

    // On demand, outside an upload, the password is asked for; none typed does nothing.
    f.prompter.answerPassword(std::nullopt).answerPassword(std::string(kSshPassword));
    f.app.sensors[0].RestartScript = "echo again-" + marker;
    RestartSensors(f.app, f.ctx(), {0, 0});
    // statuses holds the status-bar texts in order, and the last one marks the end of the restart
    // run.
    EXPECT_EQ(f.statuses.back(), "Done Restarting Sensors");
    log = ReadFile(std::string(::getpwnam(kSshUser)->pw_dir) + "/restart.log");
    EXPECT_NE(log.find("again-" + marker + "\n"), std::string::npos);
}

// No password stored: the sensor's key file logs in for the copy and the restart, unasked.
TEST_F(Scp, KeyFileServesWithoutAPassword) {
    // makeKeyFile writes a key the server accepts for the test account.
    TempDir keys;
    ASSERT_TRUE(s_server->makeKeyFile(keys.file("sensor.ppk")));
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "include a.rules\n");
    WriteFile(pol.file("a.rules"), "# a\n");
    f.addPolicy("P", pol.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("bykey");
    SensorEntry s = sensor("key", remote);
    // Pass is cleared and KeyFile set, so both the copy and the restart must log in with the key
    // and ask nothing.
    s.Pass.clear();
    s.KeyFile = keys.file("sensor.ppk");
    s.Restart = true;
    s.RestartScript = "echo by-key-" + fs::path(remote).parent_path().filename().string();
    f.addSensor(s);
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    EXPECT_EQ(sum.completed, 1u);
    EXPECT_TRUE(f.prompter.prompts.empty());
    EXPECT_EQ(f.logTexts(), (std::vector<std::string>{"Information: Upload Completed to: key",
                                                      "Information: Ran Restart Script on Sensor: key"}));
    EXPECT_EQ(ReadFile(remote + "a.rules"), "# a\n");
    // Every recorded call, whether copy or restart, passes the key with -i and has no -pwfile.
    for (const auto& c : f.runner.calls) {
        EXPECT_EQ(std::find(c.begin(), c.end(), "-pwfile"), c.end());
        auto key = std::find(c.begin(), c.end(), "-i");
        ASSERT_NE(key, c.end());
        EXPECT_EQ(*(key + 1), keys.file("sensor.ppk"));
    }
    std::string log = ReadFile(std::string(::getpwnam(kSshUser)->pw_dir) + "/restart.log");
    // substr(5) drops the leading "echo ", leaving exactly what the script prints into
    // restart.log.
    EXPECT_NE(log.find(s.RestartScript.substr(5) + "\n"), std::string::npos);
}

// No password stored and none typed: the SSH agent logs in.
TEST_F(Scp, AgentServesWhenNoPasswordIsGiven) {
    TempDir keys;
    ASSERT_TRUE(s_server->makeKeyFile(keys.file("agent.ppk")));
    PosixProcessRunner tools;
    // puttygen converts the .ppk key to an OpenSSH private key so that ssh-add can load it into
    // the agent.
    ASSERT_EQ(tools
                  .run({"/usr/bin/puttygen", keys.file("agent.ppk"), "-O", "private-openssh", "-o",
                        keys.file("agent")})
                  .exitCode,
              0);
    const std::string sock = keys.file("agent.sock");
    // -D keeps ssh-agent in the foreground, so ServerProcess holds it for the test's lifetime, and
    // -a fixes its socket path.
    test::ServerProcess agent({"/usr/bin/ssh-agent", "-D", "-a", sock});
    // Waits up to 200 × 10 ms = 2 s for the agent's socket to appear before using it.
    for (int i = 0; i < 200 && !fs::exists(sock); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::setenv("SSH_AUTH_SOCK", sock.c_str(), 1);
    ProcessResult added = tools.run({"/usr/bin/ssh-add", keys.file("agent")});
    EXPECT_EQ(added.exitCode, 0) << added.stdErr;

    TempDir pol;
    WriteFile(pol.file("snort.conf"), "# conf\n");
    f.addPolicy("P", pol.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("byagent");
    SensorEntry s = sensor("agent", remote);
    s.Pass.clear();
    f.addSensor(s);
    // An empty typed password, unlike std::nullopt, lets the upload go ahead with no password, and
    // the agent supplies the login.
    f.prompter.answerPassword(std::string());
    UploadSummary sum = RunUpload(f.app, UploadSet::Selected, {0}, f.ctx());
    ::unsetenv("SSH_AUTH_SOCK");
    EXPECT_EQ(sum.completed, 1u);
    EXPECT_EQ(ReadFile(remote + "snort.conf"), "# conf\n");
    // No password was given, so no password file is made for any call.
    EXPECT_FALSE(f.runner.anyArgContains("-pwfile"));
}

TEST_F(Scp, DownloadBringsThePolicyBackByteIdentical) {
    // The sensor keeps a distribution's layout: snort.conf in etc/, $RULE_PATH (../rules) beside it.
    std::string dist = test::TestDataDir() + "/snort-2.3.3";
    std::string remote = s_server->makeRemoteDir("download");
    fs::create_directories(remote + "etc");
    fs::create_directories(remote + "rules");
    // The conf includes a $RULE_PATH file, a commented-out include, an absolute path and
    // threshold.conf, which is never created. The five files that arrive are named in the checks
    // below.
    WriteFile(remote + "etc/snort.conf",
              "var RULE_PATH ../rules\ninclude classification.config\n"
              "include $RULE_PATH/web-misc.rules\n# include $RULE_PATH/porn.rules\n"
              "include " +
                  remote + "abs/absolute.config\ninclude threshold.conf\n");
    fs::copy(dist + "/etc/classification.config", remote + "etc/classification.config");
    for (const char* r : {"web-misc.rules", "porn.rules"})
        fs::copy(dist + "/rules/" + r, remote + "rules/" + r);
    fs::create_directories(remote + "abs");
    WriteFile(remote + "abs/absolute.config", "absolute\n");
    TempDir pol;
    f.addPolicy("P", pol.file("snort.conf"));
    // The sensor folder points at etc/, so ../rules from RULE_PATH resolves to the rules folder
    // created beside it.
    f.addSensor(sensor("dl", remote + "etc/"));

    TempDir back;
    std::string localDir = back.file("new policy");
    // The policy is set to live in a folder that does not exist yet, which makes the download ask
    // to create it.
    f.app.policies[0].Dir = localDir + "/snort.conf";
    f.app.sensors[0].Status = "Updated";
    f.app.sensors[0].Info.clear();
    f.prompter.answer(MsgAnswer::Yes); // create the missing folder
    std::vector<int> progress;
    // nullptr means there is no cancel flag. The callback records each progress value, and the
    // last one must be 1.
    DownloadOutcome o = DownloadPolicy(f.app, f.ctx(), 0, nullptr, [&](int p) { progress.push_back(p); });
    // ApplyDownload carries the outcome into the app: status, info and the log line checked below.
    ApplyDownload(f.app, o);
    EXPECT_EQ(f.prompter.prompts.at(0).text,
              "The directory " + localDir + "/ does not exist.\nWould you like to create it now?");
    EXPECT_EQ(o.result, DownloadOutcome::Result::Completed);
    EXPECT_EQ(f.app.sensors[0].Status, "Current");
    EXPECT_EQ(f.app.sensors[0].Info, "Policy Updated Dec 15, 2026 6:00 AM");
    EXPECT_EQ(f.logTexts().back(), "Information: Download Completed from: dl");
    // Everything but sid-msg.map and the extras comes back.
    PolicyFiles files =
        PolicyFileList(f.app.sensors[0], f.app.policies, f.app.settings, FileListMode::Download);
    // The indexes below assume FolderFiles returns name order: absolute, classification, porn,
    // snort.conf, web-misc. porn.rules arrives even though its include is commented out.
    auto got = test::FolderFiles(localDir);
    EXPECT_EQ(got.size(), files.entries.size());
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1].second, ReadFile(dist + "/etc/classification.config"));
    EXPECT_EQ(got[0].first, "absolute.config");
    EXPECT_EQ(got[0].second, "absolute\n");
    EXPECT_EQ(got[2].second, ReadFile(dist + "/rules/porn.rules"));
    EXPECT_EQ(got[3].second, ReadFile(remote + "etc/snort.conf"));
    EXPECT_EQ(got[4].second, ReadFile(dist + "/rules/web-misc.rules"));
    EXPECT_EQ(progress.back(), 1);

    // A missing remote file ends the download as failed with the masked command.
    f.app.sensors[0].Dir = s_server->makeRemoteDir("empty");
    f.prompter.answer(MsgAnswer::OK);
    o = DownloadPolicy(f.app, f.ctx(), 0);
    EXPECT_EQ(o.result, DownloadOutcome::Result::Failed);
    EXPECT_EQ(f.prompter.prompts.back().title, "Error in Secure Copy to Sensor");
    // The download's masked password is a quoted "*****", not the upload prompt's bare ****.
    EXPECT_NE(f.prompter.prompts.back().text.find("-pw \"*****\""), std::string::npos);
}

TEST_F(Scp, DownloadCancelAndTheCasesThatDoNotRun) {
    TempDir pol;
    WriteFile(pol.file("snort.conf"), "include a.rules\ninclude b.rules\n");
    f.addPolicy("P", pol.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("dlcancel");
    WriteFile(remote + "snort.conf", "include a.rules\ninclude b.rules\n");
    f.addSensor(sensor("dl", remote));
    std::atomic<bool> cancel{false};
    // beforeRun runs before each command. Once two calls are recorded, it raises the flag, so the
    // download stops between files.
    f.runner.beforeRun = [&](const std::vector<std::string>&) {
        if (f.runner.calls.size() == 2) cancel = true;
    };
    DownloadOutcome o = DownloadPolicy(f.app, f.ctx(), 0, &cancel);
    ApplyDownload(f.app, o);
    EXPECT_EQ(o.result, DownloadOutcome::Result::Cancelled);
    EXPECT_EQ(f.logTexts().back(), "Warning: Download Canceled from: dl");
    // A cancelled download leaves the sensor's status as it was.
    EXPECT_EQ(f.app.sensors[0].Status, "Updated");

    f.app.sensors[0].Policy = "";
    o = DownloadPolicy(f.app, f.ctx(), 0);
    // With no policy set, the download only produces that single event.
    EXPECT_EQ(o.events, (std::vector<DeployEvent>{{"*Error* - Policy is not set", 0, ""}}));
    f.app.sensors[0].Policy = "P";
    // Any protocol other than scp is turned away with a message, and nothing runs.
    f.app.sensors[0].Proto = "ftp";
    f.prompter.answer(MsgAnswer::OK);
    o = DownloadPolicy(f.app, f.ctx(), 0);
    EXPECT_EQ(f.prompter.prompts.back().text, "Currently Download from Sensor only supports Secure Copy.");
    EXPECT_EQ(o.result, DownloadOutcome::Result::NotRun);
}

TEST_F(Scp, SetupTestFirstContactAndFailure) {
    f.addPolicy("P", f.work.file("snort.conf"));
    std::string remote = s_server->makeRemoteDir("setup");
    // BeginAddSensor yields the new-sensor form, and the test checks it before filling it in.
    auto form = BeginAddSensor(f.app);
    ASSERT_TRUE(form);
    form->Name = "new";
    AddressTyped(*form, "127.0.0.1");
    form->Policy = "P";
    form->User = kSshUser;
    form->Pass = form->PassConfirm = kSshPassword;
    form->Port = std::to_string(s_server->port());
    form->Dir = remote;
    // Three answers are scripted: OK to the first prompt, Yes to Unknown Host Key, and OK to the
    // "SCP tested : Working" message.
    f.prompter.answer(MsgAnswer::OK).answer(MsgAnswer::Yes).answer(MsgAnswer::OK);
    ASSERT_TRUE(SubmitSensor(f.app, f.ctx(), *form));
    EXPECT_EQ(f.prompter.prompts[1].title, "Unknown Host Key");
    EXPECT_EQ(f.prompter.prompts[2].text, "SCP tested : Working");
    EXPECT_EQ(f.app.sensors.at(0).HostKey, s_server->fingerprint());
    // The setup test copies a file holding "SCP\n" to testupload in the remote folder.
    EXPECT_EQ(ReadFile(remote + "testupload"), "SCP\n");

    // A copy of the working form gets a wrong password but the known key, so no host-key question
    // comes before the failure.
    auto bad = *form;
    bad.Pass = bad.PassConfirm = "wrong";
    bad.HostKey = s_server->fingerprint();
    f.prompter.answer(MsgAnswer::OK).answer(MsgAnswer::OK);
    // A failed test keeps the sensor out, so the list still holds just the first one.
    EXPECT_FALSE(SubmitSensor(f.app, f.ctx(), bad));
    EXPECT_EQ(f.prompter.prompts.back().title, "Error in Secure Copy Test to Sensor");
    // The failing command shows the workstation's test.txt being sent to testupload in the remote
    // folder, with the password masked.
    EXPECT_EQ(f.prompter.prompts.back().text, "Error in SCP command:\n\n\"pscp\" -P " + form->Port +
                                                  " -pw \"*****\" \"" + f.work.file("test.txt") + "\" " +
                                                  kSshUser + "@127.0.0.1:" + remote + "testupload");
    EXPECT_EQ(f.app.sensors.size(), 1u);
}

} // namespace
} // namespace bw
