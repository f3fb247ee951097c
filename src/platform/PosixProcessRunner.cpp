#include "platform/PosixProcessRunner.h"

#include "platform/CleanupRegistry.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bw {

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void closeAll() {
        for (int& f : fd) {
            if (f >= 0) ::close(f);
            f = -1;
        }
    }
};

std::vector<char*> MakeArgv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// In the child: detach, wire the standard streams and exec. Never returns; reports errno
// through errFd when exec fails.
[[noreturn]] void ExecChild(char* const* args, const std::string& workDir, int outFd, int errFd,
                            int reportFd) {
    ::setsid();
    int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) ::dup2(devNull, 0);
    ::dup2(outFd >= 0 ? outFd : devNull, 1);
    ::dup2(errFd >= 0 ? errFd : devNull, 2);
    signal(SIGPIPE, SIG_DFL);
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
        int e = errno;
        (void)!::write(reportFd, &e, sizeof e);
        ::_exit(127);
    }
    ::execvp(args[0], args);
    int e = errno;
    (void)!::write(reportFd, &e, sizeof e);
    ::_exit(127);
}

// Reads the exec report: 0 when the program started, else the errno of the failure.
int ReadReport(int fd) {
    int e = 0;
    ssize_t n;
    do {
        n = ::read(fd, &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    return n == sizeof e ? e : 0;
}

} // namespace

ProcessResult PosixProcessRunner::run(const std::vector<std::string>& argv, bool /*hidden*/,
                                      const std::atomic<bool>* cancel, const std::string& workDir) {
    ProcessResult r;
    if (argv.empty() || argv[0].empty()) {
        r.error = "no program given";
        return r;
    }
    Pipe out, err, report;
    if (!out.open() || !err.open() || !report.open()) {
        r.error = std::strerror(errno);
        out.closeAll();
        err.closeAll();
        report.closeAll();
        return r;
    }
    auto args = MakeArgv(argv);
    // An interrupt between the fork and the registration would leave the child unknown to the
    // clean-up that ends it: the two happen with SIGINT and SIGTERM held back.
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    pid_t pid = ::fork();
    if (pid == 0) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ExecChild(args.data(), workDir, out.fd[1], err.fd[1], report.fd[1]);
    }
    const int childSlot = pid > 0 ? RegisterChild(pid) : -1;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        r.error = std::strerror(errno);
        out.closeAll();
        err.closeAll();
        report.closeAll();
        return r;
    }

    ::close(out.fd[1]);
    ::close(err.fd[1]);
    ::close(report.fd[1]);
    out.fd[1] = err.fd[1] = report.fd[1] = -1;
    if (int e = ReadReport(report.fd[0]); e != 0) {
        report.closeAll();
        out.closeAll();
        err.closeAll();
        ::waitpid(pid, nullptr, 0);
        UnregisterChild(childSlot);
        r.error = std::strerror(e);
        return r;
    }
    report.closeAll();
    r.started = true;

    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.stdOut, &r.stdErr};
    int openCount = 2;
    bool killed = false;
    const auto startedAt = std::chrono::steady_clock::now();
    auto killedAt = startedAt;
    const int limit = timeLimit ? timeLimit(argv) : 0;
    // Ends the child's group on a cancel or at the time limit; true once the child should be gone.
    auto watch = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!killed && cancel && cancel->load()) r.cancelled = true;
        if (!killed && limit > 0 && now - startedAt >= std::chrono::seconds(limit)) {
            r.timedOut = true;
            std::string name = argv[0].substr(argv[0].find_last_of('/') + 1);
            r.error =
                name + " did not finish within its time limit of " + DurationText(limit) + " and was ended";
        }
        if (!killed && (r.cancelled || r.timedOut)) {
            ::kill(-pid, SIGTERM);
            killed = true;
            killedAt = now;
        }
        if (killed && now - killedAt > grace) ::kill(-pid, SIGKILL);
    };
    char buf[65536];
    while (openCount > 0) {
        watch();
        int n = ::poll(fds, 2, 100);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --openCount;
            }
        }
    }
    out.fd[0] = err.fd[0] = -1;
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);

    // A child that closed its output may still run: the limit and a cancel hold until it ends.
    // It is waited for without being reaped, so that it leaves the table before its number can
    // be reused.
    for (;;) {
        siginfo_t info{};
        const int w = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((w == 0 && info.si_pid == pid) || (w < 0 && errno != EINTR)) break;
        watch();
        ::usleep(20 * 1000);
    }
    UnregisterChild(childSlot);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.exitCode = 128 + WTERMSIG(status);
    // The child's session may leave helpers behind after a cancel.
    if (killed) ::kill(-pid, SIGKILL);
    return r;
}

std::string DurationText(int seconds) {
    if (seconds % 60 == 0 && seconds >= 120) return std::to_string(seconds / 60) + " minutes";
    if (seconds == 60) return "1 minute";
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

bool PosixProcessRunner::startDetached(const std::vector<std::string>& argv, const std::string& workDir) {
    if (argv.empty() || argv[0].empty()) return false;
    Pipe report;
    if (!report.open()) return false;
    auto args = MakeArgv(argv);
    pid_t pid = ::fork();
    if (pid < 0) {
        report.closeAll();
        return false;
    }
    if (pid == 0) {
        // The intermediate child exits at once so the program is never left as our zombie.
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        ExecChild(args.data(), workDir, -1, -1, report.fd[1]);
    }
    ::close(report.fd[1]);
    report.fd[1] = -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int e = ReadReport(report.fd[0]);
    report.closeAll();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && e == 0;
}

} // namespace bw
