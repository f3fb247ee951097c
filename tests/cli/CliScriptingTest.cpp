// The command line as a scheduled job runs it: quiet or verbose output, locks left by runs that
// died, a window program writing the same settings, outside programs that hang, and the policy
// and sensor records kept from scripts.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "app/App.h"
#include "app/SettingsIO.h"
#include "cli/CliTestSupport.h"
#include "platform/IniSettingsStore.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;
using namespace bw::test::cli;

namespace {

// Reads this machine's name into a zeroed 256-byte buffer and passes one byte less than its size,
// so the last byte stays NUL even if the name is cut short. Lock holders built from it count as
// this host's own runs.
std::string HostName() {
    char host[256] = {0};
    ::gethostname(host, sizeof host - 1);
    return host;
}

// The number of a process that has just ended.
pid_t GonePid() {
    // The child exits at once, and waitpid reaps it, so the number names no running process unless
    // it is reused. A lock naming it looks like one left by a run that died on this host.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Members are built in declaration order, so the store exists before the constructor body points
// app at it. The app keeps a pointer to this object's own store, so a Loaded is used in place.
struct Loaded {
    IniSettingsStore store;
    App app;
    // The paths match CliEnvironment's cfg and data folders, so this reads and writes the same
    // settings file the command line uses.
    explicit Loaded(const test::TempDir& dir) : store(dir.file("cfg/Brackwell.ini")) {
        app.platform.store = &store;
        app.dataDir = dir.file("data");
        GetSettings(app);
    }
};

// Settings of policy "a" updated from the local policy "src", which has one new and one changed
// rule for it.
void WriteLocalUpdate(const test::TempDir& dir) {
    // MakePolicy leaves sid 1 rev 1 in each a.rules. Giving src sid 1 rev 2 and the new sid 9
    // yields exactly one updated and one added rule for "a".
    const std::string src = MakePolicy(dir, "src");
    test::WriteFile(dir.file("src/a.rules"), Rule(1, 2) + Rule(9, 1));
    Loaded l(dir);
    PolicyEntry source, target;
    source.Name = "src";
    source.Dir = src;
    source.IDS = target.IDS = "Snort 2.3.2";
    source.Ver = 2.5f;
    target.Name = "a";
    target.Dir = MakePolicy(dir, "a");
    // A "Local" update location makes "a" take its rules from the policy named in UpdatePol.
    target.UpdateLoc = "Local";
    target.UpdatePol = "src";
    target.Ver = 1.0f;
    l.app.policies = {source, target};
    ASSERT_TRUE(SaveSettings(l.app));
}

} // namespace

// -q is accepted before the verb, after it, and after the path. Each placement must leave both
// streams empty on success.
TEST(CliOutput, QuietPrintsNothingButErrorsWhereverTheOptionStands) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "save", conf}, {"save", "-q", conf}, {"save", conf, "--quiet"}}) {
        CliRun r = RunCli(dir, args);
        // Printing the first two arguments shows which placement failed.
        EXPECT_EQ(r.status, 0) << args[0] << args[1] << r.err;
        EXPECT_EQ(r.out, "") << args[0] << args[1];
        EXPECT_EQ(r.err, "") << args[0] << args[1];
    }
    // Without this control check, empty output above could come from a save that never prints.
    EXPECT_NE(RunCli(dir, {"save", conf}).out, "") << "without -q the save is reported";

    // Even under -q, an error still reaches standard error, and a missing rules file ends with
    // status 1 and names the file.
    CliRun r = RunCli(dir, {"-q", "merge", conf, dir.file("missing.rules")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("missing.rules"), std::string::npos) << r.err;
    // Asking for quiet and verbose together is refused with status 2.
    EXPECT_EQ(RunCli(dir, {"-q", "-v", "list", "policies"}).status, 2);
}

// On a terminal each step starts with a carriage return and ends with an erase-to-end-of-line
// sequence, so the next step overwrites it in place.
TEST(CliOutput, StepsOverwriteOneLineOnATerminal) {
    test::TempDir dir;
    WriteLocalUpdate(dir);
    CliRun r = RunCliOnTerminal(dir, {"update", "a"});
    EXPECT_EQ(r.status, 3) << r.out; // rules changed
    EXPECT_NE(r.out.find("\r10% "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Merging in new Rules...\x1b[K"), std::string::npos) << r.out;
    // No step ends a line of its own; the report follows on a cleared line.
    EXPECT_EQ(r.out.find("% Merging in new Rules...\r\n"), std::string::npos) << r.out;
    // The final report first clears whatever the last step left on the line.
    EXPECT_NE(r.out.find("\r\x1b[Ka: Added 1 New Rules, Updated 1 Rules"), std::string::npos) << r.out;

    // A second folder is needed because the first update already changed "a", so updating it again
    // would find nothing new.
    test::TempDir quiet;
    WriteLocalUpdate(quiet);
    r = RunCliOnTerminal(quiet, {"update", "-q", "a"});
    // The exit status still reports changed rules under -q; only the output is silenced.
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(r.out, "");
}

TEST(CliOutput, EveryVerbRunIsLoggedWithItsOutcome) {
    test::TempDir dir;
    const std::string conf = MakePolicy(dir, "pol");
    test::WriteFile(dir.file("set.rules"), Rule(1, 1)); // nothing new
    EXPECT_EQ(RunCli(dir, {"-q", "merge", conf, dir.file("set.rules")}).status, 0);
    EXPECT_EQ(RunCli(dir, {"merge", conf, dir.file("none.rules")}).status, 1);
    // The log sits in the data folder set by CliEnvironment, and each run in this folder appends
    // to it.
    const std::string log = test::ReadFile(dir.file("data/brackwell.log"));
    // At least one entry is written with the Information level.
    EXPECT_NE(log.find("2,Information,"), std::string::npos) << log;
    // Each entry records the command and its full arguments, then "done" on success or "failed"
    // with the exit status.
    EXPECT_NE(log.find("brackwell-cli merge " + conf + " " + dir.file("set.rules") + ": done"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("brackwell-cli merge " + conf + " " + dir.file("none.rules") + ": failed (exit status 1)"),
        std::string::npos)
        << log;
}

// The lock is the policy's conf path plus ".tmp", holding "host pid". A lock from a dead process
// on this host is taken over. A live process, another host whose process cannot be checked, or an
// empty holder all make the run refuse.
TEST(CliLocks, ALockOfAGoneRunIsTakenOverALiveOneRefused) {
    struct Case {
        std::string holder;
        bool takenOver;
    };
    const std::vector<Case> cases = {
        {HostName() + " " + std::to_string(GonePid()) + "\n", true},
        {HostName() + " " + std::to_string(::getpid()) + "\n", false}, // this test runs
        {"sensor-host.example 1\n", false},                            // cannot be asked
        {"", false},                                                   // names nobody
    };
    // Both merge and save must treat the lock the same way.
    for (const std::string verb : {"merge", "save"}) {
        for (const Case& c : cases) {
            test::TempDir dir;
            const std::string conf = MakePolicy(dir, "pol");
            test::WriteFile(dir.file("set.rules"), Rule(1, 1)); // nothing new: a merge that works ends 0
            // The lock is planted before the run, as if an earlier run still held it.
            test::WriteFile(conf + ".tmp", c.holder);
            const std::vector<std::string> args =
                verb == std::string("merge") ? std::vector<std::string>{"merge", conf, dir.file("set.rules")}
                                             : std::vector<std::string>{"save", conf};
            CliRun r = RunCli(dir, args);
            const std::string what = verb + " with a lock of \"" + c.holder + "\"";
            // A takeover warns about the dead holder, finishes normally and removes the lock
            // afterwards.
            if (c.takenOver) {
                EXPECT_EQ(r.status, 0) << what << r.err;
                EXPECT_NE(r.err.find("which no longer runs"), std::string::npos) << what << r.err;
                EXPECT_FALSE(fs::exists(conf + ".tmp")) << what << ": released once done";
            } else {
                // A refusal leaves the holder's lock unchanged and a.rules exactly as MakePolicy
                // wrote it.
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_NE(r.err.find("open elsewhere"), std::string::npos) << what << r.err;
                EXPECT_EQ(test::ReadFile(conf + ".tmp"), c.holder) << what;
                EXPECT_EQ(test::ReadFile(dir.file("pol/a.rules")), "# a\n" + Rule(1, 1)) << what;
            }
        }
    }
}

// The window is simulated by a Loaded copy read before the command line changes anything. Its
// later saves must merge with those changes, not overwrite them.
TEST(CliSettingsFile, TheWindowAndTheCommandLineKeepEachOthersChanges) {
    test::TempDir dir;
    // The folder must exist, because policy add refuses a missing folder.
    fs::create_directories(dir.file("q"));
    {
        Loaded l(dir);
        SensorEntry s;
        s.Name = "S";
        s.IP = "127.0.0.1";
        s.IDS = "Snort 2.3.2";
        s.Policy = "Official";
        s.Proto = "scp";
        s.Port = 22;
        s.User = "admin";
        s.Dir = "/snort/";
        s.Enable = true;
        l.app.sensors = {s};
        ASSERT_TRUE(SaveSettings(l.app));
    }
    // The window program reads the settings at its start and saves now and then.
    Loaded window(dir);
    CliRun r = RunCli(dir, {"policy", "add", "Q", "--dir", dir.file("q")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The window changes only Port, then saves while its policy list still lacks Q.
    window.app.settings.Port = 2222;
    ASSERT_TRUE(SaveSettings(window.app));
    // A second save from a copy that still has one policy and the sensor enabled.
    r = RunCli(dir, {"sensor", "edit", "S", "--disable"});
    ASSERT_EQ(r.status, 0) << r.err;
    window.app.settings.Dir = "/w/";
    ASSERT_TRUE(SaveSettings(window.app));

    // A fresh load must show both command-line changes and both window changes.
    Loaded now(dir);
    ASSERT_EQ(now.app.policies.size(), 2u);
    EXPECT_EQ(now.app.policies[1].Name, "Q");
    // A folder passed to --dir is stored as its snort.conf.
    EXPECT_EQ(now.app.policies[1].Dir, dir.file("q/snort.conf"));
    ASSERT_EQ(now.app.sensors.size(), 1u);
    EXPECT_FALSE(now.app.sensors[0].Enable);
    EXPECT_EQ(now.app.settings.Port, 2222);
    EXPECT_EQ(now.app.settings.Dir, "/w/");
}

// Each case sets that verb's limit to 1 second and runs a program that hangs. The run must fail
// quickly and leave no live process behind.
TEST(CliTimeLimit, AHungOutsideProgramIsEndedAtItsLimit) {
    struct Case {
        std::string limitKey;
        std::vector<std::string> args;
    };
    // The test verb runs the program set in SnortEXELoc. Upload runs the script picked by the
    // sensor's Proto.
    for (const Case& c :
         {Case{"RestartTimeLimit", {"test", "P"}}, Case{"TransferTimeLimit", {"upload", "--sensor", "S"}}}) {
        test::TempDir dir;
        const std::string conf = MakePolicy(dir, "pol");
        // Writes its process id, then hangs; a child of its own hangs with it.
        const std::string hung = dir.file("hung-tool");
        // sleep 30 is far longer than the 15-second bound checked below, so a pass means the run
        // was cut short.
        test::WriteFile(hung, "#!/bin/sh\necho $$ > " + dir.file("tool.pid") + "\nsleep 30 &\nwait\n");
        // The script needs owner execute permission to be run directly.
        fs::permissions(hung, fs::perms::owner_all);
        {
            Loaded l(dir);
            PolicyEntry p;
            p.Name = "P";
            p.Dir = conf;
            l.app.policies = {p};
            if (c.args[0] == "test") l.app.settings.SnortEXELoc = hung;
            // The script is registered under the name "Hang", and the sensor's Proto picks it by
            // that name.
            l.app.settings.Scripts = {{"Hang", hung}};
            SensorEntry s;
            s.Name = "S";
            s.Proto = "Hang";
            s.Policy = "P";
            l.app.sensors = {s};
            ASSERT_TRUE(SaveSettings(l.app));
            // The limit key is written straight into the store and flushed, so the file holds the
            // value when the command line starts.
            l.store.write(kSettingsApp, kSettingsSection, c.limitKey, "1");
            ASSERT_TRUE(l.store.flush());
        }
        CliRun r = RunCli(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << r.out << r.err;
        // The bound is well under both the script's 30-second sleep and RunCli's 60-second kill.
        EXPECT_LT(r.seconds, 15) << c.args[0];
        EXPECT_NE(r.err.find("hung-tool did not finish within its time limit of 1 second and was ended"),
                  std::string::npos)
            << c.args[0] << r.err;
        const pid_t tool = std::stoi(test::ReadFile(dir.file("tool.pid")));
        // Signal 0 sends nothing and only checks that the process exists, so a nonzero result
        // means the tool is gone.
        EXPECT_NE(::kill(tool, 0), 0) << c.args[0] << ": the program outlived its limit";
    }
}

// Each refusal must give its status and message. None may create the settings file. Refusals
// return 1, except the missing --dir, which is a usage error returning 2.
TEST(CliPolicyVerb, AddAndRemoveWithThePolicyDialogsChecks) {
    test::TempDir dir;
    fs::create_directories(dir.file("lab"));
    // notes.txt is a path that exists but is neither a folder nor a .conf file.
    test::WriteFile(dir.file("lab/notes.txt"), "");
    struct Refused {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::vector<Refused> refused = {
        {{"policy", "add", "Official", "--dir", dir.file("lab")}, 1, "Policy Name already Exists"},
        {{"policy", "add", "Lab", "--dir", dir.file("lab"), "--ids", "Snort 9"},
         1,
         "Policy Version does not Exist"},
        {{"policy", "add", "Lab", "--dir", dir.file("nowhere")}, 1, "no such folder"},
        {{"policy", "add", "Lab", "--dir", dir.file("lab/notes.txt")},
         1,
         "neither a folder nor a .conf file"},
        {{"policy", "add", "Lab"}, 2, "usage"},
        {{"policy", "remove", "Nobody"}, 1, "no policy named Nobody"},
    };
    for (const Refused& c : refused) {
        CliRun r = RunCli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.back() << r.err;
    }
    // No settings file exists yet, because every refused add or remove above wrote nothing.
    EXPECT_FALSE(fs::exists(dir.file("cfg/Brackwell.ini"))) << "a refused add stores nothing";

    CliRun r = RunCli(dir, {"policy", "add", "Lab", "--dir", dir.file("lab"), "--desc", "lab sensors"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A .conf path is accepted as given, even though edge.conf was never created.
    r = RunCli(dir, {"policy", "add", "Edge", "--dir", dir.file("lab/edge.conf"), "--ids", "Snort 2.3.2"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunCli(dir, {"list", "policies"});
    // Each row holds the index, name, conf path, IDS and description, separated by tabs. Lab got
    // the folder's snort.conf and, with no --ids, Snort 2.3.2.
    EXPECT_NE(r.out.find("1\tLab\t" + dir.file("lab/snort.conf") + "\tSnort 2.3.2\tlab sensors\t0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("2\tEdge\t" + dir.file("lab/edge.conf") + "\t"), std::string::npos) << r.out;

    r = RunCli(dir, {"policy", "remove", "Lab"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunCli(dir, {"list", "policies"});
    EXPECT_EQ(r.out.find("Lab"), std::string::npos) << r.out;
    // Removing Lab moves Edge up to index 1.
    EXPECT_NE(r.out.find("1\tEdge\t"), std::string::npos) << r.out;
}

// Each case appends an option to a valid add. For --ip and --policy the option then appears twice,
// and the expected refusal shows the later value is the one checked.
TEST(CliSensorVerb, PicksTheDialogCannotMakeAreRefused) {
    test::TempDir dir;
    const std::vector<std::string> base = {"sensor",   "add",      "s",      "--ip", "127.0.0.1",
                                           "--policy", "Official", "--user", "admin"};
    struct Refused {
        std::string option, value, says;
    };
    for (const Refused& c : std::vector<Refused>{{"--proto", "telnet", "unknown method telnet"},
                                                 {"--ip", "not a host", "neither an IPv4 address"},
                                                 {"--ip", "300.1.2.3", "neither an IPv4 address"},
                                                 {"--policy", "Nope", "no policy named Nope"},
                                                 {"--ids", "Snort 9", "unknown IDS version"}}) {
        std::vector<std::string> args = base;
        args.push_back(c.option);
        args.push_back(c.value);
        CliRun r = RunCli(dir, args);
        EXPECT_EQ(r.status, 1) << c.value;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.value << r.err;
    }
    // No refused add may create the settings file.
    EXPECT_FALSE(fs::exists(dir.file("cfg/Brackwell.ini")));

    // A name that resolves is an address too; the list's check box is set from the command line.
    std::vector<std::string> args = base;
    // args[4] is the value given after --ip.
    args[4] = "localhost";
    args.push_back("--enable");
    ASSERT_EQ(RunCli(dir, args).status, 0);
    // Each temporary Loaded rereads the file, so it shows what the command line stored.
    EXPECT_TRUE(Loaded(dir).app.sensors.at(0).Enable);
    ASSERT_EQ(RunCli(dir, {"sensor", "edit", "s", "--disable"}).status, 0);
    EXPECT_FALSE(Loaded(dir).app.sensors.at(0).Enable);
}

// A fingerprint is pinned only with --accept and a full "SHA256:" value. A short value, a whole
// key line, or a missing --accept is a usage error returning 2. An unknown sensor returns 1. None
// of these may store a key.
TEST(CliSensorVerb, AHostKeyIsPinnedFromAScript) {
    test::TempDir dir;
    ASSERT_EQ(
        RunCli(dir, {"sensor", "add", "s", "--ip", "127.0.0.1", "--policy", "Official", "--user", "admin"})
            .status,
        0);
    // 43 characters is the length of an unpadded base64 SHA-256 digest.
    const std::string key = "SHA256:" + std::string(43, 'A');
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {{"sensor", "hostkey", "s", "--accept", "SHA256:short"}, 2},
             {{"sensor", "hostkey", "s", "--accept", "ssh-ed25519 255 " + key}, 2},
             {{"sensor", "hostkey", "s", key}, 2},
             {{"sensor", "hostkey", "nobody", "--accept", key}, 1},
         }) {
        EXPECT_EQ(RunCli(dir, c.args).status, c.status) << c.args.back();
        EXPECT_EQ(Loaded(dir).app.sensors.at(0).HostKey, "") << c.args.back();
    }
    CliRun r = RunCli(dir, {"sensor", "hostkey", "s", "--accept", key});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Loaded(dir).app.sensors.at(0).HostKey, key);
}
