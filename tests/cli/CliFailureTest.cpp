// The command line when things go wrong: downloads that fail, rule sets beyond the unpack limits,
// a lock held by another run, and a command interrupted by a signal. Each leaves the policy and
// the settings as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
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

// An HTTP server on 127.0.0.1 serving a folder, with the made-up answers of the fixture script.
class Server {
  public:
    explicit Server(const std::string& root) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::string script = std::string(BRACKWELL_SOURCE_DIR) + "/tests/fixtures/update/http_server.py";
        std::string python = "/usr/bin/python3", folder = root;
        char* argv[] = {python.data(), script.data(), folder.data(), nullptr};
        posix_spawn(&m_pid, argv[0], &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        FILE* f = ::fdopen(fds[0], "r");
        if (!f || std::fscanf(f, "%d", &m_port) != 1) m_port = 0;
        if (f) std::fclose(f);
    }
    ~Server() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int port() const { return m_port; }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// The settings of a user with one web-updated policy whose rule set comes from `location`.
void WriteSettings(const test::TempDir& dir, const std::string& conf, const std::string& location,
                   int deadline = 600) {
    IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
    App app;
    app.platform.store = &store;
    app.dataDir = dir.file("data");
    PolicyEntry p;
    p.Name = "P";
    p.Dir = conf;
    p.IDS = "Snort 2.3.2";
    p.UpdateLoc = "Web";
    p.Ver = 2.3f;
    p.QuickCheck = false;
    app.policies = {p};
    app.settings.IDSVers = {{"Snort 2.3.2", location}};
    app.settings.DownloadDeadline = deadline;
    ASSERT_TRUE(SaveSettings(app));
}

std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] = test::ReadFile(e.path().string());
    return out;
}

} // namespace

TEST(CliUpdateFailure, AFailedDownloadKeepsTheVersionWritesNothingAndExitsOne) {
    test::TempDir dir;
    const std::string site = dir.file("site");
    // Each location's version file says a newer set is there; the set itself never arrives whole.
    const std::vector<std::string> paths = {"/status/404/snortrules.tar.gz", "/status/500/snortrules.tar.gz",
                                            "/truncated/snortrules.tar.gz", "/stall/snortrules.tar.gz",
                                            "/trickle/snortrules.tar.gz"};
    for (const auto& p : paths) {
        const std::string ver = site + p.substr(0, p.size() - 4) + ".ver";
        fs::create_directories(fs::path(ver).parent_path());
        test::WriteFile(ver, "SnortVer:2.4");
    }
    Server server(site);
    ASSERT_NE(server.port(), 0);
    const std::string conf = MakePolicy(dir, "pol");
    std::vector<std::string> locations;
    for (const auto& p : paths)
        locations.push_back(server.url(p));
    locations.push_back("http://127.0.0.1:1/snortrules.tar.gz"); // refused

    for (const auto& location : locations) {
        // The stalled and trickling servers are ended by the overall deadline (3 s here).
        WriteSettings(dir, conf, location, 3);
        const std::string settings = test::ReadFile(dir.file("cfg/Brackwell.ini"));
        const auto policy = Files(dir.file("pol"));
        CliRun r = RunCli(dir, {"update"});
        EXPECT_EQ(r.status, 1) << location << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.find("No new rules found"), std::string::npos) << location << "\n" << r.out;
        EXPECT_EQ(test::ReadFile(dir.file("cfg/Brackwell.ini")), settings) << location;
        EXPECT_EQ(Files(dir.file("pol")), policy) << location;
        EXPECT_LT(r.seconds, 20) << location;
    }
}

TEST(CliMergeFailure, ASetBeyondTheUnpackLimitsIsRefused) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    const auto policy = Files(dir.file("pol"));
    // 3 MB of one byte packs to a few kilobytes: far beyond 200 to 1.
    WriteTarGz(dir.file("bomb.tar.gz"), {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"},
                                         {"rules/a.rules", Rule(2, 1) + std::string(3 << 20, '#')}});
    CliRun r = RunCli(dir, {"merge", conf, dir.file("bomb.tar.gz")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
    EXPECT_EQ(Files(dir.file("pol")), policy);

    // Without the ratio, the per-member limit of the settings (1 MB here) refuses it.
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        store.write("Brackwell", "Settings", "chkNewRev", "False");
        store.write("Brackwell", "Settings", "UnpackRatio", "0");
        store.write("Brackwell", "Settings", "UnpackMemberMB", "1");
    }
    r = RunCli(dir, {"merge", conf, dir.file("bomb.tar.gz")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("more than 1048576 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(Files(dir.file("pol")), policy);

    // Within the limits the same set merges.
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        store.write("Brackwell", "Settings", "UnpackMemberMB", "8");
    }
    r = RunCli(dir, {"merge", conf, dir.file("bomb.tar.gz")});
    EXPECT_EQ(r.status, 3) << r.out << r.err; // worked and changed rules
}

TEST(CliLock, ALockOfAnotherRunIsHonouredAndKept) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    test::WriteFile(dir.file("set.rules"), Rule(1, 2));
    test::WriteFile(conf + ".tmp", "otherhost 4242\n");
    const auto policy = Files(dir.file("pol"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"merge", conf, dir.file("set.rules")}, {"save", conf}}) {
        CliRun r = RunCli(dir, args);
        EXPECT_EQ(r.status, 1) << args[0] << r.err;
        EXPECT_NE(r.err.find("open elsewhere"), std::string::npos) << args[0] << r.err;
        EXPECT_EQ(Files(dir.file("pol")), policy) << args[0];
    }
    // A run's own lock names its host and process, and is gone when it ends.
    fs::remove(conf + ".tmp");
    CliRun r = RunCli(dir, {"merge", conf, dir.file("set.rules")});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_FALSE(fs::exists(conf + ".tmp"));
}

TEST(CliInterrupt, CtrlCRemovesTheLockAndTheScratchFiles) {
    test::TempDir dir;
    const std::string site = dir.file("site");
    fs::create_directories(site + "/trickle");
    test::WriteFile(site + "/trickle/snortrules.ta.ver", "SnortVer:2.4");
    Server server(site);
    ASSERT_NE(server.port(), 0);
    const std::string conf = MakePolicy(dir, "pol");
    WriteSettings(dir, conf, server.url("/trickle/snortrules.tar.gz"));
    const std::string settings = test::ReadFile(dir.file("cfg/Brackwell.ini"));
    const auto policy = Files(dir.file("pol"));
    // Interrupted while the download trickles: the lock and the work folder exist by then.
    CliRun r = RunCli(dir, {"update"},
                      [&] { return fs::exists(conf + ".tmp") && fs::exists(dir.file("cache/MergeDir")); });
    EXPECT_EQ(r.status, 128 + SIGINT) << r.out << r.err;
    EXPECT_LT(r.seconds, 20);
    EXPECT_FALSE(fs::exists(conf + ".tmp")) << "the lock would block every later run";
    EXPECT_FALSE(fs::exists(dir.file("cache/MergeDir")));
    EXPECT_EQ(Files(dir.file("pol")), policy);
    EXPECT_EQ(test::ReadFile(dir.file("cfg/Brackwell.ini")), settings);
}

TEST(CliInterrupt, CtrlCEndsTheChildProcess) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    // A Snort that writes its process id and then takes its time.
    const std::string snort = dir.file("snort");
    test::WriteFile(snort, "#!/bin/sh\necho $$ > " + dir.file("snort.pid") + "\nexec sleep 30\n");
    fs::permissions(snort, fs::perms::owner_all);
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        App app;
        app.platform.store = &store;
        app.dataDir = dir.file("data");
        PolicyEntry p;
        p.Name = "P";
        p.Dir = conf;
        app.policies = {p};
        app.settings.SnortEXELoc = snort;
        ASSERT_TRUE(SaveSettings(app));
    }
    CliRun r = RunCli(dir, {"test", "P"}, [&] { return !test::ReadFile(dir.file("snort.pid")).empty(); });
    EXPECT_EQ(r.status, 128 + SIGINT) << r.out << r.err;
    const pid_t child = std::stoi(test::ReadFile(dir.file("snort.pid")));
    // The child was ended and reaped by the program before it exited.
    EXPECT_NE(::kill(child, 0), 0) << "the Snort child outlived the command";
}

TEST(CliCheck, NamesMissingIncludesAndWritesNothingItSaysItSets) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    test::WriteFile(conf, "include $RULE_PATH/a.rules\ninclude $RULE_PATH/gone.rules\n# include old.rules\n");
    test::WriteFile(dir.file("pol/a.rules"), Rule(7, 1) + Rule(7, 2));
    const auto policy = Files(dir.file("pol"));
    CliRun r = RunCli(dir, {"check", conf});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("Missing include file: $RULE_PATH/gone.rules"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("old.rules"), std::string::npos) << "a commented-out include is no error";
    EXPECT_NE(r.out.find("Duplicate SID: 7 would set SID Value to: "), std::string::npos) << r.out;
    EXPECT_EQ(Files(dir.file("pol")), policy);
}
