/*
 * Builds argument vectors for the pscp, plink and vcp tools, each with a display form that masks
 * the password. It also handles what those runs need: per-run password files, checks on peer
 * fields, and host keys. PasswordFile creates an owner-only folder holding the password and
 * removes it in its destructor, registering it for cleanup in between; its path goes to the
 * builders as the -pwfile argument. EnsureHostKey probes an unknown server through ProbeHostKey
 * and ParseHostKeyOffer and asks the user. An accepted fingerprint is written into the peer, so
 * AddSshOptions pins it afterwards.
 */
#include "deploy/SecureCopy.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/CleanupRegistry.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

namespace bw {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// Words are joined with single spaces and no quoting, so the result is for display only.
std::string JoinShown(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

std::string Remote(const ScpPeer& p) {
    return p.user + "@" + p.host;
}

// The options every PuTTY tool run gets: never prompt, and pin the host key when one is known.
void AddSshOptions(std::vector<std::string>& argv, const ScpPeer& peer, const std::string& passwordFile) {
    // -batch makes the tool fail instead of waiting for an answer at a prompt.
    argv.push_back("-batch");
    argv.push_back("-P");
    argv.push_back(peer.port);
    if (!passwordFile.empty()) {
        argv.push_back("-pwfile");
        argv.push_back(passwordFile);
    }
    // An empty hostKey adds no -hostkey, leaving the decision to PuTTY's own cache.
    if (!peer.hostKey.empty()) {
        argv.push_back("-hostkey");
        argv.push_back(peer.hostKey);
    }
    if (!peer.keyFile.empty()) {
        argv.push_back("-i");
        argv.push_back(peer.keyFile);
    }
}

// True for a word starting with '-', which a tool would read as an option, or for one holding a
// space, a control byte or 0x7f; bytes above 0x7f pass, and so does an empty word.
bool BadWord(const std::string& s) {
    if (!s.empty() && s[0] == '-') return true;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 0x7f) return true;
    }
    return false;
}

} // namespace

PasswordFile::PasswordFile(const std::string& password, const std::string& baseDir) {
    std::error_code ec;
    // An empty baseDir falls back to the system temp folder; if that lookup fails, the object
    // stays not ok.
    fs::path base = baseDir.empty() ? fs::temp_directory_path(ec) : fs::path(baseDir);
    if (ec) return;
    std::random_device rd;
    // Up to 8 random names are tried; create_directory returns false when the folder exists, so a
    // clash just moves on to the next name.
    for (int attempt = 0; attempt < 8 && m_dir.empty(); ++attempt) {
        fs::path dir = base / ("bw-pw-" + std::to_string(rd()) + std::to_string(rd()));
        if (fs::create_directory(dir, ec) && !ec) {
            // The folder is made owner-only before the file exists; if that fails, the folder is
            // removed and the object stays not ok.
            fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
            if (ec) {
                fs::remove(dir, ec);
                return;
            }
            m_dir = dir.string();
        }
    }
    if (m_dir.empty()) return;
    fs::path file = fs::path(m_dir) / "pw";
    // The file is registered before it is written, so an interrupted run can still have the file
    // and folder removed.
    m_slot = RegisterSecretFile(file.c_str(), m_dir.c_str());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << password;
        // On a failed write everything is undone and m_dir is cleared, so the destructor has
        // nothing left to do.
        if (!out) {
            fs::remove_all(m_dir, ec);
            UnregisterSecretFile(m_slot);
            m_slot = -1;
            m_dir.clear();
            return;
        }
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    // m_path is set only after a successful write, and that is what makes ok() true.
    m_path = file.string();
}

PasswordFile::~PasswordFile() {
    // A failed constructor left m_dir empty, so there is nothing to remove or unregister.
    if (m_dir.empty()) return;
    std::error_code ec;
    fs::remove_all(m_dir, ec);
    UnregisterSecretFile(m_slot);
}

ScpPeer PeerOf(const SensorEntry& s) {
    ScpPeer peer;
    peer.user = s.User;
    peer.host = s.IP;
    peer.dir = s.Dir;
    // A port of 0 or less, such as the 0 stored for upload scripts, becomes 22.
    peer.port = std::to_string(s.Port > 0 ? s.Port : 22);
    peer.hostKey = s.HostKey;
    peer.keyFile = s.KeyFile;
    return peer;
}

std::optional<std::string> SshPassword(Prompter& prompter, const SensorEntry& s) {
    // A nonempty stored password is returned as is; with a key file set, the stored password (even
    // empty) is returned unasked; only otherwise does the prompter ask.
    if (!s.Pass.empty() || !s.KeyFile.empty()) return s.Pass;
    return prompter.password(s.Name);
}

std::string PeerProblem(const ScpPeer& peer) {
    if (peer.host.empty()) return "no address";
    if (BadWord(peer.host)) return "the address \"" + peer.host + "\" is not a host name";
    if (BadWord(peer.user)) return "the user name \"" + peer.user + "\" cannot be used";
    for (const char c : peer.port)
        if (c < '0' || c > '9') return "the port \"" + peer.port + "\" is not a number";
    return {};
}

Command PscpUploadCommand(const DeployOptions& o, const ScpPeer& peer,
                          const std::vector<std::string>& localPaths, const std::string& passwordFile) {
    Command c;
    c.argv = {o.pscp};
    AddSshOptions(c.argv, peer, passwordFile);
    c.argv.insert(c.argv.end(), localPaths.begin(), localPaths.end());
    c.argv.push_back(Remote(peer) + ":" + peer.dir);
    // shown follows the documented -pw form with a mask, not argv, which uses -pwfile and adds
    // -batch, -hostkey and -i as set.
    std::vector<std::string> shown = {Quoted(o.pscp), "-P", peer.port, "-pw", "****"};
    for (const auto& p : localPaths)
        shown.push_back(Quoted(p));
    shown.push_back(Remote(peer) + ":" + peer.dir);
    c.shown = JoinShown(shown);
    return c;
}

Command VcpUploadCommand(const std::string& vcpPath, const std::string& vcpOptions, const ScpPeer& peer,
                         const std::string& password, const std::vector<std::string>& localPaths) {
    // vcp takes its password only on the command line; its options are the user's own words.
    Command c;
    c.argv = {vcpPath};
    // The user's options are split on single spaces and empty pieces are dropped: "-a  -b" yields
    // "-a" and "-b".
    size_t i = 0;
    while (i < vcpOptions.size()) {
        size_t j = vcpOptions.find(' ', i);
        if (j == std::string::npos) j = vcpOptions.size();
        if (j > i) c.argv.push_back(vcpOptions.substr(i, j - i));
        i = j + 1;
    }
    // Unlike the pscp builders, the password itself goes into argv.
    c.argv.insert(c.argv.end(), {"-P", peer.port, "-pw", password});
    c.argv.insert(c.argv.end(), localPaths.begin(), localPaths.end());
    c.argv.push_back(Remote(peer) + ":" + peer.dir);
    std::vector<std::string> shown = {Quoted(vcpPath), vcpOptions, "-P", peer.port, "-pw", "****"};
    for (const auto& p : localPaths)
        shown.push_back(Quoted(p));
    shown.push_back(Remote(peer) + ":" + peer.dir);
    c.shown = JoinShown(shown);
    return c;
}

Command PscpDownloadCommand(const DeployOptions& o, const ScpPeer& peer, const std::string& remotePath,
                            const std::string& localPath, const std::string& passwordFile) {
    Command c;
    c.argv = {o.pscp};
    AddSshOptions(c.argv, peer, passwordFile);
    c.argv.push_back(Remote(peer) + ":" + remotePath);
    c.argv.push_back(localPath);
    c.shown = JoinShown({Quoted(o.pscp), "-P", peer.port, "-pw", Quoted("*****"),
                         Remote(peer) + ":" + remotePath, Quoted(localPath)});
    return c;
}

Command PlinkRestartCommand(const DeployOptions& o, const ScpPeer& peer, const std::string& script,
                            const std::string& passwordFile) {
    Command c;
    c.argv = {o.plink};
    AddSshOptions(c.argv, peer, passwordFile);
    // Everything after user@host is the remote command, run by the sensor's shell.
    c.argv.push_back(Remote(peer));
    // Script and redirect form a single argument, so the remote shell gets them as one command
    // line.
    c.argv.push_back(script + " >> restart.log");
    c.shown = JoinShown(
        {Quoted(o.plink), "-P", peer.port, "-pw", "*****", Remote(peer), script, ">>", "restart.log"});
    return c;
}

HostKeyOffer ParseHostKeyOffer(const std::string& out) {
    HostKeyOffer offer;
    // The line after "key fingerprint is:" is taken and trimmed of trailing CR and spaces and of
    // leading spaces, and the word starting at "SHA256:" is kept; any missing piece yields an
    // empty offer.
    size_t at = out.find("key fingerprint is:");
    if (at == std::string::npos) return offer;
    size_t lineStart = out.find('\n', at);
    if (lineStart == std::string::npos) return offer;
    size_t lineEnd = out.find('\n', lineStart + 1);
    std::string line =
        out.substr(lineStart + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart - 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    line.erase(0, line.find_first_not_of(' '));
    size_t sha = line.find("SHA256:");
    if (sha == std::string::npos) return offer;
    size_t end = line.find(' ', sha);
    offer.fingerprint = line.substr(sha, end == std::string::npos ? std::string::npos : end - sha);
    offer.line = line;
    return offer;
}

bool IsHostKeyMismatch(const std::string& out) {
    // Matches any of three phrases the tools print for a differing key; any other failure gives
    // false.
    return out.find("Host key not in manually configured list") != std::string::npos ||
           out.find("POTENTIAL SECURITY BREACH") != std::string::npos ||
           out.find("host key does not match") != std::string::npos;
}

HostKeyOffer ProbeHostKey(const DeployContext& ctx, const ScpPeer& peer) {
    // With no runner or an unusable peer, the offer is empty, which EnsureHostKey reads as
    // Unknown.
    if (!ctx.runner || !PeerProblem(peer).empty()) return {};
    // In batch mode without a configured key the tool reports the offered key and gives up
    // before authenticating; the remote command is never run.
    std::vector<std::string> argv = {ctx.options.plink, "-ssh",       "-batch", "-noagent", "-P",
                                     peer.port,         Remote(peer), "exit"};
    ProcessResult r = ctx.runner->run(argv, true);
    // Both streams are searched, stdErr first.
    return ParseHostKeyOffer(r.stdErr + r.stdOut);
}

HostKeyState EnsureHostKey(const DeployContext& ctx, const std::string& sensorName, ScpPeer& peer) {
    // A stored key is used as is, and no probe runs.
    if (!peer.hostKey.empty()) return HostKeyState::Known;
    HostKeyOffer offer = ProbeHostKey(ctx, peer);
    // When no fingerprint is found, the result is Unknown and callers go on without -hostkey.
    if (offer.fingerprint.empty()) return HostKeyState::Unknown;
    std::string text = "The host key of sensor " + sensorName + " (" + peer.host + " port " + peer.port +
                       ") is not known yet." + "\n" + "Its fingerprint is:" + "\n" + offer.line + "\n\n" +
                       "Accept this key and use it for every later connection to this sensor?";
    // Any answer but Yes is Refused, and peer is left unchanged.
    if (ctx.ask().message(text, "Unknown Host Key", MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return HostKeyState::Refused;
    peer.hostKey = offer.fingerprint;
    return HostKeyState::Accepted;
}

// peer.hostKey here is the key configured before, named in the text.
std::string HostKeyChangedText(const std::string& sensorName, const ScpPeer& peer) {
    return "The host key of sensor " + sensorName + " (" + peer.host + " port " + peer.port +
           ") does not match the key accepted before (" + peer.hostKey + ")." + "\n" +
           "Nothing was transferred. If the sensor's key was changed on purpose, clear the sensor's stored "
           "host "
           "key and connect again.";
}

} // namespace bw
