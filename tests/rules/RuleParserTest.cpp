/*
 * Checks how FillRuleArr turns one rule line into a RuleEntry and how FormatRule prints it back. A
 * table of single lines, each parsed into the empty group of a fresh policy, is compared field by
 * field through Describe. The other tests cover local sid numbering from the policy counter, the
 * pending comment, choosing the group by name, and overwriting an entry in place with or without
 * clearnode. They also cover a closed editor and the event log entries of rules marked Bold.
 * FormatRule is checked for its option order, for what it leaves out, and for lines that parse
 * back to the same fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RuleTestUtil.h"
#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "support/ScriptedPrompter.h"

using namespace bw;
using bw::test::Describe;
using bw::test::PolicyWithGroups;

namespace {

// One table row holds a test name, the rule line, and the expected Describe string of the single
// entry it yields. For example, a sid that is not a number, or one beyond 32 bits, is replaced by
// 1000001, the first value above the fresh policy's counter of 1000000.
struct ParseCase {
    const char* name;
    const char* line;
    const char* fields;
};

// Each line parsed alone into an empty group of a just-opened policy.
const ParseCase kCases[] = {
    {"hash space disables", R"(# alert tcp any any -> any any (msg:"x"; sid:5; rev:1;))",
     "D|alert|tcp|any|any|->|any|any|x|||5|1|||"},
    {"double hash alert disables", R"(##alert tcp any any -> any any (msg:"x"; sid:5;))",
     "D|alert|tcp|any|any|->|any|any|x|||5|0|||"},
    {"double hash space alert disables", R"(## alert tcp any any -> any any (msg:"x"; sid:5;))",
     "D|alert|tcp|any|any|->|any|any|x|||5|0|||"},
    {"last option without semicolon is kept", R"(alert tcp any any -> any any (msg:"x"; ack:0; sid:5))",
     "E|alert|tcp|any|any|->|any|any|x|||5|0|||ack:0;"},
    {"last detection option without semicolon is kept",
     R"(alert tcp any any -> any any (msg:"x"; sid:5; ack:0 ) )",
     "E|alert|tcp|any|any|->|any|any|x|||5|0|||ack:0;"},
    {"sid below local range kept", R"(alert tcp a b -> c d (msg:"x"; sid:999999;))",
     "E|alert|tcp|a|b|->|c|d|x|||999999|0|||"},
    {"sid above local range kept", R"(alert tcp a b -> c d (msg:"x"; sid:2000001;))",
     "E|alert|tcp|a|b|->|c|d|x|||2000001|0|||"},
    {"local sid 1000000 kept", R"(alert tcp a b -> c d (msg:"x"; sid:1000000;))",
     "E|alert|tcp|a|b|->|c|d|x|||1000000|0|||"},
    {"local sid 1500000 kept", R"(alert tcp a b -> c d (msg:"x"; sid:1500000;))",
     "E|alert|tcp|a|b|->|c|d|x|||1500000|0|||"},
    {"local sid 2000000 kept", R"(alert tcp a b -> c d (msg:"x"; sid:2000000;))",
     "E|alert|tcp|a|b|->|c|d|x|||2000000|0|||"},
    {"sid not a number renumbered", R"(alert tcp a b -> c d (msg:"x"; sid:12a;))",
     "E|alert|tcp|a|b|->|c|d|x|||1000001|0|||"},
    {"sid beyond 32 bits renumbered", R"(alert tcp a b -> c d (msg:"x"; sid:4294967296;))",
     "E|alert|tcp|a|b|->|c|d|x|||1000001|0|||"},
    {"rev beyond 16 bits kept", R"(alert tcp a b -> c d (msg:"x"; sid:7; rev:53660;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|53660|||"},
    {"rev beyond 32 bits ignored", R"(alert tcp a b -> c d (msg:"x"; sid:7; rev:4294967296;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|0|||"},
    {"negative rev taken", R"(alert tcp a b -> c d (msg:"x"; sid:7; rev:-3;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|-3|||"},
    {"IDS name cut between slashes", R"(alert tcp a b -> c d (msg:"IDS123/web-cgi/foo"; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|web-cgi|||7|0|||"},
    {"IDS name with one slash", R"(alert tcp a b -> c d (msg:"IDS552/web-iis_isapi-overflow-ida"; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|web-iis_isapi-overflow-ida|||7|0|||"},
    {"IDS without slash kept", R"(alert tcp a b -> c d (msg:"IDS without slash"; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|IDS without slash|||7|0|||"},
    {"space after msg colon", R"(alert tcp a b -> c d (msg: "spaced"; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|spaced|||7|0|||"},
    {"reference system lower cased, id as written",
     R"(alert tcp a b -> c d (msg:"x"; reference:CVE,CAN-2003-0001; reference:url,www.Example.com/Path/A.html; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|0||cve,CAN-2003-0001 url,www.Example.com/Path/A.html|"},
    {"reference id keeps colons", R"(alert tcp a b -> c d (msg:"x"; reference:nessus,a:b; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|0||nessus,a:b|"},
    {"reference url keeps port",
     R"(alert tcp a b -> c d (msg:"x"; reference:url,http://host:8080/a; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|0||url,http://host:8080/a|"},
    {"reference url keeps commas", R"(alert tcp a b -> c d (msg:"x"; reference:url,a.com/p?x=1,2; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|0||url,a.com/p?x=1,2|"},
    {"reference without comma", R"(alert tcp a b -> c d (msg:"x"; reference:bugtraq; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|0||bugtraq,|"},
    {"known keywords",
     R"(alert tcp a b -> c d (msg:"x"; classtype:web-application-attack; priority:2; idmef:web; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x|web-application-attack|2|7|0|web||"},
    {"value keeps colons", R"(alert tcp a b -> c d (msg:"x"; priority: a:b ; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x||a:b|7|0|||"},
    {"reverse direction turned round", R"(alert tcp $HOME_NET 80 <- $EXTERNAL_NET any (msg:"x"; sid:7;))",
     "E|alert|tcp|$EXTERNAL_NET|any|->|$HOME_NET|80|x|||7|0|||"},
    {"action and protocol lower cased", R"(ALERT TCP $Home_Net ANY -> Any 80 (msg:"x"; sid:7;))",
     "E|alert|tcp|$Home_Net|ANY|->|Any|80|x|||7|0|||"},
    {"two spaces read as one", R"(alert  tcp a  b -> c d (msg:"x"; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|0|||"},
    {"three spaces become two and shift", R"(alert   tcp a b -> c d (msg:"x"; sid:7;))",
     "E|alert||tcp|a|b|->|c|x|||7|0|||"},
    {"tab is not a separator", "alert\ttcp a b -> c d (msg:\"x\"; sid:7;)",
     "E|alert\ttcp|a|b|->|c|d||x|||7|0|||"},
    {"escaped semicolon joins", R"(alert tcp a b -> c d (msg:"x"; content:"a\;b"; nocase; sid:7;))",
     R"(E|alert|tcp|a|b|->|c|d|x|||7|0|||content:"a\;b"; nocase;)"},
    {"escaped semicolon in msg", R"(alert tcp a b -> c d (msg:"a\; b"; sid:7;))",
     R"(E|alert|tcp|a|b|->|c|d|a\; b|||7|0|||)"},
    {"escape before last piece keeps option", R"(alert tcp a b -> c d (msg:"x"; sid:7; content:"a\;b"))",
     R"(E|alert|tcp|a|b|->|c|d|x|||7|0|||content:"a\;b";)"},
    {"keywords are case-sensitive", R"(alert tcp a b -> c d (msg:"x"; SID:9; sid:7;))",
     "E|alert|tcp|a|b|->|c|d|x|||7|0|||SID:9;"},
    {"unknown options keep order and text",
     R"(alert tcp a b -> c d (msg:"x";  flow:to_server,established ; content:"GET";nocase;  sid:7;))",
     R"(E|alert|tcp|a|b|->|c|d|x|||7|0|||flow:to_server,established; content:"GET"; nocase;)"},
    {"no parenthesis gives blank entry", "alert tcp a b -> c d msg:x",
     "E|alert|tcp|a|b|->|c|d||||1000001|0|||"},
    {"short header leaves fields empty", R"(alert tcp (msg:"x"; sid:7;))", "E|alert|tcp||||||x|||7|0|||"},
    {"header-less rule", R"(alert ( msg:"DECODE"; sid:7; gid:116;))",
     "E|alert|||||||DECODE|||7|0|||gid:116;"},
    {"empty msg", R"(alert tcp a b -> c d (msg:""; sid:7;))", "E|alert|tcp|a|b|->|c|d||||7|0|||"},
    {"truncated msg", R"(alert tcp a b -> c d (msg:;sid:7;))", "E|alert|tcp|a|b|->|c|d||||7|0|||"},
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Fields) {
    Policy p = PolicyWithGroups({"g"});
    ASSERT_TRUE(FillRuleArr(p, "g", GetParam().line, false));
    ASSERT_EQ(p.Groups[0].Rules.size(), 1u);
    EXPECT_EQ(Describe(p.Groups[0].Rules[0]), GetParam().fields);
}

// Turns each case name into a valid test name by replacing every character that is not
// alphanumeric with '_', so "sid beyond 32 bits renumbered" becomes
// "sid_beyond_32_bits_renumbered".
INSTANTIATE_TEST_SUITE_P(Rules, ParseTable, ::testing::ValuesIn(kCases), [](const auto& row) {
    std::string n = row.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(RuleParser, LocalIdsCountFromTheCounterInReadingOrder) {
    Policy p = PolicyWithGroups({"a", "b"});
    FillRuleArr(p, "a", R"(alert tcp a b -> c d (msg:"one";))", false);
    FillRuleArr(p, "b", R"(alert tcp a b -> c d (msg:"two"; sid:1200000;))", false);
    FillRuleArr(p, "a", R"(alert tcp a b -> c d (msg:"three"; sid:42;))", false);
    // "one" has no sid and takes 1000001. "two" brings 1200000, which is inside the local range
    // and lifts the counter. "three" brings 42, which is below the range and leaves the counter
    // alone, so the next id handed out is 1200001.
    EXPECT_EQ(p.Groups[0].Rules[0].Sid, 1000001);
    EXPECT_EQ(p.Groups[1].Rules[0].Sid, 1200000);
    EXPECT_EQ(p.Groups[0].Rules[1].Sid, 42);
    EXPECT_EQ(p.NextSid, 1200000);
    EXPECT_EQ(TakeNextSid(p), 1200001);
}

TEST(RuleParser, PendingCommentBecomesCommentOfNextRuleOnly) {
    Policy p = PolicyWithGroups({"g"});
    p.PendingComment = "  why this rule  ";
    FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"one"; sid:1;))", false);
    FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"two"; sid:2;))", false);
    // Surrounding blanks are trimmed and the text becomes a "## " line on the next rule parsed;
    // the field is then emptied, so the rule after it gets no comment.
    EXPECT_EQ(p.Groups[0].Rules[0].Comment, "## why this rule\n");
    EXPECT_EQ(p.Groups[0].Rules[1].Comment, "");
    EXPECT_EQ(p.PendingComment, "");
}

TEST(RuleParser, FirstGroupOfTheNameIsUsedAndUnknownNameChangesNothing) {
    Policy p = PolicyWithGroups({"web", "web"});
    // With two groups of the same name, the rule goes to the first one.
    EXPECT_TRUE(FillRuleArr(p, "web", R"(alert tcp a b -> c d (msg:"x"; sid:1;))", false));
    EXPECT_EQ(p.Groups[0].Rules.size(), 1u);
    EXPECT_EQ(p.Groups[1].Rules.size(), 0u);
    // Names match case-sensitively; a failed call adds nothing and draws no local sid, so the
    // counter stays at 1000000.
    EXPECT_FALSE(FillRuleArr(p, "WEB", R"(alert tcp a b -> c d (msg:"x";))", false));
    EXPECT_EQ(p.NextSid, 1000000);
}

TEST(RuleParser, FirstRuleTakesTheBlankEntrysPlaceAsAFreshEntry) {
    Policy p = PolicyWithGroups({"g"});
    // An unreadable line leaves a blank entry with junk options.
    FillRuleArr(p, "g", R"(alert tcp a b -> c d (xmsg:"x"; content:"junk"; sid:99;))", false);
    ASSERT_EQ(p.Groups[0].Rules.size(), 1u);
    ASSERT_TRUE(p.Groups[0].Rules[0].Msg.empty());
    // A group holding only a blank entry has that entry replaced rather than added to. Nothing of
    // the junk options or of sid:99 survives, and the rule without a sid takes 1000001.
    FillRuleArr(p, "g", R"(alert udp a b -> c d (msg:"real";))", false);
    ASSERT_EQ(p.Groups[0].Rules.size(), 1u);
    EXPECT_EQ(Describe(p.Groups[0].Rules[0]), "E|alert|udp|a|b|->|c|d|real|||1000001|0|||");
    // With a rule in the group the next one is appended.
    FillRuleArr(p, "g", R"(alert udp a b -> c d (msg:"more"; sid:3;))", false);
    EXPECT_EQ(p.Groups[0].Rules.size(), 2u);
}

TEST(RuleParser, OverwriteInPlaceAfterClearnode) {
    Policy p = PolicyWithGroups({"g"});
    p.PendingComment = "info";
    FillRuleArr(
        p, "g",
        R"(alert tcp a b -> c d (msg:"old"; content:"a"; reference:cve,1; classtype:x; priority:1; sid:5; rev:1;))",
        false);
    FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"second"; sid:6;))", false);
    p.PendingComment = "not taken";
    // Empties the classtype, references and options of rule 0 in group 0, while Msg, Priority,
    // Sid, Rev and Comment stay, as the Describe line below shows.
    clearnode(p, 0, 0);
    const RuleEntry& e = p.Groups[0].Rules[0];
    EXPECT_EQ(Describe(e), "E|alert|tcp|a|b|->|c|d|old||1|5|1|||");
    // The trailing 0 overwrites rule 0 instead of adding a rule; the leading '#' disables it, and
    // true marks it as typed, which sets Bold.
    ASSERT_TRUE(FillRuleArr(
        p, "g", R"(#alert udp e f -> g h (msg:"new"; content:"b"; reference:bugtraq,2; rev:3;))", true, 0));
    // Msg, Comment, Sid and Priority stay; the rest comes from the new text.
    EXPECT_EQ(Describe(e), R"(D|alert|udp|e|f|->|g|h|old||1|5|3||bugtraq,2|content:"b";)");
    EXPECT_EQ(e.Comment, "## info\n");
    EXPECT_TRUE(e.Bold);
    // The pending "not taken" is dropped rather than attached, and the group still holds two
    // rules.
    EXPECT_EQ(p.PendingComment, "");
    EXPECT_EQ(p.Groups[0].Rules.size(), 2u);
}

TEST(RuleParser, OverwriteWithoutClearnodeAccumulatesOptions) {
    Policy p = PolicyWithGroups({"g"});
    FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"m"; content:"a"; sid:5;))", false);
    FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"m"; content:"b"; sid:5;))", false, 0);
    // Without clearnode the new options are appended to the old ones, with no blank between them.
    EXPECT_EQ(p.Groups[0].Rules[0].Options, R"(content:"a";content:"b";)");
}

TEST(RuleParser, OverwriteIndexOutsideTheGroupChangesNothing) {
    Policy p = PolicyWithGroups({"g"});
    FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"m"; sid:5;))", false);
    const RuleEntry before = p.Groups[0].Rules[0];
    // Index 1 is past the only rule, so the call fails and the entry is left exactly as it was.
    EXPECT_FALSE(FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"n"; sid:6;))", false, 1));
    EXPECT_EQ(p.Groups[0].Rules[0], before);
    // Overwriting without clearnode takes the sid of the new text, 6, while the old entry's
    // message "m" stays.
    EXPECT_TRUE(FillRuleArr(p, "g", R"(alert udp a b -> c d (msg:"n"; sid:6;))", false, 0));
    EXPECT_EQ(p.Groups[0].Rules.size(), 1u);
    EXPECT_EQ(p.Groups[0].Rules[0].Sid, 6);
    EXPECT_EQ(p.Groups[0].Rules[0].Msg, before.Msg);
    clearnode(p, 0, 7); // out of range: nothing happens
    clearnode(p, 3, 0);
}

TEST(RuleParser, ParseStopsWhenTheEditorIsClosed) {
    Policy p = PolicyWithGroups({"g"});
    bw::test::ScriptedPrompter prompter;
    prompter.editorIsOpen = false;
    p.env.prompter = &prompter;
    FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"m"; sid:5;))", false);
    // With the editor closed, the line still yields one entry, but it stays blank: it has no
    // message and sid 0, so no local sid is drawn.
    ASSERT_EQ(p.Groups[0].Rules.size(), 1u);
    EXPECT_EQ(p.Groups[0].Rules[0].Msg, "");
    EXPECT_EQ(p.Groups[0].Rules[0].Sid, 0);
}

TEST(FormatRule, PrintsTheNormalisedLine) {
    Policy p = PolicyWithGroups({"g"});
    FillRuleArr(
        p, "g",
        R"(alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:"WEB-CGI x access"; rev:2; classtype:web-application-attack; reference:bugtraq,1234; flow:to_server,established; content:"/cgi-bin/x";))",
        false);
    RuleEntry& e = p.Groups[0].Rules[0];
    // Setting the sid after parsing shows that the printer uses the field, not the number the line
    // was first given.
    e.Sid = 1000003;
    // The normal order is the header, then msg, then unknown options as read, then references and
    // classtype, with sid and rev last. Fields are joined by "; ", and rev:2 moves after sid even
    // though it was written first.
    EXPECT_EQ(
        FormatRule(e),
        R"(alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:"WEB-CGI x access"; flow:to_server,established; content:"/cgi-bin/x"; reference:bugtraq,1234; classtype:web-application-attack; sid:1000003; rev:2;))");
    e.Enabled = false;
    // A disabled rule is printed with '#' directly before the action, with no blank between.
    EXPECT_TRUE(FormatRule(e).starts_with("#alert tcp "));
}

TEST(FormatRule, SkipsEmptyFieldsAndBlankEntries) {
    RuleEntry e;
    // A default entry has no Msg and prints as the empty string.
    EXPECT_EQ(FormatRule(e), "");
    e.Msg = "m";
    e.Enabled = true;
    e.Action = "alert";
    // References with an empty id or a blank system are dropped, so only cve,1 is printed; options
    // made only of blanks are dropped too.
    e.References = {{"url", ""}, {" ", "x"}, {"cve", "1"}};
    e.Idmef = "web";
    e.Priority = "3";
    e.Options = "  ";
    // Header-less rules (decoder and preprocessor rules) are written without a run of blanks.
    EXPECT_EQ(FormatRule(e), R"(alert (msg:"m"; reference:cve,1; idmef:web; priority:3;))");
}

TEST(FormatRule, PrintedRuleParsesBackToTheSameFields) {
    // The lines stress the printer with an escaped semicolon, a url reference holding a port and a
    // comma, a disabled "<>" rule with a local sid, and a "<-" rule without a sid that the parser
    // turns round.
    const char* lines[] = {
        R"(alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:"x"; flow:established; content:"a\;b"; reference:url,http://h:8080/a,b; classtype:c; priority:p; idmef:web; sid:12; rev:3;))",
        R"(#log udp any any <> any 53 (msg:"dns"; sid:1500000;))",
        R"(pass icmp any any <- any any (msg:"swapped";))",
    };
    Policy first = PolicyWithGroups({"g"});
    Policy second = PolicyWithGroups({"g"});
    for (const char* l : lines) {
        FillRuleArr(first, "g", l, false);
        // The sidless third line gets 1500001 from the first policy's counter, which sid:1500000
        // raised. FormatRule prints that sid explicitly, so the second policy reads the same
        // number back.
        FillRuleArr(second, "g", FormatRule(first.Groups[0].Rules.back()), false);
        EXPECT_EQ(Describe(second.Groups[0].Rules.back()), Describe(first.Groups[0].Rules.back())) << l;
    }
}

} // namespace

namespace {

TEST(RuleParser, BoldRulesAreLoggedAsVerboseInformation) {
    for (int level : {1, 2}) {
        AppSettings settings;
        settings.LogLocal = level; // 2 keeps verbose entries, 1 drops them
        EventLog log;
        log.attach(&settings, nullptr, nullptr);
        // A fixed clock keeps each entry's stamp independent of when the test runs.
        log.clock = [] { return std::pair<std::string, std::string>("12/15/26", "06:00 AM"); };
        Policy p = PolicyWithGroups({"g"});
        p.env.log = &log;
        FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"read"; sid:1;))", false);
        FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"typed"; sid:2;))", true);
        // Overwriting rule 0 keeps its message, so the update is logged under "read", not
        // "ignored".
        FillRuleArr(p, "g", R"(alert tcp a b -> c d (msg:"ignored"; sid:3; rev:2;))", true, 0);
        if (level == 1) {
            EXPECT_TRUE(log.entries().empty());
            continue;
        }
        // At level 2 only the two typed calls are logged, in call order; the rule read with false
        // adds no entry.
        ASSERT_EQ(log.entries().size(), 2u);
        EXPECT_EQ(log.entries()[0].Description, "Added Rule: typed");
        EXPECT_EQ(log.entries()[1].Description, "Updated Rule: read");
        for (const auto& e : log.entries()) {
            EXPECT_EQ(e.Icon, 2);
            EXPECT_EQ(e.Type, "Information");
        }
        EXPECT_TRUE(p.Groups[0].Rules[1].Bold);
        EXPECT_TRUE(p.Groups[0].Rules[0].Bold); // overwritten with Bold set
    }
}

} // namespace
