#include "update/UpdateWorkflow.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "app/App.h"
#include "app/TextFile.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"
#include "rules/RuleParser.h"
#include "rules/RulesFile.h"
#include "rules/SnortTest.h"
#include "update/History.h"
#include "update/RuleSetDownload.h"
#include "update/RuleSetLayout.h"
#include "update/UpdateCheck.h"
#include "update/UpdateLocations.h"

namespace bw {

namespace fs = std::filesystem;

namespace {

// The rules file an include line names, or empty text. Snort takes any run of blanks between the
// keyword and the file; so does the update, or a file included as "include  x.rules" would be
// written over with the set's rules alone.
std::string IncludedRulesFile(const std::string& line) {
    const std::vector<std::string> words = Words(line, " \t");
    if (words.size() != 2) return {};
    if (!EqualsNoCase(words[0], "include") || !EndsWithNoCase(words[1], ".rules")) return {};
    return words[1];
}

// Gives every group of the policy an include line in snort.conf: the groups a merge made get a
// commented one, after the last include of a rules file, so that Snort does not load them until
// they are switched on, and the next update reads them back. The rest of the file stays as it is.
bool AddMissingIncludes(const Policy& policy, std::string* error) {
    std::string text;
    if (!ReadWholeFile(policy.ConfPath, text)) {
        if (error) *error = "cannot read " + policy.ConfPath;
        return false;
    }
    std::vector<std::string> named;
    std::size_t insertAt = std::string::npos;
    std::string prefix;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        line = TrimSpaces(line);
        if (!line.empty() && line.front() == '#') line = TrimSpaces(std::string_view(line).substr(1));
        const std::string file = IncludedRulesFile(line);
        if (!file.empty()) {
            named.push_back(GroupNameOf(file));
            insertAt = end;
            prefix = file.substr(0, file.find_last_of("/\\") + 1);
        }
        start = end;
    }
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string added;
    for (const RuleGroup& g : policy.Groups) {
        if (g.Name.empty() || std::find(named.begin(), named.end(), g.Name) != named.end()) continue;
        added += "#include " + (g.BaseDir.empty() ? prefix : g.BaseDir) + g.Name + ".rules" + eol;
        named.push_back(g.Name);
    }
    if (added.empty()) return true;
    if (insertAt == std::string::npos) {
        insertAt = text.size();
        if (!text.empty() && text.back() != '\n') added.insert(0, eol);
    } else if (insertAt == text.size() && text.back() != '\n') {
        added.insert(0, eol);
    }
    text.insert(insertAt, added);
    return WriteFileAtomic(policy.ConfPath, text, error);
}

class Steps {
  public:
    Steps(App& app, const UpdateUi& ui) : m_app(app), m_ui(ui) {}
    void step(const std::string& text, int position) {
        m_app.log.info(text, true);
        show(text, position);
    }
    void show(const std::string& text, int position) {
        if (m_ui.step) m_ui.step(text, position);
    }
    bool cancelled() const {
        m_app.prompter().processEvents();
        return m_ui.cancel && m_ui.cancel->load();
    }

  private:
    App& m_app;
    const UpdateUi& m_ui;
};

// The merge of an update: the set as it is laid out, Cancel heard between its files.
MergeResult MergeForUpdate(App& app, Policy& policy, const PolicyEntry& entry, const Steps& steps) {
    MergeHooks hooks;
    hooks.cancelled = [&steps] { return steps.cancelled(); };
    return MergeRules(app, policy, entry, MergeMode::Update,
                      DescribeRuleSet(app.MergeSource, false, entry.eRules), hooks);
}

// Marks the run's own outcome cancelled (its record is put back by that mark) and returns it.
UpdateOutcome Cancelled(App& app, UpdateOutcome& outcome) {
    app.log.status("Canceled Ruleset Update");
    app.log.info("Canceled Ruleset Update");
    outcome.result = UpdateResult::Cancelled;
    return outcome;
}

// The policy's Snort for testing, when one is configured and there to run.
bool SnortToTest(const App& app) {
    std::error_code ec;
    return app.platform.processes && !app.settings.SnortEXELoc.empty() &&
           fs::is_regular_file(app.settings.SnortEXELoc, ec);
}

// Snort's test of a written update (snapshot holds the files as they were). A refused update is
// rolled back, unless Snort refuses the policy as it was too: then the test says nothing of the
// update, which is put back in place. False when the update was rolled back.
bool JudgeUpdate(App& app, const PolicyEntry& entry, const std::string& policyDir,
                 const std::string& snapshot, int keep, UpdateOutcome& outcome,
                 const std::atomic<bool>* cancel, std::vector<std::string>& made) {
    ProcessRunner& runner = *app.platform.processes;
    const std::string& exe = app.settings.SnortEXELoc;
    // Snort's own log files (an empty "alert" among them) go to a folder of their own, never into
    // the policy's.
    const ScratchFolder log("brackwell-snort-");
    const auto test = [&] { return RunSnortTest(runner, exe, entry.Dir, cancel, log.path()); };
    outcome.snortTested = true;
    outcome.snort = test();
    if (!outcome.snort.started) {
        app.log.error("Policy " + entry.Name +
                      " was updated but could not be tested: " + outcome.snort.error);
        return true;
    }
    if (outcome.snort.passed) {
        app.log.info("Snort accepted the updated Policy: " + entry.Name);
        return true;
    }
    const RollbackOutcome back = RollbackPolicy(policyDir, snapshot, keep);
    if (!back.ok) {
        outcome.failed.push_back("rollback to " + snapshot + ": " + back.error);
        app.log.error("Snort refused the updated Policy " + entry.Name + " (" + outcome.snort.describe() +
                      ") and it could not be rolled back: " + back.error);
        return true;
    }
    made.push_back(back.snapshot);
    const SnortVerdict before = test();
    if (before.started && !before.passed) {
        const RollbackOutcome again = RollbackPolicy(policyDir, back.snapshot, keep);
        if (again.ok) {
            made.push_back(again.snapshot);
            outcome.refusedBefore = true;
            app.log.error("Snort refuses Policy " + entry.Name + " with and without the update (" +
                          outcome.snort.describe() + "); the update was kept");
            return true;
        }
        app.log.error("Could not put the update of Policy " + entry.Name + " back: " + again.error);
    }
    outcome.result = UpdateResult::SnortRefused;
    app.log.error("Snort refused the updated Policy " + entry.Name + ": " + outcome.snort.describe() +
                  "; the update was rolled back");
    return false;
}

} // namespace

std::string VersionToken(const std::string& idsName) {
    const std::string t = TrimSpaces(idsName);
    const std::size_t cut = t.find_last_of(" \t");
    return cut == std::string::npos ? t : t.substr(cut + 1);
}

bool LoadPolicyForUpdate(Policy& policy, const PolicyEntry& entry) {
    policy.Groups.clear();
    policy.SidList.clear();
    policy.NextSid = 1000000;
    policy.PendingComment.clear();
    policy.ConfPath = entry.Dir;
    policy.PolicyDir = DirOfConf(entry.Dir);
    policy.SnortVersion = VersionToken(entry.IDS);
    policy.Name = entry.Name;
    policy.env.keepBackDirection = true;

    std::string text;
    if (!ReadWholeFile(entry.Dir, text)) return false;
    policy.DeferNewSids = true;
    for (std::string line : SplitLines(text, false)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = TrimSpaces(line);
        bool active = true;
        if (!line.empty() && line.front() == '#') {
            active = false;
            line = TrimSpaces(std::string_view(line).substr(1));
        }
        const std::string file = IncludedRulesFile(line);
        if (!file.empty()) ReadRulesGroup(policy, file, active, RulesFileSource::Include);
    }
    policy.DeferNewSids = false;
    AssignMissingSids(policy);
    policy.Loaded = true;
    return true;
}

std::vector<std::string> WriteUpdatedPolicy(Policy& policy) {
    AtomicWriteBatch batch(PolicyHistory(policy, "update"));
    std::vector<std::string> failed;
    std::string error;
    for (std::size_t g = 0; g < policy.Groups.size(); ++g)
        if (!WriteGroup(policy, g, &error)) failed.push_back(policy.Groups[g].Name + ".rules: " + error);
    if (!WriteSidMap(policy, &error)) failed.push_back("sid-msg.map: " + error);
    if (!AddMissingIncludes(policy, &error)) failed.push_back("snort.conf: " + error);
    for (std::string& f : batch.commit())
        failed.push_back(std::move(f));
    return failed;
}

UpdateOutcome UpdatePolicy(App& app, std::size_t index, const UpdateUi& ui, UpdateRun run) {
    UpdateOutcome outcome;
    outcome.dryRun = run == UpdateRun::DryRun;
    if (index >= app.policies.size()) {
        outcome.result = UpdateResult::LoadFailed;
        return outcome;
    }
    // The check and the local branch raise the record's version as they go; a dry run, and a run
    // that was cancelled or failed, put the whole record back on every way out, or the next run
    // would call the policy current without its set.
    struct KeepRecord {
        App& app;
        std::size_t index;
        const UpdateOutcome& outcome;
        const PolicyEntry saved;
        ~KeepRecord() {
            app.prefetched = {}; // an archive the check fetched serves this run only
            const bool landed =
                outcome.result == UpdateResult::Updated || outcome.result == UpdateResult::Current;
            if (outcome.dryRun || !landed) app.policies[index] = saved;
        }
    } keepRecord{app, index, outcome, app.policies[index]};
    Steps steps(app, ui);
    Policy policy;
    policy.env.prompter = app.platform.prompter;
    policy.env.log = &app.log;
    policy.env.settings = &app.settings;
    policy.env.interactive = false;
    policy.PolicyIndex = static_cast<int>(index);

    // Loading, with the cancel points after reading snort.conf and after the groups.
    auto load = [&]() -> bool {
        steps.show("Opening Snort Configuration file...", 10);
        std::string probe;
        std::error_code ec;
        if (!fs::is_regular_file(app.policies[index].Dir, ec) ||
            !ReadWholeFile(app.policies[index].Dir, probe)) {
            app.log.LogEvent("Error opening Policy", 3, "ERROR");
            outcome.result = UpdateResult::LoadFailed;
            return false;
        }
        steps.show("Opening Snort Configuration file...", 20);
        if (steps.cancelled()) {
            Cancelled(app, outcome);
            return false;
        }
        steps.step("Loading Rules, Please Wait", 30);
        if (!LoadPolicyForUpdate(policy, app.policies[index])) {
            app.log.LogEvent("Error opening Policy", 3, "ERROR");
            outcome.result = UpdateResult::LoadFailed;
            return false;
        }
        if (steps.cancelled()) {
            Cancelled(app, outcome);
            return false;
        }
        return true;
    };

    // The digest of the archive this run merges and the check's method; kept once the merge is in
    // the files, so that the next check can tell a new set from it (a failed run changes nothing).
    std::string mergedDigest, checkMethod;
    const auto recordMerged = [&] {
        if (mergedDigest.empty()) return;
        app.policies[index].LastMD5 = mergedDigest;
        app.policies[index].CheckMethod = checkMethod;
    };

    MergeResult merged;
    if (app.policies[index].UpdateLoc == "Web") {
        // The check raises Ver when the site has a newer set; it stays raised only once that set
        // is here, or every later run would call the policy current.
        const float versionBefore = app.policies[index].Ver;
        steps.step("Checking for New Ruleset", 10);
        const std::string methodBefore = app.policies[index].CheckMethod;
        const UpdateCheck check = CheckPolUpdates(app, app.policies[index], {}, &outcome.error);
        checkMethod = std::exchange(app.policies[index].CheckMethod, methodBefore);
        if (check == UpdateCheck::Failed) {
            outcome.result = UpdateResult::CheckFailed;
            return outcome;
        }
        if (check == UpdateCheck::NotNewer && !app.policies[index].QuickCheck) {
            const std::string text = "Policy " + app.policies[index].Name + " is current";
            app.log.info(text, true);
            app.log.status(text);
            outcome.result = UpdateResult::Current;
            return outcome;
        }
        if (!load()) return outcome;
        steps.step("Downloading New Rules", 40);
        DownloadUi dui;
        dui.cancel = ui.cancel;
        const DownloadOutcome dl = getFileViaWeb(app, kOfficialRuleSetType, app.policies[index], dui);
        if (dl.cancelled || !dl.ok) app.policies[index].Ver = versionBefore;
        if (dl.cancelled || steps.cancelled()) return Cancelled(app, outcome);
        if (!dl.ok) {
            outcome.result = UpdateResult::DownloadFailed;
            outcome.error = dl.error;
            app.log.error("Policy " + app.policies[index].Name + " was not updated: " + dl.error);
            return outcome;
        }
        mergedDigest = Md5OfFile(dl.archivePath).value_or("");
        steps.step("Merging in new Rules...", 50);
        merged = MergeForUpdate(app, policy, app.policies[index], steps);
    } else {
        if (!load()) return outcome;
        steps.step("Merging in new Rules...", 50);
        const PolicyEntry* source = nullptr;
        for (const PolicyEntry& p : app.policies)
            if (p.Name == app.policies[index].UpdatePol) source = &p;
        if (source) {
            app.MergeSource = source->Dir;
            app.policies[index].Ver = source->Ver;
            merged = MergeForUpdate(app, policy, app.policies[index], steps);
        }
    }
    outcome.counts = merged.counts;
    outcome.changes = std::move(merged.changes);
    outcome.summary = MergeSummary(outcome.counts);
    if (merged.cancelled || steps.cancelled()) return Cancelled(app, outcome);
    if (outcome.dryRun) return outcome;

    // A merge that found nothing new leaves every file as it was, down to its date lines.
    if (!outcome.changes.changesRules()) {
        recordMerged();
        return outcome;
    }
    if (ui.review && !ui.review(outcome.changes)) return Cancelled(app, outcome);
    steps.step("Writing new Ruleset", 70);
    std::string error;
    // A tested update needs its snapshot to roll back to, whatever the history bound: with none
    // kept, the snapshots of this run are removed once it is judged.
    const bool judge = ui.snortTest && SnortToTest(app);
    HistoryTarget history = PolicyHistory(policy, "update", outcome.summary);
    const int keep = history.keep;
    if (judge && keep <= 0) history.keep = std::numeric_limits<int>::max();
    std::string snapshot;
    {
        // One batch: the files are kept in one snapshot, synced once and replaced together at the
        // end; a cancel before that leaves every file as it was.
        HistoryScope scope(history);
        AtomicWriteBatch batch;
        for (std::size_t g = 0; g < policy.Groups.size(); ++g)
            if (!WriteGroup(policy, g, &error))
                outcome.failed.push_back(policy.Groups[g].Name + ".rules: " + error);
        if (steps.cancelled()) return Cancelled(app, outcome);

        steps.step("Writing new sid-msg.map file", 80);
        if (!WriteSidMap(policy, &error)) outcome.failed.push_back("sid-msg.map: " + error);
        if (steps.cancelled()) return Cancelled(app, outcome);

        steps.step("Updating Policy Information", 90);
        if (!merged.newGroups.empty() && !AddMissingIncludes(policy, &error))
            outcome.failed.push_back("snort.conf: " + error);
        for (std::string& f : batch.commit())
            outcome.failed.push_back(std::move(f));
        snapshot = scope.snapshot();
    }
    if (outcome.failed.empty() && judge && !snapshot.empty()) {
        steps.step("Testing the updated Policy with Snort", 95);
        std::vector<std::string> made{snapshot};
        const bool kept = JudgeUpdate(app, app.policies[index], policy.PolicyDir, snapshot, history.keep,
                                      outcome, ui.cancel, made);
        if (keep <= 0)
            for (const std::string& name : made) {
                std::error_code ec;
                fs::remove_all(fs::path(policy.PolicyDir) / kHistoryFolder / name, ec);
            }
        if (!kept) {
            // The record goes back with the files: the next run must see the set as new again.
            app.policies[index] = keepRecord.saved;
            return outcome;
        }
    }
    if (!outcome.failed.empty()) {
        std::string list;
        for (const auto& f : outcome.failed)
            list += (list.empty() ? "" : "; ") + f;
        app.log.error("Could not write the files of policy " + app.policies[index].Name + ": " + list);
        outcome.result = UpdateResult::WriteFailed;
    } else {
        recordMerged();
    }
    return outcome;
}

PolicyLock::PolicyLock(std::string confPath) : m_path(LockPath(confPath)) {}

PolicyLock::Take PolicyLock::take(std::string* holder, std::string* error) {
    if (m_owned) return Take::Taken;
    m_content = LockOwnerText();
    m_goneHolder.clear();
    int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        std::string text;
        if (InspectLock(m_path, &text) == LockHolder::Gone && ClearGoneLock(m_path, text)) {
            m_goneHolder = text;
            fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        if (fd < 0 && errno == EEXIST) {
            // Another run was quicker, or the holder is alive.
            m_goneHolder.clear();
            if (holder) InspectLock(m_path, holder);
            return Take::Held;
        }
    }
    if (fd < 0) {
        const int e = errno;
        if (error) *error = "cannot create " + m_path + ": " + std::strerror(e);
        return Take::Failed;
    }
    const bool written = ::write(fd, m_content.data(), m_content.size()) == ssize_t(m_content.size());
    ::close(fd);
    if (!written) {
        ::unlink(m_path.c_str());
        if (error) *error = "cannot write " + m_path;
        return Take::Failed;
    }
    m_owned = true;
    return Take::Taken;
}

bool PolicyLock::stillOurs() const {
    if (!m_owned) return false;
    std::string text;
    return ReadWholeFile(m_path, text) && text == m_content;
}

void PolicyLock::release() {
    if (!m_owned) return;
    m_owned = false;
    // Someone who forced the policy open meanwhile has made the file theirs.
    std::string text;
    if (ReadWholeFile(m_path, text) && text == m_content) ::unlink(m_path.c_str());
}

std::vector<QuickUpdateReport> QuickUpdateSelected(App& app, const std::vector<std::size_t>& selected,
                                                   const QuickUpdateOptions& options) {
    std::vector<QuickUpdateReport> reports;
    for (std::size_t i = 0; i < app.policies.size(); ++i) {
        bool chosen = false;
        for (std::size_t s : selected)
            chosen = chosen || s == i;
        if (!chosen || app.policies[i].Name.empty()) continue;
        const std::string conf = app.policies[i].Dir;
        const std::string lock = LockPath(conf);
        std::error_code ec;

        QuickUpdateReport report;
        report.index = i;
        if (!fs::is_regular_file(conf, ec)) {
            report.skipped = true;
            report.message = "The policy does not exist in this Directory";
            if (options.interactive) {
                app.prompter().message(report.message, "Error", MsgIcon::Critical, MsgButtons::OK);
                reports.push_back(report);
                break;
            }
            app.log.error("Policy " + app.policies[i].Name + ": " + report.message + " (" + conf + ")");
            reports.push_back(report);
            continue;
        }
        PolicyLock held(conf);
        std::string holder;
        const PolicyLock::Take taken = held.take(&holder);
        if (!held.goneHolder().empty())
            app.log.warning("The lock file " + lock + " was left by " + held.goneHolder() +
                            ", which no longer runs; it is taken over");
        if (taken == PolicyLock::Take::Held) {
            if (options.interactive) {
                const MsgAnswer a =
                    app.prompter().message("This Policy is already open,\nwould you like to open it anyway?",
                                           "Error", MsgIcon::Critical, MsgButtons::YesNoCancel);
                if (a != MsgAnswer::Yes) break;
            } else {
                report.skipped = true;
                report.message = "Policy " + app.policies[i].Name + " is open elsewhere (" + lock +
                                 (holder.empty() ? "" : ", held by " + holder) + "); skipped";
                app.log.warning(report.message);
                reports.push_back(report);
                continue;
            }
        }
        if (options.starting) options.starting(i);
        report.outcome = options.run ? options.run(i) : UpdatePolicy(app, i);
        held.release();
        reports.push_back(report);
    }
    return reports;
}

} // namespace bw
