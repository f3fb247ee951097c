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

void ErrorBox(Prompter* p, const std::string& text, const std::string& title) {
    if (p) p->message(text, title, MsgIcon::Critical, MsgButtons::OK);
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
        ErrorBox(ctx.prompter,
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
            ErrorBox(ctx.prompter, "The policy " + p.Name + " does not exist in this Directory: " + p.Dir,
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
            ErrorBox(ctx.prompter, "Cannot run " + exe + ": " + r.error, "Error Testing config");
            ev.error("Error Testing Policy : " + p.Name + " - " + r.error);
            ++out.failed;
            continue;
        }
        // A Snort that crashed or exited non-zero failed, whatever its output says.
        const bool crashed = r.exitCode != 0 || r.cancelled;
        if (!crashed && r.stdErr.find("ERROR") == std::string::npos) continue;
        ++out.failed;
        if (crashed && r.stdErr.find("ERROR") == std::string::npos)
            ev.error("Error Testing Policy : " + p.Name + " - " + exe + " ended with " +
                     (r.exitCode > 128 ? "signal " + std::to_string(r.exitCode - 128)
                                       : "exit status " + std::to_string(r.exitCode)));
        std::string logFile = dir + "snort.test.log";
        WriteFileAtomic(logFile, r.stdErr);
        std::string text = SnortErrorLine(r.stdErr) + "Results Stored in File: " + logFile + "\n" +
                           "Would you like to view the Results now?";
        if (ctx.prompter &&
            ctx.prompter->message(text, "Error Testing config", MsgIcon::Critical, MsgButtons::YesNo) ==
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
