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
        policy.PolicyDir = dir.str() + "/";
        policy.env.prompter = &prompter;
        policy.env.interactive = false; // unknown variables and classtypes are not asked about
    }
    // Writes name in the policy directory and reads it as an include line would.
    const RuleGroup* Read(const std::string& name, const std::string& content, int tmpchk = 1) {
        WriteFile(dir.file(name), content);
        std::size_t before = policy.Groups.size();
        FillGroupArr(policy, name, tmpchk, 0);
        return policy.Groups.size() > before ? &policy.Groups.back() : nullptr;
    }
};

TEST(FillGroupArr, LineCountDecidesWhetherAGroupAndItsRulesAreRead) {
    struct {
        const char* name;
        std::string content;
        int groups;
        std::size_t rules;
    } cases[] = {
        {"empty file", "", 0, 0},
        {"one line without break", kRule, 0, 0},
        {"one line with break", std::string(kRule) + "\n", 1, 0},
        {"two lines without final break", std::string(kRule) + "\n" + kRule, 1, 0},
        {"three lines", std::string("#x\n") + kRule + "\n", 1, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.Read("web.rules", c.content);
        ASSERT_EQ(static_cast<int>(f.policy.Groups.size()), c.groups) << c.name;
        if (c.groups) {
            EXPECT_EQ(f.policy.Groups[0].Rules.size(), c.rules) << c.name;
        }
    }
}

TEST(FillGroupArr, MissingFileAddsNothingAndSaysNothing) {
    Fixture f;
    FillGroupArr(f.policy, "$RULE_PATH/nothere.rules", 1, 0);
    FillGroupArr(f.policy, "", 1, 0);
    FillGroupArr(f.policy, "$RULE_PATH/", 1, 0);
    EXPECT_TRUE(f.policy.Groups.empty());
    EXPECT_TRUE(f.prompter.prompts.empty());
}

TEST(FillGroupArr, GroupFieldsFromTheIncludeLine) {
    Fixture f;
    WriteFile(f.dir.file("web-cgi.rules"), std::string("#\n") + kRule + "\n");
    FillGroupArr(f.policy, "$RULE_PATH/web-cgi.rules", 1, 0);
    f.prompter.answer(MsgAnswer::OK);
    FillGroupArr(f.policy, "/etc/snort/rules/web-cgi.rules  ", 0, 0); // trailing blanks: same name, refused
    ASSERT_EQ(f.policy.Groups.size(), 1u);
    const RuleGroup& g = f.policy.Groups[0];
    EXPECT_EQ(g.Name, "web-cgi");
    EXPECT_EQ(g.BaseDir, "$RULE_PATH/");
    EXPECT_TRUE(g.Included);
    EXPECT_EQ(g.Rules.size(), 1u);
    EXPECT_GT(f.prompter.processEventsCalls, 0);
    ASSERT_EQ(f.prompter.prompts.size(), 1u);
    EXPECT_EQ(f.prompter.prompts[0].text, "Group web-cgi already exists");
}

TEST(FillGroupArr, SecondGroupOfTheSameNameIsRefusedWithABox) {
    Fixture f;
    f.prompter.answer(MsgAnswer::OK);
    ASSERT_NE(f.Read("web.rules", std::string("#\n") + kRule + "\n"), nullptr);
    FillGroupArr(f.policy, f.dir.file("web.rules"), 0, -1);
    ASSERT_EQ(f.policy.Groups.size(), 1u);
    ASSERT_EQ(f.prompter.prompts.size(), 1u);
    EXPECT_EQ(f.prompter.prompts[0].text, "Group web already exists");
    EXPECT_EQ(f.prompter.prompts[0].title, "Group Already Exists");
    EXPECT_EQ(f.prompter.prompts[0].icon, MsgIcon::Critical);
    EXPECT_EQ(f.policy.Groups[0].Rules.size(), 1u);
}

TEST(FillGroupArr, WherePathsAreReadFrom) {
    TempDir elsewhere;
    std::string body = std::string("#\n") + kRule + "\n";
    // A file of the same name outside the policy directory must not be read for sensor paths.
    WriteFile(elsewhere.file("a.rules"),
              "#\n" + std::string(R"(alert tcp any any -> any 80 (msg:"elsewhere"; sid:9;))") + "\n");
    // On this system a backslash is part of a file name, so a Windows-style path can exist as such.
    WriteFile(elsewhere.str() + "/win\\b.rules",
              "#\n" + std::string(R"(alert tcp any any -> any 80 (msg:"windows"; sid:9;))") + "\n");
    struct {
        std::string include;
        int chkDir;
        std::string name, baseDir, msg;
    } cases[] = {
        {"a.rules", 0, "a", "", "web"},
        {"$RULE_PATH/a.rules", 0, "a", "$RULE_PATH/", "web"},
        {elsewhere.file("a.rules"), 0, "a", elsewhere.str() + "/", "web"},
        {"../rules/a.rules", 0, "a", "../rules/", "web"},
        {"c:\\snort\\rules\\a.rules", 0, "a", "c:\\snort\\rules\\", "web"},
        {elsewhere.str() + "/win\\b.rules", 0, "b", elsewhere.str() + "/win\\", "windows"},
        {"c:\\snort\\rules/a.rules", 0, "a", "c:\\snort\\rules/", "web"},
        {elsewhere.file("a.rules"), -1, "a", "", "elsewhere"},
    };
    for (const auto& c : cases) {
        Fixture f;
        WriteFile(f.dir.file("a.rules"), body);
        WriteFile(f.dir.file("b.rules"), body);
        FillGroupArr(f.policy, c.include, 1, c.chkDir);
        ASSERT_EQ(f.policy.Groups.size(), 1u) << c.include;
        const RuleGroup& g = f.policy.Groups[0];
        EXPECT_EQ(g.Name, c.name) << c.include;
        EXPECT_EQ(g.BaseDir, c.baseDir) << c.include;
        ASSERT_EQ(g.Rules.size(), 1u) << c.include;
        EXPECT_EQ(g.Rules[0].Msg, c.msg) << c.include;
    }
}

TEST(FillGroupArr, InactiveIncludeReadsEveryRuleDisabled) {
    Fixture f;
    const RuleGroup* g = f.Read("off.rules", std::string("#\n") + kRule + "\n#" + kRule + "\n", 0);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->Included);
    ASSERT_EQ(g->Rules.size(), 2u);
    EXPECT_FALSE(g->Rules[0].Enabled);
    EXPECT_FALSE(g->Rules[1].Enabled);
    ASSERT_TRUE(WriteGroup(f.policy, 0));
    std::string written = ReadFile(f.dir.file("off.rules"));
    EXPECT_NE(written.find("\r\n#alert tcp any any -> any 80 (msg:\"web\"; sid:5; rev:1;)\r\n"),
              std::string::npos);
    EXPECT_EQ(written.find("\nalert"), std::string::npos);
}

TEST(FillGroupArr, RuleCommentsAndWhatDropsThem) {
    struct {
        const char* between;
        const char* comment;
    } cases[] = {
        {"", "why"},
        {"\n", ""},
        {"#-----------------------\n", ""},
        {"#\n", ""},
        {"# a plain comment\n", ""},
        {"#Modified: 3/22/2005 10:15:32 PM\n", ""},
        {"## newer\n", "newer"},
    };
    for (const auto& c : cases) {
        Fixture f;
        const RuleGroup* g =
            f.Read("c.rules", std::string("#\n##   why  \n") + c.between + kRule + "\n" + kRule + "\n");
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->Rules.size(), 2u) << c.between;
        EXPECT_EQ(g->Rules[0].Comment, c.comment) << c.between;
        EXPECT_EQ(g->Rules[1].Comment, "") << c.between;
    }
}

TEST(FillGroupArr, ModifiedStampAndCommentedRules) {
    Fixture f;
    const RuleGroup* g = f.Read(
        "m.rules", "#Group   : m\n#  modified: 3/22/2005 10:15:32 PM \n# " + std::string(kRule) +
                       "\n#just text\n### alert tcp any any -> any any (msg:\"triple\";)\n" + kRule + "\n");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Modified, "3/22/2005 10:15:32 PM");
    ASSERT_EQ(g->Rules.size(), 2u);
    EXPECT_EQ(Describe(g->Rules[0]), "D|alert|tcp|any|any|->|any|80|web|||5|1|||");
    // A "###" line is a rule comment to the reader, not a rule.
    EXPECT_EQ(g->Rules[1].Comment, R"(# alert tcp any any -> any any (msg:"triple";))");
    EXPECT_TRUE(g->Rules[1].Enabled);
}

TEST(FillGroupArr, RulesContinuedWithBackslashes) {
    Fixture f;
    f.policy.PolicyDir = bw::test::FixturesDir() + "/rules";
    FillGroupArr(f.policy, "multiline.rules", 1, 0);
    ASSERT_EQ(f.policy.Groups.size(), 1u);
    const auto& r = f.policy.Groups[0].Rules;
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(
        Describe(r[0]),
        R"(E|alert|tcp|$EXTERNAL_NET|any|->|$HOME_NET|80|WEB-MISC continued|||301|2|||flow:to_server,established; content:"a\;b";)");
    EXPECT_EQ(r[0].Comment, "continued rule");
    EXPECT_EQ(Describe(r[1]), "D|alert|udp|any|any|->|any|53|DNS disabled continued|||302|0|||");
    EXPECT_EQ(r[2].Sid, 303);
}

TEST(FillGroupArr, StopsWhenTheEditorIsClosed) {
    Fixture f;
    f.prompter.editorIsOpen = false;
    const RuleGroup* g = f.Read("s.rules", std::string("#\n") + kRule + "\n" + kRule + "\n");
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Rules.empty());
}

TEST(WriteGroup, HeaderCommentsAndRulesInTheFileFormat) {
    for (LineEnding eol : {LineEnding::CRLF, LineEnding::LF}) {
        Fixture f;
        AppSettings settings;
        settings.FileFormat = eol;
        f.policy.env.settings = &settings;
        f.policy.Groups.emplace_back().Name = "local";
        FillRuleArr(f.policy, "local", R"(alert tcp any any -> any any (msg:"blank follows"; sid:11;))",
                    false, "");
        f.policy.Groups[0].Rules.emplace_back().Comment = "comment of a blank entry";
        f.policy.PendingComment = " info ";
        FillRuleArr(f.policy, "local", R"(#alert tcp any any -> any any (msg:"off"; sid:12;))", false, "");
        std::string error;
        ASSERT_TRUE(WriteGroup(f.policy, 0, &error)) << error;
        std::string text = ReadFile(f.dir.file("local.rules"));
        std::string t = EolText(eol) == "\n" ? "\n" : "\r\n";
        auto lines = SplitLines(text, eol == LineEnding::CRLF);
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
    EXPECT_EQ(SplitLines(ReadFile(f.dir.file("empty.rules")), true).size(), 5u);
}

TEST(WriteGroup, FailureIsReportedAndLeavesTheOldFile) {
    Fixture f;
    f.policy.Groups.emplace_back().Name = "g";
    std::string error;
    EXPECT_FALSE(WriteGroup(f.policy, 1, &error));
    EXPECT_FALSE(error.empty());
    f.policy.PolicyDir = f.dir.str() + "/missing/";
    error.clear();
    EXPECT_FALSE(WriteGroup(f.policy, 0, &error));
    EXPECT_FALSE(error.empty());
    // A directory standing where the file should go cannot be replaced.
    f.policy.PolicyDir = f.dir.str();
    std::filesystem::create_directory(f.dir.file("g.rules"));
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
    FillGroupArr(again.policy, "round.rules", 1, 0);
    ASSERT_EQ(again.policy.Groups.size(), 1u);
    EXPECT_EQ(again.policy.Groups[0].Rules, f.policy.Groups[0].Rules);
    EXPECT_FALSE(again.policy.Groups[0].Modified.empty());
}

} // namespace
