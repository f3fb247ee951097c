#pragma once
#include <atomic>
#include <string>
#include <string_view>

namespace bw {

class ProcessRunner;

// The line of Snort's output that carries its message: the third element from the end when the
// output is split at line feeds.
std::string SnortErrorLine(const std::string& output);
// The ERROR line Snort's output holds (SnortErrorLine when that is one, else the first), or empty
// text when there is none.
std::string FirstErrorLine(const std::string& output);

// Where an ERROR line points: "ERROR: a.rules(2) Unknown rule option" (2.9) and
// "ERROR: Warning: a.rules(2) => Unknown keyword" (2.3) both name a.rules, line 2. False when the
// line names no file and line.
bool SnortErrorPlace(std::string_view errorLine, std::string& file, int& line);

// What `snort -T` made of a policy.
struct SnortVerdict {
    bool started = false;   // Snort ran (error says why not)
    bool passed = false;    // exit status 0 and no ERROR line
    std::string error;      // why it could not run, or how it ended without an ERROR line
    std::string startError; // the runner's reason when it could not start Snort
    std::string errorLine;  // Snort's ERROR line, as printed
    std::string file;       // the file and line it names, the file as found on disk
    int line = 0;
    std::string rule;   // the rule at that place: gid:sid "msg", when the line holds one
    std::string output; // everything Snort printed on standard error

    // One line for a report: the error, the place and the rule it names.
    std::string describe() const;
};

// Runs Snort's configuration test on conf (logging into logDir, the conf's folder when empty) and
// reads the result.
// Snort failed when it printed an ERROR line, whatever its exit status, and when it crashed or
// exited non-zero, whatever its output. A relative file in the error is looked for beside conf.
SnortVerdict RunSnortTest(ProcessRunner& runner, const std::string& exe, const std::string& conf,
                          const std::atomic<bool>* cancel = nullptr, const std::string& logDir = {});

// The gid:sid "msg" of a rule line, or empty text when it holds no sid.
std::string RuleLabel(std::string_view ruleLine);

} // namespace bw
