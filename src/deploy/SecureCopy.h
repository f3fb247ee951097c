#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "deploy/DeployContext.h"

namespace bw {

// A program to run: the argument vector that runs and the text shown to the user.
struct Command {
    std::vector<std::string> argv;
    std::string shown;
};

// A password in a file only its owner can read, for the tools' -pwfile option; removed when the
// object goes away. The file sits in a fresh folder that is owner-only before the file exists.
class PasswordFile {
  public:
    PasswordFile(const std::string& password, const std::string& baseDir = {});
    ~PasswordFile();
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;
    bool ok() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }

  private:
    std::string m_dir, m_path;
    int m_slot = -1; // in the table an interrupted command line cleans up
};

// One secure-copy peer.
struct ScpPeer {
    std::string user, host, dir;
    std::string port = "22";
    std::string hostKey; // fingerprint handed to -hostkey; empty when PuTTY's own cache decides
    std::string keyFile; // private key handed to -i; empty for a password or the agent
};

// The peer of a sensor's secure copy and restart.
ScpPeer PeerOf(const SensorEntry& sensor);

// The password a PuTTY tool gets for a sensor: the stored one; none when a key file is set (the
// key logs in); otherwise the one typed, where an empty answer leaves the login to the agent.
// nullopt when the question was cancelled.
std::optional<std::string> SshPassword(Prompter& prompter, const SensorEntry& sensor);

// Why a peer cannot be handed to a program: a user or host that the tool would read as an
// option or that holds spaces or control characters. Empty when usable.
std::string PeerProblem(const ScpPeer& peer);

// The secure-copy upload of a batch of local files into the peer's directory.
// shown is the documented form with the password masked as ****.
Command PscpUploadCommand(const DeployOptions& o, const ScpPeer& peer,
                          const std::vector<std::string>& localPaths, const std::string& passwordFile);
Command VcpUploadCommand(const std::string& vcpPath, const std::string& vcpOptions, const ScpPeer& peer,
                         const std::string& password, const std::vector<std::string>& localPaths);
// Fetching one remote file (path on the sensor) into a local path; shown with "*****".
Command PscpDownloadCommand(const DeployOptions& o, const ScpPeer& peer, const std::string& remotePath,
                            const std::string& localPath, const std::string& passwordFile);
// The remote restart: plink runs the restart script and appends its output to restart.log.
Command PlinkRestartCommand(const DeployOptions& o, const ScpPeer& peer, const std::string& script,
                            const std::string& passwordFile);

// What the server offered when no key was configured: "SHA256:..." and its full line.
struct HostKeyOffer {
    std::string fingerprint; // as -hostkey takes it
    std::string line;        // e.g. "ssh-ed25519 255 SHA256:..."
};
// Reads the tools' "host key is not cached" report; empty fingerprint when absent.
HostKeyOffer ParseHostKeyOffer(const std::string& toolOutput);
// Whether the tools refused the server because its key differs from the configured or cached one.
bool IsHostKeyMismatch(const std::string& toolOutput);
// Asks the server for its key without logging in.
HostKeyOffer ProbeHostKey(const DeployContext& ctx, const ScpPeer& peer);

enum class HostKeyState { Known, Accepted, Refused, Unknown };
// First contact: when the peer has no stored key, probe it and ask the user to accept the
// fingerprint. Accepted keys are written into peer.hostKey.
HostKeyState EnsureHostKey(const DeployContext& ctx, const std::string& sensorName, ScpPeer& peer);

// The clear message for a changed key (box text).
std::string HostKeyChangedText(const std::string& sensorName, const ScpPeer& peer);

} // namespace bw
