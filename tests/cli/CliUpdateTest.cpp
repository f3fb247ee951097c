// The merge and update verbs of the built brackwell-cli, run with their own config and data folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "app/App.h"
#include "app/SettingsIO.h"
#include "cli/CliTestSupport.h"
#include "platform/IniSettingsStore.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;
using namespace bw::test::cli;

namespace {

// Two policies in the settings: "a", updated from the rules of "src", which has a newer rev of a's
// rule and one rule more.
void WriteLocalUpdate(const test::TempDir& dir) {
    const std::string src = MakePolicy(dir, "src");
    test::WriteFile(dir.file("src/a.rules"), Rule(1, 2) + Rule(9, 1));
    IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
    App app;
    app.platform.store = &store;
    app.dataDir = dir.file("data");
    PolicyEntry s, a;
    s.Name = "src";
    s.Dir = src;
    s.IDS = "Snort 2.3.2";
    s.Ver = 2.5f;
    a.Name = "a";
    a.Dir = MakePolicy(dir, "a");
    a.IDS = "Snort 2.3.2";
    a.UpdateLoc = "Local";
    a.UpdatePol = "src";
    a.Ver = 1.0f;
    app.policies = {s, a};
    ASSERT_TRUE(SaveSettings(app));
}

// Every file below a folder with its content and time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Files(const std::string& root) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[e.path().string()] = {test::ReadFile(e.path().string()), e.last_write_time()};
    return out;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(CliMerge, EachKindOfSourceMergesAndWrites) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    test::WriteFile(dir.file("one.rules"), Rule(1, 2));
    fs::create_directories(dir.file("set"));
    test::WriteFile(dir.file("set/snort.conf"), "include $RULE_PATH/a.rules\ninclude $RULE_PATH/b.rules\n");
    test::WriteFile(dir.file("set/a.rules"), Rule(1, 3) + Rule(2, 1));
    test::WriteFile(dir.file("set/b.rules"), Rule(50, 1));
    WriteTarGz(dir.file("set.tar.gz"), {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"},
                                        {"rules/a.rules", Rule(1, 4) + Rule(3, 1) + std::string(1200, '#')}});

    // A single rules file: its rule of sid 1 is the policy's, updated in a.rules where it stands.
    CliRun r = RunCli(dir, {"merge", conf, dir.file("one.rules")});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "Added 0 New Rules, Updated 0 Rules, Moved 1 Rules\n");
    EXPECT_FALSE(fs::exists(dir.file("pol/one.rules")));

    r = RunCli(dir, {"merge", conf, dir.file("set/snort.conf")});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "Added 2 New Rules, Updated 1 Rules\n");
    EXPECT_NE(test::ReadFile(dir.file("pol/a.rules")).find("sid:1; rev:3;"), std::string::npos);
    EXPECT_NE(test::ReadFile(dir.file("pol/sid-msg.map")).find("\n50 || m50"), std::string::npos);

    r = RunCli(dir, {"merge", conf, dir.file("set.tar.gz")});
    EXPECT_EQ(r.status, 3) << r.err;
    // sid 2 came from the conf's set; this one no longer ships it.
    EXPECT_EQ(r.out, "Added 1 New Rules, Updated 1 Rules, 1 Rules Removed Upstream\n");
    // The group b the set brought has its include, commented out.
    EXPECT_EQ(test::ReadFile(conf), "include $RULE_PATH/a.rules\n#include $RULE_PATH/b.rules\n");
    EXPECT_FALSE(fs::exists(conf + ".tmp"));

    // The same set again finds nothing new and rewrites nothing, not even a date line.
    const std::string rules = test::ReadFile(dir.file("pol/a.rules"));
    const std::string map = test::ReadFile(dir.file("pol/sid-msg.map"));
    const auto stamp = fs::last_write_time(dir.file("pol/a.rules"));
    r = RunCli(dir, {"merge", conf, dir.file("set.tar.gz")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No new rules found, 1 Rules Removed Upstream\n");
    EXPECT_EQ(test::ReadFile(dir.file("pol/a.rules")), rules);
    EXPECT_EQ(test::ReadFile(dir.file("pol/sid-msg.map")), map);
    EXPECT_EQ(fs::last_write_time(dir.file("pol/a.rules")), stamp);
}

TEST(CliMerge, BadSourcesAndLocksLeaveThePolicy) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    // A conf whose rules files the archive lacks: no rules anywhere.
    WriteTarGz(dir.file("norules.tar.gz"),
               {{"rules/snort.conf", "include $RULE_PATH/a.rules\n" + std::string(1200, '#')}});
    test::WriteFile(dir.file("x.txt"), Rule(1, 9));
    const std::string before = test::ReadFile(dir.file("pol/a.rules"));
    for (const std::string& src :
         {dir.file("norules.tar.gz"), dir.file("missing.rules"), dir.file("x.txt")}) {
        CliRun r = RunCli(dir, {"merge", conf, src});
        EXPECT_EQ(r.status, 1) << src;
        EXPECT_NE(r.err, "") << src;
    }
    test::WriteFile(conf + ".tmp", "");
    CliRun r = RunCli(dir, {"merge", conf, dir.file("x.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::ReadFile(dir.file("pol/a.rules")), before);
    EXPECT_FALSE(fs::exists(dir.file("pol/sid-msg.map")));
    EXPECT_EQ(RunCli(dir, {"merge", conf}).status, 2);
}

TEST(CliUpdate, NamedOrAllPoliciesLockedOnesSkipped) {
    test::TempDir dir;
    const std::string src = MakePolicy(dir, "src");
    test::WriteFile(dir.file("src/a.rules"), Rule(1, 2) + Rule(9, 1));
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        App app;
        app.platform.store = &store;
        app.dataDir = dir.file("data");
        auto entry = [&](const std::string& name, const std::string& conf) {
            PolicyEntry p;
            p.Name = name;
            p.Dir = conf;
            p.IDS = "Snort 2.3.2";
            p.UpdateLoc = "Local";
            p.UpdatePol = "src";
            p.Ver = 1.0f;
            return p;
        };
        app.policies = {entry("src", src), entry("a", MakePolicy(dir, "a")),
                        entry("b", MakePolicy(dir, "b"))};
        app.policies[0].UpdatePol = "nobody";
        app.policies[0].Ver = 2.5f;
        ASSERT_TRUE(SaveSettings(app));
    }
    // -v prints each step as a line of its own, even into a pipe.
    CliRun r = RunCli(dir, {"-v", "update", "a"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("Updating Policy: a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("% Merging in new Rules...\n"), std::string::npos);
    EXPECT_NE(r.out.find("a: Added 1 New Rules, Updated 1 Rules\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Updating Policy: b"), std::string::npos);
    EXPECT_NE(test::ReadFile(dir.file("a/a.rules")).find("sid:9;"), std::string::npos);
    EXPECT_EQ(test::ReadFile(dir.file("b/a.rules")).find("sid:9;"), std::string::npos);
    {
        // The taken version is stored.
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        App app;
        app.platform.store = &store;
        app.dataDir = dir.file("data");
        GetSettings(app);
        ASSERT_EQ(app.policies.size(), 3u);
        EXPECT_FLOAT_EQ(app.policies[1].Ver, 2.5f);
        EXPECT_FLOAT_EQ(app.policies[2].Ver, 1.0f);
    }

    // All of them; b is open elsewhere and skipped with a message; the others run.
    test::WriteFile(dir.file("b/snort.conf.tmp"), "");
    r = RunCli(dir, {"update"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Updating Policy: src\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Updating Policy: a\n"), std::string::npos);
    EXPECT_NE(r.err.find("b: Policy b is open elsewhere"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("%"), std::string::npos) << "steps show only on a terminal or with -v";
    EXPECT_TRUE(fs::exists(dir.file("b/snort.conf.tmp")));
    EXPECT_EQ(test::ReadFile(dir.file("b/a.rules")).find("sid:9;"), std::string::npos);

    r = RunCli(dir, {"update", "nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no policy named nosuch"), std::string::npos);
}

TEST(CliDryRun, UpdateAndMergeTellWhatWouldChangeAndWriteNothing) {
    test::TempDir dir;
    WriteLocalUpdate(dir);
    const std::string conf = dir.file("a/snort.conf");
    const auto policy = Files(dir.file("a"));
    const auto settings = Files(dir.file("cfg"));

    CliRun r = RunCli(dir, {"update", "a", "--dry-run", "--report", dir.file("update.json")});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("a: Dry run: 1 added, 1 updated (0 detection changed); nothing written\n"),
              std::string::npos)
        << r.out;
    const std::string json = test::ReadFile(dir.file("update.json"));
    EXPECT_NE(json.find("\"policy\": \"a\""), std::string::npos) << json;
    EXPECT_EQ(Count(json, "\"kind\": "), 2u) << json;

    r = RunCli(
        dir, {"-v", "merge", "--dry-run", conf, dir.file("src/a.rules"), "--report", dir.file("merge.CSV")});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "updated 1:1 in a, rev 1 -> 2, metadata only, enabled: m1\n"
                     "added 1:9 in a, rev 1, enabled: m9\n"
                     "Dry run: 1 added, 1 updated (0 detection changed); nothing written\n");
    EXPECT_EQ(Count(test::ReadFile(dir.file("merge.CSV")), "\n"), 3u);

    // Not a byte of the policy or the settings changed: no rules file, sid-msg.map, snort.conf,
    // lock file, version or checksum.
    EXPECT_EQ(Files(dir.file("a")), policy);
    EXPECT_EQ(Files(dir.file("cfg")), settings);

    // Once the update has landed, a dry run finds nothing and ends 0.
    EXPECT_EQ(RunCli(dir, {"update", "a"}).status, 3);
    r = RunCli(dir, {"update", "a", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("a: Dry run: no changes; nothing written\n"), std::string::npos) << r.out;

    for (const std::vector<std::string>& bad : {std::vector<std::string>{"update", "--report", "x.txt"},
                                                {"merge", conf, dir.file("src/a.rules"), "--report"}}) {
        r = RunCli(dir, bad);
        EXPECT_EQ(r.status, 2) << bad.back();
        EXPECT_NE(r.err, "") << bad.back();
    }
}
