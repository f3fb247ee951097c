// The "merge" and "update" verbs: a rule set merged into a policy's rules files, and the quick
// update of the policies of the settings, without questions.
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
#include "update/MergeEngine.h"
#include "update/RuleSetDownload.h"
#include "update/UpdateLocations.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;

namespace bw::cli {

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Flat(std::string s) {
    for (auto& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// Boxes become lines on stderr and get the answer that changes nothing.
class UpdatePrompter : public NoQuestionsPrompter {
  public:
    MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) override {
        std::cerr << "brackwell-cli: " << title << ": " << Flat(text) << "\n";
        return NoQuestionsPrompter::message(text, title, icon, buttons);
    }
};

// The user's settings (when there are any), the real HTTP client and archive reader.
struct UpdateSession {
    CliSession cli;
    UpdatePrompter prompter;
    CurlHttpClient http;
    LibArchive archive;
    bool settingsRead = false;

    // False (with a line on stderr) when a settings file exists but cannot be read.
    bool open(bool requireSettings) {
        std::error_code ec;
        const DataPaths paths = DataPaths::FromEnvironment();
        std::string error;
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
            cli.paths = paths;
            cli.app.dataDir = paths.dataDir;
            cli.app.installDataDir = paths.installDataDir;
        }
        App& app = cli.app;
        app.platform.prompter = &prompter;
        app.platform.http = &http;
        app.platform.archive = &archive;
        app.log.attach(&app.settings, nullptr, &prompter);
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
    std::cerr << "brackwell-cli: usage: merge <snort.conf> <source>\n";
    return 2;
}

} // namespace

int MergeVerb(const std::vector<std::string>& args) {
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
    const bool archive = EndsWith(source, ".tar.gz") || EndsWith(source, ".tgz") || EndsWith(source, ".zip");
    if (!archive && !EndsWith(source, ".conf") && !EndsWith(source, ".rules")) {
        std::cerr << "brackwell-cli: " << args[1] << ": not a .conf, .rules, .tar.gz or .zip file\n";
        return 1;
    }
    // Held from before the policy is read until its files are written, so that no other run
    // can write between the two.
    PolicyLock lock(conf);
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
    RemoveOnInterrupt(lock.path());

    UpdateSession s;
    if (!s.open(false)) return 1;
    App& app = s.cli.app;
    PolicyEntry entry;
    entry.Dir = conf;
    entry.Name = fs::path(conf).parent_path().filename().string();
    entry.IDS = app.settings.DefaultIDS;
    for (const auto& known : app.policies)
        if (fs::equivalent(known.Dir, conf, ec)) entry = known;

    if (archive) {
        if (!getFileViaZip(app, source, kOfficialRuleSetType)) {
            std::cerr << "brackwell-cli: " << args[1]
                      << ": the archive could not be unpacked; nothing merged\n";
            return 1;
        }
        if (!fs::is_regular_file(app.MergeSource, ec)) {
            std::cerr << "brackwell-cli: " << args[1] << ": the archive holds no snort.conf of a rule set\n";
            return 1;
        }
    } else {
        app.MergeSource = source;
    }

    Policy policy;
    policy.env = PolicyEnv{&s.prompter, &app.log, &app.settings, false};
    int rc = 0;
    if (!LoadPolicyForUpdate(policy, entry)) {
        std::cerr << "brackwell-cli: " << args[0] << ": Error opening Policy\n";
        rc = 1;
    } else {
        const MergeCounts counts = MergeRuleSet(app, policy, entry, MergeMode::Update);
        if (counts.changed() && !lock.stillOurs()) {
            std::cerr << "brackwell-cli: " << lock.path()
                      << " was taken over while merging; nothing written\n";
            rc = 1;
        } else if (counts.changed()) {
            // Nothing new: nothing is rewritten, not even the date lines.
            for (const auto& f : WriteUpdatedPolicy(policy)) {
                std::cerr << "brackwell-cli: could not write " << f << "\n";
                rc = 1;
            }
        }
        if (rc == 0) std::cout << MergeSummary(counts) << "\n";
    }
    ForgetOnInterrupt(lock.path());
    lock.release();
    return rc;
}

int UpdateVerb(const std::vector<std::string>& names) {
    for (const auto& n : names)
        if (!n.empty() && n[0] == '-') {
            std::cerr << "brackwell-cli: usage: update [NAME...]\n";
            return 2;
        }
    UpdateSession s;
    if (!s.open(true)) return 1;
    App& app = s.cli.app;

    int rc = 0;
    std::vector<std::size_t> selected;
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
    if (names.empty())
        for (std::size_t i = 0; i < app.policies.size(); ++i)
            selected.push_back(i);

    std::vector<float> versions;
    for (const auto& p : app.policies)
        versions.push_back(p.Ver);

    QuickUpdateOptions options;
    options.interactive = false;
    std::vector<std::string> heldLocks;
    options.starting = [&](std::size_t i) {
        // The pass holds this policy's lock now; an interrupt must not leave it behind.
        heldLocks.push_back(LockPath(app.policies[i].Dir));
        RemoveOnInterrupt(heldLocks.back());
        std::cout << "Updating Policy: " << app.policies[i].Name << "\n";
    };
    options.run = [&](std::size_t i) {
        UpdateUi ui;
        ui.step = [](const std::string& text, int position) {
            std::cout << "  " << position << "% " << text << "\n" << std::flush;
        };
        return UpdatePolicy(app, i, ui);
    };
    const std::vector<QuickUpdateReport> reports = QuickUpdateSelected(app, selected, options);
    for (const auto& lock : heldLocks)
        ForgetOnInterrupt(lock);
    for (const QuickUpdateReport& r : reports) {
        const std::string& name = app.policies[r.index].Name;
        if (r.skipped) {
            std::cout << name << ": " << r.message << "\n";
            rc = 1;
            continue;
        }
        switch (r.outcome.result) {
        case UpdateResult::Updated:
            std::cout << name << ": " << r.outcome.summary << "\n";
            break;
        case UpdateResult::Current:
            std::cout << "Policy " << name << " is current\n";
            break;
        case UpdateResult::CheckFailed:
            std::cout << name << ": Can't connect to Internet\n";
            rc = 1;
            break;
        case UpdateResult::DownloadFailed:
            std::cout << name << ": the rule set could not be downloaded: " << r.outcome.error << "\n";
            rc = 1;
            break;
        case UpdateResult::LoadFailed:
            std::cout << name << ": Error opening Policy\n";
            rc = 1;
            break;
        case UpdateResult::WriteFailed:
            for (const auto& f : r.outcome.failed)
                std::cout << name << ": could not write " << f << "\n";
            rc = 1;
            break;
        case UpdateResult::Cancelled:
            std::cout << name << ": Canceled Ruleset Update\n";
            rc = 1;
            break;
        }
    }

    // Nothing else would store the raised rule-set versions of a command-line run.
    bool raised = false;
    for (std::size_t i = 0; i < app.policies.size(); ++i)
        raised = raised || app.policies[i].Ver != versions[i];
    if (raised && !SaveSettings(app)) {
        std::cerr << "brackwell-cli: could not store the new rule-set versions in the settings\n";
        rc = 1;
    }
    return rc;
}

} // namespace bw::cli
