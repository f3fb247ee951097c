#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/PosixProcessRunner.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(BRACKWELL_BINARY_DIR) + "/src/brackwell-cli");
    PosixProcessRunner runner;
    return runner.run(args);
}

size_t CountLines(const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

struct CliPolicy : ::testing::Test {
    test::TempDir dir;
    std::string conf() const { return dir.file("snort.conf"); }
    CliPolicy() {
        test::WriteFile(conf(), "var HOME_NET any\n"
                                "include classification.config\n"
                                "include $RULE_PATH/a.rules\n");
        test::WriteFile(dir.file("classification.config"), "config classification: misc-activity,Misc,3\n");
        test::WriteFile(
            dir.file("a.rules"),
            "# a\n"
            "alert tcp $HOME_NET any -> $DNS_SERVERS 53 (msg:\"one\"; classtype:misc-activity; sid:7;)\n"
            "alert tcp $HOME_NET any -> any 53 (msg:\"two\"; classtype:Odd-Class; sid:7;)\n");
    }
};

} // namespace

TEST_F(CliPolicy, CheckReportsEveryProblemWithoutAsking) {
    ProcessResult r = Cli({"check", conf()});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stdOut, "Duplicate SID: 7 Setting SID Value to: 1000001\n"
                        "Unknown Variable : DNS_SERVERS in SID: 1000001\n"
                        "Unknown Class Type : Odd-Class in SID: 7\n");
    // Nothing was written and no lock is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 3);

    test::WriteFile(dir.file("a.rules"), "# a\nalert tcp $HOME_NET any -> any 53 (msg:\"one\"; "
                                         "classtype:misc-activity; sid:7;)\n");
    r = Cli({"check", conf()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdOut, "Found NO errors in the policy\n");
}

TEST_F(CliPolicy, SaveWritesTheProgramsLayoutInPlaceOrIntoACopy) {
    const std::string original = test::ReadFile(conf());
    ProcessResult r = Cli({"save", conf(), "--to", dir.file("copy")});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(test::ReadFile(conf()), original);
    for (const char* f : {"snort.conf", "a.rules", "classification.config", "threshold.conf", "sid-msg.map"})
        EXPECT_TRUE(fs::exists(dir.file(std::string("copy/") + f))) << f;
    EXPECT_NE(test::ReadFile(dir.file("copy/snort.conf")).find("## Include Files"), std::string::npos);
    EXPECT_EQ(CountLines(test::ReadFile(dir.file("copy/sid-msg.map"))), 5u + 2u);
    // Unknown names are kept as they were.
    EXPECT_NE(test::ReadFile(dir.file("copy/a.rules")).find("$DNS_SERVERS"), std::string::npos);
    EXPECT_NE(test::ReadFile(dir.file("copy/a.rules")).find("classtype:Odd-Class"), std::string::npos);

    r = Cli({"save", conf()});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_NE(test::ReadFile(conf()), original);
    EXPECT_FALSE(fs::exists(conf() + ".tmp"));
}

TEST_F(CliPolicy, LockOfAPolicyOpenElsewhere) {
    test::WriteFile(conf() + ".tmp", "");
    const std::string original = test::ReadFile(conf());
    for (const char* verb : {"check", "save"}) {
        ProcessResult r = Cli({verb, conf()});
        EXPECT_EQ(r.exitCode, 1) << verb;
        EXPECT_NE(r.stdErr.find("open elsewhere"), std::string::npos) << r.stdErr;
        EXPECT_EQ(r.stdOut, "");
    }
    EXPECT_EQ(test::ReadFile(conf()), original);

    ProcessResult r = Cli({"save", conf(), "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_TRUE(fs::exists(conf() + ".tmp")); // someone else's lock stays
    EXPECT_NE(test::ReadFile(conf()), original);
}

TEST_F(CliPolicy, FailuresAndBadUsage) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    const std::vector<Case> cases = {
        {{"check"}, 2},
        {{"check", conf(), conf()}, 2},
        {{"check", conf(), "--to", dir.str()}, 2},
        {{"save", conf(), "--to"}, 2},
        {{"save", conf(), "--bogus"}, 2},
        {{"check", dir.file("none/snort.conf")}, 1},
    };
    for (const auto& c : cases) {
        ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.back();
        EXPECT_EQ(CountLines(r.stdErr), 1u) << r.stdErr;
    }

    // An empty snort.conf cannot be opened.
    test::WriteFile(dir.file("empty.conf"), "");
    EXPECT_EQ(Cli({"check", dir.file("empty.conf")}).exitCode, 1);

    // A file that cannot be replaced makes the save fail, the others are still written.
    fs::create_directories(dir.file("copy/a.rules"));
    ProcessResult r = Cli({"save", conf(), "--to", dir.file("copy")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stdErr.find("a.rules"), std::string::npos) << r.stdErr;
    EXPECT_TRUE(fs::exists(dir.file("copy/sid-msg.map")));
}

TEST_F(CliPolicy, SaveFollowsTheUsersSettingsAndPolicyList) {
    fs::create_directories(dir.file("cfg"));
    test::WriteFile(dir.file("cfg/Brackwell.ini"), "[Settings]\nPolicies=1\nFileFormat=Unix\n"
                                                   "[Policy0]\nName=dmz\nDir=" +
                                                       conf() + "\nIDS=Snort 2.9.6\n");
    // env sets the folders for the program alone; no shell is involved.
    ProcessResult r = PosixProcessRunner().run(
        {"/usr/bin/env", "BRACKWELL_CONFIG_DIR=" + dir.file("cfg"), "BRACKWELL_DATA_DIR=" + dir.file("data"),
         std::string(BRACKWELL_BINARY_DIR) + "/src/brackwell-cli", "save", conf(), "--to", dir.file("copy")});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    const std::string map = test::ReadFile(dir.file("copy/sid-msg.map"));
    EXPECT_NE(map.find("Snort 2.9.6\n"), std::string::npos);
    EXPECT_EQ(map.find('\r'), std::string::npos);
    EXPECT_EQ(test::ReadFile(dir.file("copy/snort.conf")).find('\r'), std::string::npos);
}
