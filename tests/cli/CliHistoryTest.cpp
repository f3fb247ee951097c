// The history, rollback and diff verbs run as the built program: a policy named in the
// settings, its snapshots listed and put back, two policies or a policy and a snapshot compared.
#include <gtest/gtest.h>

#include <map>

#include "CliTestSupport.h"

using namespace bw;
using namespace bw::test::cli;

namespace {

// Maps each regular file name in the folder to its bytes, so comparing two maps checks both which
// files exist and their exact contents. Subfolders, such as any snapshot store kept there, are
// left out.
std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename().string()] = test::ReadFile(e.path().string());
    return out;
}

// Splits text at newlines. A final newline adds no empty line, so the count equals the number of
// rows printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// A policy "P" in the settings; its files before any save.
struct Listed {
    test::TempDir dir;
    std::string conf;
    // Registers the folder made by MakePolicy as policy P through the policy add verb, so later
    // verbs can name it as P. A failed add is reported, but the test goes on.
    Listed() : conf(MakePolicy(dir, "pol")) {
        const CliRun r = RunCli(dir, {"policy", "add", "P", "--dir", conf});
        EXPECT_EQ(r.status, 0) << r.err;
    }
};

} // namespace

TEST(CliHistory, ASaveIsListedAndRolledBackByteForByte) {
    Listed p;
    const auto original = Files(p.dir.file("pol"));
    // A save rewrites the policy files and leaves a snapshot of what was there before, so the two
    // file maps must differ.
    ASSERT_EQ(RunCli(p.dir, {"save", p.conf}).status, 0);
    const auto saved = Files(p.dir.file("pol"));
    ASSERT_NE(saved, original);

    // With -q, history prints one tab-separated row per snapshot, with the snapshot name first and
    // the verb that made it in a later field.
    CliRun r = RunCli(p.dir, {"-q", "history", "P"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    const std::string snapshot = rows[0].substr(0, rows[0].find('\t'));
    EXPECT_NE(rows[0].find("\tsave\t"), std::string::npos) << rows[0];

    // The newest by default; the files before it go into a snapshot of their own.
    r = RunCli(p.dir, {"rollback", "P"});
    // With no snapshot named, rollback takes the newest one, which holds the files from before the
    // save.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Rolled back P to " + snapshot), std::string::npos) << r.out;
    EXPECT_EQ(Files(p.dir.file("pol")), original);
    // The rollback left its own snapshot of the saved files. Rows come newest first, so its row
    // precedes the save's.
    r = RunCli(p.dir, {"history", "P"});
    ASSERT_EQ(Lines(r.out).size(), 2u) << r.out;
    EXPECT_NE(Lines(r.out)[0].find("\trollback\t"), std::string::npos) << r.out;
    EXPECT_EQ(Lines(r.out)[1].substr(0, snapshot.size()), snapshot);

    // The saved files are one rollback away again, by name.
    const std::string undo = Lines(r.out)[0].substr(0, Lines(r.out)[0].find('\t'));
    ASSERT_EQ(RunCli(p.dir, {"rollback", "P", undo}).status, 0);
    EXPECT_EQ(Files(p.dir.file("pol")), saved);
}

TEST(CliHistory, DiffComparesPoliciesFoldersAndSnapshots) {
    Listed p;
    fs::create_directories(p.dir.file("other"));
    // A second policy folder whose a.rules moves rule 1:1 to rev 2 and adds 1:2, and whose
    // snort.conf gains "var X 1". These give the summary and the three detail lines expected
    // below.
    test::WriteFile(p.dir.file("other/snort.conf"), "include $RULE_PATH/a.rules\nvar X 1\n");
    test::WriteFile(p.dir.file("other/a.rules"), Rule(1, 2) + Rule(2, 1));

    // Changes are read from the first argument to the second. The report format follows the file
    // suffix: .json and .csv are taken here, and a .txt report is refused as a usage error further
    // down.
    CliRun r = RunCli(p.dir, {"diff", "P", p.dir.file("other"), "--report", p.dir.file("d.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "1 added, 0 removed, 1 changed (1 only metadata), 0 enabled, 0 disabled; 1 "
                                "snort.conf lines differ",
                                "changed 1:1 rev 1 -> 2 (only metadata) [a] m1",
                                "added 1:2 rev 1 [a] m2",
                                "snort.conf + var X 1",
                            }));
    EXPECT_NE(test::ReadFile(p.dir.file("d.json")).find("\"added\":1,\"removed\":0,\"changed\":1"),
              std::string::npos);
    // A snort.conf path works where the policy name did.
    ASSERT_EQ(RunCli(p.dir, {"diff", p.conf, p.dir.file("other"), "--report", p.dir.file("d.csv")}).status,
              0);
    EXPECT_NE(test::ReadFile(p.dir.file("d.csv")).find("\nadded,1,2,1,1,no,a,m2\n"), std::string::npos);

    // A snapshot stands for the policy as it was before that write.
    test::WriteFile(p.dir.file("pol/a.rules"), Rule(1, 1) + Rule(3, 1));
    ASSERT_EQ(RunCli(p.dir, {"save", p.conf}).status, 0);
    r = RunCli(p.dir, {"history", "P"});
    // The first history row is the newest snapshot, so this names the state holding rules 1:1 and
    // 3:1 from before the second save.
    const std::string snapshot = r.out.substr(0, r.out.find('\t'));
    test::WriteFile(p.dir.file("pol/a.rules"), Rule(1, 1));
    ASSERT_EQ(RunCli(p.dir, {"save", p.conf}).status, 0);
    // Diffing from P, which now holds only 1:1, to that snapshot reports 1:3 as added.
    r = RunCli(p.dir, {"diff", "P", snapshot});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nadded 1:3 rev 1 [a] m3\n"), std::string::npos) << r.out;
}

TEST(CliHistory, WrongArgumentsAndRefusalsChangeNothing) {
    Listed p;
    ASSERT_EQ(RunCli(p.dir, {"save", p.conf}).status, 0);
    const auto files = Files(p.dir.file("pol"));
    // Each case gives the arguments, the exit code (2 for bad usage, 1 for a refused request) and
    // a piece of the expected error text.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Includes a name with a path in it, which is not taken as a snapshot, and a report file given
    // to a diff with too few operands.
    for (const Case& c : {
             Case{{"history"}, 2, "usage: history"},
             Case{{"history", "Nope"}, 1, "no policy named Nope"},
             Case{{"rollback"}, 2, "usage: rollback"},
             Case{{"rollback", "P", "20000101T000000Z"}, 1, "no snapshot 20000101T000000Z"},
             Case{{"rollback", "P", "../pol"}, 1, "no snapshot ../pol"},
             Case{{"diff", "P"}, 2, "usage: diff"},
             Case{{"diff", "P", "P", "--report", "out.txt"}, 2, "usage: diff"},
             Case{{"diff", "P", "Nope"}, 1, "no such policy or snapshot"},
         }) {
        const CliRun r = RunCli(p.dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.back() << r.err;
        // No case may touch the policy files.
        EXPECT_EQ(Files(p.dir.file("pol")), files) << c.args.back();
    }
    // Another run holds the policy: no rollback under it.
    test::WriteFile(p.conf + ".tmp", "otherhost 4242\n");
    // A lock file beside snort.conf that names another host and process blocks rollback with exit
    // 1.
    const CliRun r = RunCli(p.dir, {"rollback", "P"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("open elsewhere"), std::string::npos) << r.err;
    fs::remove(p.conf + ".tmp");
    EXPECT_EQ(Files(p.dir.file("pol")), files);
}
