#include "deploy/TestPolicy.h"

#include <cstdlib>
#include <filesystem>

#include "app/App.h"
#include "app/TextFile.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

namespace bw {

namespace {

bool IsFile(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

void ErrorBox(Prompter& p, const std::string& text, const std::string& title) {
    p.message(text, title, MsgIcon::Critical, MsgButtons::OK);
}

bool IsErrorLine(std::string_view line) {
    const size_t at = line.find_first_not_of(" \t");
    return at != std::string_view::npos && line.substr(at).starts_with("ERROR");
}

} // namespace

std::string FirstErrorLine(const std::string& output) {
    // Snort ends a failed run with its ERROR line and two more; that one is meant when it is there.
    const std::string usual = SnortErrorLine(output);
    if (IsErrorLine(usual)) return usual;
    for (size_t i = 0; i < output.size();) {
        size_t j = output.find('\n', i);
        if (j == std::string::npos) j = output.size();
        std::string_view line(output.data() + i, j - i);
        if (IsErrorLine(line)) return std::string(line);
        i = j + 1;
    }
    return {};
}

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
    return pieces.size() >= 3 ? pieces[pieces.size() - 3] : pieces.front();
}

TestPolicyOutcome TestPolicies(const App& app, const DeployContext& ctx,
                               const std::vector<size_t>& positions) {
    return TestPolicies(app.policies, app.settings.SnortEXELoc, ctx, positions);
}

TestPolicyOutcome TestPolicies(const std::vector<PolicyEntry>& policies, const std::string& exe,
                               const DeployContext& ctx, const std::vector<size_t>& positions) {
    TestPolicyOutcome out;
    DeployEvents ev;
    if (!IsFile(exe)) {
        ErrorBox(ctx.ask(),
                 "You need to configure the location for snort.exe. This can be done under \n"
                 "Options/Settings/Policy Manager Settings. ",
                 "Error");
        out.stopped = true;
        return out;
    }
    std::string lastName;
    for (size_t pos : positions) {
        if (pos >= policies.size() || policies[pos].Name.empty()) continue;
        const PolicyEntry& p = policies[pos];
        if (!IsFile(p.Dir)) {
            // One missing policy is that policy's failure; the others are still tested.
            ErrorBox(ctx.ask(), "The policy " + p.Name + " does not exist in this Directory: " + p.Dir,
                     "Error");
            ev.error("Error Testing Policy : " + p.Name + " - the policy does not exist: " + p.Dir);
            ++out.failed;
            continue;
        }
        ++out.tested;
        lastName = p.Name;
        std::string dir = p.Dir.substr(0, p.Dir.rfind('/') + 1);
        // Snort's -l wants a folder; the policy's own one stands in for the drive root.
        std::string logDir = dir.empty() ? std::string(".") : dir;
        ProcessResult r =
            ctx.runner ? ctx.runner->run({exe, "-l", logDir, "-T", "-c", p.Dir}, true) : ProcessResult{};
        if (!r.started) {
            ErrorBox(ctx.ask(), "Cannot run " + exe + ": " + r.error, "Error Testing config");
            ev.error("Error Testing Policy : " + p.Name + " - " + r.error);
            ++out.failed;
            continue;
        }
        // Snort failed when it printed an ERROR line, whatever its exit status, and when it crashed or
        // exited non-zero, whatever its output.
        const std::string errorLine = FirstErrorLine(r.stdErr);
        const bool exitedBadly = r.exitCode != 0 || r.cancelled;
        if (!exitedBadly && errorLine.empty()) continue;
        ++out.failed;
        std::string shown = errorLine;
        if (shown.empty()) {
            const std::string ended = exe + " ended with " +
                                      (r.exitCode > 128 ? "signal " + std::to_string(r.exitCode - 128)
                                                        : "exit status " + std::to_string(r.exitCode));
            ev.error("Error Testing Policy : " + p.Name + " - " + ended);
            shown = ended + "\n";
        }
        std::string logFile = dir + "snort.test.log";
        WriteFileAtomic(logFile, r.stdErr);
        std::string text =
            shown + "Results Stored in File: " + logFile + "\n" + "Would you like to view the Results now?";
        if (ctx.ask().message(text, "Error Testing config", MsgIcon::Critical, MsgButtons::YesNo) ==
                MsgAnswer::Yes &&
            ctx.runner) {
            const char* visual = std::getenv("VISUAL");
            std::vector<std::string> viewer = visual && *visual
                                                  ? std::vector<std::string>{visual, logFile}
                                                  : std::vector<std::string>{"xdg-open", logFile};
            ctx.runner->startDetached(viewer);
        }
    }
    if (out.failed == 0)
        ev.status(out.tested == 1 ? "No Errors Testing Policy : " + lastName : "No Errors Testing policies");
    out.events = std::move(ev.list);
    return out;
}

} // namespace bw
