/*
 * Runs Snort's configuration test on the chosen policy records one by one and gathers counts and
 * log events into a TestPolicyOutcome. The App overload only forwards the policy list and the
 * configured executable path to the overload that takes copies, which does the work. A missing
 * executable stops the run before any policy is tested. Every other problem is counted against its
 * own policy and the loop moves on. A failed test writes Snort's output beside the policy file and
 * offers to open it.
 */
#include "deploy/TestPolicy.h"

#include <cstdlib>
#include <filesystem>

#include "app/App.h"
#include "app/TextFile.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

namespace bw {

namespace {

// An empty path is rejected before the file system is touched, and the error_code overload keeps a
// bad path from throwing.
bool IsFile(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

void ErrorBox(Prompter& p, const std::string& text, const std::string& title) {
    p.message(text, title, MsgIcon::Critical, MsgButtons::OK);
}

} // namespace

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
        // Positions past the end and records without a name are skipped silently, so they count
        // neither as tested nor as failed.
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
        // This is the policy file's folder with its trailing slash: "/etc/snort/a.conf" gives
        // "/etc/snort/". A path without '/' gives "", because npos + 1 wraps to 0, so the log then
        // lands in the working directory.
        const std::string dir = p.Dir.substr(0, p.Dir.rfind('/') + 1);
        SnortVerdict v;
        if (ctx.runner)
            v = RunSnortTest(*ctx.runner, exe, p.Dir);
        else
            v.error = "Cannot run " + exe + ": ";
        if (!v.started) {
            ErrorBox(ctx.ask(), v.error, "Error Testing config");
            ev.error("Error Testing Policy : " + p.Name + " - " + v.startError);
            ++out.failed;
            continue;
        }
        if (v.passed) continue;
        ++out.failed;
        // Snort's own ERROR line is shown when there is one; otherwise the verdict's error text is
        // logged and shown instead.
        std::string shown = v.errorLine;
        if (shown.empty()) {
            ev.error("Error Testing Policy : " + p.Name + " - " + v.error);
            shown = v.error + "\n";
        }
        std::string logFile = dir + "snort.test.log";
        WriteFileAtomic(logFile, v.output);
        std::string text =
            shown + "Results Stored in File: " + logFile + "\n" + "Would you like to view the Results now?";
        if (ctx.ask().message(text, "Error Testing config", MsgIcon::Critical, MsgButtons::YesNo) ==
                MsgAnswer::Yes &&
            ctx.runner) {
            // A non-empty VISUAL names the viewer; otherwise xdg-open picks one. The viewer is
            // started detached, so the loop does not wait for it.
            const char* visual = std::getenv("VISUAL");
            std::vector<std::string> viewer = visual && *visual
                                                  ? std::vector<std::string>{visual, logFile}
                                                  : std::vector<std::string>{"xdg-open", logFile};
            ctx.runner->startDetached(viewer);
        }
    }
    // The success status is written only when nothing failed, and it names the policy when exactly
    // one was tested.
    if (out.failed == 0)
        ev.status(out.tested == 1 ? "No Errors Testing Policy : " + lastName : "No Errors Testing policies");
    out.events = std::move(ev.list);
    return out;
}

} // namespace bw
