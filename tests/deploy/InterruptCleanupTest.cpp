// A command line stopped by SIGINT or SIGTERM leaves no password file and no running transfer.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "DeployServers.h"
#include "deploy/SecureCopy.h"
#include "platform/CleanupRegistry.h"
#include "platform/PosixProcessRunner.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Runs the registered cleanup, then leaves with 130, the status the test checks. _exit skips
// atexit handlers.
extern "C" void OnSignal(int) {
    CleanupOnSignal();
    ::_exit(130);
}

// A process that is gone or only waits to be reaped.
bool Ended(pid_t pid) {
    // With no stat file the process is gone, and it counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state is the character two past the last ')', because the command name in parentheses
    // may itself hold ')' or spaces. 'Z' means a zombie waiting to be reaped.
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Polls up to 500 times 10 ms apart, about 5 s, for a non-empty first line. An empty string means
// it timed out.
std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::string text;
        if (std::getline(in, text) && !text.empty()) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(InterruptCleanup, SignalRemovesThePasswordFileAndEndsTheChild) {
    for (int sig : {SIGINT, SIGTERM}) {
        TempDir work;
        const std::string report = work.file("pwpath"), childPid = work.file("childpid");
        pid_t cli = ::fork();
        ASSERT_GE(cli, 0);
        // The forked child stands in for the command line: it installs the handlers, makes the
        // password file and reports its path.
        if (cli == 0) {
            std::signal(SIGINT, OnSignal);
            std::signal(SIGTERM, OnSignal);
            PasswordFile pw("secret", work.str());
            { std::ofstream(report) << pw.path() << "\n"; }
            PosixProcessRunner runner;
            // exec keeps the shell's pid, so childpid holds the pid of sleep itself.
            runner.run({"/bin/sh", "-c", "echo $$ > '" + childPid + "'; exec sleep 30"});
            ::_exit(0); // not reached: the signal ends the process first
        }
        const std::string pwPath = WaitForFile(report);
        const std::string pidText = WaitForFile(childPid);
        ASSERT_FALSE(pwPath.empty());
        ASSERT_FALSE(pidText.empty());
        EXPECT_TRUE(fs::exists(pwPath));
        ::kill(cli, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(cli, &status, 0), cli);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << sig;
        // Both the file and its folder must be gone.
        EXPECT_FALSE(fs::exists(pwPath)) << sig;
        EXPECT_FALSE(fs::exists(fs::path(pwPath).parent_path())) << sig;
        const pid_t sleeper = static_cast<pid_t>(std::stol(pidText));
        bool ended = false;
        // Allows about 2 s for the sleeper to end.
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = Ended(sleeper);
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ended) << "the transfer outlived the interrupted command, signal " << sig;
        // Kills a leftover sleeper so that a failed run does not leave it behind.
        if (!ended) ::kill(sleeper, SIGKILL);
    }
}

} // namespace
} // namespace bw
