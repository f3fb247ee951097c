// The "history", "rollback" and "diff" verbs: a policy's snapshots listed, one put back, and two
// policies (or a policy and one of its snapshots) compared.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/TextFile.h"
#include "cli/CliApp.h"
#include "cli/CliVerbs.h"
#include "rules/PolicyIO.h"
#include "update/History.h"
#include "update/PolicyDiff.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;

namespace bw::cli {

namespace {

// Loads the session. On failure it prints the reason, and the caller exits 1.
bool Open(CliSession& s) {
    std::string error;
    if (OpenSession(s, error)) return true;
    std::cerr << "brackwell-cli: settings not read: " << error << "\n";
    return false;
}

// The snort.conf of the policy of that name in the settings.
std::optional<std::string> PolicyConf(const App& app, const std::string& name) {
    // Exact name match against the settings' policies; the first match's Dir is returned as the
    // conf path.
    for (const PolicyEntry& p : app.policies)
        if (p.Name == name) return p.Dir;
    return std::nullopt;
}

// A policy by its name in the settings, else a folder holding snort.conf, else a .conf file.
std::optional<std::string> PolicyOrPath(const App& app, const std::string& arg) {
    // A policy name is tried first, so a folder or file with a policy's name is never used. A
    // folder "./local" holding snort.conf gives that file's absolute, normalized path.
    if (auto conf = PolicyConf(app, arg)) return conf;
    std::error_code ec;
    // A folder without snort.conf gives nothing and is not then tried as a file. Filesystem errors
    // count as "no".
    if (fs::is_directory(arg, ec)) {
        const fs::path conf = fs::absolute(arg, ec) / "snort.conf";
        if (fs::is_regular_file(conf, ec)) return conf.lexically_normal().string();
        return std::nullopt;
    }
    if (fs::is_regular_file(arg, ec)) return fs::absolute(arg, ec).lexically_normal().string();
    return std::nullopt;
}

bool IsOption(const std::string& a) {
    // Any word starting with '-' counts, "-" alone included; an empty word does not.
    return !a.empty() && a[0] == '-';
}

} // namespace

int HistoryVerb(const std::vector<std::string>& args) {
    // Exactly one argument, and it must not start with '-'.
    if (args.size() != 1 || IsOption(args[0])) {
        std::cerr << "brackwell-cli: usage: history <policy>\n";
        return 2;
    }
    CliSession s;
    if (!Open(s)) return 1;
    const std::optional<std::string> conf = PolicyConf(s.app, args[0]);
    if (!conf) {
        std::cerr << "brackwell-cli: no policy named " << args[0] << "\n";
        return 1;
    }
    // ListHistory is given the policy's folder, which DirOfConf derives from the conf path, not
    // the conf file itself.
    const std::vector<SnapshotInfo> list = ListHistory(DirOfConf(*conf));
    // Goes through Say(), so under -q an empty history prints nothing and still exits 0.
    if (list.empty()) Say() << "No history kept for " << args[0] << "\n";
    // Asked for, so printed under -q as well: name, time, kind, files, summary.
    for (const SnapshotInfo& i : list)
        std::cout << i.name << "\t" << i.time << "\t" << i.kind << "\t" << i.fileCount() << "\t" << i.summary
                  << "\n";
    return 0;
}

int RollbackVerb(const std::vector<std::string>& args) {
    // One or two words, neither starting with '-'.
    if (args.empty() || args.size() > 2 || IsOption(args[0]) || (args.size() == 2 && IsOption(args[1]))) {
        std::cerr << "brackwell-cli: usage: rollback <policy> [SNAPSHOT]\n";
        return 2;
    }
    CliSession s;
    if (!Open(s)) return 1;
    const std::optional<std::string> conf = PolicyConf(s.app, args[0]);
    if (!conf) {
        std::cerr << "brackwell-cli: no policy named " << args[0] << "\n";
        return 1;
    }
    const std::string dir = DirOfConf(*conf);
    std::string snapshot = args.size() == 2 ? args[1] : std::string();
    // With no snapshot named, the first entry ListHistory returns is used.
    if (snapshot.empty()) {
        const std::vector<SnapshotInfo> list = ListHistory(dir);
        if (list.empty()) {
            std::cerr << "brackwell-cli: " << args[0] << " has no history to roll back to\n";
            return 1;
        }
        snapshot = list.front().name;
    }
    // No editor or update may write the policy while its files are put back.
    PolicyLock lock(*conf);
    std::string holder, lockError;
    // Held reports the holder when it is known, Failed carries the reason, and only Taken goes on.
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
    // The lock file is registered only while files are put back, so Ctrl+C during the rollback
    // removes it rather than leaving the policy locked.
    RemoveOnInterrupt(lock.path());
    // The HistoryKeep setting is passed along with the folder and the snapshot name.
    const RollbackOutcome out = RollbackPolicy(dir, snapshot, s.app.settings.HistoryKeep);
    ForgetOnInterrupt(lock.path());
    // Released before the result is checked, so a failed rollback does not leave the lock behind.
    lock.release();
    if (!out.ok) {
        std::cerr << "brackwell-cli: " << args[0] << " was not rolled back: " << out.error << "\n";
        return 1;
    }
    // When out.snapshot is set, the message names where the files from before the rollback were
    // put.
    Say() << "Rolled back " << args[0] << " to " << snapshot << ": " << out.restored.size()
          << " files restored, " << out.removed.size() << " removed"
          << (out.snapshot.empty() ? std::string() : "; the files before are in " + out.snapshot) << "\n";
    return 0;
}

int DiffVerb(const std::vector<std::string>& argv) {
    std::vector<std::string> names;
    std::string report;
    // "--report" takes the next word. Any other option, or "--report" as the last word, empties
    // names, so the usage check below fails.
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == "--report" && i + 1 < argv.size()) {
            report = argv[++i];
        } else if (IsOption(argv[i])) {
            names.clear();
            break;
        } else {
            names.push_back(argv[i]);
        }
    }
    // The report's format follows its extension, and any other extension is a usage error.
    const bool json = report.ends_with(".json"), csv = report.ends_with(".csv");
    if (names.size() != 2 || (!report.empty() && !json && !csv)) {
        std::cerr << "brackwell-cli: usage: diff <policy|DIR> <policy|DIR|SNAPSHOT> [--report "
                     "FILE.json|FILE.csv]\n";
        return 2;
    }
    CliSession s;
    if (!Open(s)) return 1;
    const std::optional<std::string> confA = PolicyOrPath(s.app, names[0]);
    if (!confA) {
        std::cerr << "brackwell-cli: " << names[0] << ": no such policy\n";
        return 1;
    }
    // A snapshot of the first policy stands for that policy as it was before the snapshot's write.
    std::optional<ScratchPath> scratch;
    std::optional<std::string> confB;
    const std::string dirA = DirOfConf(*confA);
    // names[1] is tried as a snapshot of the first policy before it is tried as a policy or path,
    // so a snapshot wins over a policy of the same name.
    if (ReadSnapshot(dirA, names[1])) {
        // mkdtemp replaces the trailing XXXXXX in place, so a writable buffer is passed.
        std::string tmpl = (fs::temp_directory_path() / "brackwell-diff-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::cerr << "brackwell-cli: cannot make a work folder in " << fs::temp_directory_path() << "\n";
            return 1;
        }
        // The work folder is removed when the verb returns or when it is interrupted.
        scratch.emplace(tmpl);
    } else {
        confB = PolicyOrPath(s.app, names[1]);
        if (!confB) {
            std::cerr << "brackwell-cli: " << names[1] << ": no such policy or snapshot\n";
            return 1;
        }
    }
    // With a snapshot, the scratch folder serves as work space; otherwise the two conf paths are
    // compared directly.
    const PolicyDifferences diff =
        scratch ? DiffWithSnapshot(*confA, names[1], scratch->path()) : DiffPolicies(*confA, *confB);
    if (!diff.ok) {
        std::cerr << "brackwell-cli: " << diff.error << "\n";
        return 1;
    }
    // The diff goes to standard output whatever the verbosity: the summary first, then one line
    // per difference.
    std::cout << diff.summary() << "\n";
    for (const std::string& line : diff.lines())
        std::cout << line << "\n";
    if (!report.empty()) {
        std::string error;
        // The report is written only after the diff has been printed, and a failed write still
        // gives exit 1.
        if (!WriteFileAtomic(report, json ? diff.json() : diff.csv(), &error)) {
            std::cerr << "brackwell-cli: " << error << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace bw::cli
