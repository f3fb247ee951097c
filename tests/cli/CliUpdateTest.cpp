// The merge and update verbs of the built brackwell-cli, run with their own config and data folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "app/App.h"
#include "app/SettingsIO.h"
#include "platform/IniSettingsStore.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
};

CliRun RunCli(const test::TempDir& dir, std::vector<std::string> args) {
    const std::string exe = std::string(BRACKWELL_BINARY_DIR) + "/src/brackwell-cli";
    CliRun r;
    std::vector<std::string> env = {"BRACKWELL_CONFIG_DIR=" + dir.file("cfg"),
                                    "BRACKWELL_DATA_DIR=" + dir.file("data"), "HOME=" + dir.file("home"),
                                    "PATH=/usr/bin:/bin"};
    const std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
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
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << exe;
        return r;
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = test::ReadFile(outPath);
    r.err = test::ReadFile(errPath);
    return r;
}

std::string Rule(int sid, int rev) {
    return "alert tcp any any -> any 80 (msg:\"m" + std::to_string(sid) + "\"; sid:" + std::to_string(sid) +
           "; rev:" + std::to_string(rev) + ";)\n";
}

std::string MakePolicy(const test::TempDir& dir, const std::string& name) {
    fs::create_directories(dir.file(name));
    test::WriteFile(dir.file(name + "/snort.conf"), "include $RULE_PATH/a.rules\n");
    test::WriteFile(dir.file(name + "/a.rules"), "# a\n" + Rule(1, 1));
    return dir.file(name + "/snort.conf");
}

void WriteTarGz(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& [name, data] : members) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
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

    // A single rules file merges into the group of its name: here a new group "one".
    CliRun r = RunCli(dir, {"merge", conf, dir.file("one.rules")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Added 1 New Rules, Updated 0 Rules\n");
    EXPECT_TRUE(fs::exists(dir.file("pol/one.rules")));

    r = RunCli(dir, {"merge", conf, dir.file("set/snort.conf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Added 2 New Rules, Updated 1 Rules\n");
    EXPECT_NE(test::ReadFile(dir.file("pol/a.rules")).find("sid:1; rev:3;"), std::string::npos);
    EXPECT_NE(test::ReadFile(dir.file("pol/sid-msg.map")).find("\n50 || m50"), std::string::npos);

    r = RunCli(dir, {"merge", conf, dir.file("set.tar.gz")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Added 1 New Rules, Updated 1 Rules\n");
    EXPECT_EQ(test::ReadFile(conf), "include $RULE_PATH/a.rules\n");
    EXPECT_FALSE(fs::exists(conf + ".tmp"));

    // The same set again finds nothing new and rewrites nothing, not even a date line.
    const std::string rules = test::ReadFile(dir.file("pol/a.rules"));
    const std::string map = test::ReadFile(dir.file("pol/sid-msg.map"));
    const auto stamp = fs::last_write_time(dir.file("pol/a.rules"));
    r = RunCli(dir, {"merge", conf, dir.file("set.tar.gz")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No new rules found\n");
    EXPECT_EQ(test::ReadFile(dir.file("pol/a.rules")), rules);
    EXPECT_EQ(test::ReadFile(dir.file("pol/sid-msg.map")), map);
    EXPECT_EQ(fs::last_write_time(dir.file("pol/a.rules")), stamp);
}

TEST(CliMerge, BadSourcesAndLocksLeaveThePolicy) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    WriteTarGz(dir.file("noconf.tar.gz"), {{"rules/a.rules", Rule(1, 9) + std::string(1200, '#')}});
    test::WriteFile(dir.file("x.txt"), Rule(1, 9));
    const std::string before = test::ReadFile(dir.file("pol/a.rules"));
    for (const std::string& src : {dir.file("noconf.tar.gz"), dir.file("missing.rules"), dir.file("x.txt")}) {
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
    CliRun r = RunCli(dir, {"update", "a"});
    EXPECT_EQ(r.status, 0) << r.err;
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
    EXPECT_NE(r.out.find("b: Policy b is open elsewhere"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir.file("b/snort.conf.tmp")));
    EXPECT_EQ(test::ReadFile(dir.file("b/a.rules")).find("sid:9;"), std::string::npos);

    r = RunCli(dir, {"update", "nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no policy named nosuch"), std::string::npos);
}
