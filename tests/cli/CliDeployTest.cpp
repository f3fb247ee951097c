#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/SettingsIO.h"
#include "platform/IniSettingsStore.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {

struct DeployCliRun {
    int status = -1;
    std::string out, err;
};

// Runs brackwell-cli with its folders in dir and stdin from stdinFile (or /dev/null).
DeployCliRun RunDeployCli(const test::TempDir& dir, std::vector<std::string> args,
                          const std::string& stdinFile = {}) {
    const std::string exe = std::string(BRACKWELL_BINARY_DIR) + "/src/brackwell-cli";
    DeployCliRun r;
    std::vector<std::string> env = {"BRACKWELL_CONFIG_DIR=" + dir.file("cfg"),
                                    "BRACKWELL_DATA_DIR=" + dir.file("data"), "HOME=" + dir.file("home"),
                                    "PATH=/usr/bin:/bin"};
    std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY,
                                     0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), exe);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << exe;
        return r;
    }
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = test::ReadFile(outPath);
    r.err = test::ReadFile(errPath);
    return r;
}

void Load(App& app, const test::TempDir& dir, IniSettingsStore& store) {
    app.platform.store = &store;
    app.dataDir = dir.file("data");
    GetSettings(app);
}

} // namespace

TEST(CliDeploy, SensorAddEditRemoveWithTheDialogsChecks) {
    test::TempDir dir;
    test::WriteFile(dir.file("pw"), "s3cret $(x) \"q\"\n");
    DeployCliRun r =
        RunDeployCli(dir,
                     {"sensor", "add", "dmz", "--ip", "127.0.0.1", "--policy", "Official", "--proto", "ftp",
                      "--user", "admin", "--dir", "/snort", "--password-file", "-"},
                     dir.file("pw"));
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunDeployCli(dir, {"sensor", "add", "nopolicy", "--ip", "127.0.0.1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("You must complete the form"), std::string::npos) << r.err;
    r = RunDeployCli(dir, {"sensor", "edit", "dmz", "--port", "2x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The port must be a number"), std::string::npos) << r.err;
    r = RunDeployCli(dir, {"sensor", "add", "x", "--password", "inline"});
    EXPECT_EQ(r.status, 2); // a password is never taken from the command line
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        App app;
        Load(app, dir, store);
        ASSERT_EQ(app.sensors.size(), 1u);
        EXPECT_EQ(app.sensors[0].Name, "dmz");
        EXPECT_EQ(app.sensors[0].Port, 21);
        EXPECT_EQ(app.sensors[0].Dir, "/snort/");
        EXPECT_EQ(app.sensors[0].Pass, "s3cret $(x) \"q\"");
        EXPECT_EQ(app.sensors[0].Status, "Updated");
    }
    r = RunDeployCli(dir, {"sensor", "remove", "dmz"});
    EXPECT_EQ(r.status, 0) << r.err;
    IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
    App app;
    Load(app, dir, store);
    EXPECT_TRUE(app.sensors.empty());
}

TEST(CliDeploy, UploadStoresStatusesAndFailsWhenASensorFails) {
    test::TempDir dir;
    std::string ok = dir.file("ok.sh"), bad = dir.file("bad.sh");
    test::WriteFile(ok, "#!/bin/sh\nexit 0\n");
    test::WriteFile(bad, "#!/bin/sh\nexit 1\n");
    fs::permissions(ok, fs::perms::owner_all);
    fs::permissions(bad, fs::perms::owner_all);
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        App app;
        Load(app, dir, store);
        app.settings.Scripts = {{"Good", ok}, {"Bad", bad}};
        for (const char* n : {"Good", "Bad"}) {
            SensorEntry s;
            s.Name = std::string("s-") + n;
            s.Proto = n;
            s.Policy = "Official";
            s.Enable = true;
            s.Status = "Updated";
            app.sensors.push_back(s);
        }
        SensorEntry nopw;
        nopw.Name = "s-nopw";
        nopw.Proto = "scp";
        nopw.IP = "127.0.0.1";
        nopw.Policy = "Official";
        nopw.Status = "Updated";
        app.sensors.push_back(nopw);
        ASSERT_TRUE(SaveSettings(app));
    }
    DeployCliRun r = RunDeployCli(dir, {"upload", "--sensor", "s-Good"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Information: Upload ScriptCompleted to: s-Good"), std::string::npos) << r.out;
    r = RunDeployCli(dir, {"upload", "--enabled"});
    EXPECT_EQ(r.status, 1);
    r = RunDeployCli(dir, {"upload", "--sensor", "s-nopw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No password stored for sensor s-nopw: skipped"), std::string::npos) << r.err;
    r = RunDeployCli(dir, {"upload", "--sensor", "unknown"});
    EXPECT_EQ(r.status, 2);
    IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
    App app;
    Load(app, dir, store);
    EXPECT_EQ(app.sensors[0].Status, "Current");
    EXPECT_EQ(app.sensors[0].Info.rfind("Policy Updated ", 0), 0u);
    EXPECT_EQ(app.sensors[1].Status, "Updated");
    EXPECT_EQ(app.sensors[2].Status, "Updated");
}
