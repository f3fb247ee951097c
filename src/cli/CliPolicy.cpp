// The "check" and "save" verbs: a policy opened without questions, checked or saved.
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/TextFile.h"
#include "cli/CliApp.h"
#include "cli/CliVerbs.h"
#include "deploy/PolicyFileList.h"
#include "platform/DataPaths.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/PolicyCheck.h"
#include "rules/PolicyIO.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;

namespace bw::cli {

namespace {

struct Args {
    std::string conf;
    std::string to;
    bool force = false;
};

int Usage(const std::string& line) {
    std::cerr << "brackwell-cli: " << line << "\n";
    return 2;
}

// Parses "<snort.conf> [--to DIR] [--force]"; --to only when allowed. Empty text on success,
// otherwise the usage line to print.
std::string ParseArgs(const std::vector<std::string>& args, bool allowTo, Args& out) {
    const std::string usage =
        allowTo ? "usage: save <snort.conf> [--to DIR] [--force]" : "usage: check <snort.conf> [--force]";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--force") {
            out.force = true;
        } else if (allowTo && a == "--to") {
            if (i + 1 >= args.size() || args[i + 1].empty() || !out.to.empty()) return usage;
            out.to = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage;
        } else if (out.conf.empty() && !a.empty()) {
            out.conf = a;
        } else {
            return usage;
        }
    }
    return out.conf.empty() ? usage : std::string();
}

bool LockedElsewhere(const std::string& confPath, bool force) {
    std::string holder;
    switch (InspectLock(LockPath(confPath), &holder)) {
    case LockHolder::None:
        return false;
    case LockHolder::Gone:
        std::cerr << "brackwell-cli: warning: " << LockPath(confPath) << " was left by " << holder
                  << ", which no longer runs; it does not hold the policy\n";
        return false;
    case LockHolder::Live:
        break;
    }
    if (force) {
        std::cerr << "brackwell-cli: warning: " << LockPath(confPath)
                  << " exists (the policy may be open elsewhere); going on because of --force\n";
        return false;
    }
    std::cerr << "brackwell-cli: the policy is open elsewhere (" << LockPath(confPath)
              << " exists); use --force to go on anyway\n";
    return true;
}

struct Session {
    CliSession cli; // the user's settings, when there are any: line ending, the policy list
    StderrPrompter prompter;
    Policy policy;
    Session() {
        cli.app.platform.systemLog = &cli.systemLog;
        cli.app.log.attach(&cli.app.settings, &cli.systemLog, &prompter);
        cli.app.log.onEntry = [](const LogEntry& e) {
            if (e.Icon == 1) std::cerr << "brackwell-cli: " << e.Description << "\n";
        };
        policy.env = PolicyEnv{&prompter, &cli.app.log, &cli.app.settings, false};
    }
};

// Opens the policy at conf into s.policy; false (with a line on stderr) when it cannot be read.
bool Open(Session& s, const std::string& conf) {
    std::error_code ec;
    fs::path abs = fs::absolute(conf, ec);
    PolicyEntry entry;
    entry.Dir = ec ? conf : abs.lexically_normal().string();
    if (!fs::is_regular_file(entry.Dir, ec)) {
        std::cerr << "brackwell-cli: " << conf << ": The policy does not exist in this Directory\n";
        return false;
    }
    // Settings are only read, and only when the user has a settings file.
    std::string error;
    const DataPaths paths = DataPaths::FromEnvironment();
    if (fs::exists(paths.settingsFile, ec) && !OpenSession(s.cli, error))
        std::cerr << "brackwell-cli: warning: settings not read: " << error << "\n";
    entry.Name = fs::path(entry.Dir).parent_path().filename().string();
    entry.IDS = s.cli.app.settings.DefaultIDS;
    for (const auto& known : s.cli.app.policies) {
        if (fs::equivalent(known.Dir, entry.Dir, ec)) {
            entry.Name = known.Name;
            entry.IDS = known.IDS;
            break;
        }
    }
    s.policy.Name = entry.Name;
    if (LoadPolicy(s.policy, entry) != LoadResult::Loaded) {
        std::cerr << "brackwell-cli: " << conf << ": the policy could not be read\n";
        return false;
    }
    return true;
}

// Copies into toDir every file the policy at fromConf names that the save does not write itself
// (snort.conf and the groups' rules files), so that the copy is a whole policy. Files the save
// writes as well (the side files) are copied first and then replaced by the saved ones. Returns
// the files that could not be copied, with the reason.
std::vector<std::string> CopyNamedFiles(const Policy& policy, const std::string& fromConf,
                                        const std::string& toDir) {
    std::vector<std::string> failed;
    std::string conf, error;
    if (!ReadWholeFile(fromConf, conf, &error)) return {fromConf + ": " + error};
    const std::string fromDir = DirOfConf(fromConf);
    std::set<std::string> skip{fromConf.substr(fromDir.size())};
    for (const RuleGroup& g : policy.Groups)
        skip.insert(g.Name + ".rules");
    for (const NamedFile& f : PolicyNamedFiles(conf, fromDir)) {
        if (!skip.insert(f.name).second) continue;
        std::error_code ec;
        // A name the policy folder lacks (an include of a file kept only on the sensor) has
        // nothing to carry; neither has a FIFO or a folder, which the policy was read without.
        if (!fs::exists(fromDir + f.name, ec)) continue;
        if (!fs::is_regular_file(fromDir + f.name, ec)) {
            std::cerr << "brackwell-cli: warning: " << fromDir + f.name
                      << " is not a regular file; not copied\n";
            continue;
        }
        std::string data;
        if (!ReadWholeFile(fromDir + f.name, data, &error) || !WriteFileAtomic(toDir + f.name, data, &error))
            failed.push_back(toDir + f.name + ": " + error);
    }
    return failed;
}

} // namespace

int PolicyCheckVerb(const std::vector<std::string>& argv) {
    Args args;
    if (std::string u = ParseArgs(argv, false, args); !u.empty()) return Usage(u);
    if (LockedElsewhere(args.conf, args.force)) return 1;
    Session s;
    if (!Open(s, args.conf)) return 1;
    CheckChoice choice;
    choice.ReportOnly = true; // the check writes nothing
    const CheckReport report = RunPolicyChecks(s.policy, choice);
    for (const auto& line : report.lines())
        std::cout << line << "\n";
    // Warnings are shown but do not fail the check: Snort loads such a policy.
    if (report.errors.empty()) std::cout << kNoErrorsText << "\n";
    return report.errors.empty() ? 0 : 1;
}

int PolicySaveVerb(const std::vector<std::string>& argv) {
    Args args;
    if (std::string u = ParseArgs(argv, true, args); !u.empty()) return Usage(u);
    if (LockedElsewhere(args.conf, args.force)) return 1;

    std::error_code ec;
    std::string target;
    if (!args.to.empty()) {
        fs::create_directories(args.to, ec);
        if (!fs::is_directory(args.to, ec)) {
            std::cerr << "brackwell-cli: " << args.to << ": cannot create the folder\n";
            return 1;
        }
        target = (fs::absolute(args.to, ec) / fs::path(args.conf).filename()).lexically_normal().string();
        if (fs::equivalent(fs::absolute(args.conf, ec), target, ec))
            target.clear();
        else if (LockedElsewhere(target, args.force))
            return 1;
    }

    // Saving in place holds the lock from before the policy is read until its files are written.
    PolicyLock lock(args.conf);
    if (target.empty() && lock.take() == PolicyLock::Take::Held && LockedElsewhere(args.conf, args.force))
        return 1;
    if (lock.owned()) RemoveOnInterrupt(lock.path());
    Session s;
    if (!Open(s, args.conf)) return 1;
    std::vector<std::string> failed;
    if (!target.empty()) {
        failed = CopyNamedFiles(s.policy, s.policy.ConfPath, DirOfConf(target));
        s.policy.ConfPath = target;
        s.policy.PolicyDir = DirOfConf(target);
    }

    if (lock.owned() && !lock.stillOurs()) {
        std::cerr << "brackwell-cli: " << lock.path() << " was taken over while loading; nothing written\n";
        return 1;
    }
    std::vector<std::string> written = WritePolicyFiles(s.policy);
    failed.insert(failed.end(), written.begin(), written.end());
    ForgetOnInterrupt(lock.path());
    lock.release();
    for (const auto& f : failed)
        std::cerr << "brackwell-cli: could not write " << f << "\n";
    if (!failed.empty()) return 1;
    Say() << "Saved " << s.policy.ConfPath << " (" << s.policy.Groups.size() << " rules files)\n";
    return 0;
}

} // namespace bw::cli
