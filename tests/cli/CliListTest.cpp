/*
 * Runs the list verb against temporary homes and checks its exact output: one tab-separated row
 * per policy or sensor, led by its position in the settings. A fresh home gets the default
 * Official policy written to its data folder, and listing leaves the settings folder uncreated.
 * Settings saved through an App show the columns and how odd values print. Bad arguments and a
 * settings file that cannot be read exercise the failure paths.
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

TEST(CliList, AFreshHomeGetsTheOfficialPolicyItLists) {
    test::TempDir dir;
    CliRun r = RunCli(dir, {"list", "policies"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Policy columns are position, name, snort.conf path, IDS, description and version. The fresh
    // policy's version prints as 0.
    EXPECT_EQ(r.out, "0\tOfficial\t" + dir.file("data") +
                         "/Official/snort.conf\tSnort 2.3.2\tOfficial Snort Rules\t0\n");
    EXPECT_EQ(r.err, "");
    // As at the window's first start: the listed policy is there to be used.
    EXPECT_TRUE(fs::is_regular_file(dir.file("data/Official/snort.conf")));
    r = RunCli(dir, {"list", "sensors"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Listing never creates the settings file.
    EXPECT_FALSE(fs::exists(dir.file("cfg")));
}

TEST(CliList, RecordsAreListedByPositionWithTheWindowsColumns) {
    test::TempDir dir;
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        App app;
        app.platform.store = &store;
        app.dataDir = dir.file("data");
        SensorEntry a, b, gone;
        a.Name = "dmz";
        a.Status = "Current";
        a.Policy = "Lab";
        a.IP = "127.0.0.1";
        a.IDS = "Snort 2.3.2";
        a.Info = "Policy Updated Dec 15, 2026 5:00 AM";
        a.Pass = "secret";
        // A tab inside a name would split the row, so it is listed as a space.
        b.Name = "core\tswitch";
        b.Status = "Updated";
        // A policy missing from the policy list shows as an empty policy column.
        b.Policy = "Removed long ago";
        b.IP = "sensor2.example.net";
        b.IDS = "Snort 2.2.0";
        // The default sensor in the middle keeps position 1 and lists as empty fields.
        app.sensors = {a, gone, b};
        PolicyEntry p;
        p.Name = "Lab";
        p.Dir = "/srv/policies/lab/snort.conf";
        p.IDS = "Snort 2.3.2";
        p.Desc = "lab sensors";
        p.Ver = 2.3f;
        app.policies = {p};
        ASSERT_TRUE(SaveSettings(app));
    }
    CliRun r = RunCli(dir, {"list", "sensors"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\tdmz\tCurrent\tLab\t127.0.0.1\tSnort 2.3.2\tPolicy Updated Dec 15, 2026 5:00 AM\n"
                     "1\t\t\t\t\t\t\n"
                     "2\tcore switch\tUpdated\t\tsensor2.example.net\tSnort 2.2.0\t\n");
    // The stored password appears in no column.
    EXPECT_EQ(r.out.find("secret"), std::string::npos);
    r = RunCli(dir, {"list", "policies"});
    // The float version 2.3f prints as 2.3.
    EXPECT_EQ(r.out, "0\tLab\t/srv/policies/lab/snort.conf\tSnort 2.3.2\tlab sensors\t2.3\n");
}

TEST(CliList, BadUsageAndUnreadableSettings) {
    test::TempDir dir;
    for (auto args : {std::vector<std::string>{"list"}, {"list", "rules"}, {"list", "sensors", "extra"}}) {
        CliRun r = RunCli(dir, args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.out, "");
        // Each bad usage exits 2 with a single line of error text and nothing on standard output.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A mangled file lists what can be read.
    fs::create_directories(dir.file("cfg"));
    // The file breaks off inside a section header. The first policy is read, and the count of 2
    // still yields a second row of empty fields with version 0.
    test::WriteFile(dir.file("cfg/Brackwell.ini"),
                    "[Settings]\nPolicies=2\n[Policy0]\nName=A\nDir=/a/snort.conf\n[Pol");
    CliRun r = RunCli(dir, {"list", "policies"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\tA\t/a/snort.conf\t\t\t0\n1\t\t\t\t\t0\n");

    // A settings file that cannot be read is a failure, not an empty list.
    fs::remove(dir.file("cfg/Brackwell.ini"));
    // A folder where the file should be cannot be read, so the run exits 1 and names the file
    // instead of printing an empty list.
    fs::create_directory(dir.file("cfg/Brackwell.ini"));
    r = RunCli(dir, {"list", "sensors"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Brackwell.ini"), std::string::npos) << r.err;
}
