/*
 * Shared parts of the command-line tool: tab-separated output rows, messages that honour the
 * verbosity with a one-line progress display on terminals, logging of each verb run to the app's
 * log file, and opening a settings session. Interrupt handling runs through a pipe: the
 * SIGINT/SIGTERM handler only writes the signal number into it, and a detached watcher thread
 * reads it, sets the interrupted flag, waits up to four seconds for children counted by
 * InterruptibleRunner, removes the paths registered for cleanup, and exits with 128 plus the
 * signal. InstallInterruptCleanup has to run first for any of this to happen; ScratchPath and
 * RemoveOnInterrupt feed the cleanup set.
 */
#include "cli/CliApp.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "app/SettingsIO.h"
#include "platform/Re2PatternSet.h"

namespace bw::cli {

namespace {

// Tabs and line breaks inside a field would break the one-line-per-record output.
std::string Field(const std::string& s) {
    // Each such character becomes a space, so "a\tb" prints as "a b".
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// Fields are joined by tabs, one record per line.
void PrintRow(const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) std::cout << '\t';
        std::cout << Field(fields[i]);
    }
    std::cout << '\n';
}

// Interrupt state. The handler only writes a byte into a pipe; the watcher thread does the work
// outside the signal context.
int g_wakeFd[2] = {-1, -1};
std::atomic<bool> g_interrupted{false};
// Counted by InterruptibleRunner::runInner so the watcher can wait for running children.
std::atomic<int> g_runningChildren{0};
std::mutex g_pathsMutex;
// The set of paths to remove on interrupt; every access holds g_pathsMutex because the watcher
// thread reads it.
std::set<std::string>& CleanupPaths() {
    static std::set<std::string> paths;
    return paths;
}

extern "C" void OnInterruptSignal(int sig) {
    const unsigned char b = static_cast<unsigned char>(sig);
    // write() is async-signal-safe; its result is discarded, and the signal number is cut to one
    // byte.
    if (g_wakeFd[1] >= 0) (void)!::write(g_wakeFd[1], &b, 1);
}

void WatchInterrupts() {
    unsigned char sig = 0;
    // Blocks until one byte arrives; a failed read simply retries.
    while (::read(g_wakeFd[0], &sig, 1) != 1) {
    }
    g_interrupted = true;
    // The runner sends the child TERM, then KILL two seconds later, and reaps it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // Checks every 20 ms, ending when no child is counted or the time is up.
    while (g_runningChildren.load() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> guard(g_pathsMutex);
        for (const auto& p : CleanupPaths()) {
            std::error_code ec;
            // Errors go into ec instead of throwing, so one failed removal does not stop the rest.
            std::filesystem::remove_all(p, ec);
        }
    }
    std::cerr << "brackwell-cli: interrupted\n";
    std::cerr.flush();
    // The streams are flushed by hand because _exit runs no destructors or exit handlers; SIGINT,
    // 2, exits with 130.
    std::cout.flush();
    ::_exit(128 + sig);
}

Verbosity g_verbosity = Verbosity::Normal;
bool g_progressShown = false;

bool StdoutIsTerminal() {
    // Checked once and cached for the whole run.
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

} // namespace

void SetVerbosity(Verbosity v) {
    g_verbosity = v;
}

Verbosity CurrentVerbosity() {
    return g_verbosity;
}

std::ostream& Say() {
    // A stream with no buffer: writes to it set its fail state and print nothing.
    static std::ostream nowhere(nullptr);
    if (g_verbosity == Verbosity::Quiet) return nowhere;
    // A progress line is cleared first, so a message never lands after it on the same line.
    EndProgress();
    return std::cout;
}

void Progress(const std::string& text) {
    if (g_verbosity == Verbosity::Quiet) return;
    if (StdoutIsTerminal()) {
        // Back to the start of the line, the text, and the rest of the old text cleared.
        std::size_t from = text.find_first_not_of(' ');
        std::cout << '\r' << (from == std::string::npos ? std::string() : text.substr(from)) << "\x1b[K"
                  << std::flush;
        g_progressShown = true;
    } else if (g_verbosity == Verbosity::Verbose) {
        // When output is not a terminal, only Verbose prints progress, one text per line.
        std::cout << text << "\n" << std::flush;
    }
}

void EndProgress() {
    // Only a shown progress line gets cleared.
    if (!g_progressShown) return;
    g_progressShown = false;
    std::cout << "\r\x1b[K" << std::flush;
}

void LogVerbRun(const std::string& verb, const std::vector<std::string>& args, int status) {
    // Builds its own App apart from any session, only to write one log entry.
    const DataPaths paths = DataPaths::FromEnvironment();
    std::error_code ec;
    // Read as the session reads it, without its warnings: the verb has given them already.
    IniSettingsStore store(paths.settingsFile);
    QuietPrompter quiet;
    SyslogSystemLog systemLog;
    App app;
    app.platform.store = &store;
    app.platform.prompter = &quiet;
    app.platform.systemLog = &systemLog;
    app.dataDir = paths.dataDir;
    // When the settings file could not be read, defaults stay.
    if (store.loadError().empty()) GetSettings(app);
    app.attachLog();
    // Without a data directory nothing is logged.
    if (!std::filesystem::is_directory(app.dataDir, ec)) return;
    app.log.OpenLogFile(app.logFilePath());
    std::string text = "brackwell-cli " + verb;
    for (const auto& a : args)
        text += " " + a;
    // merge and update end with 3 when they worked and changed rules.
    if (status == 0 || status == 3)
        app.log.info(text + (status == 3 ? ": done, rules changed" : ": done"));
    else
        app.log.error(text + (status == 2 ? ": bad usage" : ": failed") + " (exit status " +
                      std::to_string(status) + ")");
    app.log.SaveLogFile(app.logFilePath());
}

void InstallInterruptCleanup() {
    // Runs once: a second call, or a pipe that cannot be made, does nothing; O_CLOEXEC keeps the
    // pipe out of child processes.
    if (g_wakeFd[0] >= 0 || ::pipe2(g_wakeFd, O_CLOEXEC) != 0) return;
    std::thread(WatchInterrupts).detach();
    struct sigaction sa {};
    sa.sa_handler = &OnInterruptSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets interrupted system calls in other threads resume.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void RemoveOnInterrupt(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_pathsMutex);
    CleanupPaths().insert(path);
}

void ForgetOnInterrupt(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_pathsMutex);
    CleanupPaths().erase(path);
}

const std::atomic<bool>& Interrupted() {
    return g_interrupted;
}

// The path is registered at once, so an interrupt removes it too.
ScratchPath::ScratchPath(std::string path) : m_path(std::move(path)) {
    RemoveOnInterrupt(m_path);
}

ScratchPath::~ScratchPath() {
    // It is unregistered before removal; removal errors are ignored.
    ForgetOnInterrupt(m_path);
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ProcessResult InterruptibleRunner::run(const std::vector<std::string>& argv, bool hidden,
                                       const std::atomic<bool>* cancel, const std::string& workDir) {
    ProcessResult r = runInner(argv, hidden, cancel, workDir);
    // A timed-out run's error goes to onTimeout when set, else to stderr.
    if (r.timedOut) {
        if (onTimeout)
            onTimeout(r.error);
        else
            std::cerr << "brackwell-cli: " << r.error << "\n";
    }
    return r;
}

ProcessResult InterruptibleRunner::runInner(const std::vector<std::string>& argv, bool hidden,
                                            const std::atomic<bool>* cancel, const std::string& workDir) {
    // Counted before the interrupt check, and Done decrements on every return, so the watcher
    // never misses a child.
    ++g_runningChildren;
    struct Done {
        ~Done() { --g_runningChildren; }
    } done;
    // Once interrupted, no new child is started.
    if (g_interrupted) {
        ProcessResult r;
        r.error = "interrupted";
        r.cancelled = true;
        return r;
    }
    // Without a caller's flag the inner runner watches the interrupt flag itself.
    if (!cancel) return m_inner.run(argv, hidden, &g_interrupted, workDir);
    // The runner watches one flag: this one follows the caller's and the interrupt.
    std::atomic<bool> either{false}, finished{false};
    // Polls every 20 ms, so a cancel can take that long to reach the child.
    std::thread relay([&] {
        while (!finished.load()) {
            if (cancel->load() || g_interrupted.load()) either = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    ProcessResult r = m_inner.run(argv, hidden, &either, workDir);
    // The relay reads these locals by reference, so it has to be stopped and joined before
    // returning.
    finished = true;
    relay.join();
    return r;
}

MsgAnswer StderrPrompter::message(const std::string& text, const std::string& title, MsgIcon icon,
                                  MsgButtons buttons) {
    std::string flat = text;
    for (auto& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    // Line breaks are flattened so each message takes one stderr line; the quiet answer gets the
    // original text.
    std::cerr << "brackwell-cli: " << title << ": " << flat << "\n";
    return QuietPrompter::message(text, title, icon, buttons);
}

bool OpenSession(CliSession& s, std::string& error) {
    s.paths = DataPaths::FromEnvironment();
    s.store = std::make_unique<IniSettingsStore>(s.paths.settingsFile);
    // A settings file that cannot be read ends the session with its message.
    if (!s.store->loadError().empty()) {
        error = s.store->loadError();
        return false;
    }
    s.app.platform.store = s.store.get();
    s.app.platform.prompter = &s.prompter;
    s.app.platform.systemLog = &s.systemLog;
    s.app.platform.makePatternSet = &MakeRe2PatternSet;
    s.app.attachLog();
    s.app.dataDir = s.paths.dataDir;
    s.app.cacheDir = s.paths.cacheDir;
    s.app.installDataDir = s.paths.installDataDir;
    const SettingsLoadResult loaded = GetSettings(s.app);
    // A partly read file still opens the session, with a warning listing the problems.
    if (!loaded.complete && !loaded.problems.empty())
        std::cerr << "brackwell-cli: warning: these settings could not be read (defaults used; the file is "
                     "not saved over):\n"
                  << DescribeSettingsProblems(loaded.problems);
    return true;
}

int RunList(const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != "policies" && args[0] != "sensors")) {
        std::cerr << "brackwell-cli: usage: list policies|sensors\n";
        // Status 2 marks bad usage.
        return 2;
    }
    CliSession s;
    std::string error;
    if (!OpenSession(s, error)) {
        std::cerr << "brackwell-cli: " << error << "\n";
        return 1;
    }
    const App& app = s.app;
    if (args[0] == "policies") {
        // Columns of the policy list: Policy Name, Location, IDS System, Description, Ruleset Version.
        for (size_t i = 0; i < app.policies.size(); ++i) {
            const PolicyEntry& p = app.policies[i];
            // Each row starts with its zero-based position in the list.
            PrintRow({std::to_string(i), p.Name, p.Dir, p.IDS, p.Desc, SingleText(p.Ver)});
        }
    } else {
        // Columns of the sensor list: Name, Policy Status, Policy, IP Address, Version, Info. A policy
        // that no longer exists shows as empty, as in the window.
        for (size_t j = 0; j < app.sensors.size(); ++j) {
            const SensorEntry& e = app.sensors[j];
            bool known = false;
            for (const auto& p : app.policies)
                known = known || p.Name == e.Policy;
            PrintRow(
                {std::to_string(j), e.Name, e.Status, known ? e.Policy : std::string(), e.IP, e.IDS, e.Info});
        }
    }
    std::cout.flush();
    // A failed write, such as to a closed pipe, gives status 1.
    if (!std::cout) {
        std::cerr << "brackwell-cli: cannot write the list\n";
        return 1;
    }
    return 0;
}

} // namespace bw::cli
