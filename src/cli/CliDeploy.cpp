/*
 * Runs the deployment verbs (upload, restart, test and sensor) from the command line, without a
 * window. Each verb checks its arguments first and exits 2 on a malformed command. It then builds
 * a DeploySession, which loads the settings through OpenSession and wires in a prompter that
 * prints instead of asking, a runner that can be interrupted, a resolver and an FTP factory. Log
 * entries go to stdout or stderr as they arrive, and status lines become progress. Verbs that
 * change sensors end with save(), which writes the settings and the log; a failed sensor or a
 * failed save gives exit 1.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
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
class DeployPrompter : public QuietPrompter {
  public:
    MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) override {
        // Every box is echoed to stderr before any answer is chosen, so the run's output carries
        // the text a window would have shown.
        std::cerr << title << ": " << text << "\n";
        if (title == "Error in Secure Copy to Sensor" && buttons == MsgButtons::YesNo) return MsgAnswer::Yes;
        if (title == "Unknown Host Key") {
            std::cerr << "Refused: accept the key in the program, or store it as the sensor's HostKey.\n";
            return MsgAnswer::No;
        }
        // Removal is confirmed without asking, since the sensor verb was already told by name
        // which sensor to remove.
        if (title == "Remove Sensor") return MsgAnswer::Yes;
        // Any other box gets the quiet prompter's answer.
        return QuietPrompter::message(text, title, icon, buttons);
    }
    std::optional<std::string> password(const std::string& sensor) override {
        std::cerr << "No password stored for sensor " << sensor << ": skipped\n";
        // Returning no password lets the operation skip that sensor instead of waiting for input.
        return std::nullopt;
    }
};

// Handed to the app as a factory, so the deploy code creates a client whenever it needs one.
std::unique_ptr<FtpClient> MakeFtp() {
    return std::make_unique<CurlFtpClient>();
}

// A session with the deployment services wired in and the log shown as it grows.
struct DeploySession {
    // Constructed first and destroyed last, so the app outlives the members below whose addresses
    // open() gives it.
    CliSession s;
    DeployPrompter prompter;
    PosixProcessRunner posixRunner;
    // Wraps posixRunner, so the time limit that open() sets on posixRunner also applies to
    // programs run through this runner.
    InterruptibleRunner runner{posixRunner};
    SystemResolver resolver;
    // The password files of pscp and plink live in here, so an interrupted run removes them too.
    std::unique_ptr<ScratchPath> secrets;

    // Fails before touching the app when the settings cannot be read. The wiring below replaces
    // the session's own prompter and process runner.
    bool open() {
        std::string error;
        if (!OpenSession(s, error)) {
            std::cerr << "brackwell-cli: " << error << "\n";
            return false;
        }
        App& app = s.app;
        // From here on, deploy code that asks questions gets DeployPrompter's printed answers.
        app.platform.prompter = &prompter;
        app.platform.processes = &runner;
        app.platform.resolver = &resolver;
        app.platform.makeFtp = MakeFtp;
        app.attachLog();
        app.log.OpenLogFile(app.logFilePath());
        // Errors are shown whatever the verbosity; the other entries are the run's report.
        app.log.onEntry = [](const LogEntry& e) {
            // Icon 1 marks an error entry here. Every other entry is report output and goes
            // through Say(), which -q silences.
            if (e.Icon == 1) {
                // Ends a pending self-overwriting progress line first, so the error does not land
                // in the middle of it.
                EndProgress();
                std::cerr << e.Type << ": " << e.Description << "\n";
            } else {
                Say() << e.Type << ": " << e.Description << "\n";
            }
        };
        app.log.onStatus = [](const std::string& text) { Progress(text); };
        // Each program gets its limit from the settings for its own argv. The lambda holds a
        // reference to app, which stays valid while the session lives.
        posixRunner.timeLimit = [&app](const std::vector<std::string>& argv) {
            return OutsideProgramTimeLimit(app.settings, argv);
        };
        // A program ended at its limit becomes an error entry, so through onEntry it reaches
        // stderr even under -q.
        runner.onTimeout = [&app](const std::string& message) { app.log.error(message); };
        return true;
    }
    // Statuses, Info, host keys and the log are kept.
    bool save() {
        std::error_code ec;
        // The data folder may not exist on a first run, so it is created before the settings are
        // written.
        std::filesystem::create_directories(s.app.dataDir, ec);
        bool ok = SaveSettings(s.app);
        // The log is written whether or not the settings were saved; only the settings' result
        // decides the return value.
        s.app.log.SaveLogFile(s.app.logFilePath());
        if (!ok) std::cerr << "brackwell-cli: the settings could not be saved\n";
        return ok;
    }
    DeployContext ctx() {
        // Built fresh from the app's current state on each call; only the secrets folder is kept
        // between calls.
        DeployContext c = DeployContext::FromApp(s.app);
        if (!secrets) {
            // The process id in the folder name keeps two runs at the same time from sharing one
            // folder.
            secrets = std::make_unique<ScratchPath>(s.app.dataDir + "/secrets." + std::to_string(::getpid()));
            std::error_code ec;
            std::filesystem::create_directories(secrets->path(), ec);
            // Gives the owner alone access to the password files. If this reports an error, the
            // ScratchPath is dropped, which removes the folder, and the context goes out without a
            // secretDir.
            std::filesystem::permissions(secrets->path(), std::filesystem::perms::owner_all, ec);
            if (ec) secrets.reset();
        }
        if (secrets) c.options.secretDir = secrets->path();
        return c;
    }
};

// Linear search by exact, case-sensitive name. When names repeat, the first match wins.
std::optional<size_t> FindSensor(const App& app, const std::string& name) {
    for (size_t i = 0; i < app.sensors.size(); ++i)
        if (app.sensors[i].Name == name) return i;
    return std::nullopt;
}

// "--sensor A --sensor B" or "--sensor A B": names in the order given.
bool SensorNames(const std::vector<std::string>& args, size_t from, std::vector<std::string>& names) {
    // Example: {"--sensor","A","B","--sensor","C"} gives A, B, C. Any other word starting with
    // "--" fails the parse, and so does a list with no names.
    for (size_t i = from; i < args.size(); ++i) {
        if (args[i] == "--sensor") continue;
        if (args[i].rfind("--", 0) == 0) return false;
        names.push_back(args[i]);
    }
    return !names.empty();
}

// Sensor positions for names, in list order (the order of the window's rows).
bool Positions(const App& app, const std::vector<std::string>& names, std::vector<size_t>& out) {
    // Every name is checked before any position is collected, so one unknown name fails the whole
    // command.
    for (const auto& n : names)
        if (!FindSensor(app, n)) {
            std::cerr << "brackwell-cli: no sensor named " << n << "\n";
            return false;
        }
    // Looping over the list first keeps positions in list order whatever the argument order. Names
    // B, A, with A at 0 and B at 2, give 0, 2. A name given twice still yields one position
    // because of the break.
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
    // The two set flags count only as the sole argument, so "--enabled --sensor A" gets the usage
    // message.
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
    // For --enabled and --updated, names is empty, so positions stays empty and only the set
    // differs.
    std::vector<size_t> positions;
    if (!Positions(d.s.app, names, positions)) return 2;
    UploadSummary sum = RunUpload(d.s.app, set, positions, d.ctx());
    // Saving comes before the summary and happens even when sensors failed, so what the run
    // learned is kept.
    bool saved = d.save();
    Say() << "Uploaded: " << sum.completed << ", failed: " << sum.failed
          << (sum.cancelled ? ", run stopped" : "") << "\n";
    // Exit 1 for any failed sensor, a stopped run or a failed save; exit 0 only when all three are
    // clear.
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
    // Sensors restart one at a time in list order, and a failure on one does not stop the rest.
    for (size_t pos : positions) {
        SensorEntry& s = d.s.app.sensors[pos];
        // Without a window the stored password is the one "entered".
        RestartOutcome r = RestartSensor(d.ctx(), s, s.Pass);
        // The outcome's events are applied to the app as each sensor finishes.
        ApplyEvents(d.s.app, r.events);
        // An empty hostKey leaves the stored key alone; a non-empty one replaces it and is saved
        // below.
        if (!r.hostKey.empty()) s.HostKey = r.hostKey;
        // Counts the sensors whose restart did not run; any count above zero gives exit 1.
        failed += !r.ran;
    }
    // Logged as a status, so onStatus shows it as the last progress line.
    d.s.app.log.status("Done Restarting Sensors");
    bool saved = d.save();
    return failed || !saved ? 1 : 0;
}

int TestVerb(const std::vector<std::string>& args) {
    // Any word starting with "--" is refused; every other word is a policy name.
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
        // Every policy with that name is added, so duplicate names in the settings are all tested,
        // and a name given twice is tested twice.
        for (size_t i = 0; i < app.policies.size(); ++i)
            if (app.policies[i].Name == n) positions.push_back(i), found = true;
        if (!found) {
            std::cerr << "brackwell-cli: no policy named " << n << "\n";
            return 2;
        }
    }
    // With no names, every policy is tested in list order.
    if (args.empty())
        for (size_t i = 0; i < app.policies.size(); ++i)
            positions.push_back(i);
    TestPolicyOutcome o = TestPolicies(app, d.ctx(), positions);
    ApplyEvents(app, o.events);
    // Only the last status line is echoed, and through Say(), so -q hides it.
    if (!app.log.lastStatus().empty()) Say() << app.log.lastStatus() << "\n";
    // Only the log is written here; save() is not called for this verb.
    app.log.SaveLogFile(app.logFilePath());
    // Exit 1 when any policy failed or the run was stopped.
    return o.failed || o.stopped ? 1 : 0;
}

// Reads a file or, given "-", all of standard input. The caller uses the result as both the
// password and its confirmation.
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
    // Example: "s3cret\r\nmore" becomes "s3cret\r" here, then "s3cret" once the carriage return is
    // dropped. Empty input gives an empty password and still returns true.
    if (nl != std::string::npos) text.erase(nl);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    out = text;
    return true;
}

// Printed for every malformed sensor command, hostkey ones included.
const char* kSensorUsage =
    "brackwell-cli: usage: sensor add|edit NAME [--name NEW] [--ip ADDR] [--ids IDS] [--policy POLICY] "
    "[--proto ftp|scp|vcp|SCRIPT] [--port N] [--user USER] [--password-file FILE|-] [--dir DIR] "
    "[--vcp-options TEXT] [--restart|--no-restart] [--restart-app APP] [--restart-script SCRIPT] "
    "[--enable|--disable]\n"
    "       sensor remove NAME\n"
    "       sensor hostkey NAME --accept FINGERPRINT   (SHA256:... as the sensor's secure copy offers it)\n";

// A name the resolver may be asked about: letters, digits and hyphens in dot-separated labels.
// Dotted numbers are left to the address check, so a mistyped address is never looked up.
bool LooksLikeHostName(const std::string& name) {
    if (name.empty() || name.size() > 253 || name.find_first_not_of("0123456789.") == std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        // Each pass takes the text up to the next dot as one label. "sensor-1.lan" gives
        // "sensor-1" then "lan" and returns true. "host." ends with an empty label and "a..b"
        // contains one, so both are refused.
        const size_t dot = name.find('.', start);
        const std::string label =
            name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

bool Listed(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string Joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& item : list)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// What the dialog's pick lists and its Resolve button leave no room for: a method, IDS version or
// policy that is not in the lists, an address that is neither IPv4 nor a name that resolves. An
// edit checks only what it changes: a sensor whose policy was removed can still be edited.
bool PicksAreKnown(App& app, Resolver& resolver, const SensorForm& form,
                   const std::function<bool(const char*)>& check) {
    // The lists are computed from the app's current state, so a policy added earlier in the same
    // settings counts as known.
    const SensorFormLists lists = SensorDialogLists(app);
    if (check("--proto") && !Listed(lists.protos, form.Proto)) {
        std::cerr << "brackwell-cli: unknown method " << form.Proto << " (one of: " << Joined(lists.protos)
                  << ")\n";
        return false;
    }
    // An empty IDS version, policy or address passes. Only the method must always be in its list
    // when it is checked.
    if (check("--ids") && !form.IDS.empty() && !Listed(lists.ids, form.IDS)) {
        std::cerr << "brackwell-cli: unknown IDS version " << form.IDS << " (one of: " << Joined(lists.ids)
                  << ")\n";
        return false;
    }
    if (check("--policy") && !form.Policy.empty() && !Listed(lists.policies, form.Policy)) {
        std::cerr << "brackwell-cli: no policy named " << form.Policy << "\n";
        return false;
    }
    if (check("--ip") && !form.IP.empty() && !IsIPAddress(form.IP)) {
        // The lookup gets a QuietPrompter of its own rather than the session's printing prompter.
        QuietPrompter quiet;
        // The shape check runs first, so text that cannot be a host name is never sent to the
        // resolver.
        if (!LooksLikeHostName(form.IP) || AddrByName(resolver, quiet, form.IP).empty()) {
            std::cerr << "brackwell-cli: " << form.IP
                      << " is neither an IPv4 address nor a name that resolves\n";
            return false;
        }
    }
    return true;
}

// "SHA256:" and the unpadded base64 of the digest, the form the secure-copy tools offer and take.
bool IsFingerprint(const std::string& text) {
    const std::string prefix = "SHA256:";
    // 43 characters is the unpadded base64 length of a 32-byte SHA-256 digest. Only letters,
    // digits, '+' and '/' may follow the prefix.
    if (text.rfind(prefix, 0) != 0 || text.size() != prefix.size() + 43) return false;
    for (size_t i = prefix.size(); i < text.size(); ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') return false;
    }
    return true;
}

int HostKeyAction(const std::vector<std::string>& args) {
    // args still holds the action, as in {"hostkey", NAME, "--accept", FINGERPRINT}, hence exactly
    // four words.
    if (args.size() != 4 || args[2] != "--accept") {
        std::cerr << kSensorUsage;
        return 2;
    }
    const std::string& fingerprint = args[3];
    // Checked before the settings are opened, so a mistyped fingerprint exits 2 without loading or
    // changing anything.
    if (!IsFingerprint(fingerprint)) {
        std::cerr
            << "brackwell-cli: " << fingerprint
            << " is not a host-key fingerprint (SHA256: and 43 characters, as offered on first contact)\n";
        return 2;
    }
    DeploySession d;
    if (!d.open()) return 1;
    App& app = d.s.app;
    auto pos = FindSensor(app, args[1]);
    if (!pos) {
        std::cerr << "brackwell-cli: no sensor named " << args[1] << "\n";
        return 1;
    }
    SensorEntry& sensor = app.sensors[*pos];
    // Accepting the same key again changes nothing, skips the save and exits 0.
    if (sensor.HostKey == fingerprint) {
        Say() << "The host key of sensor " << sensor.Name << " is already " << fingerprint << "\n";
        return 0;
    }
    sensor.HostKey = fingerprint;
    // Logged as info, so the report shows the change before save() writes it.
    app.log.info("Accepted the host key " + fingerprint + " for sensor " + sensor.Name);
    return d.save() ? 0 : 1;
}

int SensorVerb(const std::vector<std::string>& args) {
    if (args.size() < 2 ||
        (args[0] != "add" && args[0] != "edit" && args[0] != "remove" && args[0] != "hostkey")) {
        std::cerr << kSensorUsage;
        return 2;
    }
    if (args[0] == "hostkey") return HostKeyAction(args);
    const std::string& action = args[0];
    const std::string& name = args[1];
    std::map<std::string, std::string> opts;
    std::optional<bool> restart, enable;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --restart and --no-restart set one optional, and so do --enable and --disable; the last
        // one given wins. For remove they fall through to the usage error below.
        if ((a == "--restart" || a == "--no-restart") && action != "remove") {
            restart = a == "--restart";
            continue;
        }
        if ((a == "--enable" || a == "--disable") && action != "remove") {
            enable = a == "--enable";
            continue;
        }
        static const char* const kValued[] = {
            "--name", "--ip",  "--ids",         "--policy",      "--proto",          "--port",
            "--user", "--dir", "--vcp-options", "--restart-app", "--restart-script", "--password-file"};
        bool known = false;
        for (const char* k : kValued)
            known = known || a == k;
        // An unknown option, an option with no value after it, or any option at all with remove
        // ends in the usage message.
        if (!known || i + 1 >= args.size() || action == "remove") {
            std::cerr << kSensorUsage;
            return 2;
        }
        // A repeated option overwrites the earlier value in the map.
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
        // Removal needs no form: the sensor is taken out by position, and then the settings are
        // saved.
        RemoveSensor(app, *pos);
        return d.save() ? 0 : 1;
    }
    std::optional<SensorForm> form;
    if (action == "add") {
        if (FindSensor(app, name)) {
            std::cerr << "brackwell-cli: a sensor named " << name << " exists already\n";
            return 1;
        }
        // BeginAddSensor may return no form, and the verb then exits 1 below.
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
    // Copies an option into a form field only when it was given, so an edit keeps every field it
    // does not name.
    auto take = [&](const char* key, std::string& field) {
        if (opts.count(key)) field = opts[key];
    };
    take("--name", form->Name);
    // The address goes through AddressTyped rather than a plain copy, as typing it into the form
    // does.
    if (opts.count("--ip")) AddressTyped(*form, opts["--ip"]);
    take("--ids", form->IDS);
    take("--policy", form->Policy);
    // Applied after ChooseMethod, so a --port given together with --proto survives the method's
    // port reset.
    take("--port", form->Port);
    take("--user", form->User);
    take("--dir", form->Dir);
    take("--vcp-options", form->vcpOptions);
    take("--restart-app", form->RestartApp);
    take("--restart-script", form->RestartScript);
    if (restart) form->Restart = *restart;
    if (opts.count("--password-file")) {
        // When passwords are not kept there is no field to fill, so the option is an error rather
        // than being ignored.
        if (!form->passEnabled) {
            std::cerr << "brackwell-cli: passwords are not kept (setting FTP is not 1)\n";
            return 1;
        }
        if (!ReadPassword(opts["--password-file"], form->Pass)) return 1;
        // Both password fields hold the same text, as if it had been typed twice.
        form->PassConfirm = form->Pass;
    }
    // A rename onto another sensor's name is refused; keeping the same name is no clash.
    if (form->Name != name && FindSensor(app, form->Name)) {
        std::cerr << "brackwell-cli: a sensor named " << form->Name << " exists already\n";
        return 1;
    }
    // An add checks every pick. An edit checks only the options given, so "edit S --ip host"
    // checks only the address.
    const auto check = [&](const char* key) { return action == "add" || opts.count(key) > 0; };
    if (!PicksAreKnown(app, d.resolver, *form, check)) return 1;
    // The same checks and messages as the dialog's OK; the secure-copy setup test is left to the
    // first upload, which asks for the host key.
    if (!SubmitSensor(app, d.ctx(), *form, false)) return 1;
    // The list's check box, which the dialog does not hold; a new sensor starts as the window's do.
    if (enable)
        if (auto pos = FindSensor(app, form->Name)) app.sensors[*pos].Enable = *enable;
    // The save writes the new or changed sensor and its enable state together.
    return d.save() ? 0 : 1;
}

} // namespace

// Each entry gives the verb's name, its usage line, a one-line description and the function that
// runs it.
void AddDeployVerbs(std::vector<Verb>& v) {
    v.push_back({"upload", "upload --sensor NAME... | --enabled | --updated",
                 "upload the sensors' policies with their stored passwords (exit 1 when any sensor failed)",
                 &UploadVerb});
    v.push_back({"restart", "restart --sensor NAME...",
                 "run the sensors' restart scripts with their stored passwords", &RestartVerb});
    v.push_back(
        {"test", "test [NAME...]", "test the named policies (all without names) with Snort's -T", &TestVerb});
    v.push_back({"sensor", "sensor add|edit|remove|hostkey NAME [options]",
                 "add, change or remove a sensor with the sensor dialog's checks, or pin its host key "
                 "(see 'sensor' for options)",
                 &SensorVerb});
}

} // namespace bw::cli
