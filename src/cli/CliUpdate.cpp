// The "merge" and "update" verbs: a rule set merged into a policy's rules files, and the quick
// update of the policies of the settings, without questions.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/SettingsIO.h"
#include "app/TextFile.h"
#include "cli/CliApp.h"
#include "cli/CliVerbs.h"
#include "platform/CurlHttpClient.h"
#include "platform/LibArchive.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"
#include "update/ChangeSet.h"
#include "update/History.h"
#include "update/MergeEngine.h"
#include "update/RuleSetDownload.h"
#include "update/RuleSetLayout.h"
#include "update/UpdateLocations.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;

namespace bw::cli {

namespace {

// The user's settings (when there are any), the real HTTP client and archive reader.
struct UpdateSession {
    CliSession cli;
    StderrPrompter prompter;
    CurlHttpClient http;
    LibArchive archive;
    // True only when a settings file existed and OpenSession read it.
    bool settingsRead = false;

    // False (with a line on stderr) when a settings file exists but cannot be read.
    bool open(bool requireSettings) {
        std::error_code ec;
        const DataPaths paths = DataPaths::FromEnvironment();
        std::string error;
        // A settings file that exists but cannot be read fails both verbs. The two verbs differ
        // only in how they treat a missing file.
        if (fs::exists(paths.settingsFile, ec)) {
            if (!OpenSession(cli, error)) {
                std::cerr << "brackwell-cli: settings not read: " << error << "\n";
                return false;
            }
            settingsRead = true;
        } else if (requireSettings) {
            std::cerr << "brackwell-cli: no settings file at " << paths.settingsFile << "\n";
            return false;
        } else {
            // Without settings the session still needs the folders from the environment, so the
            // App is given them directly. Its policy list stays as constructed.
            cli.paths = paths;
            cli.app.dataDir = paths.dataDir;
            cli.app.cacheDir = paths.cacheDir;
            cli.app.installDataDir = paths.installDataDir;
        }
        App& app = cli.app;
        app.platform.prompter = &prompter;
        app.platform.http = &http;
        app.platform.archive = &archive;
        app.platform.systemLog = &cli.systemLog;
        // Attached after the platform pointers are set. The log uses the session's system log and
        // this prompter.
        app.log.attach(&app.settings, &cli.systemLog, &prompter);
        // Only entries with Icon 1 or 3 reach stderr; all other entries stay in the log.
        app.log.onEntry = [](const LogEntry& e) {
            if (e.Icon == 1 || e.Icon == 3) std::cerr << "brackwell-cli: " << e.Description << "\n";
        };
        fs::create_directories(app.dataDir, ec);
        // The downloads and unpacked sets are scratch: an interrupted run leaves none behind.
        for (const std::string& p :
             {MergeDirPath(app), UnpackDirPath(app), TarArchivePath(app), ZipArchivePath(app)})
            RemoveOnInterrupt(p);
        return true;
    }
};

int MergeUsage() {
    std::cerr
        << "brackwell-cli: usage: merge <snort.conf> <source> [--dry-run] [--report FILE.json|FILE.csv]\n";
    return 2;
}

// What a merge or update run ended as, for its exit status: a cron job uploads only on 3.
constexpr int kWorkedUnchanged = 0;
// Any failure, including a failed report or settings write, gives 1. Status 2 stays for usage
// errors returned before any work.
constexpr int kFailed = 1;
// Returned only when the run worked and changed rules. A run with a failure returns 1 even if it
// also changed rules.
constexpr int kWorkedChanged = 3;

struct ReviewOptions {
    bool dryRun = false;
    std::string report; // empty: no report file
};

// Takes --dry-run and --report FILE out of args, wherever they stand. False (with the reason on
// stderr) when --report has no file or a file that is neither .json nor .csv.
bool TakeReviewOptions(std::vector<std::string>& args, ReviewOptions& options) {
    // Options are removed wherever they stand, so "merge --dry-run a b" and "merge a b --dry-run"
    // both leave the same two words.
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dry-run") {
            options.dryRun = true;
        } else if (args[i] == "--report") {
            // An empty word after --report counts as a missing file.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                std::cerr << "brackwell-cli: --report needs a file\n";
                return false;
            }
            options.report = args[++i];
            // The extension is checked before any work, so a bad report name fails with status 2
            // before the policy is touched.
            if (!ReportFormatOf(options.report)) {
                std::cerr << "brackwell-cli: " << options.report << ": a report is a .json or a .csv file\n";
                return false;
            }
        } else {
            rest.push_back(args[i]);
        }
    }
    args = std::move(rest);
    return true;
}

bool WriteReport(const std::string& path, const std::string& text) {
    std::string error;
    if (WriteFileAtomic(path, text, &error)) return true;
    std::cerr << "brackwell-cli: could not write the report " << path << ": " << error << "\n";
    return false;
}

// With -v, one line for each rule the run changed (or would change).
void SayChanges(const ChangeSet& changes, const std::string& indent = {}) {
    // Returns at once unless -v was given; normal and quiet runs print only the summary.
    if (CurrentVerbosity() != Verbosity::Verbose) return;
    for (const RuleChange& c : changes.changes)
        Say() << indent << ChangeLine(c) << "\n";
}

} // namespace

int MergeVerb(const std::vector<std::string>& given) {
    // The arguments are copied because TakeReviewOptions rewrites the list it is given.
    std::vector<std::string> args = given;
    ReviewOptions review;
    if (!TakeReviewOptions(args, review)) return 2;
    // Exactly two non-empty words must remain: the policy's conf and the rule set. A word starting
    // with '-' here is an unknown option.
    if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0][0] == '-' || args[1][0] == '-')
        return MergeUsage();
    std::error_code ec;
    const std::string conf = fs::absolute(args[0], ec).lexically_normal().string();
    const std::string source = fs::absolute(args[1], ec).lexically_normal().string();
    if (!fs::is_regular_file(conf, ec)) {
        std::cerr << "brackwell-cli: " << args[0] << ": The policy does not exist in this Directory\n";
        return 1;
    }
    if (!fs::is_regular_file(source, ec)) {
        std::cerr << "brackwell-cli: " << args[1] << ": no such rule set\n";
        return 1;
    }
    // The kind of source is told by its name's ending alone. "set.tgz" is unpacked as an archive,
    // while "local.rules" or "x.conf" is merged as given.
    const bool archive = source.ends_with(".tar.gz") || source.ends_with(".tgz") || source.ends_with(".zip");
    if (!archive && !source.ends_with(".conf") && !source.ends_with(".rules")) {
        std::cerr << "brackwell-cli: " << args[1] << ": not a .conf, .rules, .tar.gz or .zip file\n";
        return 1;
    }
    // Held from before the policy is read until its files are written, so that no other run
    // can write between the two. A dry run writes nothing, not even the lock file.
    PolicyLock lock(conf);
    // A dry run never takes the lock, so it can run while the policy is open elsewhere, and
    // lock.owned() stays false at the end.
    if (!review.dryRun) {
        std::string holder, lockError;
        switch (lock.take(&holder, &lockError)) {
        case PolicyLock::Take::Held:
            std::cerr << "brackwell-cli: the policy is open elsewhere (" << lock.path()
                      << (holder.empty() ? "" : " held by " + holder) << ")\n";
            return 1;
        case PolicyLock::Take::Failed:
            std::cerr << "brackwell-cli: " << lockError << "\n";
            return 1;
        case PolicyLock::Take::Taken:
            break;
        }
        // A lock left by a process that no longer runs is taken over with only a warning.
        if (!lock.goneHolder().empty())
            std::cerr << "brackwell-cli: warning: " << lock.path() << " was left by " << lock.goneHolder()
                      << ", which no longer runs; it is taken over\n";
        // Registered only once the lock is ours, so the interrupt cleanup removes a lock file this
        // run holds.
        RemoveOnInterrupt(lock.path());
    }

    UpdateSession s;
    if (!s.open(false)) return 1;
    App& app = s.cli.app;
    // These are the defaults for a policy missing from the settings: it is named after its folder
    // and gets the default IDS version.
    PolicyEntry entry;
    entry.Dir = conf;
    entry.Name = fs::path(conf).parent_path().filename().string();
    entry.IDS = app.settings.DefaultIDS;
    // A matching list record replaces the whole default entry. If several records match, the last
    // one wins.
    for (const auto& known : app.policies)
        if (fs::equivalent(known.Dir, conf, ec)) entry = known;

    if (archive) {
        if (!getFileViaZip(app, source, kOfficialRuleSetType)) {
            std::cerr << "brackwell-cli: " << args[1]
                      << ": the archive could not be unpacked; nothing merged\n";
            return 1;
        }
        // After unpacking, app.MergeSource is checked as a rule-set layout. A layout error stops
        // the run before the policy is read.
        if (const RuleSetLayout set = DescribeRuleSet(app.MergeSource); !set.ok()) {
            std::cerr << "brackwell-cli: " << args[1] << ": " << set.error << "\n";
            return 1;
        }
    } else {
        app.MergeSource = source;
    }

    Policy policy;
    policy.env = PolicyEnv{&s.prompter, &app.log, &app.settings, false};
    // rc starts as worked-unchanged. It moves to kFailed on any failure, or to kWorkedChanged at
    // the end only when nothing failed.
    int rc = kWorkedUnchanged;
    if (!LoadPolicyForUpdate(policy, entry)) {
        std::cerr << "brackwell-cli: " << args[0] << ": Error opening Policy\n";
        rc = kFailed;
    } else {
        // The merge also runs in a dry run. Only the writing below depends on --dry-run, so the
        // report and the summary show what would change.
        const MergeResult merged = MergeRules(app, policy, entry, MergeMode::Update,
                                              DescribeRuleSet(app.MergeSource, false, entry.eRules));
        // This one flag decides both whether files are written and whether the status can become
        // 3.
        const bool changes = merged.changes.changesRules();
        if (review.dryRun) {
            // Nothing is written.
        } else if (changes && !lock.stillOurs()) {
            std::cerr << "brackwell-cli: " << lock.path()
                      << " was taken over while merging; nothing written\n";
            rc = kFailed;
        } else if (changes) {
            // Nothing new: nothing is rewritten, not even the date lines.
            HistoryScope history(PolicyHistory(policy, "merge", MergeSummary(merged.counts)));
            // Each file that could not be written is named on stderr and turns the run into a
            // failure.
            for (const auto& f : WriteUpdatedPolicy(policy)) {
                std::cerr << "brackwell-cli: could not write " << f << "\n";
                rc = kFailed;
            }
        }
        // The report is written even after a failed write, and a failed report write alone also
        // fails the run.
        if (!review.report.empty()) {
            const std::string text = ReportFormatOf(review.report) == ReportFormat::Json
                                         ? ChangeSetJson(merged.changes)
                                         : ChangeSetCsv(merged.changes);
            if (!WriteReport(review.report, text)) rc = kFailed;
        }
        // Nothing is printed after a failure, so a failed run shows only its errors.
        if (rc == kWorkedUnchanged) {
            SayChanges(merged.changes);
            if (review.dryRun)
                Say() << "Dry run: " << ChangeSetSummary(merged.changes) << "; nothing written\n";
            else
                Say() << MergeSummary(merged.counts) << "\n";
            if (changes) rc = kWorkedChanged;
        }
    }
    // Only a run that took the lock releases it. The path is taken out of the interrupt cleanup
    // first, so the cleanup no longer removes it once the lock is given up.
    if (lock.owned()) {
        ForgetOnInterrupt(lock.path());
        lock.release();
    }
    return rc;
}

int UpdateVerb(const std::vector<std::string>& given) {
    std::vector<std::string> names = given;
    ReviewOptions review;
    if (!TakeReviewOptions(names, review)) return 2;
    // --no-snort-test may appear any number of times and anywhere. Every copy is dropped, and its
    // presence turns the Snort test off.
    const auto noTest = std::remove(names.begin(), names.end(), std::string("--no-snort-test"));
    const bool snortTest = noTest == names.end();
    names.erase(noTest, names.end());
    for (const auto& n : names)
        if (!n.empty() && n[0] == '-') {
            std::cerr << "brackwell-cli: usage: update [NAME...] [--dry-run] [--report FILE.json|FILE.csv] "
                         "[--no-snort-test]\n";
            return 2;
        }
    UpdateSession s;
    // Unlike merge, update requires a settings file, because the policies to update come from its
    // list.
    if (!s.open(true)) return 1;
    App& app = s.cli.app;

    int rc = 0;
    std::vector<std::size_t> selected;
    // A name that matches several records selects each of them. An unknown name sets status 1, but
    // the other policies still run.
    for (const auto& n : names) {
        bool found = false;
        for (std::size_t i = 0; i < app.policies.size(); ++i)
            if (app.policies[i].Name == n) {
                selected.push_back(i);
                found = true;
            }
        if (!found) {
            std::cerr << "brackwell-cli: no policy named " << n << "\n";
            rc = 1;
        }
    }
    // With no names, every policy in the list is updated. A name given twice is selected twice.
    if (names.empty())
        for (std::size_t i = 0; i < app.policies.size(); ++i)
            selected.push_back(i);

    // This copy is compared afterwards to tell whether the run changed any record, such as a
    // raised rule-set version or a merged checksum.
    const std::vector<PolicyEntry> before = app.policies;

    QuickUpdateOptions options;
    options.interactive = false;
    std::vector<std::string> heldLocks;
    // Called as each policy's pass begins. Its lock path is registered for interrupt cleanup and
    // kept so it can be unregistered after all passes.
    options.starting = [&](std::size_t i) {
        // The pass holds this policy's lock now; an interrupt must not leave it behind.
        heldLocks.push_back(LockPath(app.policies[i].Dir));
        RemoveOnInterrupt(heldLocks.back());
        Say() << "Updating Policy: " << app.policies[i].Name << "\n";
    };
    // Each pass reports progress as lines like "  40% text". In a dry run, UpdatePolicy is asked
    // to report the changes without writing.
    options.run = [&](std::size_t i) {
        UpdateUi ui;
        ui.snortTest = snortTest;
        ui.step = [](const std::string& text, int position) {
            Progress("  " + std::to_string(position) + "% " + text);
        };
        return UpdatePolicy(app, i, ui, review.dryRun ? UpdateRun::DryRun : UpdateRun::Write);
    };
    const std::vector<QuickUpdateReport> reports = QuickUpdateSelected(app, selected, options);
    // Unregistered only after every pass has finished, because a path is recorded as each pass
    // starts.
    for (const auto& lock : heldLocks)
        ForgetOnInterrupt(lock);
    // Ends the self-overwriting progress line before the per-policy results are printed.
    EndProgress();
    bool changed = false;
    std::vector<NamedChangeSet> changeSets;
    for (const QuickUpdateReport& r : reports) {
        // r.index points into app.policies, not into selected.
        const std::string& name = app.policies[r.index].Name;
        if (r.skipped) {
            std::cerr << name << ": " << r.message << "\n";
            rc = 1;
            continue;
        }
        switch (r.outcome.result) {
        case UpdateResult::Updated:
            SayChanges(r.outcome.changes, name + ": ");
            if (r.outcome.dryRun)
                Say() << name << ": Dry run: " << ChangeSetSummary(r.outcome.changes)
                      << "; nothing written\n";
            else
                Say() << name << ": " << r.outcome.summary << "\n";
            // Snort refused the policy both before and after the update, so the update is kept and
            // only a warning is printed; the status is not changed.
            if (r.outcome.refusedBefore)
                std::cerr << name << ": Snort refuses the policy with and without the update ("
                          << r.outcome.snort.describe() << "); the update was kept\n";
            changed = changed || r.outcome.changes.changesRules();
            // Stores a pointer into reports, which stays alive until the report file below has
            // been built.
            changeSets.push_back({name, &r.outcome.changes});
            break;
        case UpdateResult::SnortRefused:
            std::cerr << name << ": Snort refused the updated policy: " << r.outcome.snort.describe()
                      << "; the update was rolled back\n";
            rc = 1;
            break;
        case UpdateResult::Current:
            Say() << "Policy " << name << " is current\n";
            break;
        case UpdateResult::CheckFailed:
            // An empty error text is shown as a failure to connect.
            std::cerr << name << ": "
                      << (r.outcome.error.empty() ? "Can't connect to Internet" : r.outcome.error) << "\n";
            rc = 1;
            break;
        case UpdateResult::DownloadFailed:
            std::cerr << name << ": the rule set could not be downloaded: " << r.outcome.error << "\n";
            rc = 1;
            break;
        case UpdateResult::LoadFailed:
            std::cerr << name << ": Error opening Policy\n";
            rc = 1;
            break;
        case UpdateResult::WriteFailed:
            for (const auto& f : r.outcome.failed)
                std::cerr << name << ": could not write " << f << "\n";
            rc = 1;
            break;
        case UpdateResult::Cancelled:
            std::cerr << name << ": Canceled Ruleset Update\n";
            rc = 1;
            break;
        }
    }

    // Nothing else would store the raised rule-set versions (and the checksums merged) of a
    // command-line run.
    const bool raised = app.policies != before;
    // Settings are saved only on a real run, and only when some policy record changed; a dry run
    // leaves them untouched.
    if (!review.dryRun && raised && !SaveSettings(app)) {
        std::cerr << "brackwell-cli: could not store the new rule-set versions in the settings\n";
        rc = kFailed;
    }
    if (!review.report.empty()) {
        const std::string text = ReportFormatOf(review.report) == ReportFormat::Json
                                     ? ChangeSetJson(changeSets)
                                     : ChangeSetCsv(changeSets);
        if (!WriteReport(review.report, text)) rc = kFailed;
    }
    // Any failure, including an unknown name, returns 1 even if some policy changed. Status 3
    // needs no failure and at least one changed rule set.
    return rc == kWorkedUnchanged && changed ? kWorkedChanged : rc;
}

} // namespace bw::cli
