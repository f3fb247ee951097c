#pragma once
#include "platform/ProcessRunner.h"

namespace bw {

// Runs programs with fork/exec from an argument vector. The child gets its own session (so no
// terminal prompt can reach it), /dev/null as standard input, and pipes for its output.
class PosixProcessRunner : public ProcessRunner {
  public:
    ProcessResult run(const std::vector<std::string>& argv, bool hidden = true,
                      const std::atomic<bool>* cancel = nullptr, const std::string& workDir = {}) override;
    bool startDetached(const std::vector<std::string>& argv, const std::string& workDir = {}) override;
};

} // namespace bw
