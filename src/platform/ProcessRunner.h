#pragma once
#include <atomic>
#include <string>
#include <vector>

namespace bw {

struct ProcessResult {
    bool started = false;
    int exitCode = -1;
    std::string stdErr;
    std::string stdOut;
    std::string error; // why it could not start or was ended, empty otherwise
    bool cancelled = false;
    bool timedOut = false; // ended at its time limit (error names the program and the limit)
};

// Starts programs from argument vectors; never through a shell.
class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Runs argv[0] with the rest as arguments and waits; hidden means no window of its own.
    virtual ProcessResult run(const std::vector<std::string>& argv, bool hidden = true,
                              const std::atomic<bool>* cancel = nullptr, const std::string& workDir = {}) = 0;
    // Starts without waiting; true when the program started.
    virtual bool startDetached(const std::vector<std::string>& argv, const std::string& workDir = {}) = 0;
};

} // namespace bw
