/*
 * Runs the built brackwell-cli as a child process on small snort.conf policies in a temporary
 * folder, and checks its exit codes, its output and the files it leaves behind. The CliPolicy
 * fixture writes a policy whose a.rules has a duplicate SID, an unknown variable and an unknown
 * class type, which the check and save verbs then meet. The tests cover the check report, saving
 * in place or into a copy with --to, a foreign lock file and bad usage. They also cover settings
 * read from folders named in the environment, includes that are not regular files, and copies that
 * must carry every file a policy names, for real distributed policies too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

#include "platform/PosixProcessRunner.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {

// Puts the built program's path in front of the arguments and runs it through PosixProcessRunner,
// which gives back its exit code and captured output.
ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(BRACKWELL_BINARY_DIR) + "/src/brackwell-cli");
    PosixProcessRunner runner;
    return runner.run(args);
}

// The program under a time limit: exit code 124 when it had to be stopped.
ProcessResult CliWithin(int seconds, std::vector<std::string> args) {
    // timeout stops the program after the given seconds and then exits 124, which the tests read
    // as a hang rather than a result.
    args.insert(args.begin(), {"/usr/bin/timeout", std::to_string(seconds),
                               std::string(BRACKWELL_BINARY_DIR) + "/src/brackwell-cli"});
    return PosixProcessRunner().run(args);
}

// The bare names that the include lines of a snort.conf name, commented ones too.
std::vector<std::string> IncludedNames(const std::string& confText) {
    std::vector<std::string> names;
    std::istringstream in(confText);
    for (std::string line; std::getline(in, line);) {
        // Skips leading blanks and # signs, so a commented include still counts. For example, "#
        // include $RULE_PATH/decoder.rules" gives decoder.rules.
        size_t at = line.find_first_not_of(" \t#");
        if (at == std::string::npos || line.compare(at, 8, "include ") != 0) continue;
        std::istringstream words(line.substr(at + 8));
        std::string path;
        words >> path;
        // Keeps what follows the last / or \. With neither present, find_last_of gives npos, and
        // npos + 1 wraps to 0, which keeps the whole word.
        names.push_back(path.substr(path.find_last_of("/\\") + 1));
    }
    return names;
}

// Counts newline characters, so a last line without one is not counted.
size_t CountLines(const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

struct CliPolicy : ::testing::Test {
    test::TempDir dir;
    std::string conf() const { return dir.file("snort.conf"); }
    CliPolicy() {
        // RULE_PATH is set to the policy's own folder, so both includes name files beside
        // snort.conf.
        test::WriteFile(conf(), "var HOME_NET any\n"
                                "var RULE_PATH .\n"
                                "include classification.config\n"
                                "include $RULE_PATH/a.rules\n");
        test::WriteFile(dir.file("classification.config"), "config classification: misc-activity,Misc,3\n");
        // Both rules use SID 7. The first names $DNS_SERVERS, which no var line defines, and the
        // second names class type Odd-Class, which classification.config lacks. Together they give
        // check one problem of each kind.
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
    // check prints every problem on standard output and exits 1 without asking anything. The line
    // about the duplicate shows the SID value it would assign.
    EXPECT_EQ(r.stdOut, "Duplicate SID: 7 would set SID Value to: 1000001\n"
                        "Unknown Variable : DNS_SERVERS in SID: 7\n"
                        "Unknown Class Type : Odd-Class in SID: 7\n");
    // Nothing was written and no lock is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 3);

    // With one rule left no problem remains, so check exits 0 with its all-clear line.
    test::WriteFile(dir.file("a.rules"), "# a\nalert tcp $HOME_NET any -> any 53 (msg:\"one\"; "
                                         "classtype:misc-activity; sid:7;)\n");
    r = Cli({"check", conf()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdOut, "Found NO errors in the policy\n");
}

TEST_F(CliPolicy, SaveWritesTheProgramsLayoutInPlaceOrIntoACopy) {
    const std::string original = test::ReadFile(conf());
    // --to writes into the copy folder and leaves the source snort.conf as it was.
    ProcessResult r = Cli({"save", conf(), "--to", dir.file("copy")});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(test::ReadFile(conf()), original);
    // The copy also gains threshold.conf and sid-msg.map, which the source folder lacked.
    for (const char* f : {"snort.conf", "a.rules", "classification.config", "threshold.conf", "sid-msg.map"})
        EXPECT_TRUE(fs::exists(dir.file(std::string("copy/") + f))) << f;
    EXPECT_NE(test::ReadFile(dir.file("copy/snort.conf")).find(" Brackwell Version"), std::string::npos);
    EXPECT_EQ(CountLines(test::ReadFile(dir.file("copy/sid-msg.map"))), 5u + 2u);
    // Unknown names are kept as they were.
    EXPECT_NE(test::ReadFile(dir.file("copy/a.rules")).find("$DNS_SERVERS"), std::string::npos);
    EXPECT_NE(test::ReadFile(dir.file("copy/a.rules")).find("classtype:Odd-Class"), std::string::npos);

    // Without --to the policy is rewritten in place, and no lock file is left after the save.
    r = Cli({"save", conf()});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_NE(test::ReadFile(conf()), original);
    EXPECT_FALSE(fs::exists(conf() + ".tmp"));
}

TEST_F(CliPolicy, LockOfAPolicyOpenElsewhere) {
    // Even an empty snort.conf.tmp is taken as a lock held by another run.
    test::WriteFile(conf() + ".tmp", "");
    const std::string original = test::ReadFile(conf());
    for (const char* verb : {"check", "save"}) {
        ProcessResult r = Cli({verb, conf()});
        EXPECT_EQ(r.exitCode, 1) << verb;
        EXPECT_NE(r.stdErr.find("open elsewhere"), std::string::npos) << r.stdErr;
        EXPECT_EQ(r.stdOut, "");
    }
    EXPECT_EQ(test::ReadFile(conf()), original);

    // --force writes through the lock but does not remove a lock it did not create.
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
    // Exit 2 covers a missing or extra path, --to on check, --to without a folder and an unknown
    // option. A snort.conf that does not exist exits 1.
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
        // Each failure prints exactly one line on standard error.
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
    // The settings list this conf as policy dmz with IDS Snort 2.9.6 and ask for Unix line
    // endings.
    test::WriteFile(dir.file("cfg/Brackwell.ini"), "[Settings]\nPolicies=1\nFileFormat=Unix\n"
                                                   "[Policy0]\nName=dmz\nDir=" +
                                                       conf() + "\nIDS=Snort 2.9.6\n");
    // env sets the folders for the program alone; no shell is involved.
    ProcessResult r = PosixProcessRunner().run(
        {"/usr/bin/env", "BRACKWELL_CONFIG_DIR=" + dir.file("cfg"), "BRACKWELL_DATA_DIR=" + dir.file("data"),
         std::string(BRACKWELL_BINARY_DIR) + "/src/brackwell-cli", "save", conf(), "--to", dir.file("copy")});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    const std::string map = test::ReadFile(dir.file("copy/sid-msg.map"));
    // The saved path matches the listed policy, so its IDS version reaches sid-msg.map, and
    // FileFormat=Unix keeps carriage returns out of both the map and snort.conf.
    EXPECT_NE(map.find("Snort 2.9.6\n"), std::string::npos);
    EXPECT_EQ(map.find('\r'), std::string::npos);
    EXPECT_EQ(test::ReadFile(dir.file("copy/snort.conf")).find('\r'), std::string::npos);
}

// An include naming a FIFO, a folder or a device is passed over: check and save end.
TEST_F(CliPolicy, IncludesOfWhatIsNotAFileDoNotHang) {
    // There is no RULE_PATH var here. pipe.rules, pipe.config and threshold.conf become FIFOs,
    // folder.rules becomes a folder and /dev/zero is a device, and reading any of them could block
    // or never reach an end.
    test::WriteFile(conf(), "var HOME_NET any\n"
                            "include classification.config\n"
                            "include $RULE_PATH/a.rules\n"
                            "include $RULE_PATH/pipe.rules\n"
                            "include pipe.config\n"
                            "include threshold.conf\n"
                            "include $RULE_PATH/folder.rules\n"
                            "include /dev/zero\n");
    for (const char* fifo : {"pipe.rules", "pipe.config", "threshold.conf"})
        ASSERT_EQ(::mkfifo(dir.file(fifo).c_str(), 0600), 0);
    fs::create_directories(dir.file("folder.rules"));
    // The 60 second limit turns a hang into exit 124 instead of a stalled test.
    ProcessResult r = CliWithin(60, {"check", conf()});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_NE(r.exitCode, 124) << "check did not end";
    // The regular a.rules is still read, so its duplicate SID is still reported.
    EXPECT_NE(r.stdOut.find("Duplicate SID: 7"), std::string::npos) << r.stdOut;
    r = CliWithin(60, {"save", conf(), "--to", dir.file("copy")});
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_TRUE(fs::exists(dir.file("copy/a.rules")));
    r = CliWithin(60, {"save", conf()});
    EXPECT_NE(r.exitCode, 124) << "save did not end";
}

// save --to carries the files the policy names besides the ones it writes: the copy is a whole
// policy.
TEST_F(CliPolicy, SaveToCarriesEveryNamedFile) {
    // Besides include lines, this conf names files through preprocessor options, one of them
    // continued over backslash lines, and through a commented-out include of decoder.rules.
    test::WriteFile(conf(), "var HOME_NET any\n"
                            "var LISTS ../lists\n"
                            "preprocessor http_inspect: global iis_unicode_map unicode.map 1252\n"
                            "preprocessor reputation: \\\n"
                            "   whitelist $LISTS/white_list.rules, \\\n"
                            "   blacklist $LISTS/black_list.rules\n"
                            "include classification.config\n"
                            "include $RULE_PATH/a.rules\n"
                            "# include $PREPROC_RULE_PATH/decoder.rules\n"
                            "include file_magic.conf\n");
    const std::vector<std::string> carried = {"unicode.map", "white_list.rules", "black_list.rules",
                                              "file_magic.conf", "gen-msg.map"};
    // Each carried file gets one CRLF line and one LF line, so a byte comparison shows the copy
    // left its line endings alone.
    for (const std::string& f : carried)
        test::WriteFile(dir.file(f), f + "\r\ncontent\n");
    // decoder.rules holds a gid 116 rule whose message gen-msg.map lacks, so the carried map must
    // gain exactly that entry.
    test::WriteFile(dir.file("decoder.rules"),
                    "alert ( msg:\"DECODE_NOT_IPV4_DGRAM\"; sid:1; gid:116; rev:1; )\n");
    test::WriteFile(dir.file("unrelated.txt"), "not named\n");
    ProcessResult r = Cli({"save", conf(), "--to", dir.file("copy")});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    // gen-msg.map is carried and gets the entries of the policy's rules it lacked.
    for (const std::string& f : carried)
        EXPECT_EQ(test::ReadFile(dir.file("copy/" + f)),
                  test::ReadFile(dir.file(f)) +
                      (f == "gen-msg.map" ? "116 || 1 || DECODE_NOT_IPV4_DGRAM\r\n" : ""))
            << f;
    // The commented include still brings decoder.rules along, while a file the policy never names
    // stays behind.
    EXPECT_TRUE(fs::exists(dir.file("copy/decoder.rules")));
    EXPECT_FALSE(fs::exists(dir.file("copy/unrelated.txt")));
}

// The real 2.9 policies, saved into another folder, arrive with every file they name.
TEST(CliPolicyRealData, SaveToCarriesEveryNamedFileOfReal29Policies) {
    struct Set {
        const char* dist;
        std::vector<std::string> named; // files named other than by include lines
    };
    // Each set lists the files its snort.conf names other than by include lines. The existing
    // bytes of each must survive the save as a prefix of the copy.
    const Set sets[] = {
        {"snort-2.9.6-kravietz-et-2017", {"unicode.map", "gen-msg.map"}},
        // The distribution lacks the reputation lists its active preprocessor line names; a
        // sensor has them.
        {"snort-2.9.7.0-dist", {"unicode.map", "gen-msg.map", "white_list.rules", "black_list.rules"}},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.dist);
        test::TempDir src, copy;
        // Lays the distribution's policy out in one folder, so each included name resolves beside
        // snort.conf.
        test::MakeFlatPolicy(test::TestDataDir() + "/" + set.dist, src.str());
        for (const char* list : {"white_list.rules", "black_list.rules"})
            if (!fs::exists(src.file(list))) test::WriteFile(src.file(list), "10.1.1.1\n");
        ProcessResult r = Cli({"save", src.file("snort.conf"), "--to", copy.str()});
        ASSERT_EQ(r.exitCode, 0) << r.stdErr;
        size_t includes = 0;
        for (const std::string& name : IncludedNames(test::ReadFile(src.file("snort.conf")))) {
            // Names whose files the source lacks cannot be carried and are skipped.
            if (!fs::exists(src.file(name))) continue;
            ++includes;
            EXPECT_TRUE(fs::exists(copy.file(name))) << name;
        }
        // Requiring more than three carried includes shows the comparison ran over a real policy
        // rather than an empty list.
        EXPECT_GT(includes, 3u);
        // gen-msg.map may gain entries at its end; every line it had stays.
        for (const std::string& name : set.named) {
            const std::string original = test::ReadFile(src.file(name));
            EXPECT_EQ(test::ReadFile(copy.file(name)).substr(0, original.size()), original) << name;
        }
    }
}
