/*
 * Checks how ReadRulesGroup turns a rules file into a group and how WriteGroup writes one back.
 * The Fixture gives each test a temporary policy directory ending in '/', a scripted prompter and
 * a non-interactive environment. Read writes a file there and reads it as an include line would,
 * and WrittenBody writes group 0 and drops the header lines. The tests cover group names and base
 * directories taken from include paths, repeated includes, and where a path is read from. They
 * also cover lines that are not rules kept as comments in place, the program's header and its
 * Modified stamp, line endings, backslash-continued rules, deferred local sids and write failures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "RuleTestUtil.h"
#include "app/AppSettings.h"
#include "app/TextFile.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "rules/RulesFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

using namespace bw;
using bw::test::Describe;
using bw::test::ReadFile;
using bw::test::TempDir;
using bw::test::WriteFile;

namespace {

const char* kRule = R"(alert tcp any any -> any 80 (msg:"web"; sid:5; rev:1;))";

struct Fixture {
    TempDir dir;
    Policy policy;
    bw::test::ScriptedPrompter prompter;
    Fixture() {
        // The trailing '/' matters because WrittenBody builds the file path by appending the group
        // name directly to PolicyDir.
        policy.PolicyDir = dir.str() + "/";
        policy.env.prompter = &prompter;
        policy.env.interactive = false; // unknown variables and classtypes are not asked about
    }
    // Writes name in the policy directory and reads it as an include line would.
    const RuleGroup* Read(const std::string& name, const std::string& content, bool included = true) {
        WriteFile(dir.file(name), content);
        std::size_t before = policy.Groups.size();
        ReadRulesGroup(policy, name, included, RulesFileSource::Include);
        // Returns null when no group was added, as for a missing file or a name already loaded.
        // The pointer points into Groups, so it holds only until the next group is added.
        return policy.Groups.size() > before ? &policy.Groups.back() : nullptr;
    }
    // Writes group 0 and returns the file without its first three lines (notice, name, date).
    std::string WrittenBody() {
        EXPECT_TRUE(WriteGroup(policy, 0));
        std::string text = ReadFile(policy.PolicyDir + policy.Groups[0].Name + ".rules");
        std::size_t at = 0;
        // Each pass moves just past the next '\n', so three passes skip the notice, group and
        // modified lines, and the body starts at the separator.
        for (int i = 0; i < 3; ++i)
            at = text.find('\n', at) + 1;
        return text.substr(at);
    }
};

TEST(ReadRulesGroup, EveryReadableFileIsAGroupWhateverItsLength) {
    struct {
        const char* name;
        std::string content;
        std::size_t rules;
    } cases[] = {
        {"empty file", "", 0},
        {"one line without break", kRule, 1},
        {"one line with break", std::string(kRule) + "\n", 1},
        {"two lines without final break", std::string(kRule) + "\n" + kRule, 2},
        {"comment and rule", std::string("#x\n") + kRule + "\n", 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        const RuleGroup* g = f.Read("web.rules", c.content);
        ASSERT_NE(g, nullptr) << c.name;
        // An empty file still gives a group with no rules, and a last line without a line break
        // still counts as a rule.
        EXPECT_EQ(g->Rules.size(), c.rules) << c.name;
    }
}

TEST(ReadRulesGroup, MissingFileOrNameAddsNothingAndSaysNothing) {
    Fixture f;
    // A missing file, an empty name, and a directory part without a file name all give NotRead,
    // add no group and show no prompt.
    EXPECT_EQ(ReadRulesGroup(f.policy, "$RULE_PATH/nothere.rules", true, RulesFileSource::Include),
              GroupReadResult::NotRead);
    EXPECT_EQ(ReadRulesGroup(f.policy, "", true, RulesFileSource::Include), GroupReadResult::NotRead);
    EXPECT_EQ(ReadRulesGroup(f.policy, "$RULE_PATH/", true, RulesFileSource::Include),
              GroupReadResult::NotRead);
    EXPECT_TRUE(f.policy.Groups.empty());
    EXPECT_TRUE(f.prompter.prompts.empty());
}

TEST(ReadRulesGroup, GroupFieldsFromTheIncludeLineAndASecondIncludeOfTheSameName) {
    Fixture f;
    WriteFile(f.dir.file("web-cgi.rules"), std::string("#\n") + kRule + "\n");
    EXPECT_EQ(ReadRulesGroup(f.policy, "$RULE_PATH/web-cgi.rules", true, RulesFileSource::Include),
              GroupReadResult::Added);
    // Trailing blanks: the same name; the caller is told, no box is shown here.
    EXPECT_EQ(ReadRulesGroup(f.policy, "/etc/snort/rules/web-cgi.rules  ", false, RulesFileSource::Include),
              GroupReadResult::AlreadyLoaded);
    // A LocalPath read of the real file is also caught by its name.
    EXPECT_EQ(ReadRulesGroup(f.policy, f.dir.file("web-cgi.rules"), false, RulesFileSource::LocalPath),
              GroupReadResult::AlreadyLoaded);
    ASSERT_EQ(f.policy.Groups.size(), 1u);
    const RuleGroup& g = f.policy.Groups[0];
    EXPECT_EQ(g.Name, "web-cgi");
    // The base directory is the include text up to the file name, kept as written, variable and
    // all.
    EXPECT_EQ(g.BaseDir, "$RULE_PATH/");
    // Included comes from the first read, even though the later calls pass false.
    EXPECT_TRUE(g.Included);
    EXPECT_EQ(g.Rules.size(), 1u);
    // Reading lets the prompter process events at least once, while no question is asked.
    EXPECT_GT(f.prompter.processEventsCalls, 0);
    EXPECT_TRUE(f.prompter.prompts.empty());
    // Group names drop the directory, whether it is split by '/' or '\\', along with the ".rules"
    // extension and any trailing blanks.
    EXPECT_EQ(GroupNameOf("$RULE_PATH/emerging-web_specific_apps.rules "), "emerging-web_specific_apps");
    EXPECT_EQ(GroupNameOf("c:\\snort\\rules\\x.rules"), "x");
}

TEST(ReadRulesGroup, WherePathsAreReadFrom) {
    TempDir elsewhere;
    std::string body = std::string("#\n") + kRule + "\n";
    // A file of the same name outside the policy directory must not be read for sensor paths.
    WriteFile(elsewhere.file("a.rules"),
              "#\n" + std::string(R"(alert tcp any any -> any 80 (msg:"elsewhere"; sid:9;))") + "\n");
    // On this system a backslash is part of a file name, so a Windows-style path can exist as such.
    WriteFile(elsewhere.str() + "/win\\b.rules",
              "#\n" + std::string(R"(alert tcp any any -> any 80 (msg:"windows"; sid:9;))") + "\n");
    const auto inc = RulesFileSource::Include;
    // Each row gives the include text, how it is read, and the expected group name, base directory
    // and message. The msg shows which copy was read: "web" means the policy directory's copy,
    // while "elsewhere" and "windows" mean the files outside it. In "c:\\snort\\rules/a.rules" the
    // base directory ends at the last separator, the '/'.
    struct {
        std::string include;
        RulesFileSource source;
        std::string name, baseDir, msg;
    } cases[] = {
        {"a.rules", inc, "a", "", "web"},
        {"$RULE_PATH/a.rules", inc, "a", "$RULE_PATH/", "web"},
        {elsewhere.file("a.rules"), inc, "a", elsewhere.str() + "/", "web"},
        {"../rules/a.rules", inc, "a", "../rules/", "web"},
        {"c:\\snort\\rules\\a.rules", inc, "a", "c:\\snort\\rules\\", "web"},
        {elsewhere.str() + "/win\\b.rules", inc, "b", elsewhere.str() + "/win\\", "windows"},
        {"c:\\snort\\rules/a.rules", inc, "a", "c:\\snort\\rules/", "web"},
        {elsewhere.file("a.rules"), RulesFileSource::LocalPath, "a", "", "elsewhere"},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Both names exist in each fresh policy directory, so every row has a copy there that it
        // could find.
        WriteFile(f.dir.file("a.rules"), body);
        WriteFile(f.dir.file("b.rules"), body);
        ReadRulesGroup(f.policy, c.include, true, c.source);
        ASSERT_EQ(f.policy.Groups.size(), 1u) << c.include;
        const RuleGroup& g = f.policy.Groups[0];
        EXPECT_EQ(g.Name, c.name) << c.include;
        EXPECT_EQ(g.BaseDir, c.baseDir) << c.include;
        ASSERT_EQ(g.Rules.size(), 1u) << c.include;
        EXPECT_EQ(g.Rules[0].Msg, c.msg) << c.include;
    }
}

TEST(ReadRulesGroup, RulesOfAnExcludedGroupKeepTheirOwnStates) {
    Fixture f;
    const RuleGroup* g = f.Read("off.rules", std::string("#\n") + kRule + "\n#" + kRule + "\n", false);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->Included);
    ASSERT_EQ(g->Rules.size(), 2u);
    // An excluded group keeps each rule's own state: the active line stays enabled, the '#' line
    // stays disabled, and both are written back as they were read.
    EXPECT_TRUE(g->Rules[0].Enabled);
    EXPECT_FALSE(g->Rules[1].Enabled);
    std::string body = f.WrittenBody();
    EXPECT_NE(body.find("\nalert tcp any any -> any 80 (msg:\"web\"; sid:5; rev:1;)\n"
                        "#alert tcp any any -> any 80 (msg:\"web\"; sid:5; rev:1;)\n"),
              std::string::npos)
        << body;
}

TEST(ReadRulesGroup, EveryLineThatIsNotARuleComesBackInItsPlace) {
    // A vendor header, separators, prose, "###" samples without a sid, blank lines, a line that
    // is no rule, and comments after the last rule: all of it, in order, once.
    const std::string text = "# Copyright 2001-2004 Someone\n#    All rights reserved.\n"
                             "# ---------------\n\n## why\n" +
                             std::string(kRule) +
                             "\n###alert tcp any any -> any any (msg:\"triple\"; rev:2;)\n"
                             "#! alert tcp a b -> c d ( \\\n"
                             "var LOCAL_NET 10.0.0.0/8\n"
                             "#alert udp any any -> any 53 (msg:\"off\"; sid:7;)\n"
                             "   \n# the end\n";
    Fixture f;
    const RuleGroup* g = f.Read("c.rules", text);
    ASSERT_NE(g, nullptr);
    // Only the active kRule and the disabled sid:7 line are rules; the "###" sample without a sid,
    // the "#!" sample and the var line stay comment text.
    ASSERT_EQ(g->Rules.size(), 2u);
    // Everything above the first rule, blank line included, becomes that rule's comment verbatim.
    EXPECT_EQ(g->Rules[0].Comment, "# Copyright 2001-2004 Someone\n#    All rights reserved.\n"
                                   "# ---------------\n\n## why\n");
    EXPECT_FALSE(g->Rules[1].Enabled);
    EXPECT_EQ(g->Rules[1].Sid, 7);
    // Lines after the last rule are kept on the group, not on a rule.
    EXPECT_EQ(g->TrailingComment, "   \n# the end\n");
    const std::string body = f.WrittenBody();
    // Written with the line ending it was read with.
    const std::string expected = "#-----------------------\n#\n" + text;
    EXPECT_EQ(body, expected);
    // Read again and written again: the same bytes, with the program's header once.
    Fixture again;
    again.policy.PolicyDir = f.policy.PolicyDir;
    ReadRulesGroup(again.policy, "c.rules", true, RulesFileSource::Include);
    EXPECT_EQ(again.policy.Groups[0].Rules, f.policy.Groups[0].Rules);
    EXPECT_EQ(again.WrittenBody(), expected);

    // A file read with CR LF is written with CR LF, whatever the setting says.
    Fixture win;
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // The setting asks for LF, but the CR LF the file was read with wins.
    AppSettings lf;
    lf.FileFormat = LineEnding::LF;
    win.policy.env.settings = &lf;
    win.Read("c.rules", crlf);
    EXPECT_EQ(win.WrittenBody(), "#-----------------------\r\n#\r\n" + crlf);
}

TEST(ReadRulesGroup, ModifiedStampComesFromTheProgramsOwnHeaderOnly) {
    Fixture f;
    f.policy.Groups.emplace_back().Name = "m";
    FillRuleArr(f.policy, "m", kRule, false);
    ASSERT_TRUE(WriteGroup(f.policy, 0));
    Fixture again;
    again.policy.PolicyDir = f.policy.PolicyDir;
    ReadRulesGroup(again.policy, "m.rules", true, RulesFileSource::Include);
    ASSERT_EQ(again.policy.Groups.size(), 1u);
    // A file written by the program carries a Modified stamp in M/D/YYYY h:mm:ss AM or PM form,
    // and its header lines do not end up in the first rule's comment.
    EXPECT_TRUE(std::regex_match(again.policy.Groups[0].Modified,
                                 std::regex(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d:\d\d (AM|PM))")))
        << again.policy.Groups[0].Modified;
    EXPECT_EQ(again.policy.Groups[0].Rules[0].Comment, "");

    // A lookalike "modified:" line in a file the program did not write sets no stamp and stays as
    // the rule's comment.
    const RuleGroup* g =
        f.Read("x.rules", "#  modified: 3/22/2005 10:15:32 PM \n" + std::string(kRule) + "\n");
    EXPECT_EQ(g->Modified, "");
    EXPECT_EQ(g->Rules[0].Comment, "#  modified: 3/22/2005 10:15:32 PM \n");
}

TEST(ReadRulesGroup, ActiveRulesContinuedWithBackslashes) {
    Fixture f;
    f.policy.PolicyDir = bw::test::FixturesDir() + "/rules";
    ReadRulesGroup(f.policy, "multiline.rules", true, RulesFileSource::Include);
    ASSERT_EQ(f.policy.Groups.size(), 1u);
    const auto& r = f.policy.Groups[0].Rules;
    ASSERT_EQ(r.size(), 2u);
    // The active rule continued over lines with backslashes is joined into one entry with sid 301
    // and rev 2, and its escaped semicolon is kept.
    EXPECT_EQ(
        Describe(r[0]),
        R"(E|alert|tcp|$EXTERNAL_NET|any|->|$HOME_NET|80|WEB-MISC continued|||301|2|||flow:to_server,established; content:"a\;b";)");
    EXPECT_EQ(r[0].Comment, "# a rule spread over lines ending in backslashes\n## continued rule\n");
    // A commented line is a comment to Snort whatever it ends in; it stays as it stands.
    EXPECT_EQ(r[1].Comment,
              "#alert udp any any -> any 53 (msg:\"DNS disabled \\\n  continued\"; sid:302;)\n");
    // The commented continued line is not a rule; it stays verbatim in the comment of the rule
    // with sid 303.
    EXPECT_EQ(r[1].Sid, 303);
}

TEST(ReadRulesGroup, StopsWhenTheEditorIsClosed) {
    Fixture f;
    f.prompter.editorIsOpen = false;
    const RuleGroup* g = f.Read("s.rules", std::string("#\n") + kRule + "\n" + kRule + "\n");
    ASSERT_NE(g, nullptr);
    // With the editor closed, the group is still added, but reading stops before any rule.
    EXPECT_TRUE(g->Rules.empty());
}

TEST(ReadRulesGroup, LocalSidsAreKeptAndNewOnesGoAboveTheHighest) {
    Fixture f;
    WriteFile(f.dir.file("a.rules"), "alert tcp any any -> any any (msg:\"no sid\";)\n");
    WriteFile(f.dir.file("b.rules"), "alert tcp any any -> any any (msg:\"local\"; sid:1000005;)\n");
    // With DeferNewSids set, the rule without a sid waits for a number while files are read.
    // AssignMissingSids then numbers it above the highest local sid seen: b has 1000005, so a's
    // rule gets 1000006 and the next free id is 1000007.
    f.policy.DeferNewSids = true;
    ReadRulesGroup(f.policy, "a.rules", true, RulesFileSource::Include);
    ReadRulesGroup(f.policy, "b.rules", true, RulesFileSource::Include);
    f.policy.DeferNewSids = false;
    AssignMissingSids(f.policy);
    EXPECT_EQ(f.policy.Groups[1].Rules[0].Sid, 1000005);
    EXPECT_EQ(f.policy.Groups[0].Rules[0].Sid, 1000006);
    EXPECT_EQ(TakeNextSid(f.policy), 1000007);
}

TEST(WriteGroup, HeaderCommentsAndRulesInTheFileFormat) {
    for (LineEnding eol : {LineEnding::CRLF, LineEnding::LF}) {
        Fixture f;
        AppSettings settings;
        settings.FileFormat = eol;
        f.policy.env.settings = &settings;
        f.policy.Groups.emplace_back().Name = "local";
        FillRuleArr(f.policy, "local", R"(alert tcp any any -> any any (msg:"blank follows"; sid:11;))",
                    false);
        f.policy.Groups[0].Rules.emplace_back().Comment = "## comment of a blank entry\n";
        f.policy.PendingComment = " info ";
        FillRuleArr(f.policy, "local", R"(#alert tcp any any -> any any (msg:"off"; sid:12;))", false);
        std::string error;
        ASSERT_TRUE(WriteGroup(f.policy, 0, &error)) << error;
        std::string text = ReadFile(f.dir.file("local.rules"));
        // The expected line ending comes from EolText for the chosen format.
        std::string t = EolText(eol) == "\n" ? "\n" : "\r\n";
        auto lines = SplitLines(text, eol == LineEnding::CRLF);
        // There are nine lines: a notice line with a single '#' and no rule, the group name, the
        // Modified stamp, the separator and '#'. These are followed by the rule, the comment of
        // the blank entry, the pending comment and the disabled rule; the blank entry itself
        // prints nothing.
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_TRUE(lines[0].starts_with("#") && !lines[0].starts_with("##"));
        EXPECT_EQ(lines[0].find("msg:"), std::string::npos);
        EXPECT_EQ(lines[1], "#Group   : local");
        EXPECT_TRUE(std::regex_match(
            lines[2], std::regex(R"(#Modified: \d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d:\d\d (AM|PM))")))
            << lines[2];
        EXPECT_EQ(lines[3], "#-----------------------");
        EXPECT_EQ(lines[4], "#");
        EXPECT_EQ(lines[5], R"(alert tcp any any -> any any (msg:"blank follows"; sid:11;))");
        EXPECT_EQ(lines[6], "## comment of a blank entry");
        EXPECT_EQ(lines[7], "## info");
        EXPECT_EQ(lines[8], R"(#alert tcp any any -> any any (msg:"off"; sid:12;))");
        // The last rule also ends with a line ending.
        EXPECT_TRUE(text.ends_with(")" + t));
        if (eol == LineEnding::LF) {
            EXPECT_EQ(text.find('\r'), std::string::npos);
        }
    }
}

TEST(WriteGroup, EmptyGroupWritesTheHeaderAlone) {
    Fixture f;
    f.policy.Groups.emplace_back().Name = "empty";
    f.policy.Groups[0].Rules.emplace_back();
    ASSERT_TRUE(WriteGroup(f.policy, 0));
    // A group holding only a blank entry writes the five header lines and nothing else.
    EXPECT_EQ(SplitLines(ReadFile(f.dir.file("empty.rules")), true).size(), 5u);
}

TEST(WriteGroup, FailureIsReportedAndLeavesTheOldFile) {
    Fixture f;
    f.policy.Groups.emplace_back().Name = "g";
    std::string error;
    // Index 1 is past the only group, and the failure comes with a message.
    EXPECT_FALSE(WriteGroup(f.policy, 1, &error));
    EXPECT_FALSE(error.empty());
    f.policy.PolicyDir = f.dir.str() + "/missing/";
    error.clear();
    // A policy directory that does not exist fails the same way.
    EXPECT_FALSE(WriteGroup(f.policy, 0, &error));
    EXPECT_FALSE(error.empty());
    // A directory standing where the file should go cannot be replaced.
    f.policy.PolicyDir = f.dir.str();
    std::filesystem::create_directory(f.dir.file("g.rules"));
    // A directory where the file should go makes the write fail and is left in place.
    EXPECT_FALSE(WriteGroup(f.policy, 0, &error));
    EXPECT_TRUE(std::filesystem::is_directory(f.dir.file("g.rules")));
}

TEST(WriteGroup, WrittenGroupReadsBackTheSame) {
    Fixture f;
    const RuleGroup* g = f.Read(
        "round.rules",
        "#\n## first\n" + std::string(kRule) + "\n" +
            R"(#alert udp $A 53 <> $B any (msg:"two"; content:"x\;y"; reference:url,http://h:81/p; classtype:c; priority:2; sid:1500000;))" +
            "\n## third\n" + R"(alert ip any any -> any any (msg:"three";))" + "\n");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Rules.size(), 3u);
    ASSERT_TRUE(WriteGroup(f.policy, 0));
    Fixture again;
    again.policy.PolicyDir = f.policy.PolicyDir;
    ReadRulesGroup(again.policy, "round.rules", true, RulesFileSource::Include);
    ASSERT_EQ(again.policy.Groups.size(), 1u);
    // Comments, a disabled "<>" rule with an escaped semicolon and a url port, and a rule without
    // a sid all read back equal, and the written header gives the group a Modified stamp.
    EXPECT_EQ(again.policy.Groups[0].Rules, f.policy.Groups[0].Rules);
    EXPECT_FALSE(again.policy.Groups[0].Modified.empty());
}

} // namespace
