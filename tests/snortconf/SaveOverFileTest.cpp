// Saving a policy over the snort.conf it was read from: what the model did not change stands as it
// stood, what it changed is rewritten in its place, and includes are read once per file.
#include <gtest/gtest.h>

#include "rules/Policy.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"
#include "snortconf/SnortConfig.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

using Lines = std::vector<std::string>;
const char* kDate = "Jan 01, 2027 9:00 AM";
// A one-rule file (sid 5) that the fixture writes as web.rules and dos.rules, so the include lines
// in these tests name files that exist and each group reads one rule.
const char* kRules = "# h\n\nalert tcp any any -> any 80 (msg:\"w\"; sid:5; rev:1;)\n";

// Puts a newline after every line, the last one too: `{"a"}` gives `"a\n"` and an empty vector
// gives an empty string.
std::string Join(const Lines& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

struct SaveFixture : ::testing::Test {
    test::TempDir dir;
    test::ScriptedPrompter prompter;
    AppSettings settings;
    Policy policy;

    SaveFixture() {
        // Line feeds for written text; the CRLF input at the end of the first test must still give
        // the same lines as the LF input.
        settings.FileFormat = LineEnding::LF;
        for (const char* f : {"web.rules", "dos.rules"})
            test::WriteFile(dir.file(f), kRules);
    }
    // Clears `Config` and `Groups` before reading, so the same `Policy` can be opened again within
    // one test. The second environment slot, which the side-file fixture fills with its event log,
    // is left null here.
    void open(Policy& p, const std::string& text, bool interactive = false) {
        p.env = {&prompter, nullptr, &settings, interactive};
        p.PolicyDir = dir.str();
        // The header's ruleset line takes this version, not the one in an old header.
        p.SnortVersion = "2.3.3";
        ResetSnortConfig(p.Config);
        p.Groups.clear();
        ASSERT_TRUE(ReadSnortConfText(p, text));
    }
    void open(const std::string& text) { open(policy, text); }
    // The saved file below the program's header; read back and saved again it is the same file.
    Lines saved() {
        // Reading the built lines back into a fresh policy and building again must give the same
        // lines. The read-back uses the same prompter, so a prompt that the read-back raises needs
        // an answer queued first.
        const Lines once = BuildSnortConfLines(policy, kDate);
        Policy again;
        open(again, Join(once));
        EXPECT_EQ(BuildSnortConfLines(again, kDate), once);
        // The program's header is the first six lines; what follows is the body the tests compare.
        return Lines(once.begin() + 6, once.end());
    }
};

// Covers trailing spaces, a commented variable, backslash continuations (one holding a commented
// line), indented and tab-led includes, a "##" include and a missing threshold.conf; all of them
// must come back unchanged.
TEST_F(SaveFixture, PlainSaveKeepsEveryLineAsItStands) {
    const Lines file = {
        "# my policy",
        "var HOME_NET 10.0.0.0/8   ",
        "#var UNUSED 1",
        "",
        "preprocessor sfportscan: proto  { all } \\   ",
        "                         memcap { 10000000 } \\",
        "                         sense_level { low }",
        "preprocessor http_inspect_server: server default \\",
        "    # decompress_swf { deflate lzma } \\",
        "    profile all ports { 80 }",
        " include $RULE_PATH/web.rules",
        "##include $RULE_PATH/dos.rules  ",
        "output alert_syslog: host=10.0.0.5:514, LOG_AUTH LOG_ALERT",
        " config detection: search-method lowmem",
        "config quiet",
        "\tinclude threshold.conf",
    };
    open(Join(file));
    EXPECT_EQ(saved(), file);
    // Carriage returns are line ends, as the settings choose them.
    std::string crlf;
    for (const auto& l : file)
        crlf += l + "\r\n";
    open(crlf);
    EXPECT_EQ(saved(), file);
}

// The old header shape appears twice, once at the top and once pasted mid-file; both copies are
// dropped and only the new header is written.
TEST_F(SaveFixture, TheProgramsHeaderIsWrittenFreshNeverDoubled) {
    const Lines old = {"#--------------------------------------------------",
                       "#   brackwell.example.org Snort 2.3.2 Ruleset",
                       "#     Brackwell Version: 1.5.0 Build(50)",
                       "# Current Database Updated -- Mar 03, 2020 1:00 PM",
                       "#--------------------------------------------------",
                       "#"};
    Lines file = old;
    file.insert(file.end(), {"var A 1", "# notes"});
    file.insert(file.end(), old.begin(), old.end()); // pasted in from another policy
    file.push_back("config quiet");
    open(Join(file));
    const Lines all = BuildSnortConfLines(policy, kDate);
    // The version comes from `policy.SnortVersion` (2.3.3), not from the old header's 2.3.2.
    EXPECT_EQ(all[1], "#   brackwell.example.org Snort 2.3.3 Ruleset");
    EXPECT_EQ(all[3], std::string("# Current Database Updated -- ") + kDate);
    EXPECT_EQ(saved(), (Lines{"var A 1", "# notes", "config quiet"}));
}

TEST_F(SaveFixture, ChangedDirectivesAreRewrittenInTheirPlace) {
    open("# top\n"
         "var HOME_NET any\n"
         "var EXTERNAL_NET any  \n"
         "preprocessor stream4: disable_evasion_alerts, max_sessions 8192\n"
         "preprocessor sfportscan: proto  { all } \\\n"
         "    memcap { 10000000 } \\\n"
         "    sense_level { low }\n"
         "# between\n"
         " include $RULE_PATH/web.rules\n"
         "include $RULE_PATH/dos.rules\n");
    SnortConfig& cfg = policy.Config;
    // Variables keep file order, so index 0 is HOME_NET; index 1, EXTERNAL_NET, is untouched and
    // keeps its trailing spaces in the output.
    cfg.Variables[0].Value = "10.0.0.0/8";
    cfg.Pre.Stream4.DetectScans = true;
    // Changing one field rewrites all three continuation lines of sfportscan as a single formatted
    // line.
    cfg.Flow.SfPortscan.Memcap = "5000";
    // Group 0 is web, the first include; excluded, it is written as "#include" and loses its
    // leading space.
    policy.Groups[0].Included = false;
    EXPECT_EQ(saved(), (Lines{"# top", "var HOME_NET 10.0.0.0/8", "var EXTERNAL_NET any  ",
                              "preprocessor stream4: detect_scans, disable_evasion_alerts, max_sessions 8192",
                              "preprocessor sfportscan: proto { all }  memcap { 5000 } sense_level { low }",
                              "# between", "#include $RULE_PATH/web.rules", "include $RULE_PATH/dos.rules"}));
}

TEST_F(SaveFixture, RemovedDirectivesGo) {
    // The xlink2state line is held in `CustomLines`, so clearing that vector removes it; "# end"
    // is not a directive and stays.
    open("var A 1\nvar B 2\npreprocessor xlink2state: ports { 25 }\ninclude web.rules\n# end\n");
    policy.Config.Variables.erase(policy.Config.Variables.begin());
    policy.Config.CustomLines.clear();
    policy.Groups.clear();
    EXPECT_EQ(saved(), (Lines{"var B 2", "# end"}));
}

// Snort reads top to bottom: a variable or group the user moved is written where it now stands.
TEST_F(SaveFixture, MovedDirectivesFollowTheModelsOrder) {
    open("var A 1\n# B's comment\nvar B $A\nvar C 3\ninclude web.rules\n# dos\ninclude dos.rules\n");
    auto& vars = policy.Config.Variables;
    // B and C swap. The expected output has C ahead of "# B's comment" and B after it, and "# dos"
    // ends up after both includes.
    std::swap(vars[1], vars[2]);
    std::swap(policy.Groups[0], policy.Groups[1]);
    // Comments stay where they stood.
    EXPECT_EQ(saved(), (Lines{"var A 1", "var C 3", "# B's comment", "var B $A", "include dos.rules",
                              "include web.rules", "# dos"}));
}

// A directive the file did not hold goes after the place of the one before it in the program's
// layout, or right after the header when nothing comes before it.
TEST_F(SaveFixture, NewDirectivesGoAfterTheirPredecessor) {
    open("var A 1\n# about frag2\npreprocessor frag2\n#preprocessor bo\n"
         "include $RULE_PATH/web.rules\n# the end\n");
    // B is new to the file and lands right after A, the variable before it in the model.
    policy.Config.Variables.push_back({"B", "2", true});
    // "preprocessor bo" goes in after frag2, ahead of the existing "#preprocessor bo" line, which
    // is kept as it stands.
    policy.Config.Pre.BackOrifice = true;
    // The new group's include is built from `BaseDir` plus `Name` and ".rules" and goes after
    // web's include, before "# the end".
    RuleGroup& added = policy.Groups.emplace_back();
    added.Name = "new";
    added.BaseDir = "$RULE_PATH/";
    added.Included = true;
    EXPECT_EQ(saved(), (Lines{"var A 1", "var B 2", "# about frag2", "preprocessor frag2", "preprocessor bo",
                              "#preprocessor bo", "include $RULE_PATH/web.rules",
                              "include $RULE_PATH/new.rules", "# the end"}));

    // With no directive in the file, X goes straight after the header, ahead of the only comment.
    open("# only comments\n");
    policy.Config.Variables.push_back({"X", "1", true});
    EXPECT_EQ(saved(), (Lines{"var X 1", "# only comments"}));
}

// What the user added while the rules were read (an unknown variable defined when asked) is the
// user's change, not the file's, and is saved.
TEST_F(SaveFixture, AVariableAddedWhileOpeningIsSaved) {
    // mine.rules uses `$MY_NET`, which the file does not define, so an interactive read asks about
    // it.
    test::WriteFile(dir.file("mine.rules"),
                    "# h\n\nalert tcp $MY_NET any -> any 80 (msg:\"m\"; sid:9; rev:1;)\n");
    // Chooses Add with an empty entry; the expected save shows the variable written with the value
    // "any".
    prompter.answerNewVar({NewVarAnswer::Choice::Add, ""});
    open(policy, "var A 1\ninclude mine.rules\n", true);
    ASSERT_EQ(policy.Config.Variables.size(), 2u);
    EXPECT_EQ(saved(), (Lines{"var A 1", "var MY_NET any", "include mine.rules"}));
}

// Lines of modules the model knows but does not write in this state are not dropped; once the
// model writes them, they are rewritten in their place.
TEST_F(SaveFixture, KnownModuleLinesTheModelDoesNotWriteStay) {
    // With IDMEF off in the settings, the idmef and alert_smb lines are not written by the model
    // and must pass through unchanged while `var A` is rewritten.
    const Lines file = {"output idmef: $HOME_NET logto=idmef.log dtd=idmef.dtd analyzer_id=4",
                        "output alert_smb: workstation.list", "var A 1"};
    open(Join(file));
    policy.Config.Variables[0].Value = "2";
    EXPECT_EQ(saved(), (Lines{file[0], file[1], "var A 2"}));

    // The settings object is shared with `saved()`'s read-back, so this switch holds for both
    // reads.
    settings.enIDMEF = true;
    policy.Config.Out.Idmef.LogTo = "other.log";
    EXPECT_EQ(saved(), (Lines{"output idmef: $HOME_NET logto=other.log dtd=idmef.dtd analyzer_id=4", file[1],
                              "var A 2"}));
}

TEST_F(SaveFixture, CommentedLinesOfARuleTypeBlockStayCommented) {
    open("# Ruletype definitions: none used\n"
         "ruletype red\n{\n type alert\n # output alert_syslog: LOG_AUTH LOG_ALERT\n output alert_fast: "
         "red\n}\n");
    ASSERT_EQ(policy.Config.RuleTypes.size(), 1u);
    // A new body line goes after the last existing one, just before the closing brace; the
    // commented output line in the block is kept.
    policy.Config.RuleTypes[0].Body.push_back("output log_tcpdump: red.log");
    EXPECT_EQ(saved(), (Lines{"# Ruletype definitions: none used", "ruletype red", "{", " type alert",
                              " # output alert_syslog: LOG_AUTH LOG_ALERT", " output alert_fast: red",
                              " output log_tcpdump: red.log", "}"}));
}

// ---- include lines ----

TEST_F(SaveFixture, ACommentedIncludeBeforeTheActiveOneDoesNotHideIt) {
    // The commented include of the same file comes first, yet the group is included and read once,
    // with no duplicate prompt.
    const Lines file = {"#include $RULE_PATH/web.rules", "include $RULE_PATH/web.rules"};
    open(Join(file));
    ASSERT_EQ(policy.Groups.size(), 1u);
    EXPECT_TRUE(policy.Groups[0].Included);
    ASSERT_EQ(policy.Groups[0].Rules.size(), 1u);
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_EQ(saved(), file);
}

// Emerging Threats policies switch files off with "##".
TEST_F(SaveFixture, AnIncludeCommentedTwiceIsAnExcludedGroup) {
    // The "##" line is still read as a group (its one rule is loaded) but marked excluded; its
    // trailing space is kept.
    open("include $RULE_PATH/dos.rules\n##include $RULE_PATH/web.rules \n");
    ASSERT_EQ(policy.Groups.size(), 2u);
    EXPECT_EQ(policy.Groups[1].Name, "web");
    EXPECT_FALSE(policy.Groups[1].Included);
    EXPECT_EQ(policy.Groups[1].Rules.size(), 1u);
    // Switched on, the group gets a new active include after its predecessor dos, and the "##"
    // line stays below it.
    policy.Groups[1].Included = true;
    EXPECT_EQ(saved(), (Lines{"include $RULE_PATH/dos.rules", "include $RULE_PATH/web.rules",
                              "##include $RULE_PATH/web.rules "}));
}

TEST_F(SaveFixture, IncludesOfMissingFilesStayAsTheyStand) {
    // No group is made for a file that does not exist and nothing is asked; the active include
    // becomes a custom line, and the commented lines stay comments.
    const Lines file = {"#include $RULE_PATH/gone.rules", "include $RULE_PATH/missing.rules",
                        "# include missing.config"};
    open(Join(file));
    EXPECT_TRUE(policy.Groups.empty());
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_EQ(policy.Config.CustomLines, Lines{"include $RULE_PATH/missing.rules"});
    EXPECT_EQ(saved(), file);
}

TEST_F(SaveFixture, AFileIncludedTwiceIsOneGroupAndOneMessage) {
    prompter.answer(MsgAnswer::OK);
    // web is named once by `$RULE_PATH` and once by an absolute path, and both count as the same
    // file; dos has two active includes and one commented include.
    open("include $RULE_PATH/web.rules\ninclude $RULE_PATH/dos.rules\ninclude /etc/snort/rules/web.rules\n"
         "#include $RULE_PATH/dos.rules\ninclude $RULE_PATH/dos.rules\n");
    EXPECT_EQ(policy.Groups.size(), 2u);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    // One message lists every repeated file in one go, web before dos.
    EXPECT_EQ(prompter.prompts[0].text,
              "These rules files are included more than once in snort.conf and are read once: web, dos");
    EXPECT_EQ(prompter.prompts[0].title, "Group Already Exists");
    // Switched off, the group's first include says so and its repeats go.
    policy.Groups[0].Included = false;
    prompter.answer(MsgAnswer::OK); // read back, dos is still included twice
    // web's first include is commented out and its absolute-path repeat is dropped; dos's lines
    // are kept as they stand.
    EXPECT_EQ(saved(), (Lines{"#include $RULE_PATH/web.rules", "include $RULE_PATH/dos.rules",
                              "#include $RULE_PATH/dos.rules", "include $RULE_PATH/dos.rules"}));
}

TEST_F(SaveFixture, SideFilesIncludedTwiceAreReadOnceAndTakeTheActiveState) {
    test::WriteFile(dir.file("classification.config"), "config classification: a,Alpha,1\n");
    test::WriteFile(dir.file("reference.config"), "config reference: bugtraq http://x/\n");
    test::WriteFile(dir.file("threshold.conf"), "suppress gen_id 1, sig_id 2\n");
    // Each side file has one commented include and one active include, in either order; the active
    // one sets the enabled state, and the file is read only once (one entry each).
    const Lines file = {"#include classification.config", "include classification.config",
                        "include reference.config",       "#include reference.config",
                        "#include threshold.conf",        "include threshold.conf"};
    open(Join(file));
    const SideFiles& side = policy.Config.Side;
    EXPECT_EQ(side.Classifications.size(), 1u);
    EXPECT_EQ(side.ReferenceTypes.size(), 1u);
    EXPECT_EQ(side.Suppressions.size(), 1u);
    EXPECT_TRUE(side.ClassificationEnabled && side.ReferenceEnabled && side.ThresholdingEnabled);
    EXPECT_EQ(saved(), file);
}

} // namespace
} // namespace bw
