#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "deploy/DeployContext.h"
#include "platform/PosixProcessRunner.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace bw::test {

// A free TCP port on 127.0.0.1.
int FreePort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, int timeoutMs = 10000);

// A program started by a test and stopped (process group killed) when the object goes.
class ServerProcess {
  public:
    ServerProcess() = default;
    explicit ServerProcess(const std::vector<std::string>& argv, const std::string& logFile = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    void stop();
    bool running() const { return m_pid > 0; }

  private:
    int m_pid = -1;
};

// pyftpdlib on 127.0.0.1 serving root with one read-write user.
class FtpServer {
  public:
    // closeAfterBytes > 0: every upload is cut off after that many bytes (a server that goes away).
    explicit FtpServer(const std::string& user = "ftpuser", const std::string& password = "ftp secret",
                       long closeAfterBytes = 0);
    int port() const { return m_port; }
    const std::string& root() const { return m_root; }
    bool ok() const { return m_ok; }

  private:
    TempDir m_dir;
    std::string m_root;
    int m_port = 0;
    bool m_ok = false;
    std::unique_ptr<ServerProcess> m_proc;
};

// The password of the SSH test account: quotes, spaces and a command substitution, so a shell
// anywhere on the way would show.
inline const char* kSshPassword = "p a\"ss'$(touch /tmp/bw-pwned)`id`";
inline const char* kSshUser = "bwtest";

// OpenSSH on 127.0.0.1 with its own host key, for the dedicated test account (root only).
class SshServer {
  public:
    SshServer();
    ~SshServer();
    // Why the server cannot run here; empty when it runs.
    const std::string& skipReason() const { return m_skip; }
    int port() const { return m_port; }
    // Writes a new PuTTY key without a passphrase to ppkPath and lets it log in to the account.
    bool makeKeyFile(const std::string& ppkPath);
    // A new folder owned by the test account, "/"-terminated.
    std::string makeRemoteDir(const std::string& name);
    // Restarts the server on the same port with a fresh host key.
    bool changeHostKey();
    // The SHA256 fingerprint of the current host key, as PuTTY's tools print it.
    std::string fingerprint() const;

  private:
    bool start();
    TempDir m_dir;
    std::string m_skip;
    int m_port = 0;
    int m_keyGeneration = 0;
    std::string m_remoteBase;
    std::unique_ptr<ServerProcess> m_proc;
};

// Records every argument vector and passes it on to the real runner.
class RecordingRunner : public ProcessRunner {
  public:
    ProcessResult run(const std::vector<std::string>& argv, bool hidden = true,
                      const std::atomic<bool>* cancel = nullptr, const std::string& workDir = {}) override;
    bool startDetached(const std::vector<std::string>& argv, const std::string& workDir = {}) override;
    std::vector<std::vector<std::string>> calls;
    std::vector<ProcessResult> results;
    // Called before each run (e.g. to cancel in the middle of a run).
    std::function<void(const std::vector<std::string>&)> beforeRun;
    PosixProcessRunner real;
    // Every argument ever handed over, for "no secret on a command line" checks.
    bool anyArgContains(const std::string& needle) const;
};

// An App wired to the real platform pieces and a scripted prompter.
struct DeployFixture {
    DeployFixture();
    App app;
    ScriptedPrompter prompter;
    RecordingRunner runner;
    TempDir work;
    DeployContext ctx();
    // Adds a policy whose snort.conf is at confPath.
    void addPolicy(const std::string& name, const std::string& confPath);
    size_t addSensor(SensorEntry s);
    std::vector<std::string> logTexts() const;
    // Status-bar messages in order.
    std::vector<std::string> statuses;
};

// Files of a folder (name -> content), not recursive.
std::vector<std::pair<std::string, std::string>> FolderFiles(const std::string& dir);

} // namespace bw::test
