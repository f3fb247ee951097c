/*
 * Checks how the side files of a policy (threshold.conf, classification.config, reference.config
 * and workstation.list) are parsed, formatted, read into `policy.Config.Side` and written back.
 * Single lines go through `ReadThresholdLine`, `ParseClassificationLine` and `ParseReferenceLine`
 * and return through the matching `Format*` function. `FillClass` and `FillThreshold` read whole
 * files into the records and note the directory each file was named from. They also keep the
 * file's other lines, so that `WriteThresholdConf`, `WriteClassificationConfig`,
 * `WriteReferenceConfig` and `WriteSideFiles` can put those lines back under a fresh header.
 * Windows-style paths are tested as plain file names under a working directory that `CurrentDir`
 * switches to for the rest of a test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/EventLog.h"
#include "rules/Policy.h"
#include "snortconf/SideFiles.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfig.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

using Lines = std::vector<std::string>;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every complete entry comes back from its formatter as the line it was read from.
TEST(SideFileLines, ThresholdAndSuppressRoundTrip) {
    // The enabled and "#"-commented forms of threshold and suppress lines, with single, IPv6,
    // bracketed and negated ip values; each must format back to its own text.
    const char* cases[] = {
        "threshold gen_id 1, sig_id 1851, type limit, track by_src, count 1, seconds 60",
        "#threshold gen_id 1, sig_id 1851, type both, track by_dst, count 10, seconds 3600",
        "suppress gen_id 1, sig_id 1852",
        "#suppress gen_id 1, sig_id 1852, track by_src, ip 10.1.1.54",
        "suppress gen_id 1, sig_id 1852, ip 10.1.1.54",
        "suppress gen_id 1, sig_id 1853, track by_dst, ip fe80::1",
        "suppress gen_id 1, sig_id 1854, track by_dst, ip [10.1.1.0/24,10.2.2.0/24]",
        "suppress gen_id 1, sig_id 1855, track by_src, ip [10.1.1.0/24, !10.1.1.7]",
    };
    for (const char* line : cases) {
        SideFiles side;
        ASSERT_TRUE(ReadThresholdLine(side, line)) << line;
        // A successful read adds to exactly one of the two lists, so an empty `Thresholds` means
        // the line was a suppression.
        std::string back = side.Thresholds.empty() ? FormatSuppressLine(side.Suppressions.at(0))
                                                   : FormatThresholdLine(side.Thresholds.at(0));
        EXPECT_EQ(back, line);
    }
}

TEST(SideFileLines, IncompleteOrForeignLinesGiveNothing) {
    // Cases: a threshold without seconds, upper-case keywords, a suppress without gen_id,
    // headings, bare keywords, an empty line, a lone CR and another keyword (event_filter).
    const char* cases[] = {
        "threshold gen_id 1, sig_id 1851, type limit, track by_src, count 1",
        "threshold GEN_ID 1, SIG_ID 1851, TYPE limit, TRACK by_src, COUNT 1, SECONDS 60",
        "suppress sig_id 1852",
        "# Thresholding:",
        "#threshold",
        "suppress",
        "",
        "\r",
        "event_filter gen_id 1, sig_id 1, type limit, track by_src, count 1, seconds 60",
        // Lines the entry could not give back as they stand stay unmodelled (and so verbatim).
        "suppress gen_id 1, sig_id 1852, ip 10.1.1.1 10.1.1.2",
        "suppress gen_id 1, sig_id 1852, sig_id 1853",
        "suppress gen_id 1, sig_id 1852, new_action drop",
        "suppress gen_id 1,, sig_id 1852",
        "threshold gen_id 1, sig_id 2, type limit, track by_src, count 1, seconds 60, apply_to [1.1.1.1]",
    };
    for (const char* line : cases) {
        SideFiles side;
        EXPECT_FALSE(ReadThresholdLine(side, line)) << line;
        // A rejected line must leave the records as if never read, not partly filled.
        EXPECT_EQ(side, SideFiles{}) << line;
    }
    SideFiles side;
    // Leading blanks, blanks after "#", a capitalised keyword and a trailing CR are all accepted;
    // the leading "#" marks the entry disabled.
    ASSERT_TRUE(ReadThresholdLine(side,
                                  "  #  Threshold gen_id 1, sig_id 2, type limit, track by_src, count 1, "
                                  "seconds 60\r"));
    EXPECT_FALSE(side.Thresholds[0].Enabled);
}

TEST(SideFileLines, ClassificationAndReference) {
    // The trailing CR is dropped; the formatter ends the line with a space after the priority.
    Classification c;
    ASSERT_TRUE(
        ParseClassificationLine("config classification: not-suspicious,Not Suspicious Traffic,3\r", c));
    EXPECT_EQ(c, (Classification{"not-suspicious", "Not Suspicious Traffic", "3"}));
    EXPECT_EQ(FormatClassificationLine(c), "config classification: not-suspicious,Not Suspicious Traffic,3 ");
    // Everything after the keyword's colon is the value.
    ASSERT_TRUE(ParseClassificationLine("config classification: odd,Note: see ref,2", c));
    EXPECT_EQ(c.Description, "Note: see ref");
    // Exactly three comma-separated fields are needed after the colon; a commented line or one
    // without the colon is rejected.
    for (const char* bad : {"config classification: a,b", "config classification: a,b,c,d",
                            "# config classification", "config classification a,b,c"})
        EXPECT_FALSE(ParseClassificationLine(bad, c)) << bad;

    ReferenceType r;
    // Several blanks before the URL still give a clean type and URL, and the formatter writes a
    // single blank.
    ASSERT_TRUE(ParseReferenceLine("config reference: bugtraq   http://www.securityfocus.com/bid/\r", r));
    EXPECT_EQ(r, (ReferenceType{"bugtraq", "http://www.securityfocus.com/bid/"}));
    EXPECT_EQ(FormatReferenceLine(r), "config reference: bugtraq http://www.securityfocus.com/bid/");
    ASSERT_TRUE(ParseReferenceLine("config reference:  url http://", r));
    EXPECT_EQ(r.Type, ""); // two spaces: the third token is empty
    // A type with no URL after it is rejected.
    EXPECT_FALSE(ParseReferenceLine("config reference: lonely", r));
}

// A Windows-style local path holds no "/": such paths are made relative to a working directory
// inside the test's folder.
struct CurrentDir {
    // Initialised before the constructor body runs, so it holds the directory in force before the
    // switch; the destructor restores it even when an assertion ends the test early.
    std::filesystem::path saved = std::filesystem::current_path();
    explicit CurrentDir(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~CurrentDir() { std::filesystem::current_path(saved); }
};

// The policy directory is a "policy" subfolder of the temp folder, leaving room beside it for the
// "download" and "again" folders. The environment is interactive and has an event log attached.
struct SideFixture : ::testing::Test {
    TempDir dir;
    test::ScriptedPrompter prompter;
    AppSettings settings;
    EventLog log;
    Policy policy;
    SideFixture() {
        settings.FileFormat = LineEnding::LF;
        log.attach(&settings, nullptr, nullptr);
        policy.env = {&prompter, &log, &settings, true};
        policy.PolicyDir = (dir.path() / "policy").string();
        std::filesystem::create_directories(policy.PolicyDir);
        policy.SnortVersion = "2.3.3";
        ResetSnortConfig(policy.Config);
    }
    std::string inPolicy(const std::string& name) const { return policy.PolicyDir + "/" + name; }
};

TEST_F(SideFixture, FillClassLocatesAndStoresDirectory) {
    // The classification file also holds a reference line, and "A" differs from "a" only in case.
    WriteFile(inPolicy("classification.config"),
              "# comment\nconfig classification: a,Alpha,1\nconfig classification: A,dup,2\n"
              "config reference: cve http://cve/\n");
    WriteFile(inPolicy("reference.config"),
              "config reference: bugtraq http://bt/\nconfig reference: bugtraq http://bt/\n");
    // Only the directory part of the name is stored; the content comes from the policy directory's
    // copy.
    FillClass(policy, "/etc/snort/classification.config", "", false);
    FillClass(policy, "$RULE_PATH/reference.config", "", false);
    const SideFiles& s = policy.Config.Side;
    EXPECT_EQ(s.ClassificationDir, "/etc/snort/");
    EXPECT_EQ(s.ReferenceDir, "$RULE_PATH/");
    // "A,dup,2" is not added because "a" already exists, which points to names being compared
    // regardless of case.
    EXPECT_EQ(s.Classifications, (std::vector<Classification>{{"a", "Alpha", "1"}}));
    // One reference from classification.config and both identical bugtraq lines from
    // reference.config.
    EXPECT_EQ(s.ReferenceTypes.size(), 3u); // duplicates allowed

    // A Windows path is read from there when it exists here, else from the policy directory.
    CurrentDir here(dir.path());
    // On a system without drive letters this is a file name with backslashes, created in the
    // current directory, which `CurrentDir` has set to the temp folder.
    std::string winDir = "C:\\snort\\etc\\";
    WriteFile(winDir + "classification.config", "config classification: win,Windows,2\n");
    FillClass(policy, winDir + "classification.config", "", false);
    EXPECT_EQ(s.ClassificationDir, winDir);
    EXPECT_EQ(s.Classifications.back().Name, "win");
    // This path does not exist, so the policy copy is read; its "a" and "A" are already present,
    // so the count stays at two (a and win).
    FillClass(policy, "D:\\nowhere\\classification.config", "", false);
    EXPECT_EQ(s.ClassificationDir, "D:\\nowhere\\");
    EXPECT_EQ(s.Classifications.size(), 2u); // the policy copy adds nothing new

    // A folder handed in (a downloaded rule set) is a local folder.
    std::filesystem::create_directories(dir.path() / "download");
    WriteFile((dir.path() / "download" / "classification.config").string(),
              "config classification: new,N,4\n");
    // The file is read from the given folder, and since the name has no directory part,
    // `ClassificationDir` is left as it was.
    FillClass(policy, "classification.config", (dir.path() / "download").string(), false);
    EXPECT_EQ(s.Classifications.back().Name, "new");
    EXPECT_EQ(s.ClassificationDir, "D:\\nowhere\\"); // no directory in the name: kept
    // The last argument is false throughout, so no merge prompt is shown.
    EXPECT_TRUE(prompter.prompts.empty());
}

TEST_F(SideFixture, FillClassMergePromptGoesThroughTheEditor) {
    WriteFile(inPolicy("classification.config"), "config classification: a,Alpha,1\nconfig classification: "
                                                 "b,Beta,2\nconfig classification: c,Gamma,3\n");
    // "C" blocks the file's "c" the same way "a" blocked "A", so only a and b are offered.
    policy.Config.Side.Classifications = {{"C", "known", "1"}};
    // The first answer accepts a with an edited description; the second declines b.
    prompter.answerClassification({true, {"a", "Alpha edited", "1"}});
    prompter.answerClassification({false, {}});
    FillClass(policy, "classification.config", "", true);
    // Both queued answers were used, one per offered entry.
    EXPECT_EQ(prompter.pending(), 0u);
    ASSERT_EQ(prompter.prompts.size(), 2u);
    EXPECT_EQ(prompter.prompts[0].kind, "classification");
    EXPECT_EQ(prompter.prompts[0].title, "Add Classification");
    EXPECT_EQ(policy.Config.Side.Classifications,
              (std::vector<Classification>{{"C", "known", "1"}, {"a", "Alpha edited", "1"}}));
}

TEST_F(SideFixture, FillThresholdAndBadFiles) {
    // The valid entries end in CRLF; "suppress gen_id 1,, sig_id" and "threshold , , , ," must be
    // skipped without stopping the read.
    WriteFile(inPolicy("threshold.conf"),
              "# Thresholding:\nthreshold gen_id 1, sig_id 2, type limit, track by_src, "
              "count 1, seconds 60\r\n# Suppression:\nsuppress gen_id 1, sig_id 3\r\n"
              "suppress gen_id 1,, sig_id\nthreshold , , , ,\n");
    FillThreshold(policy, "/etc/snort/threshold.conf");
    EXPECT_EQ(policy.Config.Side.Thresholds.size(), 1u);
    EXPECT_EQ(policy.Config.Side.Suppressions.size(), 1u);
    // The directory value set by `ResetSnortConfig` stays untouched.
    EXPECT_EQ(policy.Config.Side.ClassificationDir, "<Default>"); // threshold.conf stores no directory

    // Missing, empty, binary and unreadable files add nothing and leave nothing behind.
    SideFiles before = policy.Config.Side;
    FillThreshold(policy, "missing.conf");
    FillClass(policy, "missing.config", "", false);
    EXPECT_FALSE(std::filesystem::exists(inPolicy("missing.conf")));
    // The literal holds NUL bytes, so its length is given as 40.
    WriteFile(inPolicy("binary.config"), std::string("\0\xff\xfe\n\0config classification: \0,\0,\0\n", 40));
    FillClass(policy, "binary.config", "", false);
    // A directory with the file's name cannot be read as a file.
    std::filesystem::create_directories(inPolicy("folder.conf")); // unreadable as a file
    FillThreshold(policy, "folder.conf");
    // None of these reads changed any record.
    EXPECT_EQ(policy.Config.Side, before);
}

// A hand-written threshold.conf comes back line for line under the program's header; a second
// save is the first one again.
TEST_F(SideFixture, ThresholdConfKeepsEveryLineInPlace) {
    // event_filter and rate_filter are not modelled and are kept only as lines; the bracketed
    // suppress and the threshold become entries.
    const std::string body =
        "# local thresholds\n"
        "event_filter gen_id 1, sig_id 1851, type limit, track by_src, count 1, seconds 60\n"
        "\n"
        "suppress gen_id 1, sig_id 1852, track by_dst, ip [10.1.1.0/24,10.2.2.0/24]\n"
        "rate_filter gen_id 135, sig_id 1, track by_src, count 100, seconds 1, new_action drop, timeout 10\n"
        "threshold gen_id 1, sig_id 2, type limit, track by_src, count 1, seconds 60\n"
        "# Suppression:\n"
        "#  the end\n";
    WriteFile(inPolicy("threshold.conf"), body);
    FillThreshold(policy, "threshold.conf");
    const SideFiles& side = policy.Config.Side;
    ASSERT_EQ(side.Thresholds.size(), 1u);
    ASSERT_EQ(side.Suppressions.size(), 1u);
    EXPECT_EQ(side.Suppressions[0].ip, "[10.1.1.0/24,10.2.2.0/24]");
    ASSERT_TRUE(WriteThresholdConf(policy));
    const std::string first = ReadFile(inPolicy("threshold.conf"));
    const std::vector<std::string> header = SideFileHeader("2.3.3", "#           Threshold Config", false);
    std::string expected;
    for (const std::string& l : header)
        expected += l + "\n";
    // The written file is exactly the header plus the original body, with each entry in its old
    // place.
    EXPECT_EQ(first, expected + body);

    // Read again (its header is the program's own and is not kept) and saved elsewhere.
    Policy again;
    again.PolicyDir = (dir.path() / "again").string();
    std::filesystem::create_directories(again.PolicyDir);
    std::filesystem::copy_file(inPolicy("threshold.conf"), again.PolicyDir + "/threshold.conf");
    again.SnortVersion = policy.SnortVersion;
    again.env = policy.env;
    // The header written above is the program's own and is dropped on reading, so the records,
    // kept lines included, match the first policy's.
    FillThreshold(again, "threshold.conf");
    EXPECT_EQ(again.Config.Side, policy.Config.Side);
    ASSERT_TRUE(WriteThresholdConf(again));
    // A second write from the re-read records is byte-identical to the first.
    EXPECT_EQ(ReadFile(again.PolicyDir + "/threshold.conf"), first);

    // New entries go after the lines of the file; a deleted one leaves its neighbours in place.
    policy.Config.Side.Thresholds.push_back({"1", "9", "both", "by_dst", "5", "30", true});
    policy.Config.Side.Suppressions.clear();
    ASSERT_TRUE(WriteThresholdConf(policy));
    EXPECT_EQ(ReadFile(inPolicy("threshold.conf")),
              expected +
                  "# local thresholds\n"
                  "event_filter gen_id 1, sig_id 1851, type limit, track by_src, count 1, seconds 60\n"
                  "\n"
                  "rate_filter gen_id 135, sig_id 1, track by_src, count 100, seconds 1, new_action drop, "
                  "timeout 10\n"
                  "threshold gen_id 1, sig_id 2, type limit, track by_src, count 1, seconds 60\n"
                  "# Suppression:\n"
                  "#  the end\n"
                  "threshold gen_id 1, sig_id 9, type both, track by_dst, count 5, seconds 30\n");
}

// The program's own layout is recognised: entries added later land in their section and no
// heading or header is written twice, even over a file whose header was already doubled.
TEST_F(SideFixture, OwnThresholdLayoutIsNotDoubled) {
    SideFiles& side = policy.Config.Side;
    side.Thresholds = {{"1", "2", "limit", "by_src", "1", "60", true}};
    side.Suppressions = {{"1", "3", "", "", true}};
    ASSERT_TRUE(WriteThresholdConf(policy));
    const std::string own = ReadFile(inPolicy("threshold.conf"));
    // Everything before the first heading is the header; prepending it again makes a file with the
    // header doubled.
    const std::string header = own.substr(0, own.find("# Thresholding:"));
    WriteFile(inPolicy("threshold.conf"), header + own);

    ResetSnortConfig(policy.Config);
    FillThreshold(policy, "threshold.conf");
    // Recognised as the program's own layout, the file leaves no lines to keep verbatim, even with
    // its header doubled.
    EXPECT_TRUE(side.ThresholdLines.empty());
    side.Thresholds.push_back({"1", "4", "limit", "by_src", "1", "60", true});
    // The disabled suppression is written as a "#" line in the Suppression section.
    side.Suppressions.push_back({"1", "5", "", "", false});
    ASSERT_TRUE(WriteThresholdConf(policy));
    EXPECT_EQ(ReadFile(inPolicy("threshold.conf")),
              header + "# Thresholding:\n"
                       "threshold gen_id 1, sig_id 2, type limit, track by_src, count 1, seconds 60\n"
                       "threshold gen_id 1, sig_id 4, type limit, track by_src, count 1, seconds 60\n"
                       "# Suppression:\n"
                       "suppress gen_id 1, sig_id 3\n"
                       "#suppress gen_id 1, sig_id 5\n");
}

// Comments of classification.config and reference.config are kept in place, and a file named by
// two include lines is read once.
TEST_F(SideFixture, ClassificationAndReferenceKeepCommentsAndReadOnce) {
    // The trailing spaces match what the formatter writes, so unchanged entries come back byte for
    // byte.
    const std::string classes = "# classes\n"
                                "config classification: a,Alpha,1 \n"
                                "\n"
                                "# second\n"
                                "config classification: b,Beta,2 \n";
    // CRLF throughout and a duplicated reference line; the file is written back with CRLF.
    const std::string refs = "# refs\r\n"
                             "config reference: bugtraq http://bt/\r\n"
                             "config reference: bugtraq http://bt/\r\n"
                             "# end\r\n";
    WriteFile(inPolicy("classification.config"), classes);
    WriteFile(inPolicy("reference.config"), refs);
    // All three names lead to the one policy copy; the Windows path does not exist here, so it
    // falls back too, and the file is read only once.
    for (const char* name : {"classification.config", "/etc/snort/classification.config",
                             "c:\\snort\\etc\\classification.config"})
        FillClass(policy, name, "", false);
    FillClass(policy, "reference.config", "", false);
    FillClass(policy, "$RULE_PATH/reference.config", "", false);
    const SideFiles& side = policy.Config.Side;
    EXPECT_EQ(side.Classifications.size(), 2u);
    EXPECT_EQ(side.ReferenceTypes.size(), 2u); // both lines of the file, not four
    // Three kept lines in classification.config ("# classes", the blank line and "# second") and
    // two in reference.config ("# refs" and "# end").
    EXPECT_EQ(side.ClassificationLines.size(), 3u);
    EXPECT_EQ(side.ReferenceLines.size(), 2u);

    // The default directory sends both writes beside snort.conf, in the policy directory.
    policy.Config.Side.ClassificationDir = policy.Config.Side.ReferenceDir = kDefaultDir;
    ASSERT_TRUE(WriteClassificationConfig(policy));
    ASSERT_TRUE(WriteReferenceConfig(policy));
    // Each file keeps its own line ending.
    auto body = [](const std::string& text) { return text.substr(text.find("#\n", 60) + 2); };
    EXPECT_EQ(body(ReadFile(inPolicy("classification.config"))), classes);
    const std::string writtenRefs = ReadFile(inPolicy("reference.config"));
    EXPECT_EQ(writtenRefs.substr(writtenRefs.find("#\r\n", 60) + 3), refs);

    // A rule set's file read for a merge adds its classifications, never its comments.
    std::filesystem::create_directories(dir.path() / "download");
    WriteFile((dir.path() / "download" / "classification.config").string(),
              "# theirs\nconfig classification: c,Gamma,3\n");
    // The downloaded file adds its "c" entry, but "# theirs" does not join the kept lines.
    FillClass(policy, "classification.config", (dir.path() / "download").string(), false);
    EXPECT_EQ(side.Classifications.size(), 3u);
    EXPECT_EQ(side.ClassificationLines.size(), 3u);
}

TEST_F(SideFixture, WorkstationList) {
    std::vector<std::string> list{"PC1"};
    // A missing file leaves the list as it was.
    ReadWorkstationList(list, policy.PolicyDir); // missing
    WriteFile(inPolicy("workstation.list"), "PC2\nPC3");
    ReadWorkstationList(list, policy.PolicyDir); // fewer than three lines
    EXPECT_EQ(list, (Lines{"PC1"}));
    // Lines starting with "#" and blank or whitespace-only lines are skipped, the CR after PC1 is
    // removed, and spaces inside and at the end of a name are kept.
    WriteFile(inPolicy("workstation.list"), "#---\n# SMB\n#\n\nPC1\r\nPC2\n  \n#PC9\nPC 4 \n");
    ReadWorkstationList(list, policy.PolicyDir);
    EXPECT_EQ(list, (Lines{"PC1", "PC2", "PC 4 "}));
}

TEST_F(SideFixture, WritersProduceHeaderBodyAndReadBack) {
    SideFiles& s = policy.Config.Side;
    s.Classifications = {{"a", "Alpha", "1"}, {"b", "Beta: two", "2"}};
    s.ReferenceTypes = {{"bugtraq", "http://bt/"}};
    // A disabled threshold is written as a "#" line.
    s.Thresholds = {{"1", "2", "limit", "by_src", "1", "60", false}};
    // A suppression with no track and no ip is written in its short form.
    s.Suppressions = {{"1", "3", "", "", true}, {"1", "4", "by_dst", "10.0.0.1", true}};
    // The empty entry and "<Workstation>" are not written, so only PC1 and PC2 reach the file.
    policy.Config.Out.Smb.Workstations = {"PC1", "", "<Workstation>", "PC2"};
    std::string error;
    ASSERT_TRUE(WriteSideFiles(policy, &error)) << error;

    EXPECT_EQ(ReadFile(inPolicy("classification.config")),
              "#--------------------------------------------------\n"
              "#  brackwell.example.org Snort 2.3.3 Ruleset\n"
              "#  Brackwell Version: 1.6.0 Build(61)\n"
              "#           Classification Config\n"
              "#--------------------------------------------------\n"
              "#\n"
              "config classification: a,Alpha,1 \n"
              "config classification: b,Beta: two,2 \n");
    std::string threshold = ReadFile(inPolicy("threshold.conf"));
    EXPECT_NE(threshold.find("#           Threshold Config\n"), std::string::npos);
    EXPECT_NE(
        threshold.find("# Thresholding:\n#threshold gen_id 1, sig_id 2, type limit, track by_src, count 1, "
                       "seconds 60\n# Suppression:\nsuppress gen_id 1, sig_id 3\n"
                       "suppress gen_id 1, sig_id 4, track by_dst, ip 10.0.0.1\n"),
        std::string::npos);
    std::string ws = ReadFile(inPolicy("workstation.list"));
    // The list's header opens with a 52-character dashed line and its newline, 53 characters in
    // all.
    EXPECT_EQ(ws.substr(0, 53), "#---------------------------------------------------\n");
    EXPECT_NE(ws.find("#          SMB Workstation List\n"), std::string::npos);
    EXPECT_EQ(ws.substr(ws.size() - 8), "PC1\nPC2\n");

    // What was written reads back into the same records.
    Policy back;
    back.PolicyDir = policy.PolicyDir;
    FillClass(back, "classification.config", "", false);
    FillClass(back, "reference.config", "", false);
    FillThreshold(back, "threshold.conf");
    std::vector<std::string> hosts;
    ReadWorkstationList(hosts, back.PolicyDir);
    EXPECT_EQ(back.Config.Side.Classifications, s.Classifications);
    EXPECT_EQ(back.Config.Side.ReferenceTypes, s.ReferenceTypes);
    EXPECT_EQ(back.Config.Side.Thresholds, s.Thresholds);
    EXPECT_EQ(back.Config.Side.Suppressions, s.Suppressions);
    EXPECT_EQ(hosts, (Lines{"PC1", "PC2"}));
}

TEST_F(SideFixture, WriteConditionsAndLocations) {
    // Nothing but defaults: only threshold.conf, with its two headings.
    ASSERT_TRUE(WriteSideFiles(policy));
    EXPECT_FALSE(std::filesystem::exists(inPolicy("classification.config")));
    EXPECT_FALSE(std::filesystem::exists(inPolicy("reference.config")));
    EXPECT_FALSE(std::filesystem::exists(inPolicy("workstation.list")));
    std::string t = ReadFile(inPolicy("threshold.conf"));
    EXPECT_TRUE(t.ends_with("#\n# Thresholding:\n# Suppression:\n")) << t;

    // A sensor path or <Default> writes beside snort.conf; an existing local Windows-style
    // file is written where it was read from; a missing one falls back to the policy directory.
    CurrentDir here(dir.path());
    std::string local = "C:\\snort\\etc";
    WriteFile(local + "\\x.conf", "");
    struct Case {
        std::string field;
        std::string expect;
    } cases[] = {{"<Default>", inPolicy("x.conf")},   {"", inPolicy("x.conf")},
                 {"/etc/snort/", inPolicy("x.conf")}, {local, local + "\\x.conf"},
                 {local + "\\", local + "\\x.conf"},  {"Q:\\missing\\", inPolicy("x.conf")}};
    // Compared after `lexically_normal`, so a doubled separator in the built path does not fail
    // the match.
    for (const Case& c : cases)
        EXPECT_EQ(
            std::filesystem::path(SideFilePathByDir(policy.PolicyDir, c.field, "x.conf")).lexically_normal(),
            std::filesystem::path(c.expect).lexically_normal())
            << c.field;

    policy.Config.Side.Classifications = {{"a", "b", "1"}};
    // A policy directory that does not exist makes each write fail.
    policy.PolicyDir = dir.str() + "/no-such-dir";
    std::string error;
    EXPECT_FALSE(WriteSideFiles(policy, &error));
    // The error names every file that could not be written: classification.config because it has
    // an entry, and threshold.conf, which is written on every save.
    EXPECT_NE(error.find("classification.config"), std::string::npos);
    EXPECT_NE(error.find("threshold.conf"), std::string::npos);
}

} // namespace
} // namespace bw
