/*
 * Drives the sensor and upload verbs of the command-line program against a temporary home, then
 * reads the saved settings back through an App to see what each run stored. The sensor runs check
 * the exit codes of the add, edit and remove paths and the fields that end up in the settings. The
 * upload runs use small shell scripts as the transfer method, so that one sensor succeeds and one
 * fails, and then compare the status each sensor kept.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/SettingsIO.h"
#include "cli/CliTestSupport.h"
#include "platform/IniSettingsStore.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;
using namespace bw::test::cli;

namespace {

// Points the App at an INI store and a data folder before GetSettings, so its sensors are read
// from the file the command-line runs wrote. The App holds only a pointer, so the store must
// outlive its use.
void Load(App& app, const test::TempDir& dir, IniSettingsStore& store) {
    app.platform.store = &store;
    app.dataDir = dir.file("data");
    GetSettings(app);
}

} // namespace

TEST(CliDeploy, SensorAddEditRemoveWithTheDialogsChecks) {
    test::TempDir dir;
    test::WriteFile(dir.file("pw"), "s3cret $(x) \"q\"\n");
    // A password file of "-" means standard input, which RunCli fills here from the pw file. The
    // stored password below has lost its trailing newline and keeps the spaces, quotes and $( ) as
    // plain text.
    CliRun r = RunCli(dir,
                      {"sensor", "add", "dmz", "--ip", "127.0.0.1", "--policy", "Official", "--proto", "ftp",
                       "--user", "admin", "--dir", "/snort", "--password-file", "-"},
                      {}, dir.file("pw"));
    EXPECT_EQ(r.status, 0) << r.err;
    // Without --policy the form check refuses the sensor with exit 1, and the sensor list still
    // holds only dmz.
    r = RunCli(dir, {"sensor", "add", "nopolicy", "--ip", "127.0.0.1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("You must complete the form"), std::string::npos) << r.err;
    r = RunCli(dir, {"sensor", "edit", "dmz", "--port", "2x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The port must be a number"), std::string::npos) << r.err;
    r = RunCli(dir, {"sensor", "add", "x", "--password", "inline"});
    EXPECT_EQ(r.status, 2); // a password is never taken from the command line
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        App app;
        Load(app, dir, store);
        ASSERT_EQ(app.sensors.size(), 1u);
        EXPECT_EQ(app.sensors[0].Name, "dmz");
        // With no --port given, the ftp protocol yields port 21, and the folder gains a closing
        // slash.
        EXPECT_EQ(app.sensors[0].Port, 21);
        EXPECT_EQ(app.sensors[0].Dir, "/snort/");
        EXPECT_EQ(app.sensors[0].Pass, "s3cret $(x) \"q\"");
        EXPECT_EQ(app.sensors[0].Status, "Updated");
    }
    r = RunCli(dir, {"sensor", "remove", "dmz"});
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
    // owner_all makes both scripts runnable by the program.
    fs::permissions(ok, fs::perms::owner_all);
    fs::permissions(bad, fs::perms::owner_all);
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        App app;
        Load(app, dir, store);
        // Each Scripts entry maps a protocol name to a program. The sensors below use Good and Bad
        // as their Proto, so their uploads run ok.sh or bad.sh.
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
        // Uses scp and stores no password. The script sensors store none either, yet only this one
        // is skipped below for lacking it.
        SensorEntry nopw;
        nopw.Name = "s-nopw";
        nopw.Proto = "scp";
        nopw.IP = "127.0.0.1";
        nopw.Policy = "Official";
        nopw.Status = "Updated";
        app.sensors.push_back(nopw);
        ASSERT_TRUE(SaveSettings(app));
    }
    CliRun r = RunCli(dir, {"upload", "--sensor", "s-Good"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Information: Upload ScriptCompleted to: s-Good"), std::string::npos) << r.out;
    // s-Bad's script exits 1, so a run over the enabled sensors exits 1.
    r = RunCli(dir, {"upload", "--enabled"});
    EXPECT_EQ(r.status, 1);
    r = RunCli(dir, {"upload", "--sensor", "s-nopw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No password stored for sensor s-nopw: skipped"), std::string::npos) << r.err;
    // An unknown sensor name is a usage error, exit 2, not a failed upload.
    r = RunCli(dir, {"upload", "--sensor", "unknown"});
    EXPECT_EQ(r.status, 2);
    IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
    App app;
    Load(app, dir, store);
    // Only s-Good moved on: it is Current, with an Info that starts with "Policy Updated ", while
    // the failed and skipped sensors keep Updated.
    EXPECT_EQ(app.sensors[0].Status, "Current");
    EXPECT_EQ(app.sensors[0].Info.rfind("Policy Updated ", 0), 0u);
    EXPECT_EQ(app.sensors[1].Status, "Updated");
    EXPECT_EQ(app.sensors[2].Status, "Updated");
}
