/*
 * Tests reading snort.conf into a Policy. Each test writes text into a temporary policy folder,
 * reads it with ReadSnortConf, and checks the resulting model: variables, rule groups, side-file
 * data, ruletype blocks, options, and the lines kept verbatim in CustomLines. The fixture points
 * the policy at a scripted prompter, turns interactive mode off and resets the config. Any message
 * box the reader raises is answered from answers queued on the prompter before the read. A test
 * that reads twice resets the config between reads, so the second read starts from defaults.
 */
#include <gtest/gtest.h>

#include "rules/Policy.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfig.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

using test::ScriptedPrompter;
using test::TempDir;
using test::WriteFile;

// Each test gets a fresh temporary folder, prompter and policy, so rule files and queued answers
// never carry over from another test.
struct ReaderFixture : ::testing::Test {
    TempDir dir;
    ScriptedPrompter prompter;
    Policy policy;

    // The policy folder is where includes are looked up. A test that wants an include to load a
    // group or side file writes that file here before reading.
    ReaderFixture() {
        policy.env.prompter = &prompter;
        policy.env.interactive = false;
        policy.PolicyDir = dir.str();
        ResetSnortConfig(policy.Config);
    }
    // Writes the text to snort.conf and reads it, expecting success. The return value is a
    // reference to policy.Config, so a later read changes what an earlier caller holds; copy it to
    // compare two reads. Groups are not reset here.
    const SnortConfig& read(const std::string& text) {
        WriteFile(dir.file("snort.conf"), text);
        EXPECT_TRUE(ReadSnortConf(policy, dir.file("snort.conf")));
        return policy.Config;
    }
};

// Checks that line ends are irrelevant: every "\n" becomes "\r\n" (for example "config quiet\n"
// becomes "config quiet\r\n"), and both reads must give the same model, with no "\r" left on the
// kept custom line.
TEST_F(ReaderFixture, CrLfReadsLikeLf) {
    const std::string lf = "var HOME_NET 10.0.0.0/8\npreprocessor xlink2state: ports { 25 }\n"
                           "ruletype x\n{\n type alert\n}\nconfig quiet\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    SnortConfig a = read(lf);
    // Returns to defaults so the CRLF read starts from the same state the LF read did.
    ResetSnortConfig(policy.Config);
    SnortConfig b = read(crlf);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.CustomLines, std::vector<std::string>{"preprocessor xlink2state: ports { 25 }"});
}

// A commented "var" gives a disabled variable, with or without a space after "#". The keyword is
// matched without regard to case. The name ends at the first space, so "var  X y" gives an empty
// name and the value "X y". The value keeps its inner spacing, and a name alone gives an empty
// value.
TEST_F(ReaderFixture, Variables) {
    const auto& cfg = read("#var HOME_NET 10.0.0.0/8\n# var X y\nvar  X y\nVAR EXTERNAL_NET !$HOME_NET  any\n"
                           "var LONE\n");
    ASSERT_EQ(cfg.Variables.size(), 5u);
    EXPECT_EQ(cfg.Variables[0], (SnortVariable{"HOME_NET", "10.0.0.0/8", false}));
    EXPECT_EQ(cfg.Variables[1], (SnortVariable{"X", "y", false}));
    EXPECT_EQ(cfg.Variables[2], (SnortVariable{"", "X y", true}));
    EXPECT_EQ(cfg.Variables[3], (SnortVariable{"EXTERNAL_NET", "!$HOME_NET  any", true}));
    EXPECT_EQ(cfg.Variables[4], (SnortVariable{"LONE", "", true}));
}

// Only the .rules files written here exist. An active include gives an included group, a commented
// one gives a group that is not included, and the group is named after the file without ".rules".
// Side files are loaded from the policy folder even when the include names another directory; that
// directory is remembered as ClassificationDir.
TEST_F(ReaderFixture, IncludeLinesLoadGroupsAndSideFiles) {
    WriteFile(dir.file("web-cgi.rules"),
              "# header\n\nalert tcp any any -> any 80 (msg:\"x\"; sid:1; rev:1;)\n");
    WriteFile(dir.file("dos.rules"), "# header\n\nalert tcp any any -> any 80 (msg:\"y\"; sid:2; rev:1;)\n");
    WriteFile(dir.file("classification.config"), "config classification: a,Alpha,1\n");
    WriteFile(dir.file("threshold.conf"), "suppress gen_id 1, sig_id 2\n");
    const auto& cfg = read("include $RULE_PATH/web-cgi.rules\n#include $RULE_PATH/dos.rules\n"
                           "include $RULE_PATH/a b.rules\ninclude /etc/snort/classification.config\n"
                           "include threshold.conf\n");
    ASSERT_EQ(policy.Groups.size(), 2u);
    EXPECT_EQ(policy.Groups[0].Name, "web-cgi");
    EXPECT_TRUE(policy.Groups[0].Included);
    EXPECT_FALSE(policy.Groups[1].Included);
    EXPECT_EQ(cfg.Side.ClassificationDir, "/etc/snort/");
    EXPECT_EQ(cfg.Side.Classifications.size(), 1u);
    EXPECT_TRUE(cfg.Side.ThresholdingEnabled);
    EXPECT_EQ(cfg.Side.Suppressions.size(), 1u);
    // An include of more than one word cannot be modelled: it is kept as it stands.
    EXPECT_EQ(cfg.CustomLines, std::vector<std::string>{"include $RULE_PATH/a b.rules"});
}

// Includes whose file is not in the policy directory stay in snort.conf as they stood; a second
// include of a loaded group reads nothing more.
TEST_F(ReaderFixture, IncludesOfMissingFilesAreKept) {
    // Only web.rules exists in the folder. Both of its includes yield a single group, the active
    // missing include is kept, and the commented missing includes are dropped. ClassificationDir
    // keeps its default because no classification file was read.
    WriteFile(dir.file("web.rules"), "# header\n\nalert tcp any any -> any 80 (msg:\"x\"; sid:1; rev:1;)\n");
    prompter.answer(MsgAnswer::OK); // the one box naming web, included twice
    const auto& cfg = read("include $RULE_PATH/web.rules\ninclude $RULE_PATH/missing.rules\n"
                           "#include $RULE_PATH/gone.rules\ninclude /etc/snort/web.rules\n"
                           "include classification.config\n#include reference.config\n");
    EXPECT_EQ(policy.Groups.size(), 1u);
    EXPECT_EQ(cfg.CustomLines, (std::vector<std::string>{"include $RULE_PATH/missing.rules",
                                                         "include classification.config"}));
    EXPECT_EQ(cfg.Side.ClassificationDir, "<Default>");
}

// Prose comments, a bare "#" and a word that is no directive ("lonely") are dropped. A commented
// copy of an active line is not kept a second time, but another commented directive is kept with
// its "#". Continued lines are joined with single spaces once the backslash, leading spaces and
// tabs are removed. An include of a missing file stays.
TEST_F(ReaderFixture, CommentsDisabledLinesAndCustomLines) {
    const auto& cfg = read("# Step #1: Set the network variables:\n"
                           "preprocessor xlink2state: ports { 25 }\n"
                           "#preprocessor xlink2state: ports { 25 }\n"
                           "#preprocessor http_inspect: global\n"
                           "preprocessor http_inspect_server: server default \\\n"
                           "    profile all ports { 80 } \\\n"
                           "\toflow_depth 0\n"
                           "lonely\n"
                           "#\n"
                           "include file_magic.conf\n");
    EXPECT_EQ(cfg.CustomLines,
              (std::vector<std::string>{
                  "preprocessor xlink2state: ports { 25 }",
                  "#preprocessor http_inspect: global",
                  "preprocessor http_inspect_server: server default profile all ports { 80 } oflow_depth 0",
                  "include file_magic.conf",
              }));
}

// As Snort reads it: a comment line inside an active continued directive is skipped, not joined;
// a commented directive is commented on every line and joined whole.
TEST_F(ReaderFixture, ACommentInsideAContinuedDirectiveIsSkipped) {
    // The sfportscan line is modelled rather than kept. Its skipped memcap line leaves Memcap
    // empty, while sense_level after that line is still read.
    const auto& cfg = read("preprocessor http_inspect_server: server default \\\n"
                           "    webroot no \\\n"
                           "    # decompress_swf { deflate lzma } \\\n"
                           "    decompress_pdf { deflate }\n"
                           "preprocessor sfportscan: proto { all } \\\n"
                           "\t# memcap { 5 } \\\n"
                           " sense_level { low }\n"
                           "#preprocessor http_inspect_server: server 1.1.1.1 \\\n"
                           "#    ports { 80 }\n");
    EXPECT_EQ(cfg.CustomLines,
              (std::vector<std::string>{
                  "preprocessor http_inspect_server: server default webroot no decompress_pdf { deflate }",
                  "#preprocessor http_inspect_server: server 1.1.1.1 ports { 80 }"}));
    EXPECT_EQ(cfg.Flow.SfPortscan.Memcap, "");
    EXPECT_EQ(cfg.Flow.SfPortscan.SenseLevel, "low");
}

// The file ends on a backslash with no line end. The pending directive is still completed and
// kept, and the earlier "config quiet" is applied.
TEST_F(ReaderFixture, LineContinuedPastTheEndIsRead) {
    const auto& cfg = read("config quiet\npreprocessor xlink2state: \\\n  ports { 25 } \\");
    EXPECT_TRUE(cfg.Options.quiet);
    EXPECT_EQ(cfg.CustomLines, std::vector<std::string>{"preprocessor xlink2state: ports { 25 }"});
}

// "config quiet" sets an option. A commented "config daemon" leaves daemon false and is not kept.
// Config and output lines with no place in the model are kept in file order, and commented copies
// of kept lines are dropped.
TEST_F(ReaderFixture, ConfigAndOutputLinesTheModelCannotHoldAreKept) {
    const auto& cfg = read("config detection: max_queue_events 5\n"
                           "config classification: misc-attack,Misc Attack,2\n"
                           "config event_queue: max_queue 8 log 5\n"
                           "#config event_queue: max_queue 8 log 5\n"
                           "config quiet\n"
                           "#config daemon\n"
                           "output unified2: filename merged.log, limit 128\n"
                           "#output unified2: filename merged.log, limit 128\n"
                           "output log_null\n");
    EXPECT_TRUE(cfg.Options.quiet);
    EXPECT_FALSE(cfg.Options.daemon);
    EXPECT_EQ(cfg.CustomLines, (std::vector<std::string>{
                                   "config detection: max_queue_events 5",
                                   "config classification: misc-attack,Misc Attack,2",
                                   "config event_queue: max_queue 8 log 5",
                                   "output unified2: filename merged.log, limit 128",
                                   "output log_null",
                               }));
}

// Threshold and suppress lines in snort.conf stay there: copied into threshold.conf as well they
// would be a duplicate Snort refuses.
TEST_F(ReaderFixture, ThresholdAndSuppressLinesStayInSnortConf) {
    // The commented threshold is dropped entirely. The two active thresholds differ only in
    // "seconds", so both are kept.
    const auto& cfg = read("#threshold gen_id 1, sig_id 1851, type limit, track by_src, count 1, seconds 60\n"
                           "threshold gen_id 1, sig_id 1852, type limit, track by_src, count 1, seconds 60\n"
                           "threshold gen_id 1, sig_id 1852, type limit, track by_src, count 1\n"
                           "suppress gen_id 1, sig_id 1852\n");
    EXPECT_TRUE(cfg.Side.Thresholds.empty());
    EXPECT_TRUE(cfg.Side.Suppressions.empty());
    EXPECT_EQ(cfg.CustomLines,
              (std::vector<std::string>{
                  "threshold gen_id 1, sig_id 1852, type limit, track by_src, count 1, seconds 60",
                  "threshold gen_id 1, sig_id 1852, type limit, track by_src, count 1",
                  "suppress gen_id 1, sig_id 1852"}));
}

// Three blocks: one active, one fully commented, and one with "{" on its own ruletype line. Body
// lines lose their indentation. The blank line straight after "{" is dropped, but a blank line
// between body lines is kept as "".
TEST_F(ReaderFixture, RuleTypeBlocks) {
    const auto& cfg = read("ruletype redalert\n{\n\n  type alert\n\n  # output alert_syslog: LOG_AUTH\n"
                           "  output alert_fast: red.txt\n}\n"
                           "# ruletype suspicious\n# {\n#   type log\n## output log_null\n# }\n"
                           "config quiet\n"
                           "ruletype inline {\n type pass\n}\n");
    ASSERT_EQ(cfg.RuleTypes.size(), 3u);
    // A commented line of an active block stays commented.
    EXPECT_EQ(cfg.RuleTypes[0], (CustomRuleType{"redalert",
                                                true,
                                                {"type alert", "", "# output alert_syslog: LOG_AUTH",
                                                 "output alert_fast: red.txt"}}));
    // "# }" closes a commented block, whose lines lose one "#": the lines after it are read as usual.
    EXPECT_EQ(cfg.RuleTypes[1], (CustomRuleType{"suspicious", false, {"type log", "# output log_null"}}));
    EXPECT_TRUE(cfg.Options.quiet);
    // "{" on the ruletype line: the next line is body, not skipped.
    EXPECT_EQ(cfg.RuleTypes[2], (CustomRuleType{"inline", true, {"type pass"}}));
    // With no "config order", the order is the five built-in types followed by every ruletype name
    // in file order, including the commented block's.
    EXPECT_EQ(cfg.Options.RuleOrder,
              (std::vector<std::string>{"log", "alert", "pass", "activation", "dynamic", "redalert",
                                        "suspicious", "inline"}));
    EXPECT_TRUE(cfg.CustomLines.empty());
}

// What looks like a block but is none: its lines are read as the lines they are.
TEST_F(ReaderFixture, RuleTypeLinesThatOpenNoBlock) {
    // Each case gives its label, its text, and the CustomLines it should leave. Every text also
    // holds "config quiet" to prove that reading carried on past the bogus block.
    struct Case {
        const char* label;
        const char* text;
        std::vector<std::string> custom;
    } cases[] = {
        {"prose", "# Ruletype definitions: none used\nconfig quiet\n}\n", {}},
        {"no brace", "ruletype x\ntype alert\n}\nconfig quiet\n", {"ruletype x", "type alert"}},
        {"unclosed at the end", "ruletype last\n{\n type log\nconfig quiet\n", {"ruletype last", "type log"}},
        {"next block before the close",
         "ruletype a\n{\nruletype b\n{\n type log\n}\nconfig quiet\n",
         {"ruletype a"}},
        {"active line in a commented block", "#ruletype a\n#{\n#type log\nconfig quiet\n#}\n", {}},
    };
    for (const Case& c : cases) {
        // Resets before each case so lines and blocks from the previous case are not counted.
        ResetSnortConfig(policy.Config);
        const auto& cfg = read(c.text);
        EXPECT_TRUE(cfg.Options.quiet) << c.label;
        EXPECT_EQ(cfg.CustomLines, c.custom) << c.label;
        // Only in the case where "ruletype b" opens before "a" closes does a block survive ("b").
        // "ruletype a" then stays a custom line.
        const size_t blocks = std::string_view(c.label) == "next block before the close" ? 1u : 0u;
        EXPECT_EQ(cfg.RuleTypes.size(), blocks) << c.label;
    }
}

// An explicit "config order" list is kept as written: the later ruletype x is not appended to it.
TEST_F(ReaderFixture, RuleOrderKeepsExplicitList) {
    const auto& cfg = read("config order: pass alert log\nruletype x\n{\n type alert\n}\n");
    EXPECT_EQ(cfg.Options.RuleOrder, (std::vector<std::string>{"pass", "alert", "log"}));
}

// Covers an empty file and a file never written. Each pass queues one OK answer for the error box,
// expects the read to fail, and checks the text, title and icon of the last box shown.
TEST_F(ReaderFixture, EmptyOrMissingFileShowsErrorBox) {
    for (bool create : {true, false}) {
        if (create) WriteFile(dir.file("empty.conf"), "");
        prompter.answer(MsgAnswer::OK);
        EXPECT_FALSE(ReadSnortConf(policy, dir.file(create ? "empty.conf" : "missing.conf")));
        ASSERT_FALSE(prompter.prompts.empty());
        EXPECT_EQ(prompter.prompts.back().text, "Error opening Policy");
        EXPECT_EQ(prompter.prompts.back().title, "ERROR!");
        EXPECT_EQ(prompter.prompts.back().icon, MsgIcon::Critical);
    }
}

// A file holding only a line break is not treated as empty. It reads successfully and leaves every
// setting at its default and no groups.
TEST_F(ReaderFixture, LoneLineBreakOpensAtDefaults) {
    const auto& cfg = read("\n");
    SnortConfig defaults;
    ResetSnortConfig(defaults);
    EXPECT_EQ(cfg, defaults);
    EXPECT_TRUE(policy.Groups.empty());
}

// When the prompter reports the editor as closed, the read returns false and "config quiet" is not
// applied.
TEST_F(ReaderFixture, ClosedEditorStopsTheRead) {
    prompter.editorIsOpen = false;
    WriteFile(dir.file("snort.conf"), "config quiet\n");
    EXPECT_FALSE(ReadSnortConf(policy, dir.file("snort.conf")));
    EXPECT_FALSE(policy.Config.Options.quiet);
}

} // namespace
} // namespace bw
