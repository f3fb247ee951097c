/*
 * Backs the sensor dialog and the sensor-list commands. It checks and resolves addresses, fills a
 * SensorForm from settings or a stored record, runs an optional test upload, and writes the form
 * back into app.sensors. A form starts in BeginAddSensor or BeginEditSensor. ChooseMethod and
 * AddressTyped may set setupTestWanted on it. SubmitSensor then validates, runs SetupTest when
 * wanted and calls StoreSensor. Sensors can also be removed, passwords changed over a chosen
 * scope, and external terminal clients started detached.
 */
#include "deploy/SensorOps.h"

#include <filesystem>

#include "app/App.h"
#include "app/TextFile.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "platform/Resolver.h"

namespace bw {

namespace {

// A number 0-255 in digits, optionally with spaces around it.
bool ReadOctet(std::string_view part, bool plain, int& value) {
    // Lenient parts may have spaces around the digits; plain parts must be bare.
    if (!plain) {
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
    }
    // Only an empty part, or a plain one over 3 characters, fails here; a lenient "0001" goes on
    // and reads as 1.
    if (part.empty() || part.size() > 3) {
        // Long runs of leading zeros still read as a number before the last part.
        if (plain || part.empty()) return false;
    }
    int v = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // The loop stops once the value passes 255, so "256" or "9999" fails.
        if (v > 255) return false;
    }
    // A plain part must match to_string exactly, so "01" fails and "0" passes.
    if (plain && std::to_string(v) != part) return false;
    value = v;
    return true;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

void ErrorBox(Prompter& p, const std::string& text, const std::string& title = "Error") {
    p.message(text, title, MsgIcon::Critical, MsgButtons::OK);
}

// Returns 0 for empty text, a non-digit, more than five digits, or a value above 65535, so 0 also
// means no port: "8080" gives 8080 and "70000" gives 0.
int PortNumber(const std::string& text) {
    std::string t = TrimSpaces(text);
    if (t.empty() || t.size() > 5) return 0;
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v <= 65535 ? v : 0;
}

} // namespace

bool IsIPAddress(std::string_view text) {
    if (text == "255.255.255.255") return false;
    auto parts = Split(text, '.');
    if (parts.size() != 4) return false;
    int v = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        if (!ReadOctet(parts[i], false, v)) return false;
    return ReadOctet(parts.back(), true, v);
}

std::string AddrByName(Resolver& resolver, Prompter& prompter, const std::string& name) {
    // An address is returned without a lookup; a failed lookup shows a box and returns empty.
    if (IsIPAddress(name)) return name;
    std::string addr = resolver.addrByName(name);
    if (addr.empty()) ErrorBox(prompter, "Can't resolve hostname");
    return addr;
}

std::string NameByAddr(Resolver& resolver, Prompter& prompter, const std::string& addr) {
    if (!IsIPAddress(addr)) {
        ErrorBox(prompter, "Invalid IP address");
        return {};
    }
    // The resolver wants the plain form; earlier parts may carry spaces or leading zeros.
    std::string plain;
    for (const auto& part : Split(addr, '.')) {
        int v = 0;
        ReadOctet(part, false, v);
        if (!plain.empty()) plain += '.';
        plain += std::to_string(v);
    }
    std::string name = resolver.nameByAddr(plain);
    // Only the text before any NUL is kept, then spaces are trimmed; an empty result shows a box.
    name = TrimSpaces(name.substr(0, name.find('\0')));
    if (name.empty()) ErrorBox(prompter, "Host name Not found");
    return name;
}

std::string ResolveAddress(Resolver& resolver, Prompter& prompter, const std::string& text) {
    return IsIPAddress(text) ? NameByAddr(resolver, prompter, text) : AddrByName(resolver, prompter, text);
}

// A separator is appended unless one is there. It is a backslash when the path starts with one or
// has one third, else a slash: "/opt/x" gives "/opt/x/" and "C:\dir" gives "C:\dir\". An empty
// path is returned as is.
std::string FixDirSeparator(const std::string& dir) {
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir;
    bool windows = dir[0] == '\\' || (dir.size() >= 3 && dir[2] == '\\');
    return dir + (windows ? '\\' : '/');
}

// Empty IDS and script names are left out, and the three built-in methods come before the script
// names.
SensorFormLists SensorDialogLists(const App& app) {
    SensorFormLists l;
    for (const auto& v : app.settings.IDSVers)
        if (!v.Name.empty()) l.ids.push_back(v.Name);
    l.protos = {"ftp", "scp", "vcp"};
    for (const auto& s : app.settings.Scripts)
        if (!s.ScriptName.empty()) l.protos.push_back(s.ScriptName);
    for (const auto& p : app.policies)
        l.policies.push_back(p.Name);
    return l;
}

std::optional<SensorForm> BeginAddSensor(const App& app) {
    // Adding needs at least one policy, since a sensor without one fails MissingSensorField.
    if (app.policies.empty()) {
        ErrorBox(app.prompter(), "You must first create a Policy before you \ncan add a sensor.",
                 "Error Adding Sensor");
        return std::nullopt;
    }
    const AppSettings& s = app.settings;
    SensorForm f;
    f.User = s.User;
    // Passwords are prefilled only when settings.FTP is 1; otherwise the password boxes are
    // disabled.
    if (s.FTP == 1) {
        f.Pass = f.PassConfirm = s.Pass;
    } else {
        f.passEnabled = false;
    }
    f.Dir = s.Dir;
    if (s.Port != 0) f.Port = std::to_string(s.Port);
    f.IDS = s.DefaultIDS;
    f.Proto = "scp";
    return f;
}

std::optional<SensorForm> BeginEditSensor(const App& app, size_t position) {
    if (position >= app.sensors.size()) return std::nullopt;
    const SensorEntry& r = app.sensors[position];
    SensorForm f;
    f.editing = true;
    f.position = position;
    f.Name = r.Name;
    // The method box still reads "scp" while the address is filled in.
    AddressTyped(f, r.IP);
    // An upload script stores no port (0); the box shows it empty as when the script was chosen.
    f.Port = r.Port > 0 ? std::to_string(r.Port) : std::string();
    f.User = r.User;
    f.IDS = r.IDS;
    f.Dir = r.Dir;
    f.Policy = r.Policy;
    f.Proto = r.Proto;
    f.Restart = r.Restart;
    f.RestartApp = r.RestartApp;
    f.RestartScript = r.RestartScript;
    f.HostKey = r.HostKey;
    f.KeyFile = r.KeyFile;
    // Same password rule as when adding a sensor.
    if (app.settings.FTP == 1)
        f.Pass = f.PassConfirm = r.Pass;
    else
        f.passEnabled = false;
    f.vcpEnabled = r.Proto == "vcp";
    if (f.vcpEnabled) f.vcpOptions = r.vcpOptions;
    const std::string m = ToLowerAscii(r.Proto);
    // Any method besides the three built-ins is an upload script, which shows the script fields.
    f.scriptFields = m != "ftp" && m != "scp" && m != "vcp";
    return f;
}

// Each method gets its default port, and scp and vcp also ask for the setup test. A script method
// clears port, password, directory and user. setupTestWanted is only ever set here, never cleared.
void ChooseMethod(SensorForm& f, const AppSettings& settings, const std::string& method) {
    f.Proto = method;
    f.scriptFields = false;
    f.vcpEnabled = false;
    // Methods are compared without case, while Proto keeps the case it was given.
    std::string m = ToLowerAscii(method);
    if (m == "scp") {
        f.Port = "22";
        f.setupTestWanted = true;
    } else if (m == "ftp") {
        f.Port = "21";
    } else if (m == "vcp") {
        f.Port = "22";
        f.setupTestWanted = true;
        f.vcpEnabled = true;
        f.vcpOptions = settings.VcpOptions;
    } else {
        f.Port.clear();
        f.Pass.clear();
        f.PassConfirm.clear();
        f.Dir.clear();
        f.User.clear();
        f.scriptFields = true;
    }
}

void AddressTyped(SensorForm& f, const std::string& text) {
    // Retyping the same text changes nothing; a new address asks for a setup test only while Proto
    // is exactly "scp".
    if (text == f.IP) return;
    f.IP = text;
    if (f.Proto == "scp") f.setupTestWanted = true;
}

// Policy, and any value outside the listed cases, gives "Policy".
const char* SensorFieldCaption(SensorField field) {
    switch (field) {
    case SensorField::Name:
        return "Sensor Name";
    case SensorField::Address:
        return "IP Address of Sensor";
    case SensorField::Ids:
        return "IDS System";
    case SensorField::Policy:
        break;
    }
    return "Policy";
}

// Fields are checked in dialog order, and the first empty one is reported.
std::optional<SensorField> MissingSensorField(const SensorForm& f) {
    if (f.Name.empty()) return SensorField::Name;
    if (f.IP.empty()) return SensorField::Address;
    if (f.IDS.empty()) return SensorField::Ids;
    if (f.Policy.empty()) return SensorField::Policy;
    return std::nullopt;
}

// Checks run in a fixed order and the first message is returned; an empty result means valid. A
// null fileExists uses the filesystem check. Only on success does f.Dir get its trailing
// separator.
std::string ValidateSensor(const AppSettings& settings, SensorForm& f,
                           bool (*fileExists)(const std::string&)) {
    if (!fileExists) fileExists = FileExists;
    if (f.Proto == "vcp" && !fileExists(settings.VcpCLI))
        return settings.VcpCLI + " does not exist" + "\n" + "Please configure this in the Settings Window.";
    if (const auto missing = MissingSensorField(f))
        return std::string("You must complete the form: ") + SensorFieldCaption(*missing) + " is empty.";
    if (f.Pass != f.PassConfirm) return "Passwords do not match";
    // Upload-script methods may leave the user empty.
    if (f.User.empty() && !f.scriptFields) return "You must enter a Username.";
    // A port that is not a number would be stored as garbage; an empty one (upload scripts) is 0.
    if (!TrimSpaces(f.Port).empty() && PortNumber(f.Port) == 0)
        return "The port must be a number from 1 to 65535.";
    f.Dir = FixDirSeparator(f.Dir);
    return {};
}

bool SetupTest(const DeployContext& ctx, const AppSettings& settings, SensorForm& f) {
    Prompter& p = ctx.ask();
    // Without a runner the test fails; Cancel on the notice returns true, so the sensor is stored
    // untested.
    if (!ctx.runner) return false;
    if (p.message("You will need to setup SCP now. Press OK to Continue", "Setup SCP", MsgIcon::Information,
                  MsgButtons::OKCancel) != MsgAnswer::OK)
        return true;
    std::string password = f.Pass;
    // With no password and no key file the user is asked, and a cancelled question gives an empty
    // password.
    if (password.empty() && f.KeyFile.empty()) password = p.password(f.Name).value_or("");

    std::string testFile =
        (ctx.options.workDir.empty() ? std::string(".") : ctx.options.workDir) + "/test.txt";
    if (!WriteFileAtomic(testFile, "SCP\n")) {
        ErrorBox(p, "Cannot write the test file " + testFile, "Error in Secure Copy Test to Sensor");
        return false;
    }
    // A blank or invalid port falls back to 22.
    ScpPeer peer{f.User,    f.IP,     f.Dir, std::to_string(PortNumber(f.Port) ? PortNumber(f.Port) : 22),
                 f.HostKey, f.KeyFile};
    if (std::string why = PeerProblem(peer); !why.empty()) {
        ErrorBox(p, "Error in SCP command:\n\n" + why, "Error in Secure Copy Test to Sensor");
        return false;
    }
    bool vcp = f.Proto == "vcp";
    // vcp skips the host-key step. For pscp, an accepted key lands in peer.hostKey and is copied
    // to the form only after a successful upload.
    if (!vcp && EnsureHostKey(ctx, f.Name, peer) == HostKeyState::Refused) {
        ErrorBox(p, "The host key of " + f.IP + " was not accepted; nothing was copied.",
                 "Error in Secure Copy Test to Sensor");
        return false;
    }
    ScpPeer target = peer;
    // The test file goes into a testupload folder under the sensor directory.
    target.dir = f.Dir + "testupload";
    Command cmd;
    std::unique_ptr<PasswordFile> pw;
    if (vcp) {
        cmd = VcpUploadCommand(settings.VcpCLI, f.vcpOptions, target, password, {testFile});
        // shown is rebuilt in the dialog's own format, replacing the builder's.
        cmd.shown = "\"" + settings.VcpCLI + "\" " + f.vcpOptions + " -P " + target.port +
                    " -pw \"****\" \"" + testFile + "\" " + target.user + "@" + target.host + ":" +
                    target.dir;
    } else {
        if (!password.empty()) pw = std::make_unique<PasswordFile>(password, ctx.options.secretDir);
        // If the password file could not be written, the upload still runs, without -pwfile.
        cmd = PscpUploadCommand(ctx.options, target, {testFile}, pw && pw->ok() ? pw->path() : std::string());
        cmd.shown = "\"" + ctx.options.pscp + "\" -P " + target.port + " -pw \"*****\" \"" + testFile +
                    "\" " + target.user + "@" + target.host + ":" + target.dir;
    }
    ProcessResult r = ctx.runner->run(cmd.argv, false);
    pw.reset();
    if (r.started && r.exitCode == 0) {
        f.HostKey = peer.hostKey;
        p.message("SCP tested : Working", "SCP Test", MsgIcon::Information, MsgButtons::OK);
        return true;
    }
    // A key mismatch gets the full explanation; any other failure shows the masked command.
    if (IsHostKeyMismatch(r.stdErr))
        ErrorBox(p, HostKeyChangedText(f.Name, peer), "Error in Secure Copy Test to Sensor");
    else
        ErrorBox(p, "Error in SCP command:\n\n" + cmd.shown, "Error in Secure Copy Test to Sensor");
    return false;
}

void StoreSensor(App& app, const SensorForm& f) {
    SensorEntry rec;
    // Editing starts from the stored record, so fields the form does not carry (such as Enable)
    // keep their values; an out-of-range position adds a new sensor instead.
    if (f.editing && f.position < app.sensors.size()) rec = app.sensors[f.position];
    const SensorEntry before = rec;
    rec.Dir = f.Dir;
    rec.IDS = f.IDS;
    rec.IP = f.IP;
    rec.Name = f.Name;
    rec.Pass = f.Pass;
    // An empty or invalid port is stored as 0.
    rec.Port = PortNumber(f.Port);
    rec.User = f.User;
    rec.Policy = f.Policy;
    rec.Proto = f.Proto;
    rec.vcpOptions = f.vcpOptions;
    rec.Restart = f.Restart;
    rec.RestartApp = f.RestartApp;
    rec.RestartScript = f.RestartScript;
    rec.HostKey = f.HostKey;
    rec.KeyFile = f.KeyFile;
    // A key accepted for another host or port says nothing about this one.
    if (f.editing && f.HostKey == before.HostKey && (before.IP != rec.IP || before.Port != rec.Port))
        rec.HostKey.clear();
    rec.Status = "Updated";
    if (f.editing && f.position < app.sensors.size()) {
        app.sensors[f.position] = rec;
        app.log.info("Modified Sensor: " + rec.Name);
    } else {
        app.sensors.push_back(rec);
        app.log.info("Added New Sensor: " + rec.Name);
    }
}

bool SubmitSensor(App& app, const DeployContext& ctx, SensorForm& f, bool checkSetup) {
    if (std::string msg = ValidateSensor(app.settings, f, nullptr); !msg.empty()) {
        ErrorBox(ctx.ask(), msg);
        return false;
    }
    // The test runs only for methods ending in "cp" with setupTestWanted set; a failed test leaves
    // the form unsaved.
    if (checkSetup && f.Proto.ends_with("cp") && f.setupTestWanted && !SetupTest(ctx, app.settings, f))
        return false;
    StoreSensor(app, f);
    return true;
}

bool RemoveSensor(App& app, size_t position) {
    if (position >= app.sensors.size()) return false;
    std::string name = app.sensors[position].Name;
    // Any answer but Yes leaves the list unchanged and returns false.
    if (app.prompter().message("Are you sure you want to             \nremove sensor : " + name + " ?",
                               "Remove Sensor", MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    app.sensors.erase(app.sensors.begin() + static_cast<std::ptrdiff_t>(position));
    app.log.info("Removed Sensor: " + name);
    return true;
}

std::string PasswordScopeText(PasswordScope scope) {
    switch (scope) {
    case PasswordScope::Selected:
        return "Selected Sensor";
    case PasswordScope::Enabled:
        return "Enabled Sensors";
    case PasswordScope::All:
        return "All Sensors";
    }
    // Reached only for a value outside the enum.
    return {};
}

bool ChangePassword(App& app, const std::string& pass1, const std::string& pass2, PasswordScope scope,
                    std::optional<size_t> selected) {
    Prompter& p = app.prompter();
    if (pass1 != pass2) {
        ErrorBox(p, "Passwords to not match");
        return false;
    }
    // Declining returns true though nothing changed; only mismatched passwords return false.
    if (p.message("Are you sure you want to change the password\nOn: " + PasswordScopeText(scope) + "?",
                  "Confirm Change password", MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return true;
    switch (scope) {
    case PasswordScope::Selected:
        // A missing or out-of-range selection changes nothing.
        if (selected && *selected < app.sensors.size()) app.sensors[*selected].Pass = pass1;
        break;
    case PasswordScope::Enabled:
        for (auto& s : app.sensors)
            if (s.Enable) s.Pass = pass1;
        break;
    case PasswordScope::All:
        for (auto& s : app.sensors)
            s.Pass = pass1;
        break;
    }
    return true;
}

std::optional<Command> ExternalAppCommand(const AppSettings& settings, const SensorEntry& sensor,
                                          ExternalApp which) {
    // An address the client would read as one of its options is not an address.
    if (sensor.IP.empty() || sensor.IP[0] == '-') return std::nullopt;
    Command c;
    switch (which) {
    case ExternalApp::Putty:
        // Words splits the configured command line, and the address is appended as the last
        // argument.
        c.argv = Words(settings.PuttyCLI);
        c.argv.push_back(sensor.IP);
        c.shown = settings.PuttyCLI + " " + sensor.IP;
        break;
    case ExternalApp::SecureCRT:
        c.argv = Words(settings.SecureCRTCLI);
        c.argv.push_back(sensor.IP);
        c.shown = settings.SecureCRTCLI + " " + sensor.IP;
        break;
    case ExternalApp::TeraTerm:
        c.argv = Words(settings.TerraTermCLI);
        // TeraTerm gets host:port with the stored port number.
        c.argv.push_back(sensor.IP + ":" + std::to_string(sensor.Port));
        c.shown = settings.TerraTermCLI + " " + c.argv.back();
        break;
    }
    // An empty configured command leaves only the address, with no program to run, so nullopt is
    // returned.
    if (c.argv.size() < 2) return std::nullopt;
    return c;
}

bool ConnectWithExternalApp(App& app, size_t position, ExternalApp which) {
    if (position >= app.sensors.size() || !app.platform.processes) return false;
    auto cmd = ExternalAppCommand(app.settings, app.sensors[position], which);
    // The client starts detached, without waiting; false when the command could not be built or
    // started.
    return cmd && app.platform.processes->startDetached(cmd->argv);
}

} // namespace bw
