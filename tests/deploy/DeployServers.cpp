/*
 * Starts throwaway servers and wires an App for the deployment tests. ServerProcess forks a child
 * into its own process group with its output going to a log file, and stops the whole group when
 * the object goes. FtpServer and SshServer write a script or an sshd_config into their TempDir,
 * take a port from FreePort, launch through ServerProcess and wait with WaitForPort. SshServer
 * needs root and keeps in m_skip why it cannot run; its start reads m_remoteBase and m_port, so
 * the constructor sets both first. RecordingRunner hands each call to a real PosixProcessRunner
 * and keeps the arguments and results, and DeployFixture plugs it, the scripted prompter and a
 * fixed clock into the App.
 */
#include "DeployServers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/CurlFtpClient.h"
#include "platform/SystemResolver.h"

namespace fs = std::filesystem;

namespace bw::test {

// Binding to port 0 lets the kernel pick a free port, and getsockname reads that port back before
// the socket is closed so a server can bind it. The result is 0 when bind fails.
int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ::close(s);
    return port;
}

// Tries a fresh connect every 50 ms and closes each socket at once. The default of 10000 ms gives
// about 200 tries before it returns false.
bool WaitForPort(int port, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The char* array points into argv's strings and ends with nullptr, as execv requires. It is built
// before fork, so the child only makes system calls.
ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::string& logFile) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    // In the child, setpgid(0, 0) makes the program lead its own group, so stop can signal -m_pid
    // and also reach anything the program started.
    if (pid == 0) {
        ::setpgid(0, 0);
        // Stdout and stderr both append to the log, or go to /dev/null when no log is given.
        int fd = ::open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        // Stdin comes from /dev/null, so the server never reads the test's terminal.
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // If fork fails, pid is -1, so running is false and stop does nothing.
    m_pid = pid;
}

ServerProcess::~ServerProcess() {
    stop();
}

// Sends SIGTERM to the group and to the process, then polls without blocking. Setting m_pid to -1
// makes a later call, such as the destructor's after an explicit stop, a no-op.
void ServerProcess::stop() {
    if (m_pid <= 0) return;
    ::kill(-m_pid, SIGTERM);
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Up to 100 polls 20 ms apart, about 2 s in all.
    for (int i = 0; i < 100; ++i) {
        // A non-zero waitpid means the child was reaped, or cannot be waited for; either way the
        // loop ends.
        if (::waitpid(m_pid, &status, WNOHANG) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // At the 51st poll, about 1 s in, both targets get SIGKILL.
        if (i == 50) ::kill(-m_pid, SIGKILL), ::kill(m_pid, SIGKILL);
    }
    ::waitpid(m_pid, &status, WNOHANG);
    m_pid = -1;
}

// closeAfterBytes reaches the script as cut. When it is above 0, CuttingDTP closes the data and
// control connections once an upload has brought that many bytes. m_ok stays false if nothing
// accepts on the port within WaitForPort's default time.
FtpServer::FtpServer(const std::string& user, const std::string& password, long closeAfterBytes) {
    m_root = m_dir.file("root");
    fs::create_directories(m_root);
    std::string script = m_dir.file("ftpd.py");
    WriteFile(script, R"PY(
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, DTPHandler
from pyftpdlib.servers import FTPServer
port, root, user, password, cut = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
class CuttingDTP(DTPHandler):
    def handle_read(self):
        DTPHandler.handle_read(self)
        if cut > 0 and self.tot_bytes_received >= cut:
            self.cmd_channel.close()
            self.close()
    handle_read_event = handle_read
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elradfmwMT")
class H(FTPHandler):
    pass
H.authorizer = auth
H.passive_ports = None
if cut > 0:
    H.dtp_handler = CuttingDTP
logging.basicConfig(level=logging.WARNING)
srv = FTPServer(("127.0.0.1", port), H)
srv.serve_forever()
)PY");
    m_port = FreePort();
    m_proc = std::make_unique<ServerProcess>(
        std::vector<std::string>{"/usr/bin/python3", script, std::to_string(m_port), m_root, user, password,
                                 std::to_string(closeAfterBytes)},
        m_dir.file("ftpd.log"));
    m_ok = WaitForPort(m_port);
}

namespace {

// Gives the exit code, or -1 when the program never started, so callers that compare with 0 treat
// both as failure.
int RunWait(const std::vector<std::string>& argv) {
    PosixProcessRunner r;
    ProcessResult res = r.run(argv);
    return res.started ? res.exitCode : -1;
}

} // namespace

// Each failed check sets m_skip and returns early, leaving m_port at 0 and no sshd. Tests read
// skipReason to decide whether to skip.
SshServer::SshServer() {
    if (::geteuid() != 0) {
        m_skip = "the SSH tests need root to create their test account and run sshd";
        return;
    }
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh-keygen", "/usr/bin/pscp", "/usr/bin/plink"})
        if (!fs::exists(tool)) {
            m_skip = std::string(tool) + " is not installed";
            return;
        }
    // The account's password is set on every start, so a left-over account cannot disagree.
    PosixProcessRunner r;
    // Python's crypt prints a SHA-512 crypt hash, the form that useradd and usermod take with -p.
    // Only its first line is kept.
    ProcessResult h = r.run(
        {"/usr/bin/python3", "-c",
         "import crypt,sys;print(crypt.crypt(sys.argv[1],crypt.mksalt(crypt.METHOD_SHA512)))", kSshPassword});
    std::string hash = h.stdOut.substr(0, h.stdOut.find('\n'));
    // An existing account gets only the new hash; a new one also gets a home folder (-m) and
    // /bin/sh.
    bool exists = ::getpwnam(kSshUser) != nullptr;
    if (hash.empty() ||
        (exists ? RunWait({"/usr/sbin/usermod", "-p", hash, kSshUser})
                : RunWait({"/usr/sbin/useradd", "-m", "-s", "/bin/sh", "-p", hash, kSshUser})) != 0) {
        m_skip = "cannot set up the test account " + std::string(kSshUser);
        return;
    }
    std::error_code ec;
    // Created if absent for sshd; an error is ignored through ec.
    fs::create_directories("/run/sshd", ec);
    const passwd* pw = ::getpwnam(kSshUser);
    // The folder is named after the TempDir's last component, so fixtures that run side by side
    // get separate folders in the account's home. The chown gives it to the account, and the
    // destructor removes it.
    m_remoteBase = std::string(pw->pw_dir) + "/bw-" + fs::path(m_dir.str()).filename().string();
    fs::create_directories(m_remoteBase);
    (void)!::chown(m_remoteBase.c_str(), pw->pw_uid, pw->pw_gid);
    // sshd refuses a world-readable folder for its files.
    fs::permissions(m_dir.path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    m_port = FreePort();
    if (!start()) m_skip = "sshd did not start";
}

// sshd is stopped before its folder is removed.
SshServer::~SshServer() {
    m_proc.reset();
    std::error_code ec;
    if (!m_remoteBase.empty()) fs::remove_all(m_remoteBase, ec);
}

// Each start writes a new key file, hostkeyN with N raised by one, and fingerprint reads the
// matching .pub. The old sshd is stopped first so the new one can bind the same port.
bool SshServer::start() {
    m_proc.reset();
    std::string key = m_dir.file("hostkey" + std::to_string(++m_keyGeneration));
    if (RunWait({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}) != 0) return false;
    std::string cfg = m_dir.file("sshd_config");
    // Password and key logins are allowed, keys are read from m_remoteBase/authorized_keys, and
    // only the test account may log in.
    WriteFile(cfg, "Port " + std::to_string(m_port) + "\nListenAddress 127.0.0.1\nHostKey " + key +
                       "\nPidFile " + m_dir.file("sshd.pid") +
                       "\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                       "PubkeyAuthentication yes\nAuthorizedKeysFile " +
                       m_remoteBase + "/authorized_keys" +
                       "\nPermitRootLogin no\nStrictModes no\nAllowUsers " + kSshUser +
                       "\nSubsystem sftp internal-sftp\nMaxStartups 50\nLogLevel ERROR\n");
    // -D keeps sshd in the foreground, so the pid that ServerProcess holds is sshd itself; -e
    // sends its log to stderr, and so to sshd.log.
    m_proc = std::make_unique<ServerProcess>(
        std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", cfg}, m_dir.file("sshd.log"));
    return WaitForPort(m_port);
}

bool SshServer::changeHostKey() {
    return start();
}

std::string SshServer::fingerprint() const {
    PosixProcessRunner r;
    ProcessResult res = r.run({"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f",
                               m_dir.file("hostkey" + std::to_string(m_keyGeneration)) + ".pub"});
    // ssh-keygen -l prints e.g. "256 SHA256:abc comment (ED25519)". The token from "SHA256:" to
    // the next space, "SHA256:abc", is returned, or an empty string if there is none.
    size_t a = res.stdOut.find("SHA256:");
    if (a == std::string::npos) return {};
    return res.stdOut.substr(a, res.stdOut.find(' ', a) - a);
}

bool SshServer::makeKeyFile(const std::string& ppkPath) {
    // Passing /dev/null as the new passphrase gives an empty passphrase.
    if (RunWait({"/usr/bin/puttygen", "-q", "-t", "ed25519", "-o", ppkPath, "--new-passphrase",
                 "/dev/null"}) != 0)
        return false;
    PosixProcessRunner r;
    ProcessResult pub = r.run({"/usr/bin/puttygen", ppkPath, "-O", "public-openssh"});
    if (!pub.started || pub.exitCode != 0 || pub.stdOut.empty()) return false;
    // Read with the account's rights, so it lies in the account's folder.
    std::ofstream out(m_remoteBase + "/authorized_keys", std::ios::app);
    out << pub.stdOut;
    return static_cast<bool>(out);
}

// The chown lets the account write into the folder over SSH.
std::string SshServer::makeRemoteDir(const std::string& name) {
    std::string d = m_remoteBase + "/" + name;
    fs::create_directories(d);
    const passwd* pw = ::getpwnam(kSshUser);
    (void)!::chown(d.c_str(), pw->pw_uid, pw->pw_gid);
    return d + "/";
}

// argv is recorded before beforeRun and before the real run, so a call that is cancelled midway is
// still listed.
ProcessResult RecordingRunner::run(const std::vector<std::string>& argv, bool hidden,
                                   const std::atomic<bool>* cancel, const std::string& workDir) {
    calls.push_back(argv);
    if (beforeRun) beforeRun(argv);
    // results gains one entry per run, while startDetached adds only to calls, so the two line up
    // by index only when startDetached was not used.
    results.push_back(real.run(argv, hidden, cancel, workDir));
    // With BW_TRACE set, the program, exit code and stderr of each run go to stderr.
    if (std::getenv("BW_TRACE"))
        fprintf(stderr, "RUN %s rc=%d err=%s\n", argv[0].c_str(), results.back().exitCode,
                results.back().stdErr.c_str());
    return results.back();
}

bool RecordingRunner::startDetached(const std::vector<std::string>& argv, const std::string& workDir) {
    calls.push_back(argv);
    return real.startDetached(argv, workDir);
}

// Substring match over every argument of every recorded call.
bool RecordingRunner::anyArgContains(const std::string& needle) const {
    for (const auto& c : calls)
        for (const auto& a : c)
            if (a.find(needle) != std::string::npos) return true;
    return false;
}

namespace {
// Handed to the App as its factory, so each use gets a new CurlFtpClient.
std::unique_ptr<FtpClient> MakeCurlFtp() {
    return std::make_unique<CurlFtpClient>();
}
} // namespace

// LogLocal is set before attachLog. The fixed clock keeps log dates the same on every run, and
// onStatus collects status messages into statuses.
DeployFixture::DeployFixture() {
    app.platform.prompter = &prompter;
    app.platform.processes = &runner;
    app.platform.makeFtp = MakeCurlFtp;
    app.dataDir = work.str();
    app.settings.LogLocal = 1;
    app.attachLog();
    app.log.clock = [] { return std::pair<std::string, std::string>{"12/15/26", "06:00 AM"}; };
    app.log.onStatus = [this](const std::string& s) { statuses.push_back(s); };
}

DeployContext DeployFixture::ctx() {
    DeployContext c = DeployContext::FromApp(app);
    c.options.now = [] { return std::string("Dec 15, 2026 6:00 AM"); };
    return c;
}

void DeployFixture::addPolicy(const std::string& name, const std::string& confPath) {
    PolicyEntry p;
    p.Name = name;
    p.Dir = confPath;
    app.policies.push_back(p);
}

// Returns the new sensor's index, the position that results are applied by.
size_t DeployFixture::addSensor(SensorEntry s) {
    app.sensors.push_back(std::move(s));
    return app.sensors.size() - 1;
}

// Each entry becomes "Type: Description", e.g. "Information: Download Completed from: alpha".
std::vector<std::string> DeployFixture::logTexts() const {
    std::vector<std::string> out;
    for (const auto& e : app.log.entries())
        out.push_back(e.Type + ": " + e.Description);
    return out;
}

// A missing folder gives an empty list, since the error goes to ec.
std::vector<std::pair<std::string, std::string>> FolderFiles(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) out.emplace_back(e.path().filename().string(), ReadFile(e.path().string()));
    // Sorting by name makes the result independent of the order in which the folder is listed.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace bw::test
