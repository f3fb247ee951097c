/*
 * Tests the snort.conf writer by building lines from a Policy held in a fixture and checking the
 * header, the headings, section contents and their order. It also covers save-date formatting,
 * line terminators when the file is written to disk, and the custom-rule page operations, each
 * checked through what the writer then makes of the model. The section helper finds a heading,
 * skips it and its dash line, and gathers lines up to the next bare "#" separator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/EventLog.h"
#include "rules/Policy.h"
#include "snortconf/CustomRules.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"
#include "snortconf/SnortConfig.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

using Lines = std::vector<std::string>;

// Each test gets a fresh policy wired to its own settings. lines() always stamps the same date, so
// the header's date line is fixed.
struct WriterFixture : ::testing::Test {
    AppSettings settings;
    Policy policy;
    WriterFixture() {
        policy.env.settings = &settings;
        policy.SnortVersion = "2.3.2";
        // Tests start from the reset defaults, which DefaultsLayout shows still yield the standard
        // headings and a trailing threshold include.
        ResetSnortConfig(policy.Config);
    }
    Lines lines() const { return BuildSnortConfLines(policy, "Dec 05, 2026 3:07 PM"); }
    // The lines between a heading and the next "#" line.
    Lines section(const std::string& heading) const {
        Lines all = lines();
        auto it = std::find(all.begin(), all.end(), heading);
        // This sentinel differs from every real expected list, including the empty one, so a
        // missing heading fails instead of passing as an empty section.
        if (it == all.end()) return {"<no heading>"};
        it += 2; // heading and its dash line
        Lines out;
        // The walk stops at a bare "#" or at the end, so a section that has "#" separators inside
        // it comes back cut short.
        for (; it != all.end() && *it != "#"; ++it)
            out.push_back(*it);
        return out;
    }
};

bool Has(const Lines& l, const std::string& s) {
    return std::find(l.begin(), l.end(), s) != l.end();
}

TEST_F(WriterFixture, DefaultsLayout) {
    Lines l = lines();
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[0], "#--------------------------------------------------");
    EXPECT_EQ(l[1], "#   brackwell.example.org Snort 2.3.2 Ruleset");
    EXPECT_EQ(l[2], "#     Brackwell Version: 1.6.0 Build(61)");
    EXPECT_EQ(l[3], "# Current Database Updated -- Dec 05, 2026 3:07 PM");
    EXPECT_EQ(l[4], l[0]);
    EXPECT_EQ(l[5], "#");
    for (const char* h : {"## Variables", "## Preprocessor Support", "## Output Modules", "## Custom Rules",
                          "## Include Files"})
        EXPECT_TRUE(Has(l, h)) << h;
    // These headings are written only when they have content, and defaults have none for either.
    EXPECT_FALSE(Has(l, "## Command Line Options"));
    EXPECT_FALSE(Has(l, "## Custom Lines"));
    EXPECT_EQ(l.back(), "#include threshold.conf");
    // The section is empty because a "#" separator comes straight after the dash line; the
    // commented threshold include follows that separator.
    EXPECT_EQ(section("## Include Files"), Lines{});
}

// Entries with an empty name are dropped, and values are trimmed, so " any " is written as "any".
// A disabled variable gets a "#" prefix, and an empty value gives "var LONE" with no trailing
// space.
TEST_F(WriterFixture, VariablesAndRuleTypes) {
    policy.Config.Variables = {
        {"X", "y", false}, {"HOME_NET", " any ", true}, {"", "", true}, {"LONE", "", true}};
    policy.Config.RuleTypes = {
        {"x", true, {"type alert", "", "  "}}, {"", true, {"type log"}}, {"off", false, {"a"}}};
    EXPECT_EQ(section("## Variables"), (Lines{"#var X y", "var HOME_NET any", "var LONE"}));
    // Blank body lines are dropped and the others are indented one space. A disabled rule type has
    // every line commented, braces included, and the unnamed one is omitted.
    EXPECT_EQ(section("## Custom Rules"),
              (Lines{"ruletype x", "{", " type alert", "}", "#ruletype off", "#{", "# a", "#}"}));
}

TEST_F(WriterFixture, IncludeDirectoryPrefixes) {
    struct Case {
        const char* dir;
        const char* prefix;
    } cases[] = {{"/etc/snort", "/etc/snort/"},
                 {"/etc/snort/", "/etc/snort/"},
                 {"C:\\snort\\etc\\", "C:\\snort\\etc\\"},
                 {"C:\\snort\\etc", "C:\\snort\\etc\\"},
                 {"<Default>", ""},
                 {"  ", ""}};
    // A separator matching the path's style is added only when it is missing; "<Default>" and
    // blank input give no prefix.
    for (const Case& c : cases)
        EXPECT_EQ(IncludeDirPrefix(c.dir), c.prefix) << c.dir;

    policy.Config.Side.Classifications = {{"a", "b", "1"}};
    policy.Config.Side.ReferenceTypes = {{"bugtraq", "http://x/"}};
    policy.Config.Side.ClassificationDir = "/etc/snort";
    policy.Config.Side.ThresholdingEnabled = true;
    // An included group is written as an active include and an excluded one as commented out. An
    // empty BaseDir gives a bare file name.
    for (auto [name, dir, included] :
         {std::tuple{"web-cgi", "$RULE_PATH/", true}, std::tuple{"dos", "", false}}) {
        RuleGroup& g = policy.Groups.emplace_back();
        g.Name = name;
        g.BaseDir = dir;
        g.Included = included;
    }
    Lines l = lines();
    // The test reads to the end instead of calling section(), because the "#" separators inside
    // the include block would stop section() early.
    auto it = std::find(l.begin(), l.end(), "## Include Files");
    ASSERT_NE(it, l.end());
    EXPECT_EQ(
        Lines(it + 2, l.end()),
        (Lines{"include /etc/snort/classification.config", "include reference.config", "#",
               "include $RULE_PATH/web-cgi.rules", "#include dos.rules", "#", "include threshold.conf"}));
}

TEST_F(WriterFixture, OptionsAndCustomLinesSections) {
    policy.Config.Options.interface = "eth0";
    policy.Config.CustomLines = {"#preprocessor http_inspect: global", "output unified2: filename x"};
    EXPECT_EQ(section("## Command Line Options"), Lines{}); // the option text begins with "#"
    Lines l = lines();
    auto it = std::find(l.begin(), l.end(), "## Command Line Options");
    ASSERT_NE(it, l.end());
    // The option lines follow a "#" line, which is why section() above came back empty.
    EXPECT_EQ(*(it + 2), "#");
    EXPECT_EQ(*(it + 3), "config interface: eth0");
    EXPECT_EQ(section("## Custom Lines"), policy.Config.CustomLines);
    // Custom lines that are only blank count as no content, so the heading is omitted.
    policy.Config.CustomLines = {"", " "};
    EXPECT_FALSE(Has(lines(), "## Custom Lines"));
}

TEST(SaveDate, Format) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026. Hour 15 shows
    // as "3:07 PM"; the day is zero-padded and the hour is not.
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 5, t.tm_hour = 15, t.tm_min = 7;
    EXPECT_EQ(FormatSaveDate(t), "Dec 05, 2026 3:07 PM");
    // Hour 0 becomes 12 AM and hour 12 becomes 12 PM, the two edge cases of the 12-hour clock.
    t.tm_hour = 0, t.tm_mon = 0, t.tm_mday = 31;
    EXPECT_EQ(FormatSaveDate(t), "Jan 31, 2026 12:07 AM");
    t.tm_hour = 12;
    EXPECT_EQ(FormatSaveDate(t), "Jan 31, 2026 12:07 PM");
}

TEST_F(WriterFixture, FileEndsLinesWithTheChosenTerminator) {
    test::TempDir dir;
    for (LineEnding eol : {LineEnding::LF, LineEnding::CRLF}) {
        settings.FileFormat = eol;
        std::string error;
        ASSERT_TRUE(WriteSnortConf(policy, dir.file("snort.conf"), &error)) << error;
        std::string text = test::ReadFile(dir.file("snort.conf"));
        const auto lf = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        const auto cr = static_cast<size_t>(std::count(text.begin(), text.end(), '\r'));
        // With CRLF every '\n' has a '\r', so the counts match; with LF no '\r' may appear at all.
        EXPECT_EQ(cr, eol == LineEnding::CRLF ? lf : 0u);
        EXPECT_EQ(text.back(), '\n');
    }
    std::string error;
    // A path under a missing directory makes the write fail and fills in the error text.
    EXPECT_FALSE(WriteSnortConf(policy, dir.file("no/such/dir/snort.conf"), &error));
    EXPECT_FALSE(error.empty());
}

// What the page operations do to the model, seen through what the writer makes of it.
TEST_F(WriterFixture, CustomRulePageOperations) {
    // The new type's index is returned. It starts disabled, named "<New_Custom_Rules>" with an
    // empty body, and marks the policy changed.
    size_t added = AddCustomRuleType(policy);
    EXPECT_TRUE(policy.PolicyChanged);
    EXPECT_EQ(section("## Custom Rules"), (Lines{"#ruletype <New_Custom_Rules>", "#{", "#}"}));

    policy.PolicyChanged = false;
    // Renaming to an empty name still returns true and marks the policy changed, but keeps the
    // placeholder name.
    EXPECT_TRUE(RenameCustomRuleType(policy, added, ""));
    EXPECT_TRUE(policy.PolicyChanged);
    EXPECT_EQ(policy.Config.RuleTypes[added].Name, "<New_Custom_Rules>");
    RenameCustomRuleType(policy, added, "alarm");
    SetCustomRuleTypeEnabled(policy, added, true);
    // The body text comes back verbatim, CRLFs and blank line included, while the writer drops the
    // blank line and indents the rest.
    SetCustomRuleBodyText(policy, added, "type alert\r\n\r\noutput alert_fast: a.txt\r\n");
    EXPECT_EQ(CustomRuleBodyText(policy.Config.RuleTypes[added]),
              "type alert\r\n\r\noutput alert_fast: a.txt\r\n");
    EXPECT_EQ(section("## Custom Rules"),
              (Lines{"ruletype alarm", "{", " type alert", " output alert_fast: a.txt", "}"}));

    // An index past the end returns false and changes nothing.
    EXPECT_FALSE(DeleteCustomRuleType(policy, 5));
    EXPECT_TRUE(DeleteCustomRuleType(policy, added));
    EXPECT_EQ(section("## Custom Rules"), Lines{});

    policy.PolicyChanged = false;
    // The text is split on CRLF and joined back with CRLF. Unlike the rule-type edits, this does
    // not set PolicyChanged.
    SetCustomLinesText(policy, "a b\r\nc d");
    EXPECT_EQ(policy.Config.CustomLines, (Lines{"a b", "c d"}));
    EXPECT_EQ(CustomLinesText(policy), "a b\r\nc d");
    EXPECT_FALSE(policy.PolicyChanged);
}

TEST(CustomRulePage, LogsEnableAndAdd) {
    AppSettings settings;
    settings.LogLocal = 2; // keep verbose entries
    EventLog log;
    log.attach(&settings, nullptr, nullptr);
    Policy policy;
    policy.env.log = &log;
    policy.env.settings = &settings;
    size_t i = AddCustomRuleType(policy);
    SetCustomRuleTypeEnabled(policy, i, true);
    SetCustomRuleTypeEnabled(policy, i, false);
    // Adding logs one entry and each enable or disable logs one more. Those two join the label and
    // the name with no space between them.
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(log.entries()[0].Description, "Added new Custom Rule");
    EXPECT_EQ(log.entries()[1].Description, "Enabled Custom Rule<New_Custom_Rules>");
    EXPECT_EQ(log.entries()[2].Description, "Disabled Custom Rule<New_Custom_Rules>");
}

} // namespace
} // namespace bw
