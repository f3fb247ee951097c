// Running the built brackwell-cli from the CLI tests, and the small policies and rule sets they
// feed it.
#pragma once
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "support/TestEnv.h"

namespace bw::test::cli {

namespace fs = std::filesystem;

// seconds is the wall time from start until the program was reaped.
struct CliRun {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
    double seconds = 0;
};

// BRACKWELL_BINARY_DIR is the build folder, taken from a compile-time definition.
inline std::string CliExe() {
    return std::string(BRACKWELL_BINARY_DIR) + "/src/brackwell-cli";
}

// The program's folders inside dir: cfg, data, cache and home.
inline std::vector<std::string> CliEnvironment(const test::TempDir& dir) {
    // This list is the whole environment, and nothing is inherited. HOME points inside dir so no
    // real user files are read. PATH holds only system folders, so outside tools are named by full
    // path.
    return {"BRACKWELL_CONFIG_DIR=" + dir.file("cfg"), "BRACKWELL_DATA_DIR=" + dir.file("data"),
            "BRACKWELL_CACHE_DIR=" + dir.file("cache"), "HOME=" + dir.file("home"), "PATH=/usr/bin:/bin"};
}

// Runs the built program with its own folders. When `whenReady` is given it is polled while the
// program runs; once it returns true the program gets SIGINT. Standard input is read from stdinFile.
inline CliRun RunCli(const test::TempDir& dir, std::vector<std::string> args,
                     std::function<bool()> whenReady = {}, const std::string& stdinFile = "/dev/null") {
    const std::string exe = CliExe();
    CliRun r;
    std::vector<std::string> env = CliEnvironment(dir);
    // The files are truncated on every run, so they hold only the latest run's output.
    const std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv[0] is the program path. The pointers taken below refer into args and env, which stay
    // alive until the function returns.
    args.insert(args.begin(), exe);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno. On failure, status stays at
    // -1.
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << exe;
        return r;
    }
    int st = 0;
    bool signalled = false;
    // The loop polls every 20 ms without blocking, so whenReady can be checked. SIGINT is sent at
    // most once.
    for (;;) {
        const pid_t done = ::waitpid(pid, &st, WNOHANG);
        if (done == pid) break;
        if (whenReady && !signalled && whenReady()) {
            ::kill(pid, SIGINT);
            signalled = true;
        }
        // After 60 seconds the program is killed, and the loop goes on until waitpid reaps it.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "brackwell-cli did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A program killed by SIGKILL (signal 9), for example, reports 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = test::ReadFile(outPath);
    r.err = test::ReadFile(errPath);
    return r;
}

// Runs the built program with a pseudo-terminal as its standard input, output and error; out
// holds everything it wrote there.
inline CliRun RunCliOnTerminal(const test::TempDir& dir, std::vector<std::string> args) {
    const std::string exe = CliExe();
    std::vector<std::string> env = CliEnvironment(dir);
    // TERM=dumb is set so the program sees a terminal without relying on a full terminal type.
    env.push_back("TERM=dumb");
    args.insert(args.begin(), exe);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    CliRun r;
    int master = -1;
    const auto start = std::chrono::steady_clock::now();
    // forkpty makes the terminal's far side the child's input, output and error. Its errors
    // therefore land in out, and err stays empty.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return r;
    }
    char buf[4096];
    for (;;) {
        // All output is drained before waitpid, so the child never blocks on a full terminal
        // buffer.
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            r.out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // EIO once the program has closed its side
    }
    ::close(master);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// Builds one rule line whose sid and rev are the arguments, with msg "m" followed by the sid.
// Rule(9, 1) gives sid:9; rev:1.
inline std::string Rule(int sid, int rev) {
    return "alert tcp any any -> any 80 (msg:\"m" + std::to_string(sid) + "\"; sid:" + std::to_string(sid) +
           "; rev:" + std::to_string(rev) + ";)\n";
}

// Creates a folder named name with a snort.conf that includes a.rules, and an a.rules holding "#
// a" and sid 1 rev 1. It returns the conf path. Calling it again overwrites both files.
inline std::string MakePolicy(const test::TempDir& dir, const std::string& name) {
    fs::create_directories(dir.file(name));
    test::WriteFile(dir.file(name + "/snort.conf"), "include $RULE_PATH/a.rules\n");
    test::WriteFile(dir.file(name + "/a.rules"), "# a\n" + Rule(1, 1));
    return dir.file(name + "/snort.conf");
}

// Writes a gzip-compressed archive whose members are regular files with mode 0644, in the given
// order.
inline void WriteTarGz(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& members) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& [name, data] : members) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        // The size is set before the header is written, because the header records it and the data
        // written next must match it.
        archive_entry_set_size(e, la_int64_t(data.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace bw::test::cli
