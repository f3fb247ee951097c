/*
 * Tests opening, loading, closing, saving and viewing Snort policies through the App-level calls,
 * and finishes with a round trip over bundled data sets. IOFixture writes a small snort.conf into
 * a temp folder and registers it as policy 0. That conf includes three rules files: one include is
 * commented out, and two files share SID 1234. The fixture also plugs a scripted prompter and a
 * recording process runner into the app, so every dialog and launched command can be checked. Most
 * tests call OpenPolicy, then LoadOpenPolicy, then SavePolicy or ClosePolicy, and compare folder
 * snapshots to see exactly which files changed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/App.h"
#include "app/TextFile.h"
#include "platform/ProcessRunner.h"
#include "rules/Policy.h"
#include "rules/PolicyCheck.h"
#include "rules/PolicyIO.h"
#include "rules/RuleParser.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace bw;
using bw::test::ScriptedPrompter;

namespace {

// The old.rules include is commented out, yet loading still yields three groups (web, old, dup),
// with old marked not included; the classification include does not add a group.
const char* kConf = "var HOME_NET any\n"
                    "var EXTERNAL_NET any\n"
                    "include classification.config\n"
                    "include $RULE_PATH/web.rules\n"
                    "#include $RULE_PATH/old.rules\n"
                    "include $RULE_PATH/dup.rules\n";
// The single classification that every rule's classtype names.
const char* kClass = "config classification: misc-activity,Misc activity,3\n";
// One active rule with two references and SID 1234, and one commented-out rule with SID 20; both
// still reach sid-msg.map, the references appended as "|| bugtraq,55 || cve,CAN-2002-1".
const char* kWeb =
    "# web\n"
    "alert tcp $HOME_NET any -> $EXTERNAL_NET 80 (msg:\"WEB-MISC test\"; reference:bugtraq,55; "
    "reference:cve,CAN-2002-1; classtype:misc-activity; sid:1234; rev:1;)\n"
    "\n"
    "#alert tcp $HOME_NET any -> $EXTERNAL_NET 80 (msg:\"WEB disabled\"; classtype:misc-activity; "
    "sid:20; rev:1;)\n";
// Its include is commented out, so its group loads excluded, yet its rule keeps Enabled true and
// SID 30 still appears in sid-msg.map.
const char* kOld =
    "# old\n"
    "alert tcp $HOME_NET any -> $EXTERNAL_NET 21 (msg:\"OLD ftp\"; classtype:misc-activity; sid:30; "
    "rev:1;)\n";
// Reuses SID 1234 from web.rules, so sid-msg.map must list two 1234 lines next to each other.
const char* kDup =
    "# dup\n"
    "alert tcp $HOME_NET any -> $EXTERNAL_NET 25 (msg:\"DUP a\"; classtype:misc-activity; sid:1234; "
    "rev:1;)\n"
    "alert tcp $HOME_NET any -> $EXTERNAL_NET 25 (msg:\"DUP b\"; classtype:misc-activity; sid:10; "
    "rev:1;)\n";

using Snapshot = std::map<std::string, std::string>;

// Maps each file name directly inside dir to its contents (no recursion), so snapshots compare
// names and bytes but not time stamps.
Snapshot Snap(const fs::path& dir) {
    Snapshot s;
    for (const auto& e : fs::directory_iterator(dir))
        s[e.path().filename().string()] = test::ReadFile(e.path());
    return s;
}

// run returns an empty result without running anything; startDetached records each argv and
// returns ok, so a test can read the launched viewer command or force a launch failure by setting
// ok to false.
struct RecordingRunner : ProcessRunner {
    std::vector<std::vector<std::string>> started;
    bool ok = true;
    ProcessResult run(const std::vector<std::string>&, bool, const std::atomic<bool>*,
                      const std::string&) override {
        return {};
    }
    bool startDetached(const std::vector<std::string>& argv, const std::string&) override {
        started.push_back(argv);
        return ok;
    }
};

struct IOFixture : ::testing::Test {
    test::TempDir dir;
    ScriptedPrompter prompter;
    RecordingRunner runner;
    App app;

    // Points the app's prompter and process hooks at fixture objects so no real dialog or process
    // is used. Forces LF endings so files written by a save compare against the LF constants. Then
    // writes the five files and registers snort.conf as policy index 0.
    IOFixture() {
        app.platform.prompter = &prompter;
        app.platform.processes = &runner;
        app.settings.FileFormat = LineEnding::LF;
        app.attachLog();
        test::WriteFile(conf(), kConf);
        test::WriteFile(dir.file("classification.config"), kClass);
        test::WriteFile(dir.file("web.rules"), kWeb);
        test::WriteFile(dir.file("old.rules"), kOld);
        test::WriteFile(dir.file("dup.rules"), kDup);
        addPolicy("web-dmz", conf());
    }
    std::string conf() const { return dir.file("snort.conf"); }
    // The lock sits beside snort.conf; writing it by hand simulates another open copy.
    std::string lock() const { return dir.file("snort.conf.tmp"); }
    void addPolicy(const std::string& name, const std::string& path) {
        PolicyEntry e;
        e.Name = name;
        e.Dir = path;
        // The version after "Snort " becomes the loaded policy's SnortVersion ("2.3.3") and shows
        // in the sid-msg.map header.
        e.IDS = "Snort 2.3.3";
        app.policies.push_back(e);
    }
    // Open and load the first policy; no prompts expected.
    Policy& openLoaded() {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_EQ(OpenPolicy(app, 0), OpenResult::Opened);
        EXPECT_EQ(LoadOpenPolicy(app), LoadResult::Loaded);
        return *app.openPolicy;
    }
    // rfind(text, 0) == 0 holds only when Description starts with text, so "Updated Policy: "
    // matches "Updated Policy: web-dmz"; an empty type accepts any entry type.
    bool logged(const std::string& text, const std::string& type = "") const {
        for (const auto& e : app.log.entries())
            if (e.Description.rfind(text, 0) == 0 && (type.empty() || e.Type == type)) return true;
        return false;
    }
};

} // namespace

// --- opening ---

TEST_F(IOFixture, OpenRefusesMissingPolicyAndEmptySelection) {
    // Index -1 means nothing is selected; it returns without showing a box, as the prompt count of
    // one below shows.
    EXPECT_EQ(OpenPolicy(app, -1), OpenResult::NoSelection);
    // This policy's folder does not exist; one OK is queued for the single error box.
    addPolicy("gone", dir.file("nowhere/snort.conf"));
    prompter.answer(MsgAnswer::OK);
    EXPECT_EQ(OpenPolicy(app, 1), OpenResult::Missing);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].text, "The policy does not exist in this Directory");
    EXPECT_EQ(prompter.prompts[0].title, "Error");
    EXPECT_FALSE(app.openPolicy);
    // A failed open must not create the policy's folder.
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
}

TEST_F(IOFixture, LockFileQuestion) {
    // Each round rewrites the foreign lock and queues one answer, giving two prompts in all; both
    // No and Cancel decline, leave no policy open and leave the foreign lock untouched.
    for (MsgAnswer a : {MsgAnswer::No, MsgAnswer::Cancel}) {
        test::WriteFile(lock(), "other copy");
        prompter.answer(a);
        EXPECT_EQ(OpenPolicy(app, 0), OpenResult::Declined);
        EXPECT_FALSE(app.openPolicy);
        EXPECT_EQ(test::ReadFile(lock()), "other copy");
    }
    ASSERT_EQ(prompter.prompts.size(), 2u);
    const auto& q = prompter.prompts[0];
    // The message text carries a CRLF break.
    EXPECT_EQ(q.text, "This Policy is already open,\r\nwould you like to open it anyway?");
    EXPECT_EQ(q.title, "Error");
    EXPECT_EQ(q.icon, MsgIcon::Critical);
    EXPECT_EQ(q.buttons, MsgButtons::YesNoCancel);

    prompter.answer(MsgAnswer::Yes);
    EXPECT_EQ(OpenPolicy(app, 0), OpenResult::Opened);
    // After Yes, the lock's contents become this process's LockOwnerText().
    EXPECT_EQ(test::ReadFile(lock()), LockOwnerText()); // replaced by our own
    ASSERT_TRUE(app.openPolicy);
    EXPECT_EQ(app.openPolicy->Name, "web-dmz");
    EXPECT_EQ(app.openPolicy->PolicyIndex, 0);
    // A second open while a policy is open returns NoSelection.
    EXPECT_EQ(OpenPolicy(app, 0), OpenResult::NoSelection); // one open policy at a time
}

TEST_F(IOFixture, ALockOfAGoneProcessIsTakenOverWithoutAskingAndCloseLeavesAnothersLock) {
    // Forks a child that exits at once and reaps it, giving a pid whose process has ended.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The host is LockOwnerText() cut at its last space, so the lock is written as "host pid" in
    // the same format.
    const std::string host = LockOwnerText().substr(0, LockOwnerText().rfind(' '));
    test::WriteFile(lock(), host + " " + std::to_string(gone) + "\n");
    ASSERT_EQ(OpenPolicy(app, 0), OpenResult::Opened);
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_EQ(test::ReadFile(lock()), LockOwnerText());
    EXPECT_TRUE(logged("The lock file " + lock() + " was left by " + host + " "));
    // Someone opened it anyway meanwhile: the lock is theirs now and stays.
    test::WriteFile(lock(), "other-host 42\n");
    ClosePolicy(app);
    EXPECT_EQ(test::ReadFile(lock()), "other-host 42\n");
}

TEST_F(IOFixture, LoadReportsItsStagesAndCloseWithoutChangesAsksNothing) {
    ASSERT_EQ(OpenPolicy(app, 0), OpenResult::Opened);
    EXPECT_TRUE(fs::exists(lock()));
    std::vector<std::string> seen;
    LoadCallbacks cb;
    // progress receives the step name and percentage; stage receives the LoadStage as an int. The
    // expected list fixes both the order and the interleaving: stages 0, 1 and 2 fall after 50, 60
    // and 80.
    cb.progress = [&](const std::string& step, int v) { seen.push_back(step + " " + std::to_string(v)); };
    cb.stage = [&](LoadStage s) { seen.push_back("stage " + std::to_string(static_cast<int>(s))); };
    ASSERT_EQ(LoadOpenPolicy(app, cb), LoadResult::Loaded);
    EXPECT_EQ(seen, (std::vector<std::string>{"Preparing Policy Editor 0", "Preparing Policy Editor 10",
                                              "Preparing Policy Editor 20", "Loading Policy Files 30",
                                              "Parsing Policy Files 40", "Preparing Policies 50", "stage 0",
                                              "Preparing Settings 60", "stage 1", "Preparing Settings 80",
                                              "stage 2", "Cleaning up 100"}));

    Policy& p = *app.openPolicy;
    EXPECT_TRUE(p.Loaded);
    EXPECT_FALSE(p.PolicyChanged);
    EXPECT_EQ(p.SnortVersion, "2.3.3");
    // PolicyDir keeps a trailing slash.
    EXPECT_EQ(p.PolicyDir, dir.str() + "/");
    ASSERT_EQ(p.Groups.size(), 3u);
    EXPECT_FALSE(p.Groups[1].Included);
    EXPECT_TRUE(p.Groups[1].Rules[0].Enabled); // an excluded group's rules keep their own states

    // With no changes, closing writes nothing: the folder afterwards equals the earlier snapshot
    // minus the lock, and the window placement lands in settings.peSize.
    const Snapshot before = Snap(dir.path());
    WindowPlacement place{100, 200, 300, 400};
    CloseOutcome c = ClosePolicy(app, &place);
    EXPECT_FALSE(c.asked);
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_FALSE(fs::exists(lock()));
    EXPECT_FALSE(app.openPolicy);
    EXPECT_EQ(app.settings.peSize, place);
    Snapshot after = Snap(dir.path());
    Snapshot expected = before;
    expected.erase("snort.conf.tmp");
    EXPECT_EQ(after, expected);
}

TEST_F(IOFixture, LoadStopsWhenTheEditorCloses) {
    ASSERT_EQ(OpenPolicy(app, 0), OpenResult::Opened);
    LoadCallbacks cb;
    // Closing the editor when parsing starts makes the load return Stopped; the policy is dropped
    // and its lock removed.
    cb.progress = [&](const std::string& step, int) {
        if (step == "Parsing Policy Files") prompter.editorIsOpen = false;
    };
    EXPECT_EQ(LoadOpenPolicy(app, cb), LoadResult::Stopped);
    EXPECT_FALSE(app.openPolicy);
    EXPECT_FALSE(fs::exists(lock()));
}

TEST_F(IOFixture, EmptySnortConfCannotBeOpenedButALineBreakCan) {
    // An empty conf fails with one "ERROR!" box and leaves the file as it was; a conf holding only
    // a newline loads with no groups and no further box.
    test::WriteFile(conf(), "");
    ASSERT_EQ(OpenPolicy(app, 0), OpenResult::Opened);
    prompter.answer(MsgAnswer::OK);
    EXPECT_EQ(LoadOpenPolicy(app), LoadResult::Failed);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].text, "Error opening Policy");
    EXPECT_EQ(prompter.prompts[0].title, "ERROR!");
    EXPECT_EQ(prompter.prompts[0].icon, MsgIcon::Critical);
    EXPECT_FALSE(app.openPolicy);
    EXPECT_FALSE(fs::exists(lock()));
    EXPECT_EQ(test::ReadFile(conf()), "");

    test::WriteFile(conf(), "\n");
    Policy& p = openLoaded();
    EXPECT_TRUE(p.Groups.empty());
    EXPECT_EQ(prompter.prompts.size(), 1u);
}

TEST_F(IOFixture, MissingAndUnreadableRulesFilesLeaveTheirGroupOut) {
    fs::remove(dir.file("old.rules"));
    // Root ignores permission bits, so as root dup.rules stays readable and its group loads; the
    // remaining groups keep include order.
    if (geteuid() != 0) fs::permissions(dir.file("dup.rules"), fs::perms::none);
    Policy& p = openLoaded();
    std::vector<std::string> names;
    for (const auto& g : p.Groups)
        names.push_back(g.Name);
    if (geteuid() != 0)
        EXPECT_EQ(names, std::vector<std::string>{"web"});
    else
        EXPECT_EQ(names, (std::vector<std::string>{"web", "dup"}));
}

// --- closing and saving ---

TEST_F(IOFixture, CloseAfterChangeAsksAndNoKeepsTheFiles) {
    Policy& p = openLoaded();
    // Setting PolicyChanged marks the policy dirty, which makes closing ask; answering No removes
    // only the lock.
    p.PolicyChanged = true;
    const Snapshot before = Snap(dir.path());
    prompter.answer(MsgAnswer::No);
    CloseOutcome c = ClosePolicy(app);
    EXPECT_TRUE(c.asked);
    EXPECT_FALSE(c.saved);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(
        prompter.prompts[0].text,
        "You have not saved the policy since you made changes.\r\nWould you like to save the changes now?");
    EXPECT_EQ(prompter.prompts[0].title, "Save Changes?");
    EXPECT_EQ(prompter.prompts[0].buttons, MsgButtons::YesNo);
    Snapshot expected = before;
    expected.erase("snort.conf.tmp");
    EXPECT_EQ(Snap(dir.path()), expected);
    EXPECT_FALSE(app.openPolicy);
}

TEST_F(IOFixture, CloseWithYesSavesWithoutTheSuccessEntry) {
    Policy& p = openLoaded();
    p.PolicyChanged = true;
    // Saving on close stamps snort.conf and writes sid-msg.map, but does not add the "Updated
    // Policy: " log entry that a direct save writes.
    prompter.answer(MsgAnswer::Yes);
    CloseOutcome c = ClosePolicy(app);
    EXPECT_TRUE(c.saved);
    EXPECT_TRUE(c.save.ok());
    EXPECT_NE(test::ReadFile(conf()).find("# Current Database Updated -- "), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file("sid-msg.map")));
    EXPECT_FALSE(logged("Updated Policy: "));
    EXPECT_FALSE(fs::exists(lock()));
}

TEST_F(IOFixture, SaveMarksSensorsByRecordPositionAndLogsTheWholeName) {
    // Matching is by exact, case-sensitive policy name: only records 0 and 2 ("web-dmz") become
    // Updated, and sensorsUpdated lists those positions; "web" and "Web-dmz" stay Current.
    for (const char* pol : {"web-dmz", "web", "web-dmz", "Web-dmz"}) {
        SensorEntry s;
        s.Policy = pol;
        s.Status = "Current";
        app.sensors.push_back(s);
    }
    Policy& p = openLoaded();
    p.PolicyChanged = true;
    SaveOutcome out = SavePolicy(app);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.sensorsUpdated, (std::vector<std::size_t>{0, 2}));
    std::vector<std::string> status;
    for (const auto& s : app.sensors)
        status.push_back(s.Status);
    EXPECT_EQ(status, (std::vector<std::string>{"Updated", "Current", "Updated", "Current"}));
    EXPECT_FALSE(p.PolicyChanged);
    ASSERT_FALSE(app.log.entries().empty());
    EXPECT_EQ(app.log.entries().back().Description, "Updated Policy: web-dmz");
    EXPECT_EQ(app.log.entries().back().Type, "Information");
    EXPECT_TRUE(prompter.prompts.empty());
}

TEST_F(IOFixture, ASecondSaveOfAnUnchangedPolicyRewritesNothing) {
    openLoaded();
    // The first save may reformat files; after that, a second open and save must change no byte
    // and no modification time in the folder.
    ASSERT_TRUE(SavePolicy(app).ok());
    ClosePolicy(app);
    const Snapshot first = Snap(dir.path());
    std::map<std::string, fs::file_time_type> stamps;
    for (const auto& e : fs::directory_iterator(dir.path()))
        stamps[e.path().filename().string()] = fs::last_write_time(e.path());
    // Opened and saved again, later: not a byte and not a time stamp changes.
    openLoaded();
    ASSERT_TRUE(SavePolicy(app).ok());
    ClosePolicy(app);
    EXPECT_EQ(Snap(dir.path()), first);
    for (const auto& [name, when] : stamps)
        EXPECT_EQ(fs::last_write_time(dir.file(name)), when) << name;
}

TEST_F(IOFixture, SidMapListsEveryRuleSortedWithDuplicatesTogether) {
    Policy& p = openLoaded();
    ASSERT_TRUE(SavePolicy(app).ok());
    // Five header lines, then one line per rule in numeric SID order (10, 20, 30, 1234, whereas
    // text order would put 1234 before 20); equal SIDs keep group order, web before dup.
    EXPECT_EQ(test::ReadFile(dir.file("sid-msg.map")),
              "#---------------------------------------------------\n"
              "#     brackwell.example.org Snort 2.3.3\n"
              "#  Brackwell Version: 1.6 Build(61)\n"
              "#--------------------SID-MSG.Map--------------------\n"
              "#\n"
              "10 || DUP b\n"
              "20 || WEB disabled\n"
              "30 || OLD ftp\n"
              "1234 || WEB-MISC test || bugtraq,55 || cve,CAN-2002-1\n"
              "1234 || DUP a\n");
    // SidList is left empty after the save.
    EXPECT_TRUE(p.SidList.empty());

    // Blank entries take no pair of their own; only a trailing pair may stay without text.
    RuleEntry blank;
    // A blank entry at the start of web and one at the end of dup give six entries, five rules
    // plus one trailing pair with empty text; the loop checks order on every entry except the
    // last.
    p.Groups[0].Rules.insert(p.Groups[0].Rules.begin(), blank);
    p.Groups[2].Rules.push_back(blank);
    SortSids(p, "");
    ASSERT_EQ(p.SidList.size(), 6u);
    EXPECT_EQ(p.SidList.back().Text, "");
    for (size_t i = 1; i + 1 < p.SidList.size(); ++i)
        EXPECT_LE(p.SidList[i - 1].Sid, p.SidList[i].Sid);
}

TEST_F(IOFixture, FailedSaveSaysSoAndKeepsThePolicyChanged) {
    Policy& p = openLoaded();
    p.PolicyChanged = true;
    // A folder standing where web.rules goes: that file cannot be replaced.
    fs::remove(dir.file("web.rules"));
    // A directory named web.rules cannot be replaced by a file, so exactly that one path fails.
    fs::create_directory(dir.file("web.rules"));
    const std::string oldDup = test::ReadFile(dir.file("dup.rules"));
    prompter.answer(MsgAnswer::OK);
    SaveOutcome out = SavePolicy(app);
    EXPECT_FALSE(out.ok());
    ASSERT_EQ(out.failed.size(), 1u);
    EXPECT_NE(out.failed[0].find("web.rules"), std::string::npos);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_NE(prompter.prompts[0].text.find("web.rules"), std::string::npos);
    EXPECT_EQ(prompter.prompts[0].title, "Error");
    EXPECT_TRUE(p.PolicyChanged);
    EXPECT_TRUE(logged("Error Saving Policy: web-dmz", "Error"));
    EXPECT_FALSE(logged("Updated Policy: "));
    // The other files were written; nothing half-written is left behind.
    EXPECT_NE(test::ReadFile(conf()).find("# Current Database Updated -- "), std::string::npos);
    // dup.rules is still rewritten, so its contents change even though the save as a whole fails.
    EXPECT_NE(test::ReadFile(dir.file("dup.rules")), oldDup);
    EXPECT_TRUE(fs::exists(dir.file("sid-msg.map")));
    // No file name in the folder may contain ".bwtmp" after the failed save.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".bwtmp"), std::string::npos) << e.path();
}

TEST_F(IOFixture, SaveIntoAReadOnlyDirectoryLosesNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    Policy& p = openLoaded();
    p.PolicyChanged = true;
    const Snapshot before = Snap(dir.path());
    // Owner read and execute only, so no file can be created or replaced in the folder.
    // Permissions are restored before the checks so the temp folder can still be removed.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    prompter.answer(MsgAnswer::OK);
    SaveOutcome out = SavePolicy(app);
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(p.PolicyChanged);
    // Every file, the lock included, is byte-for-byte as before.
    EXPECT_EQ(Snap(dir.path()), before);
}

// --- Notepad view ---

TEST_F(IOFixture, NotepadViewIncludesCommentedIncludesAndDropsBlankLines) {
    // tmprules.txt is the conf followed by each included file in include order, the commented-out
    // old.rules included. Only non-blank lines are kept, each ended with CRLF, and a CRLF follows
    // each file; the expected text is built with the same SplitLines and TrimSpaces rules.
    ASSERT_TRUE(ViewPolicyInNotepad(app, 0));
    const std::string tmp = dir.file("tmprules.txt");
    std::string text = test::ReadFile(tmp);
    std::string expected;
    auto add = [&](const std::string& content) {
        for (const auto& l : SplitLines(content, true))
            if (!TrimSpaces(l).empty()) expected += l + "\r\n";
        expected += "\r\n";
    };
    for (const char* c : {kConf, kClass, kWeb, kOld, kDup})
        add(c);
    EXPECT_EQ(text, expected);
    ASSERT_EQ(runner.started.size(), 1u);
    // The temp file path is the last argument of the launched command.
    EXPECT_EQ(runner.started[0].back(), tmp);
    EXPECT_EQ(app.log.lastStatus(), "Opened Policy in Notepad");

    runner.ok = false;
    EXPECT_FALSE(ViewPolicyInNotepad(app, 0));
    EXPECT_EQ(app.log.lastStatus(), "Error Opening Policy in Notepad");
    // An out-of-range policy index returns false.
    EXPECT_FALSE(ViewPolicyInNotepad(app, 5));

    // A null or empty viewer falls back to xdg-open; otherwise the viewer string is split on runs
    // of spaces and the path is appended, so "gvim  -f" gives gvim, -f, path.
    EXPECT_EQ(ViewerCommand("/p/t.txt", nullptr), (std::vector<std::string>{"xdg-open", "/p/t.txt"}));
    EXPECT_EQ(ViewerCommand("/p/t.txt", ""), (std::vector<std::string>{"xdg-open", "/p/t.txt"}));
    EXPECT_EQ(ViewerCommand("/p/t.txt", "gvim  -f"), (std::vector<std::string>{"gvim", "-f", "/p/t.txt"}));
}

// --- whole policies ---

namespace {

// Loads a policy without an App: own settings, log and a prompter that answers OK to every box;
// the constructor calls LoadPolicy and stores its result.
struct Loaded {
    // Every box acknowledged (duplicate include lines put "Group ... already exists").
    QuietPrompter prompter{MsgAnswer::OK};
    AppSettings settings;
    EventLog log;
    Policy policy;
    explicit Loaded(const std::string& confPath) {
        log.attach(&settings, nullptr, &prompter);
        policy.env = PolicyEnv{&prompter, &log, &settings, false};
        PolicyEntry e;
        e.Name = "p";
        e.Dir = confPath;
        e.IDS = "Snort 2.9.6";
        result = LoadPolicy(policy, e);
    }
    // Declared after the constructor but only assigned in its body, so member order does not
    // matter here.
    LoadResult result;
};

// The rules of a group that reach its file: blank entries are never written.
std::vector<RuleEntry> Written(const RuleGroup& g) {
    std::vector<RuleEntry> out;
    for (const auto& r : g.Rules)
        if (!r.Msg.empty()) out.push_back(r);
    return out;
}

// Where two group lists first differ (the "#Modified:" stamps aside); empty when they do not.
std::string FirstDifference(const std::vector<RuleGroup>& a, const std::vector<RuleGroup>& b) {
    if (a.size() != b.size())
        return "group count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    for (size_t g = 0; g < a.size(); ++g) {
        const RuleGroup &x = a[g], &y = b[g];
        if (x.Name != y.Name || x.BaseDir != y.BaseDir || x.Included != y.Included)
            return "group " + x.Name + " vs " + y.Name;
        const auto xr = Written(x), yr = Written(y);
        if (xr.size() != yr.size())
            return x.Name + ": rule count " + std::to_string(xr.size()) + " vs " + std::to_string(yr.size());
        for (size_t r = 0; r < xr.size(); ++r)
            if (!(xr[r] == yr[r]))
                return x.Name + " rule " + std::to_string(r) + ":\n  " + FormatRule(xr[r]) + " [" +
                       xr[r].Comment + "]\n  " + FormatRule(yr[r]) + " [" + yr[r].Comment + "]";
    }
    return {};
}

} // namespace

// Each set is flattened into src and loaded. It is then written into an empty copy folder, which
// must report no failed files, and loaded again; groups, variables, custom lines, rule types, side
// files and the rebuilt conf lines must match.
TEST(PolicyRoundTrip, EveryTestPolicySurvivesOpenSaveOpen) {
    const std::string data = test::TestDataDir();
    struct Set {
        std::vector<std::string> dists; // laid flat in this order; the first one's files win
        const char* extraConf;          // written as snort.conf when the set has none
        size_t minGroups;
    };
    const std::vector<std::pair<std::string, Set>> sets = {
        {"snort-2.3.3", {{"snort-2.3.3"}, nullptr, 40}},
        {"snort-2.3.0", {{"snort-2.3.0"}, nullptr, 40}},
        {"kravietz", {{"snort-2.9.6-kravietz-et-2017"}, nullptr, 80}},
        {"2.9.7.0-dist", {{"snort-2.9.7.0-dist"}, nullptr, 0}},
        {"community", {{"community-rules-2022-03-02/community-rules"}, nullptr, 0}},
        {"honeywall", {{"honeywall-snort-2.3.3-conf", "snort-2.3.3"}, nullptr, 40}},
        {"windows-2.9.20", {{"windows-snort-2.9.20-conf"}, nullptr, 0}},
        {"windows-local",
         {{"windows-local-rules-crlf"}, "var HOME_NET any\ninclude $RULE_PATH/local.rules\n", 1}},
    };
    for (const auto& [name, set] : sets) {
        SCOPED_TRACE(name);
        test::TempDir src, copy;
        for (const auto& d : set.dists)
            test::MakeFlatPolicy(data + "/" + d, src.str());
        if (set.extraConf) test::WriteFile(src.file("snort.conf"), set.extraConf);

        Loaded first(src.file("snort.conf"));
        ASSERT_EQ(first.result, LoadResult::Loaded);
        // Pointing ConfPath and PolicyDir at the copy sends every write there and leaves src
        // untouched for the gen-msg.map check below.
        first.policy.ConfPath = copy.file("snort.conf");
        first.policy.PolicyDir = copy.str() + "/";
        // gen-msg.map is not written whole: a save keeps the copy that is in the folder.
        if (fs::exists(src.file("gen-msg.map")))
            fs::copy_file(src.file("gen-msg.map"), copy.file("gen-msg.map"));
        ASSERT_EQ(WritePolicyFiles(first.policy), std::vector<std::string>{});

        Loaded second(copy.file("snort.conf"));
        ASSERT_EQ(second.result, LoadResult::Loaded);
        EXPECT_EQ(FirstDifference(first.policy.Groups, second.policy.Groups), "");
        const SnortConfig &a = first.policy.Config, &b = second.policy.Config;
        EXPECT_EQ(b.Variables, a.Variables);
        // Lines the model does not hold stay where they were, in their order.
        EXPECT_EQ(b.CustomLines, a.CustomLines);
        EXPECT_EQ(b.RuleTypes, a.RuleTypes);
        EXPECT_TRUE(b.Side == a.Side) << "side files";
        // Module settings: the same snort.conf comes out of both.
        EXPECT_EQ(BuildSnortConfLines(second.policy, "date"), BuildSnortConfLines(first.policy, "date"));

        // sid-msg.map: one line per gid-1 rule with a msg, in SID order.
        size_t rules = 0;
        for (const auto& g : first.policy.Groups)
            for (const auto& r : g.Rules)
                if (r.Gid == 1 && !SidMapText(r).empty()) ++rules;
        auto lines = SplitLines(test::ReadFile(copy.file("sid-msg.map")), true);
        // The extra five lines are the header, as in the sid-msg.map test above.
        ASSERT_EQ(lines.size(), rules + 5);
        long previous = -1;
        for (size_t i = 5; i < lines.size(); ++i) {
            // stol reads the leading SID and stops at the first non-digit; previous starts at -1,
            // so the first SID always passes.
            long sid = std::stol(lines[i]);
            EXPECT_LE(previous, sid);
            previous = sid;
        }
        // gen-msg.map: every line of the set's own file, as it was, before anything added.
        if (fs::exists(src.file("gen-msg.map"))) {
            const std::string original = test::ReadFile(src.file("gen-msg.map"));
            // Comparing only the prefix allows lines appended after the original contents.
            EXPECT_EQ(test::ReadFile(copy.file("gen-msg.map")).substr(0, original.size()), original);
        }
        // A minimum of 0 sets no lower bound for that set.
        EXPECT_GE(first.policy.Groups.size(), set.minGroups);
    }
}
