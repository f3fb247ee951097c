/*
 * Runs Snort in configuration-test mode on a policy file and turns the result into a SnortVerdict.
 * RunSnortTest starts the process, keeps its stderr, and picks an ERROR line with FirstErrorLine,
 * which prefers the line SnortErrorLine finds third from the end. SnortErrorPlace takes a file and
 * line number from that line. The file is resolved against the configuration's folder, and
 * RuleLabel names the rule on that line by gid, sid and msg. describe turns the verdict into one
 * sentence.
 */
#include "rules/SnortTest.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "app/TextFile.h"
#include "platform/ProcessRunner.h"
#include "rules/TextHelpers.h"

namespace bw {

namespace fs = std::filesystem;

namespace {

// True when the first non-blank text starts with "ERROR"; an empty or all-blank line never counts.
bool IsErrorLine(std::string_view line) {
    const size_t at = line.find_first_not_of(" \t");
    return at != std::string_view::npos && line.substr(at).starts_with("ERROR");
}

// The value of a rule option ("sid:5;" gives "5"); msg's quotes are dropped.
std::string OptionValue(std::string_view rule, std::string_view name) {
    const size_t open = rule.find('(');
    if (open == std::string_view::npos) return {};
    size_t at = open + 1;
    while (at < rule.size()) {
        while (at < rule.size() && (rule[at] == ' ' || rule[at] == '\t'))
            ++at;
        // An option runs to the next ';' outside quotes (msg may hold one, escaped or quoted).
        size_t end = at;
        bool quoted = false;
        // A backslash skips the character after it, so an escaped quote neither opens nor closes a
        // quoted run: (msg:"a;b"; sid:5;) splits into msg:"a;b" and sid:5.
        for (; end < rule.size(); ++end) {
            if (rule[end] == '\\' && end + 1 < rule.size()) {
                ++end;
                continue;
            }
            if (rule[end] == '"') quoted = !quoted;
            if (!quoted && (rule[end] == ';' || rule[end] == ')')) break;
        }
        const std::string_view option = rule.substr(at, end - at);
        const size_t colon = option.find(':');
        if (colon != std::string_view::npos && TrimSpaces(option.substr(0, colon)) == name) {
            std::string value = TrimSpaces(option.substr(colon + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
        // A ')' outside quotes ends the option list, so text after it is never searched.
        if (end >= rule.size() || rule[end] == ')') break;
        at = end + 1;
    }
    return {};
}

} // namespace

std::string SnortErrorLine(const std::string& output) {
    // Every piece counts, the empty one after a final line feed too.
    std::vector<std::string> pieces;
    size_t i = 0;
    while (true) {
        size_t j = output.find('\n', i);
        pieces.push_back(output.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    // Example: "x\nERROR: y\nFatal\n" gives the pieces x, ERROR: y, Fatal and "", so the third
    // from last is "ERROR: y"; with fewer than three pieces the first one is returned.
    return pieces.size() >= 3 ? pieces[pieces.size() - 3] : pieces.front();
}

std::string FirstErrorLine(const std::string& output) {
    // Snort ends a failed run with its ERROR line and two more; that one is meant when it is there.
    const std::string usual = SnortErrorLine(output);
    if (IsErrorLine(usual)) return usual;
    // Otherwise the first ERROR line anywhere in the output wins; with none the result is "",
    // which RunSnortTest reads as no error line.
    for (size_t i = 0; i < output.size();) {
        size_t j = output.find('\n', i);
        if (j == std::string::npos) j = output.size();
        std::string_view line(output.data() + i, j - i);
        if (IsErrorLine(line)) return std::string(line);
        i = j + 1;
    }
    return {};
}

bool SnortErrorPlace(std::string_view errorLine, std::string& file, int& line) {
    std::string_view rest = TrimSpacesView(errorLine);
    if (!rest.starts_with("ERROR")) return false;
    rest.remove_prefix(5);
    if (rest.starts_with(":")) rest.remove_prefix(1);
    rest = TrimSpacesView(rest);
    if (rest.starts_with("Warning:")) rest = TrimSpacesView(rest.substr(8));
    // The place is the first "(digits)" of the line; the file is what comes before it.
    const size_t open = rest.find('(');
    const size_t close = open == std::string_view::npos ? open : rest.find(')', open);
    // Rejects a line with no parentheses, with nothing before them, or with nothing inside them.
    if (open == std::string_view::npos || open == 0 || close == std::string_view::npos || close == open + 1)
        return false;
    int n = 0;
    for (size_t i = open + 1; i < close; ++i) {
        // The check before each multiply keeps n at most 1000000009, below the int limit, so a
        // long run of digits fails instead of overflowing.
        if (!std::isdigit(static_cast<unsigned char>(rest[i])) || n > 100000000) return false;
        n = n * 10 + (rest[i] - '0');
    }
    // A blank in the part before '(' means the parentheses belong to prose, not to a path.
    if (rest.substr(0, open).find(' ') != std::string_view::npos) return false;
    file = std::string(rest.substr(0, open));
    line = n;
    return true;
}

std::string RuleLabel(std::string_view ruleLine) {
    const std::string sid = OptionValue(ruleLine, "sid");
    if (sid.empty()) return {};
    std::string gid = OptionValue(ruleLine, "gid");
    // A rule without a gid counts as gid 1, so sid 5 with msg x gives 1:5 "x".
    if (gid.empty()) gid = "1";
    const std::string msg = OptionValue(ruleLine, "msg");
    return gid + ":" + sid + (msg.empty() ? "" : " \"" + msg + "\"");
}

std::string SnortVerdict::describe() const {
    if (passed) return "Snort accepted the policy";
    // Before the process starts only error applies; after it starts, Snort's own line wins and
    // error is the fallback for a bad exit without such a line.
    std::string text = !started ? error : errorLine.empty() ? error : TrimSpaces(errorLine);
    if (!rule.empty()) text += " (rule " + rule + ")";
    return text;
}

SnortVerdict RunSnortTest(ProcessRunner& runner, const std::string& exe, const std::string& conf,
                          const std::atomic<bool>* cancel, const std::string& logDir) {
    SnortVerdict v;
    // When conf has no '/', rfind gives npos and npos + 1 wraps to 0, so dir is empty and the log
    // folder becomes ".".
    const std::string dir = conf.substr(0, conf.rfind('/') + 1);
    // Snort's -l wants a folder; the policy's own one stands in.
    const std::string log = !logDir.empty() ? logDir : dir.empty() ? std::string(".") : dir;
    // With -T, Snort checks the configuration and exits; the verdict is drawn from stderr.
    const ProcessResult r = runner.run({exe, "-l", log, "-T", "-c", conf}, true, cancel);
    if (!r.started) {
        v.startError = r.error;
        v.error = "Cannot run " + exe + ": " + r.error;
        return v;
    }
    v.started = true;
    v.output = r.stdErr;
    v.errorLine = FirstErrorLine(r.stdErr);
    const bool exitedBadly = r.exitCode != 0 || r.cancelled;
    // An ERROR line fails the test even when the exit status is 0.
    v.passed = !exitedBadly && v.errorLine.empty();
    if (v.passed) return v;
    // An exit code above 128 is read as 128 plus a signal number, so 139 reports signal 11.
    if (v.errorLine.empty())
        v.error = exe + " ended with " +
                  (r.cancelled        ? std::string("a cancel")
                   : r.exitCode > 128 ? "signal " + std::to_string(r.exitCode - 128)
                                      : "exit status " + std::to_string(r.exitCode));
    std::string file;
    int line = 0;
    if (!SnortErrorPlace(v.errorLine, file, line)) return v;
    std::error_code ec;
    std::string path = file;
    // A relative name, or an absolute one that is not a file here, is tried under the
    // configuration's folder.
    if (!fs::path(file).is_absolute() || !fs::is_regular_file(path, ec)) path = dir + file;
    if (!fs::is_regular_file(path, ec)) return v;
    v.file = path;
    v.line = line;
    std::string text;
    if (!ReadWholeFile(path, text)) return v;
    const std::vector<std::string> lines = SplitLines(text, true);
    // line is 1-based; a number past the end of the file leaves rule empty.
    if (line >= 1 && static_cast<size_t>(line) <= lines.size())
        v.rule = RuleLabel(lines[static_cast<size_t>(line) - 1]);
    return v;
}

} // namespace bw
