/*
 * Tests TestPolicies, which runs the program at SnortEXELoc in test mode on each chosen policy's
 * conf. It also tests the helpers that read that program's output: SnortErrorLine, SnortErrorPlace
 * and RuleLabel. The program here is a shell script that records its arguments beside the conf. A
 * run returns a TestPolicyOutcome with counts, a stopped flag and log events. Each failure also
 * shows a prompt naming the error line and the log file.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "DeployServers.h"
#include "deploy/TestPolicy.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::DeployFixture;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A stand-in for Snort: prints Snort-like error output for a conf that holds "BROKEN".
std::string FakeSnort(const TempDir& d) {
    std::string p = d.file("snort");
    // The conf arrives as $5, after -l, the log folder, -T and -c. On BROKEN the script prints
    // three lines so that the ERROR line is third from the end, then exits 1.
    WriteFile(p, "#!/bin/sh\n"
                 "echo \"$@\" > \"$(dirname \"$5\")/args\"\n"
                 "if grep -q BROKEN \"$5\"; then\n"
                 "  printf 'Running in Test mode\\nERROR: %s(1) Unknown rule type: BROKEN.\\nFatal Error, "
                 "Quitting..\\n' \"$5\" >&2\n"
                 "  exit 1\n"
                 "fi\n"
                 "echo 'Snort successfully loaded all rules and checked all rule chains!' >&2\n");
    // owner_all includes execute permission, without which the script could not be started.
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

TEST(TestPolicy, ErrorLineLogFileAndQuestion) {
    DeployFixture f;
    TempDir bin, good, bad;
    f.app.settings.SnortEXELoc = FakeSnort(bin);
    WriteFile(good.file("snort.conf"), "var X 1\n");
    WriteFile(bad.file("snort.conf"), "BROKEN\n");
    f.addPolicy("Good", good.file("snort.conf"));
    f.addPolicy("Bad", bad.file("snort.conf"));
    // A policy with an empty name and path is passed over uncounted, so three indices give tested
    // 2.
    f.addPolicy("", "");

    f.prompter.answer(MsgAnswer::No);
    TestPolicyOutcome o = TestPolicies(f.app, f.ctx(), {0, 1, 2});
    EXPECT_EQ(o.tested, 2);
    EXPECT_EQ(o.failed, 1);
    ASSERT_EQ(f.prompter.prompts.size(), 1u);
    EXPECT_EQ(f.prompter.prompts[0].title, "Error Testing config");
    EXPECT_EQ(f.prompter.prompts[0].text,
              "ERROR: " + bad.file("snort.conf") + "(1) Unknown rule type: BROKEN.Results Stored in File: " +
                  bad.file("snort.test.log") + "\nWould you like to view the Results now?");
    // The full output goes to snort.test.log beside the failing conf; a passing policy leaves no
    // log.
    EXPECT_NE(ReadFile(bad.file("snort.test.log")).find("Fatal Error"), std::string::npos);
    EXPECT_FALSE(fs::exists(good.file("snort.test.log")));
    // The policy folder stands in for the drive root of -l.
    EXPECT_EQ(ReadFile(good.file("args")), "-l " + good.str() + "/ -T -c " + good.file("snort.conf") + "\n");
    // An ERROR-line failure adds no event, and no success event is added while any policy failed.
    EXPECT_TRUE(o.events.empty());

    o = TestPolicies(f.app, f.ctx(), {0});
    EXPECT_EQ(o.events, (std::vector<DeployEvent>{{"No Errors Testing Policy : Good", 0, ""}}));
    // A repeated index is tested each time, which gives the plural message.
    o = TestPolicies(f.app, f.ctx(), {0, 0, 0});
    EXPECT_EQ(o.events, (std::vector<DeployEvent>{{"No Errors Testing policies", 0, ""}}));
}

TEST(TestPolicy, StopsWithoutSnortOrPolicyFile) {
    DeployFixture f;
    TempDir bin, good;
    WriteFile(good.file("snort.conf"), "\n");
    f.addPolicy("Good", good.file("snort.conf"));
    f.addPolicy("Gone", good.file("missing.conf"));
    f.prompter.answer(MsgAnswer::OK).answer(MsgAnswer::OK);
    f.app.settings.SnortEXELoc = bin.file("nosnort");
    // A missing program stops the whole run after one prompt.
    EXPECT_TRUE(TestPolicies(f.app, f.ctx(), {0}).stopped);
    EXPECT_EQ(f.prompter.prompts[0].text,
              "You need to configure the location for snort.exe. This can be done under \n"
              "Options/Settings/Policy Manager Settings. ");
    // A missing policy is named and counts as failed; the others are still tested.
    f.app.settings.SnortEXELoc = FakeSnort(bin);
    TestPolicyOutcome o = TestPolicies(f.app, f.ctx(), {1, 0});
    EXPECT_FALSE(o.stopped);
    EXPECT_EQ(o.tested, 1);
    EXPECT_EQ(o.failed, 1);
    EXPECT_EQ(f.prompter.prompts[1].text,
              "The policy Gone does not exist in this Directory: " + good.file("missing.conf"));
}

// Snort is judged by its exit status and its ERROR lines together.
TEST(TestPolicy, ExitStatusAndErrorLinesJudgeTogether) {
    struct Case {
        const char* name;
        std::string script; // the stand-in's body after "#!/bin/sh"
        bool fails;
        std::string shown; // the box's text before its "Results Stored" part; SNORT stands for the program
        std::string event; // the log entry, when there is one
    };
    // Later scripts start with this success line and then end badly, so the success text alone
    // cannot pass a run.
    const std::string ok = "echo 'Snort successfully loaded all rules and checked all rule chains!' >&2\n";
    const std::vector<Case> cases = {
        {"clean", ok, false, "", ""},
        {"an ERROR line with exit status 0, not third from the end",
         "printf 'ERROR: a.rules(3) Unknown ClassType: nope\\nmore\\nmore\\nmore\\n' >&2\n", true,
         "ERROR: a.rules(3) Unknown ClassType: nope", ""},
        {"exit status 1 without an ERROR line", ok + "exit 1\n", true, "SNORT ended with exit status 1",
         "Error Testing Policy : P - SNORT ended with exit status 1"},
        {"killed by a signal", ok + "kill -SEGV $$\n", true, "SNORT ended with signal 11",
         "Error Testing Policy : P - SNORT ended with signal 11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeployFixture f;
        TempDir bin, pol;
        WriteFile(pol.file("snort.conf"), "\n");
        f.addPolicy("P", pol.file("snort.conf"));
        const std::string exe = bin.file("snort");
        WriteFile(exe, "#!/bin/sh\n" + c.script);
        fs::permissions(exe, fs::perms::owner_all);
        f.app.settings.SnortEXELoc = exe;
        f.prompter.answer(MsgAnswer::No);

        TestPolicyOutcome o = TestPolicies(f.app, f.ctx(), {0});
        EXPECT_EQ(o.failed, c.fails ? 1 : 0);
        EXPECT_EQ(fs::exists(pol.file("snort.test.log")), c.fails);
        if (!c.fails) {
            EXPECT_EQ(o.events, (std::vector<DeployEvent>{{"No Errors Testing Policy : P", 0, ""}}));
            continue;
        }
        ASSERT_EQ(f.prompter.prompts.size(), 1u);
        const std::string& text = f.prompter.prompts[0].text;
        // The messages name the program by its path, so the SNORT marker is swapped for the
        // script's path.
        auto named = [&](std::string s) {
            if (size_t at = s.find("SNORT"); at != std::string::npos) s.replace(at, 5, exe);
            return s;
        };
        // The box text has a newline before "Results Stored" only when an event was logged.
        EXPECT_EQ(text.substr(0, text.find("Results Stored in File: ")),
                  named(c.shown) + (c.event.empty() ? "" : "\n"));
        std::vector<std::string> events;
        for (const auto& e : o.events)
            events.push_back(e.text);
        EXPECT_EQ(events,
                  c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{named(c.event)});
    }
}

TEST(TestPolicy, ThirdLineFromTheEnd) {
    // A trailing newline adds no empty last line. With fewer than three lines, the first line is
    // used.
    EXPECT_EQ(SnortErrorLine("a\nERROR: x\nFatal\n"), "ERROR: x");
    EXPECT_EQ(SnortErrorLine("a\nb\nc\nd"), "b");
    EXPECT_EQ(SnortErrorLine("ERROR only"), "ERROR only");
}

TEST(TestPolicy, ErrorPlacesAndRuleLabels) {
    struct Case {
        const char* line;
        const char* file; // empty: no place
        int at;
    } cases[] = {{"ERROR: /p/a.rules(2) Unknown rule option: 'bogus'.", "/p/a.rules", 2},
                 {"ERROR: Warning: a.rules(12) => Unknown keyword ' bogus' in rule!", "a.rules", 12},
                 {"ERROR: snort.conf(1) Unknown rule type: x.", "snort.conf", 1},
                 {"ERROR: Failed to load /lib/x.so (No such file)", "", 0},
                 {"ERROR: a.rules() empty", "", 0},
                 {"Fatal Error, Quitting..", "", 0}};
    for (const Case& c : cases) {
        std::string file;
        int line = 0;
        EXPECT_EQ(SnortErrorPlace(c.line, file, line), *c.file != 0) << c.line;
        EXPECT_EQ(file, c.file) << c.line;
        EXPECT_EQ(line, c.at) << c.line;
    }
    // A semicolon inside the quoted msg is kept, a leading # is ignored and gid defaults to 1. A
    // non-rule line gives an empty label.
    EXPECT_EQ(RuleLabel("alert tcp any any -> any 80 (msg:\"a; b\"; gid:3; sid:7; rev:1;)"), "3:7 \"a; b\"");
    EXPECT_EQ(RuleLabel("# alert ip any any -> any any (sid:9;)"), "1:9");
    EXPECT_EQ(RuleLabel("var HOME_NET any"), "");
}

} // namespace
} // namespace bw
