// The "policy" verb: records of the policy list added and removed with the policy dialog's checks.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/SettingsIO.h"
#include "cli/CliApp.h"
#include "cli/CliVerbs.h"
#include "update/PolicyLifecycle.h"

namespace fs = std::filesystem;

namespace bw::cli {

namespace {

const char* kPolicyUsage = "brackwell-cli: usage: policy add NAME --dir DIR [--ids VERSION] [--desc TEXT]\n"
                           "       policy remove NAME\n"
                           "  DIR is the policy's folder (its snort.conf is DIR/snort.conf) or the path of "
                           "its .conf file; the folder must exist\n";

int Usage() {
    std::cerr << kPolicyUsage;
    return 2;
}

// The snort.conf path for DIR: a folder gets snort.conf, a .conf path stays. Empty (with the reason
// on stderr) when its folder does not exist.
std::string ConfPathOf(const std::string& dir) {
    std::error_code ec;
    fs::path path = fs::absolute(dir, ec).lexically_normal();
    // dir must not be empty, since back() is read; Add checks this first. A trailing slash makes
    // DIR a folder even when it does not exist, so "new/" becomes new/snort.conf and then fails
    // the parent-folder check below.
    if (fs::is_directory(path, ec) || dir.back() == '/') {
        path /= "snort.conf";
    } else if (path.extension() != ".conf") {
        std::cerr << "brackwell-cli: " << dir
                  << (fs::exists(path, ec) ? ": neither a folder nor a .conf file\n" : ": no such folder\n");
        return {};
    }
    // The .conf file itself need not exist; only its folder must.
    if (!fs::is_directory(path.parent_path(), ec)) {
        std::cerr << "brackwell-cli: " << path.parent_path().string() << ": no such folder\n";
        return {};
    }
    return path.lexically_normal().string();
}

// A session whose boxes are lines on stderr and whose log goes to the program's log file.
struct ListSession {
    CliSession s;
    StderrPrompter prompter;

    bool open() {
        std::string error;
        if (!OpenSession(s, error)) {
            std::cerr << "brackwell-cli: " << error << "\n";
            return false;
        }
        // The prompter is set after OpenSession has filled the App, so the boxes of SubmitPolicy
        // and RemovePolicy come through this session's StderrPrompter.
        s.app.platform.prompter = &prompter;
        s.app.attachLog();
        s.app.log.OpenLogFile(s.app.logFilePath());
        return true;
    }
    bool save() {
        std::error_code ec;
        // The data folder may be missing on a first run. The error from creating it is ignored,
        // and SaveSettings then returns the failure.
        fs::create_directories(s.app.dataDir, ec);
        const bool ok = SaveSettings(s.app);
        // The log file is saved whether or not the settings were.
        s.app.log.SaveLogFile(s.app.logFilePath());
        if (!ok) std::cerr << "brackwell-cli: the settings could not be saved\n";
        return ok;
    }
};

std::optional<size_t> FindPolicy(const App& app, const std::string& name) {
    for (size_t i = 0; i < app.policies.size(); ++i)
        if (app.policies[i].Name == name) return i;
    return std::nullopt;
}

int Add(const std::vector<std::string>& args) {
    std::optional<std::string> dir, ids, desc;
    // args[0] is "add" and args[1] the name, so options start at index 2, and each option consumes
    // the next word as its value.
    for (size_t i = 2; i < args.size(); ++i) {
        std::optional<std::string>* slot = args[i] == "--dir"    ? &dir
                                           : args[i] == "--ids"  ? &ids
                                           : args[i] == "--desc" ? &desc
                                                                 : nullptr;
        // An unknown option, a repeated one, or one with no word after it is a usage error.
        if (!slot || slot->has_value() || i + 1 >= args.size()) return Usage();
        *slot = args[++i];
    }
    if (!dir || dir->empty()) return Usage();
    const std::string conf = ConfPathOf(*dir);
    if (conf.empty()) return 1;
    ListSession l;
    if (!l.open()) return 1;
    App& app = l.s.app;
    PolicyForm form = BeginAddPolicy(app);
    form.Name = args[1];
    form.Loc = conf;
    if (ids) form.IDS = *ids;
    if (desc) form.Desc = *desc;
    // The dialog's OK: a name in use or an unknown IDS version is its box, on stderr.
    if (!SubmitPolicy(app, form)) return 1;
    app.log.info("Added New Policy: " + form.Name);
    if (!l.save()) return 1;
    Say() << "Added policy " << form.Name << " (" << conf << ")\n";
    return 0;
}

int Remove(const std::vector<std::string>& args) {
    // remove takes only the name, so "policy remove NAME extra" is a usage error.
    if (args.size() != 2) return Usage();
    ListSession l;
    if (!l.open()) return 1;
    App& app = l.s.app;
    const auto pos = FindPolicy(app, args[1]);
    if (!pos) {
        std::cerr << "brackwell-cli: no policy named " << args[1] << "\n";
        return 1;
    }
    if (!RemovePolicy(app, *pos)) return 1;
    if (!l.save()) return 1;
    Say() << "Removed policy " << args[1] << " (its files stay)\n";
    return 0;
}

} // namespace

int PolicyListVerb(const std::vector<std::string>& args) {
    // Both subverbs need a name that does not look like an option, so "policy add --dir x" is
    // refused here before Add parses anything.
    if (args.size() < 2 || args[1].empty() || args[1][0] == '-') return Usage();
    if (args[0] == "add") return Add(args);
    if (args[0] == "remove") return Remove(args);
    return Usage();
}

} // namespace bw::cli
