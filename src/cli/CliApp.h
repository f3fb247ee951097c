#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <functional>
#include <ostream>

#include "app/App.h"
#include "platform/DataPaths.h"
#include "platform/IniSettingsStore.h"
#include "platform/ProcessRunner.h"
#include "platform/QuietPrompter.h"
#include "platform/SyslogSystemLog.h"

namespace bw::cli {

// How much a command prints: -q nothing but errors (and what it was asked to list), -v every
// step as a line of its own.
enum class Verbosity { Quiet, Normal, Verbose };
void SetVerbosity(Verbosity v);
Verbosity CurrentVerbosity();
// Where a verb reports what it did: standard output, nothing under -q.
std::ostream& Say();
// A step of a long run: on a terminal one line that overwrites itself; with -v (and no terminal)
// the text as a line of its own; otherwise nothing.
void Progress(const std::string& text);
// Ends a progress line on the terminal, so that what follows starts a line of its own.
void EndProgress();

// Writes the one log entry of a verb run (the program's log file and, as the settings say, the
// system log): the command and how it ended.
void LogVerbRun(const std::string& verb, const std::vector<std::string>& args, int status);

// Message boxes become lines on stderr ("brackwell-cli: title: text" on one line) and get the
// quiet prompter's cautious answer; every other question is closed.
class StderrPrompter : public QuietPrompter {
  public:
    MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) override;
};

// The program's state loaded as the main window loads it: paths from the environment, the settings
// file, GetSettings with no questions.
struct CliSession {
    DataPaths paths;
    std::unique_ptr<IniSettingsStore> store;
    QuietPrompter prompter;
    SyslogSystemLog systemLog;
    App app;
};

// False with a reason when the settings file exists but cannot be read.
bool OpenSession(CliSession& session, std::string& error);

// Ctrl+C and SIGTERM end a command cleanly: the handler wakes a thread that stops the child
// processes started through InterruptibleRunner, runs the cleanup steps, removes the registered
// temporary files and folders, and ends the program with 128 + the signal's number.
void InstallInterruptCleanup();
// Registers a file or folder to remove when the command is interrupted; Forget takes it back
// (a lock that was released, a file kept on purpose).
void RemoveOnInterrupt(const std::string& path);
void ForgetOnInterrupt(const std::string& path);
// Set once the command has been interrupted.
const std::atomic<bool>& Interrupted();

// A temporary file or folder that goes away with the object and with an interrupted command.
class ScratchPath {
  public:
    explicit ScratchPath(std::string path);
    ~ScratchPath();
    ScratchPath(const ScratchPath&) = delete;
    ScratchPath& operator=(const ScratchPath&) = delete;
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

// Runs programs as the wrapped runner does, and ends them when the command is interrupted. A
// program ended at its time limit is told of through onTimeout (on stderr without one).
class InterruptibleRunner : public ProcessRunner {
  public:
    explicit InterruptibleRunner(ProcessRunner& inner) : m_inner(inner) {}
    ProcessResult run(const std::vector<std::string>& argv, bool hidden = true,
                      const std::atomic<bool>* cancel = nullptr, const std::string& workDir = {}) override;
    bool startDetached(const std::vector<std::string>& argv, const std::string& workDir = {}) override {
        return m_inner.startDetached(argv, workDir);
    }
    std::function<void(const std::string& message)> onTimeout;

  private:
    ProcessResult runInner(const std::vector<std::string>& argv, bool hidden, const std::atomic<bool>* cancel,
                           const std::string& workDir);
    ProcessRunner& m_inner;
};

// "list policies" / "list sensors": one line per record, tab-separated.
int RunList(const std::vector<std::string>& args);

} // namespace bw::cli
