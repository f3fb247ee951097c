#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <unistd.h>

#include "app/SettingsIO.h"
#include "cli/CliApp.h"
#include "cli/CliVerbs.h"
#include "deploy/Restart.h"
#include "deploy/SensorOps.h"
#include "deploy/TestPolicy.h"
#include "deploy/Upload.h"
#include "platform/CurlFtpClient.h"
#include "platform/PosixProcessRunner.h"
#include "platform/SystemResolver.h"

namespace bw::cli {

namespace {

// Answers for a run without a window: boxes are printed; a failed copy goes on with the next
// batch; an unknown host key is refused (its fingerprint is in the printed text); no password
// is ever asked for.
class DeployPrompter : public NoQuestionsPrompter {
  public:
    MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) override {
        std::cerr << title << ": " << text << "\n";
        if (title == "Error in Secure Copy to Sensor" && buttons == MsgButtons::YesNo) return MsgAnswer::Yes;
        if (title == "Unknown Host Key") {
            std::cerr << "Refused: accept the key in the program, or store it as the sensor's HostKey.\n";
            return MsgAnswer::No;
        }
        if (title == "Remove Sensor") return MsgAnswer::Yes;
        return NoQuestionsPrompter::message(text, title, icon, buttons);
    }
    std::optional<std::string> password(const std::string& sensor) override {
        std::cerr << "No password stored for sensor " << sensor << ": skipped\n";
        return std::nullopt;
    }
};

std::unique_ptr<FtpClient> MakeFtp() {
    return std::make_unique<CurlFtpClient>();
}

// A session with the deployment services wired in and the log shown as it grows.
struct DeploySession {
    CliSession s;
    DeployPrompter prompter;
    PosixProcessRunner posixRunner;
    InterruptibleRunner runner{posixRunner};
    SystemResolver resolver;
    // The password files of pscp and plink live in here, so an interrupted run removes them too.
    std::unique_ptr<ScratchPath> secrets;

    bool open() {
        std::string error;
        if (!OpenSession(s, error)) {
            std::cerr << "brackwell-cli: " << error << "\n";
            return false;
        }
        App& app = s.app;
        app.platform.prompter = &prompter;
        app.platform.processes = &runner;
        app.platform.resolver = &resolver;
        app.platform.makeFtp = MakeFtp;
        app.attachLog();
        app.log.OpenLogFile(app.logFilePath());
        app.log.onEntry = [](const LogEntry& e) { std::cout << e.Type << ": " << e.Description << "\n"; };
        return true;
    }
    // Statuses, Info, host keys and the log are kept.
    bool save() {
        std::error_code ec;
        std::filesystem::create_directories(s.app.dataDir, ec);
        bool ok = SaveSettings(s.app);
        s.app.log.SaveLogFile(s.app.logFilePath());
        if (!ok) std::cerr << "brackwell-cli: the settings could not be saved\n";
        return ok;
    }
    DeployContext ctx() {
        DeployContext c = DeployContext::FromApp(s.app);
        if (!secrets) {
            secrets = std::make_unique<ScratchPath>(s.app.dataDir + "/secrets." + std::to_string(::getpid()));
            std::error_code ec;
            std::filesystem::create_directories(secrets->path(), ec);
            std::filesystem::permissions(secrets->path(), std::filesystem::perms::owner_all, ec);
            if (ec) secrets.reset();
        }
        if (secrets) c.options.secretDir = secrets->path();
        return c;
    }
};

std::optional<size_t> FindSensor(const App& app, const std::string& name) {
    for (size_t i = 0; i < app.sensors.size(); ++i)
        if (app.sensors[i].Name == name) return i;
    return std::nullopt;
}

// "--sensor A --sensor B" or "--sensor A B": names in the order given.
bool SensorNames(const std::vector<std::string>& args, size_t from, std::vector<std::string>& names) {
    for (size_t i = from; i < args.size(); ++i) {
        if (args[i] == "--sensor") continue;
        if (args[i].rfind("--", 0) == 0) return false;
        names.push_back(args[i]);
    }
    return !names.empty();
}

// Sensor positions for names, in list order (the order of the window's rows).
bool Positions(const App& app, const std::vector<std::string>& names, std::vector<size_t>& out) {
    for (const auto& n : names)
        if (!FindSensor(app, n)) {
            std::cerr << "brackwell-cli: no sensor named " << n << "\n";
            return false;
        }
    for (size_t i = 0; i < app.sensors.size(); ++i)
        for (const auto& n : names)
            if (app.sensors[i].Name == n) {
                out.push_back(i);
                break;
            }
    return true;
}

int UploadVerb(const std::vector<std::string>& args) {
    UploadSet set = UploadSet::Selected;
    std::vector<std::string> names;
    if (args.size() == 1 && args[0] == "--enabled")
        set = UploadSet::Enabled;
    else if (args.size() == 1 && args[0] == "--updated")
        set = UploadSet::Updated;
    else if (args.empty() || args[0] != "--sensor" || !SensorNames(args, 0, names)) {
        std::cerr << "brackwell-cli: usage: upload --sensor NAME... | --enabled | --updated\n";
        return 2;
    }
    DeploySession d;
    if (!d.open()) return 1;
    std::vector<size_t> positions;
    if (!Positions(d.s.app, names, positions)) return 2;
    UploadSummary sum = RunUpload(d.s.app, set, positions, d.ctx());
    bool saved = d.save();
    std::cout << "Uploaded: " << sum.completed << ", failed: " << sum.failed
              << (sum.cancelled ? ", run stopped" : "") << "\n";
    return sum.failed || sum.cancelled || !saved ? 1 : 0;
}

int RestartVerb(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    if (args.empty() || args[0] != "--sensor" || !SensorNames(args, 0, names)) {
        std::cerr << "brackwell-cli: usage: restart --sensor NAME...\n";
        return 2;
    }
    DeploySession d;
    if (!d.open()) return 1;
    std::vector<size_t> positions;
    if (!Positions(d.s.app, names, positions)) return 2;
    int failed = 0;
    for (size_t pos : positions) {
        SensorEntry& s = d.s.app.sensors[pos];
        // Without a window the stored password is the one "entered".
        RestartOutcome r = RestartSensor(d.ctx(), s, s.Pass);
        ApplyEvents(d.s.app, r.events);
        if (!r.hostKey.empty()) s.HostKey = r.hostKey;
        failed += !r.ran;
    }
    d.s.app.log.status("Done Restarting Sensors");
    bool saved = d.save();
    return failed || !saved ? 1 : 0;
}

int TestVerb(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a.rfind("--", 0) == 0) {
            std::cerr << "brackwell-cli: usage: test NAME...\n";
            return 2;
        }
    DeploySession d;
    if (!d.open()) return 1;
    App& app = d.s.app;
    std::vector<size_t> positions;
    for (const auto& n : args) {
        bool found = false;
        for (size_t i = 0; i < app.policies.size(); ++i)
            if (app.policies[i].Name == n) positions.push_back(i), found = true;
        if (!found) {
            std::cerr << "brackwell-cli: no policy named " << n << "\n";
            return 2;
        }
    }
    if (args.empty())
        for (size_t i = 0; i < app.policies.size(); ++i)
            positions.push_back(i);
    TestPolicyOutcome o = TestPolicies(app, d.ctx(), positions);
    ApplyEvents(app, o.events);
    if (!app.log.lastStatus().empty()) std::cout << app.log.lastStatus() << "\n";
    app.log.SaveLogFile(app.logFilePath());
    return o.failed || o.stopped ? 1 : 0;
}

bool ReadPassword(const std::string& from, std::string& out) {
    std::string text;
    if (from == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (!ReadWholeFile(from, text)) {
        std::cerr << "brackwell-cli: cannot read " << from << "\n";
        return false;
    }
    // One line: the line break that ends it is not part of the password.
    size_t nl = text.find('\n');
    if (nl != std::string::npos) text.erase(nl);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    out = text;
    return true;
}

const char* kSensorUsage =
    "brackwell-cli: usage: sensor add|edit NAME [--name NEW] [--ip ADDR] [--ids IDS] [--policy POLICY] "
    "[--proto ftp|scp|vcp|SCRIPT] [--port N] [--user USER] [--password-file FILE|-] [--dir DIR] "
    "[--vcp-options TEXT] [--restart|--no-restart] [--restart-app APP] [--restart-script SCRIPT]\n"
    "       sensor remove NAME\n";

int SensorVerb(const std::vector<std::string>& args) {
    if (args.size() < 2 || (args[0] != "add" && args[0] != "edit" && args[0] != "remove")) {
        std::cerr << kSensorUsage;
        return 2;
    }
    const std::string& action = args[0];
    const std::string& name = args[1];
    std::map<std::string, std::string> opts;
    std::optional<bool> restart;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--restart" || a == "--no-restart") {
            restart = a == "--restart";
            continue;
        }
        static const char* const kValued[] = {
            "--name", "--ip",  "--ids",         "--policy",      "--proto",          "--port",
            "--user", "--dir", "--vcp-options", "--restart-app", "--restart-script", "--password-file"};
        bool known = false;
        for (const char* k : kValued)
            known = known || a == k;
        if (!known || i + 1 >= args.size() || action == "remove") {
            std::cerr << kSensorUsage;
            return 2;
        }
        opts[a] = args[++i];
    }
    DeploySession d;
    if (!d.open()) return 1;
    App& app = d.s.app;
    if (action == "remove") {
        auto pos = FindSensor(app, name);
        if (!pos) {
            std::cerr << "brackwell-cli: no sensor named " << name << "\n";
            return 1;
        }
        RemoveSensor(app, *pos);
        return d.save() ? 0 : 1;
    }
    std::optional<SensorForm> form;
    if (action == "add") {
        if (FindSensor(app, name)) {
            std::cerr << "brackwell-cli: a sensor named " << name << " exists already\n";
            return 1;
        }
        form = BeginAddSensor(app);
        if (form) form->Name = name;
    } else {
        auto pos = FindSensor(app, name);
        if (!pos) {
            std::cerr << "brackwell-cli: no sensor named " << name << "\n";
            return 1;
        }
        form = BeginEditSensor(app, *pos);
    }
    if (!form) return 1;
    // The method first: picking it resets the port and may empty fields, as in the dialog.
    if (opts.count("--proto")) ChooseMethod(*form, app.settings, opts["--proto"]);
    auto take = [&](const char* key, std::string& field) {
        if (opts.count(key)) field = opts[key];
    };
    take("--name", form->Name);
    if (opts.count("--ip")) AddressTyped(*form, opts["--ip"]);
    take("--ids", form->IDS);
    take("--policy", form->Policy);
    take("--port", form->Port);
    take("--user", form->User);
    take("--dir", form->Dir);
    take("--vcp-options", form->vcpOptions);
    take("--restart-app", form->RestartApp);
    take("--restart-script", form->RestartScript);
    if (restart) form->Restart = *restart;
    if (opts.count("--password-file")) {
        if (!form->passEnabled) {
            std::cerr << "brackwell-cli: passwords are not kept (setting FTP is not 1)\n";
            return 1;
        }
        if (!ReadPassword(opts["--password-file"], form->Pass)) return 1;
        form->PassConfirm = form->Pass;
    }
    // The same checks and messages as the dialog's OK; the secure-copy setup test is left to the
    // first upload, which asks for the host key.
    if (!SubmitSensor(app, d.ctx(), *form, false)) return 1;
    return d.save() ? 0 : 1;
}

} // namespace

void AddDeployVerbs(std::vector<Verb>& v) {
    v.push_back({"upload", "upload --sensor NAME... | --enabled | --updated",
                 "upload the sensors' policies with their stored passwords (exit 1 when any sensor failed)",
                 &UploadVerb});
    v.push_back({"restart", "restart --sensor NAME...",
                 "run the sensors' restart scripts with their stored passwords", &RestartVerb});
    v.push_back(
        {"test", "test [NAME...]", "test the named policies (all without names) with Snort's -T", &TestVerb});
    v.push_back({"sensor", "sensor add|edit|remove NAME [options]",
                 "add, change or remove a sensor with the sensor dialog's checks (see 'sensor' for options)",
                 &SensorVerb});
}

} // namespace bw::cli
