#pragma once
#include <chrono>
#include <functional>

#include "platform/ProcessRunner.h"

namespace bw {

// Runs programs with fork/exec from an argument vector. The child gets its own session and process
// group (so no terminal prompt can reach it), /dev/null as standard input, and pipes for its
// output. A cancel or the time limit ends the whole group: SIGTERM, then SIGKILL after the grace.
class PosixProcessRunner : public ProcessRunner {
  public:
    ProcessResult run(const std::vector<std::string>& argv, bool hidden = true,
                      const std::atomic<bool>* cancel = nullptr, const std::string& workDir = {}) override;
    bool startDetached(const std::vector<std::string>& argv, const std::string& workDir = {}) override;

    // Seconds a program may run, from its argument vector; 0 or less, or no function: no limit.
    std::function<int(const std::vector<std::string>& argv)> timeLimit;
    std::chrono::milliseconds grace{2000};
};

// "1 second", "90 seconds", "2 minutes".
std::string DurationText(int seconds);

} // namespace bw
