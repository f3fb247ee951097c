// Uploads a 40,000-rule policy over loopback by ftp and by scp, next to the same transfers made
// by plain curl and pscp runs, on servers the benchmark starts itself (sshd needs root).
#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <random>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "BenchSupport.h"
#include "app/App.h"
#include "app/TextFile.h"
#include "deploy/PolicyFileList.h"
#include "deploy/SecureCopy.h"
#include "deploy/Upload.h"
#include "platform/CurlFtpClient.h"
#include "platform/PosixProcessRunner.h"
#include "platform/Prompter.h"

namespace fs = std::filesystem;
using namespace bw;

namespace {

// The local account the scp benchmarks log into; kPassword is set on it, written to pwFile for
// pscp, and given as the sensor's password.
const char* kUser = "bwbench";
const char* kPassword = "bench pass \"$(x)\"";

// Binding to port 0 on loopback makes the kernel choose a free port, which getsockname reads back
// before the socket is closed; a failed bind returns 0.
int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ::close(s);
    return port;
}

// Polls up to 200 times, 50 ms apart (about ten seconds), and succeeds on the first accepted
// connection.
bool WaitForPort(int port) {
    for (int i = 0; i < 200; ++i) {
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

// Runs a server as a child process for as long as the object lives.
struct Child {
    pid_t pid = -1;
    explicit Child(std::vector<std::string> argv) {
        // The char pointers point into the argv parameter, which outlives the fork and the execv
        // call in the child.
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        pid = ::fork();
        // In the child: setpgid puts it in its own process group, stdin, stdout and stderr go to
        // /dev/null, and execv takes args[0] as a full path with no PATH lookup; exit code 127
        // marks a failed exec.
        if (pid == 0) {
            ::setpgid(0, 0);
            int fd = ::open("/dev/null", O_RDWR);
            ::dup2(fd, 0), ::dup2(fd, 1), ::dup2(fd, 2);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    // SIGTERM goes to the whole process group first, then to the pid itself, and waitpid reaps the
    // child; a pid of 0 or less means no child was made.
    ~Child() {
        if (pid <= 0) return;
        ::kill(-pid, SIGTERM);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// Returns the exit code, or -1 when the process did not start; stdout is copied out only when out
// is given.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    PosixProcessRunner r;
    ProcessResult res = r.run(argv);
    if (out) *out = res.stdOut;
    return res.started ? res.exitCode : -1;
}

// Everything the benchmarks share: the assembled policy and both servers.
struct Rig {
    // skip gathers the reasons a benchmark cannot run, with each sshd reason appended to the FTP
    // one; hostKey holds the host key's fingerprint, and pwFile the file pscp reads the password
    // from.
    std::string base, policyDir, ftpRoot, sshRemote, hostKey, pwFile, skip;
    int ftpPort = 0, sshPort = 0;
    size_t rules = 0;
    std::vector<std::string> files; // local paths in PolicyFileList order
    std::unique_ptr<Child> ftpd, sshd;

    // random_device gives each run its own base folder; the policy is assembled before either
    // server starts.
    Rig() {
        std::random_device rd;
        base = (fs::temp_directory_path() / ("bw-bench-upload-" + std::to_string(rd()))).string();
        policyDir = base + "/policy";
        fs::create_directories(policyDir);
        assemble();
        startFtp();
        startSsh();
    }
    // The servers are stopped before their folders go; sshRemote sits in the bench account's home,
    // outside base, so it is removed separately.
    ~Rig() {
        ftpd.reset();
        sshd.reset();
        std::error_code ec;
        fs::remove_all(base, ec);
        if (!sshRemote.empty()) fs::remove_all(sshRemote, ec);
    }

    // A name that is already taken gets the prefix: web.rules copied with "s233-" becomes
    // s233-web.rules. Every name used is recorded in added.
    void copyRules(const std::string& from, const std::string& prefix, std::vector<std::string>& added) {
        for (const auto& e : fs::directory_iterator(from)) {
            if (e.path().extension() != ".rules") continue;
            std::string name = e.path().filename().string();
            if (fs::exists(policyDir + "/" + name)) name = prefix + name;
            fs::copy_file(e.path(), policyDir + "/" + name);
            added.push_back(name);
        }
    }

    // kravietz (snort.conf, side files, rules) plus community, 2.3.3, 2.3.0 and the 2.9.7.0
    // preprocessor rules as extra includes: about 40,000 rules.
    void assemble() {
        // The main test-data policy's top-level files come first, then its rules folder, skipping
        // any name already copied.
        const std::string td = bench::TestDataDir();
        const std::string k = td + "/snort-2.9.6-kravietz-et-2017";
        for (const auto& e : fs::directory_iterator(k))
            if (e.is_regular_file()) fs::copy_file(e.path(), policyDir + "/" + e.path().filename().string());
        for (const auto& e : fs::directory_iterator(k + "/rules"))
            if (e.is_regular_file() && !fs::exists(policyDir + "/" + e.path().filename().string()))
                fs::copy_file(e.path(), policyDir + "/" + e.path().filename().string());
        std::vector<std::string> added;
        copyRules(td + "/community-rules-2022-03-02/community-rules", "community-", added);
        copyRules(td + "/snort-2.3.3/rules", "s233-", added);
        copyRules(td + "/snort-2.3.0/rules", "s230-", added);
        copyRules(td + "/snort-2.9.7.0-dist/preproc_rules", "s297-", added);
        std::string conf;
        ReadWholeFile(policyDir + "/snort.conf", conf);
        // On the sensor the rules sit in ../rules beside the conf's folder.
        for (size_t p; (p = conf.find("var RULE_PATH /etc/snort/rules")) != std::string::npos;)
            conf.replace(p, 30, "var RULE_PATH ../rules");
        for (std::string var :
             {"SO_RULE_PATH /etc/snort/so_rules", "PREPROC_RULE_PATH /etc/snort/preproc_rules"}) {
            // name is the text before the first space, e.g. "SO_RULE_PATH"; 4 + var.size() covers
            // "var " and the whole setting, which becomes "var SO_RULE_PATH ../rules".
            std::string name = var.substr(0, var.find(' '));
            for (size_t p; (p = conf.find("var " + var)) != std::string::npos;)
                conf.replace(p, 4 + var.size(), "var " + name + " ../rules");
        }
        // Includes of files the set does not ship (commented-out VRT categories) are left out: FTP
        // would fail on them.
        std::string kept;
        // One leading '#' is stripped, so commented-out includes are checked too; an include whose
        // file is not in policyDir is dropped, and every other line is kept as it was.
        for (const auto& line : SplitLines(conf, true)) {
            std::string t = TrimSpaces(line);
            if (!t.empty() && t[0] == '#') t = TrimSpaces(t.substr(1));
            if (t.rfind("include ", 0) == 0 &&
                !fs::exists(policyDir + "/" + EntryName(TrimSpaces(t.substr(8)))))
                continue;
            kept += line + "\n";
        }
        conf = kept;
        // Rules files of the folder that no include names yet join as well.
        for (const auto& e : fs::directory_iterator(policyDir)) {
            std::string name = e.path().filename().string();
            if (e.path().extension() == ".rules" && conf.find("/" + name + "\n") == std::string::npos &&
                conf.find(" " + name + "\n") == std::string::npos &&
                std::find(added.begin(), added.end(), name) == added.end())
                added.push_back(name);
        }
        for (const auto& n : added)
            conf += "include $RULE_PATH/" + n + "\n";
        WriteFileAtomic(policyDir + "/snort.conf", conf);

        // One sensor and one policy, both "P", with default settings and Upload mode: the list
        // shows what an upload sends, and files follows it so the plain curl and pscp runs send
        // the same set.
        SensorEntry s;
        s.Policy = "P";
        std::vector<PolicyEntry> pols(1);
        pols[0].Name = "P";
        pols[0].Dir = policyDir + "/snort.conf";
        PolicyFiles list = PolicyFileList(s, pols, AppSettings{}, FileListMode::Upload);
        for (const auto& e : list.entries) {
            std::string path = policyDir + "/" + EntryName(e);
            // Paths that do not exist or are already in files are skipped.
            if (!fs::exists(path) || std::find(files.begin(), files.end(), path) != files.end()) continue;
            files.push_back(path);
            // Only .rules files are scanned for rules: a line counts when, after trimming and
            // stripping every leading '#', it starts with alert, log, pass or drop and holds a
            // '('.
            if (path.size() < 6 || path.compare(path.size() - 6, 6, ".rules") != 0) continue;
            std::string text;
            ReadWholeFile(path, text);
            for (const auto& line : SplitLines(text, true)) {
                std::string t = TrimSpaces(line);
                while (!t.empty() && t[0] == '#')
                    t.erase(0, 1);
                t = TrimSpaces(t);
                rules +=
                    t.find('(') != std::string::npos && (t.rfind("alert", 0) == 0 || t.rfind("log", 0) == 0 ||
                                                         t.rfind("pass", 0) == 0 || t.rfind("drop", 0) == 0);
            }
        }
    }

    void startFtp() {
        ftpRoot = base + "/ftproot";
        fs::create_directories(ftpRoot);
        std::string script = base + "/ftpd.py";
        std::ofstream(script)
            << "import sys\nfrom pyftpdlib.authorizers import DummyAuthorizer\n"
               "from pyftpdlib.handlers import FTPHandler\nfrom pyftpdlib.servers import "
               "FTPServer\na=DummyAuthorizer()\na.add_user('u','p',sys.argv[2],perm='elradfmwMT')\n"
               "FTPHandler.authorizer=a\nFTPServer(('127.0.0.1',int(sys.argv[1])),FTPHandler)"
               ".serve_forever()\n";
        ftpPort = FreePort();
        ftpd = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/python3", script, std::to_string(ftpPort), ftpRoot});
        // A server that does not accept connections within the wait leaves a skip reason but keeps
        // its nonzero port.
        if (!WaitForPort(ftpPort)) skip = "the FTP server did not start";
    }

    void startSsh() {
        // Without root, sshPort stays 0, which is what the scp benchmarks test.
        if (::geteuid() != 0) {
            skip += " sshd needs root";
            return;
        }
        std::string hash;
        // Python's crypt module turns the password into a SHA-512 crypt hash; only the first
        // output line is kept.
        Run({"/usr/bin/python3", "-c",
             "import crypt,sys;print(crypt.crypt(sys.argv[1],crypt.mksalt(crypt.METHOD_SHA512)))", kPassword},
            &hash);
        hash = hash.substr(0, hash.find('\n'));
        // An existing account gets the new hash through usermod; otherwise useradd creates it with
        // a home folder and /bin/sh.
        int rc = ::getpwnam(kUser) ? Run({"/usr/sbin/usermod", "-p", hash, kUser})
                                   : Run({"/usr/sbin/useradd", "-m", "-s", "/bin/sh", "-p", hash, kUser});
        if (rc != 0) {
            skip += " cannot set up the bench account";
            return;
        }
        const passwd* pw = ::getpwnam(kUser);
        // The remote folder takes base's folder name inside the account's home and is given to
        // that user so the uploads can write there.
        sshRemote = std::string(pw->pw_dir) + "/" + fs::path(base).filename().string();
        fs::create_directories(sshRemote);
        (void)!::chown(sshRemote.c_str(), pw->pw_uid, pw->pw_gid);
        std::error_code ec;
        // Any error creating /run/sshd is ignored.
        fs::create_directories("/run/sshd", ec);
        std::string sshDir = base + "/ssh";
        fs::create_directories(sshDir);
        fs::permissions(sshDir, fs::perms::owner_all, fs::perm_options::replace, ec);
        // A new ed25519 host key with an empty passphrase, made quietly.
        Run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", sshDir + "/hostkey"});
        std::string fp;
        Run({"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f", sshDir + "/hostkey.pub"}, &fp);
        size_t a = fp.find("SHA256:");
        // The fingerprint runs from "SHA256:" to the next space; output without that marker leaves
        // hostKey empty.
        hostKey = a == std::string::npos ? "" : fp.substr(a, fp.find(' ', a) - a);
        sshPort = FreePort();
        // Loopback only, password logins only, no PAM or StrictModes checks, only the bench
        // account allowed, and sftp served inside sshd.
        std::ofstream(sshDir + "/cfg")
            << "Port " << sshPort << "\nListenAddress 127.0.0.1\nHostKey " << sshDir << "/hostkey\nPidFile "
            << sshDir << "/pid\nUsePAM no\n"
            << "PasswordAuthentication yes\nPubkeyAuthentication no\nStrictModes no\n"
            << "AllowUsers " << kUser << "\nSubsystem sftp internal-sftp\n";
        // -D keeps sshd in the foreground, so the Child's pid is the daemon itself and its
        // destructor can stop it.
        sshd =
            std::make_unique<Child>(std::vector<std::string>{"/usr/sbin/sshd", "-D", "-f", sshDir + "/cfg"});
        if (!WaitForPort(sshPort)) skip += " sshd did not start";
        // The password file is readable and writable by its owner only.
        pwFile = sshDir + "/pw";
        std::ofstream(pwFile) << kPassword;
        fs::permissions(pwFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                        ec);
    }

    // Removes what the folder holds but keeps the folder; errors are ignored, and a folder that
    // cannot be opened yields no entries.
    void clearRemote(const std::string& dir) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            fs::remove_all(e.path(), ec);
    }
};

// Built on first use and shared by every benchmark, so the policy is assembled and the servers
// started once.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

// The factory app.platform.makeFtp calls for each FTP client it needs.
std::unique_ptr<FtpClient> MakeFtp() {
    return std::make_unique<CurlFtpClient>();
}

// Answers every prompt with No, nothing, an empty answer or false, so no question waits for a
// person.
struct BenchPrompter : Prompter {
    MsgAnswer message(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
        return MsgAnswer::No;
    }
    std::optional<std::string> input(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> password(const std::string&) override { return std::nullopt; }
    NewVarAnswer askNewVariable(const std::string&, const std::vector<std::string>&) override { return {}; }
    NewClassAnswer askNewClass(const std::string&, const std::vector<std::string>&) override { return {}; }
    bool editClassification(ClassificationFields&, const std::string&, bool) override { return false; }
};

// Builds an App with one policy and one sensor per call, then times only RunUpload; the remote
// side is cleared with timing paused. A failed upload prints the log to stderr and stops the loop.
void UploadOnce(benchmark::State& state, const std::string& proto) {
    Rig& rig = TheRig();
    App app;
    BenchPrompter prompter;
    PosixProcessRunner runner;
    app.platform.prompter = &prompter;
    app.platform.processes = &runner;
    app.platform.makeFtp = MakeFtp;
    app.settings.LogLocal = 1;
    app.attachLog();
    PolicyEntry p;
    p.Name = "P";
    p.Dir = rig.policyDir + "/snort.conf";
    app.policies.push_back(p);
    SensorEntry s;
    s.Name = "bench";
    s.IP = "127.0.0.1";
    s.Policy = "P";
    s.Proto = proto;
    if (proto == "ftp") {
        s.Port = rig.ftpPort;
        s.User = "u";
        s.Pass = "p";
        // FTP paths are relative to ftpRoot, whose etc and rules folders are recreated before each
        // iteration.
        s.Dir = "/etc/";
    } else {
        s.Port = rig.sshPort;
        s.User = kUser;
        s.Pass = kPassword;
        s.Dir = rig.sshRemote + "/";
        s.HostKey = rig.hostKey;
    }
    app.sensors.push_back(s);
    // The deploy context is built once, before the loop, and reused by every upload.
    DeployContext ctx = DeployContext::FromApp(app);
    for (auto _ : state) {
        state.PauseTiming();
        if (proto == "ftp") {
            rig.clearRemote(rig.ftpRoot);
            fs::create_directories(rig.ftpRoot + "/etc");
            fs::create_directories(rig.ftpRoot + "/rules");
        } else {
            rig.clearRemote(rig.sshRemote);
        }
        state.ResumeTiming();
        // {0} selects the only sensor; completed must be 1 for the upload to count.
        UploadSummary sum = RunUpload(app, UploadSet::Selected, {0}, ctx);
        if (sum.completed != 1) {
            for (const auto& e : app.log.entries())
                std::fprintf(stderr, "%s\n", e.Description.c_str());
            state.SkipWithError("the upload did not complete");
            break;
        }
    }
    state.counters["files"] = static_cast<double>(rig.files.size());
    state.counters["rules"] = static_cast<double>(rig.rules);
}

void BM_UploadFtp(benchmark::State& state) {
    // Runs unless a skip reason is set and no FTP port was obtained.
    if (!TheRig().skip.empty() && TheRig().ftpPort == 0) return state.SkipWithError(TheRig().skip.c_str());
    UploadOnce(state, "ftp");
}

void BM_UploadScp(benchmark::State& state) {
    // sshPort is 0 when the process is not root or the account could not be set up, since both
    // return before a port is chosen.
    if (TheRig().sshPort == 0) return state.SkipWithError("no sshd (needs root)");
    UploadOnce(state, "scp");
}

// One curl run putting every file over one connection, into the folders the upload uses.
void BM_PlainCurl(benchmark::State& state) {
    Rig& rig = TheRig();
    std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-S", "--user", "u:p"};
    // Each file adds -T, its path and a URL ending in '/', so curl appends the file name: .rules
    // files go to /rules/, the rest to /etc/.
    for (const auto& f : rig.files) {
        bool rules = f.size() > 6 && f.compare(f.size() - 6, 6, ".rules") == 0;
        argv.push_back("-T");
        argv.push_back(f);
        argv.push_back("ftp://127.0.0.1:" + std::to_string(rig.ftpPort) + (rules ? "/rules/" : "/etc/"));
    }
    for (auto _ : state) {
        state.PauseTiming();
        rig.clearRemote(rig.ftpRoot);
        fs::create_directories(rig.ftpRoot + "/etc");
        fs::create_directories(rig.ftpRoot + "/rules");
        state.ResumeTiming();
        if (Run(argv) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}

// The same pscp commands the upload makes (batches of three files), run directly.
void BM_PlainPscpBatches(benchmark::State& state) {
    Rig& rig = TheRig();
    if (rig.sshPort == 0) return state.SkipWithError("no sshd (needs root)");
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        rig.clearRemote(rig.sshRemote);
        state.ResumeTiming();
        for (size_t i = 0; i < rig.files.size(); i += 3) {
            std::vector<std::string> argv = {
                "pscp",    "-batch",   "-q",       "-P",       std::to_string(rig.sshPort),
                "-pwfile", rig.pwFile, "-hostkey", rig.hostKey};
            for (size_t j = i; j < i + 3 && j < rig.files.size(); ++j)
                argv.push_back(rig.files[j]);
            argv.push_back(std::string(kUser) + "@127.0.0.1:" + rig.sshRemote + "/");
            PosixProcessRunner r;
            ProcessResult res = r.run(argv);
            // The first failing run prints its stderr and ends the batch loop; the failed flag
            // then stops the outer loop.
            if (!res.started || res.exitCode != 0) {
                std::fprintf(stderr, "%s\n", res.stdErr.c_str());
                failed = true;
                break;
            }
        }
        if (failed) {
            state.SkipWithError("pscp failed");
            break;
        }
    }
}

// Every file in one pscp run: the floor for secure copy.
void BM_PlainPscpOneRun(benchmark::State& state) {
    Rig& rig = TheRig();
    if (rig.sshPort == 0) return state.SkipWithError("no sshd (needs root)");
    std::vector<std::string> argv = {
        "pscp",    "-batch",   "-q",       "-P",       std::to_string(rig.sshPort),
        "-pwfile", rig.pwFile, "-hostkey", rig.hostKey};
    // Every file is passed to a single pscp run, with the remote target last.
    argv.insert(argv.end(), rig.files.begin(), rig.files.end());
    argv.push_back(std::string(kUser) + "@127.0.0.1:" + rig.sshRemote + "/");
    for (auto _ : state) {
        state.PauseTiming();
        rig.clearRemote(rig.sshRemote);
        state.ResumeTiming();
        if (Run(argv) != 0) {
            state.SkipWithError("pscp failed");
            break;
        }
    }
}

} // namespace

// The transfers run in servers and child processes, so real time is measured rather than this
// process's CPU time; iteration counts are fixed.
BENCHMARK(BM_UploadFtp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PlainCurl)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// The scp benchmarks run once each.
BENCHMARK(BM_UploadScp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlainPscpBatches)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlainPscpOneRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
