#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/DataPaths.h"
#include "platform/IniSettingsStore.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

namespace bw::cli {

// Puts no question to anyone: every box gets its cautious answer (No, Cancel, OK for a lone OK),
// every input and dialog is closed. The command line runs without a terminal as well as with one.
class NoQuestionsPrompter : public Prompter {
  public:
    MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) override;
    std::optional<std::string> input(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> password(const std::string&) override { return std::nullopt; }
    NewVarAnswer askNewVariable(const std::string&, const std::vector<std::string>&) override { return {}; }
    NewClassAnswer askNewClass(const std::string&, const std::vector<std::string>&) override { return {}; }
    bool editClassification(ClassificationFields&, const std::string&, bool) override { return false; }
};

// The program's state loaded as the main window loads it: paths from the environment, the settings
// file, GetSettings with no questions.
struct CliSession {
    DataPaths paths;
    std::unique_ptr<IniSettingsStore> store;
    NoQuestionsPrompter prompter;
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

// Runs programs as the wrapped runner does, and ends them when the command is interrupted.
class InterruptibleRunner : public ProcessRunner {
  public:
    explicit InterruptibleRunner(ProcessRunner& inner) : m_inner(inner) {}
    ProcessResult run(const std::vector<std::string>& argv, bool hidden = true,
                      const std::atomic<bool>* cancel = nullptr, const std::string& workDir = {}) override;
    bool startDetached(const std::vector<std::string>& argv, const std::string& workDir = {}) override {
        return m_inner.startDetached(argv, workDir);
    }

  private:
    ProcessRunner& m_inner;
};

// "list policies" / "list sensors": one line per record, tab-separated.
int RunList(const std::vector<std::string>& args);

} // namespace bw::cli
