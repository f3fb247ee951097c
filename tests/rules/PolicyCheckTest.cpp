#include <gtest/gtest.h>

#include "app/App.h"
#include "app/EventLog.h"
#include "rules/Policy.h"
#include "rules/PolicyCheck.h"
#include "rules/PolicyIO.h"
#include "rules/RulesFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

using namespace bw;
using bw::test::ScriptedPrompter;

namespace {

struct CheckFixture : ::testing::Test {
    ScriptedPrompter prompter;
    AppSettings settings;
    EventLog log;
    Policy policy;
    test::TempDir dir;

    CheckFixture() {
        settings.LogLocal = 2; // keep verbose entries
        log.attach(&settings, nullptr, &prompter);
        policy.env = PolicyEnv{&prompter, &log, &settings, true};
        policy.PolicyDir = dir.str() + "/";
    }

    void addVar(const std::string& name) { policy.Config.Variables.push_back({name, "any", true}); }
    void addClass(const std::string& name) {
        policy.Config.Side.Classifications.push_back({name, "desc " + name, "2"});
    }
    // Reads a rules file made of the given rule lines as group `name`.
    void readGroup(const std::string& name, const std::vector<std::string>& rules) {
        std::string text = "# header\n";
        for (const auto& r : rules)
            text += r + "\n";
        test::WriteFile(dir.file(name + ".rules"), text);
        ReadRulesGroup(policy, name + ".rules", true, RulesFileSource::Include);
    }
    const RuleGroup& group(const std::string& name) {
        for (const auto& g : policy.Groups)
            if (g.Name == name) return g;
        throw std::runtime_error("no group " + name);
    }
    bool logged(const std::string& text) const {
        for (const auto& e : log.entries())
            if (e.Description == text) return true;
        return false;
    }
};

RuleEntry Rule(std::int32_t sid, const std::string& msg = "m", const std::string& src = "$HOME_NET",
               const std::string& dst = "$EXTERNAL_NET", const std::string& classtype = "misc-activity") {
    RuleEntry e;
    e.Action = "alert";
    e.Protocol = "tcp";
    e.SrcAddr = src;
    e.SrcPort = "any";
    e.Direction = "->";
    e.DstAddr = dst;
    e.DstPort = "any";
    e.Msg = msg;
    e.Sid = sid;
    e.Classtype = classtype;
    e.Enabled = true;
    return e;
}

RuleGroup Group(const std::string& name, std::vector<RuleEntry> rules) {
    RuleGroup g;
    g.Name = name;
    g.Included = true;
    g.Rules = std::move(rules);
    return g;
}

const std::string kDnsRule1 = "alert udp $DNS_SERVERS 53 -> $EXTERNAL_NET any (msg:\"one\"; sid:11; rev:1;)";
const std::string kDnsRule2 = "alert udp $EXTERNAL_NET any -> $DNS_SERVERS 53 (msg:\"two\"; sid:12; rev:1;)";

} // namespace

// --- variables while reading ---

TEST_F(CheckFixture, VariableLookupIgnoresCaseButTheCheckDoesNot) {
    addVar("home_net");
    addVar("EXTERNAL_NET");
    readGroup("web", {"alert tcp $HOME_NET any -> $EXTERNAL_NET 80 (msg:\"x\"; sid:5; rev:1;)"});
    EXPECT_TRUE(prompter.prompts.empty());
    ASSERT_EQ(group("web").Rules.size(), 1u);
    EXPECT_EQ(group("web").Rules[0].SrcAddr, "$HOME_NET");

    std::vector<std::string> report;
    CheckVars(policy, report);
    EXPECT_EQ(report, std::vector<std::string>{"Unknown Variable : HOME_NET in SID: 5"});
}

TEST_F(CheckFixture, ChangedVariableIsRememberedForLaterRulesAndSaved) {
    addVar("HOME_NET");
    addVar("EXTERNAL_NET");
    addVar("HOME_NET"); // listed once in the dialog
    prompter.answerNewVar({NewVarAnswer::Choice::Change, "HOME_NET"});
    readGroup("dns", {kDnsRule1, kDnsRule2});

    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].kind, "newvar");
    EXPECT_EQ(prompter.prompts[0].text, "DNS_SERVERS");
    EXPECT_EQ(prompter.prompts[0].choices, (std::vector<std::string>{"HOME_NET", "EXTERNAL_NET"}));
    const auto& rules = group("dns").Rules;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].SrcAddr, "$HOME_NET");
    EXPECT_EQ(rules[1].DstAddr, "$HOME_NET");
    EXPECT_EQ(policy.VarSubstitutions,
              (std::vector<std::pair<std::string, std::string>>{{"DNS_SERVERS", "HOME_NET"}}));
    EXPECT_TRUE(policy.PolicyChanged);

    ASSERT_TRUE(WriteGroup(policy, 0));
    std::string written = test::ReadFile(dir.file("dns.rules"));
    EXPECT_EQ(written.find("DNS_SERVERS"), std::string::npos);
    EXPECT_NE(written.find("alert udp $HOME_NET 53 -> $EXTERNAL_NET any (msg:\"one\";"), std::string::npos);
}

TEST_F(CheckFixture, AddedVariableIsDefinedAndClosingAsksAgain) {
    addVar("EXTERNAL_NET");
    prompter.answerNewVar({NewVarAnswer::Choice::Add, ""});
    readGroup("dns", {kDnsRule1, kDnsRule2});
    ASSERT_EQ(prompter.prompts.size(), 1u);
    ASSERT_EQ(policy.Config.Variables.size(), 2u);
    EXPECT_EQ(policy.Config.Variables[1], (SnortVariable{"DNS_SERVERS", "any", true}));
    EXPECT_TRUE(logged("Added Variable:DNS_SERVERS"));
    EXPECT_EQ(group("dns").Rules[1].DstAddr, "$DNS_SERVERS");

    // Closing the dialog records nothing: the next rule asks again and keeps its word.
    Policy other;
    other.env = policy.env;
    other.Config.Variables.push_back({"EXTERNAL_NET", "any", true});
    prompter.answerNewVar({}).answerNewVar({});
    std::string l1 = kDnsRule1, l2 = kDnsRule2;
    ResolveUnknownVars(other, l1);
    ResolveUnknownVars(other, l2);
    EXPECT_EQ(prompter.prompts.size(), 3u);
    EXPECT_EQ(l1.rfind("alert udp $DNS_SERVERS 53 -> $EXTERNAL_NET any (", 0), 0u);
    EXPECT_TRUE(other.VarSubstitutions.empty());
    EXPECT_FALSE(other.PolicyChanged);
}

TEST_F(CheckFixture, LinesTheResolverLeavesAlone) {
    // "$any", fewer than five header words, port variables: no question.
    const std::string fourWords = "alert tcp $X any (msg:\"b\"; sid:2;)";
    for (std::string line : {std::string("alert tcp $any any -> $any any (msg:\"a\"; sid:1;)"), fourWords,
                             std::string("#alert tcp any $P1 -> any $P2 (msg:\"c\"; sid:3;)")}) {
        ResolveUnknownVars(policy, line);
        if (line.find("$X") != std::string::npos) {
            EXPECT_EQ(line, fourWords);
        }
    }
    EXPECT_TRUE(prompter.prompts.empty());

    // Counted from the end: a leading "#" word does not shift the addresses.
    addVar("A");
    policy.VarSubstitutions.push_back({"OLD", "A"});
    std::string line = "# alert tcp $OLD any -> $OLD any (msg:\"d\"; sid:4;)";
    ResolveUnknownVars(policy, line);
    EXPECT_EQ(line, "# alert tcp $A any -> $A any (msg:\"d\"; sid:4;)");
}

TEST_F(CheckFixture, WithoutQuestionsUnknownNamesStayAsTheyAre) {
    policy.env.interactive = false;
    std::string line = kDnsRule1;
    ResolveUnknownVars(policy, line);
    EXPECT_EQ(line, kDnsRule1);
    EXPECT_EQ(ResolveUnknownClasstype(policy, "Bad-Class"), "Bad-Class");
    EXPECT_TRUE(prompter.prompts.empty());
}

// --- classtypes while reading ---

TEST_F(CheckFixture, KnownClasstypeIsStoredInLowerCase) {
    addClass("attempted-admin");
    readGroup("x", {"alert tcp any any -> any any (msg:\"x\"; classtype:Attempted-Admin; sid:5;)"});
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_EQ(group("x").Rules[0].Classtype, "attempted-admin");
}

TEST_F(CheckFixture, RemoveClassificationDropsItFromEveryRule) {
    addClass("b-known");
    addClass("a-known");
    addClass("A-KNOWN");
    prompter.answerNewClass({NewClassAnswer::Choice::Remove, ""});
    readGroup("x", {"alert tcp any any -> any any (msg:\"one\"; classtype:bad-class; sid:5;)",
                    "alert tcp any any -> any any (msg:\"two\"; classtype:Bad-Class; sid:6;)"});
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].text, "bad-class");
    // Sorted, each name once.
    EXPECT_EQ(prompter.prompts[0].choices, (std::vector<std::string>{"A-KNOWN", "a-known", "b-known"}));
    EXPECT_EQ(group("x").Rules[0].Classtype, "");
    EXPECT_EQ(group("x").Rules[1].Classtype, "");
}

TEST_F(CheckFixture, ClassDialogAnswers) {
    addClass("misc-attack");
    // Change: remembered; later values match it ignoring case.
    prompter.answerNewClass({NewClassAnswer::Choice::Change, "misc-attack"});
    EXPECT_EQ(ResolveUnknownClasstype(policy, "Odd"), "misc-attack");
    EXPECT_EQ(ResolveUnknownClasstype(policy, "ODD"), "misc-attack");

    // Add: the classification editor gets the name, not editable; OK adds it.
    ScriptedPrompter::ClassEdit ok{true, {"new-one", "New one", "3"}};
    prompter.answerNewClass({NewClassAnswer::Choice::Add, ""}).answerClassification(ok);
    EXPECT_EQ(ResolveUnknownClasstype(policy, "New-One"), "new-one");
    const auto& edit = prompter.prompts.back();
    EXPECT_EQ(edit.kind, "classification");
    EXPECT_EQ(edit.text, "new-one");
    EXPECT_EQ(edit.title, "Add Classification");
    EXPECT_EQ(edit.choices, std::vector<std::string>{"fixed"});
    EXPECT_EQ(policy.Config.Side.Classifications.back(), (Classification{"new-one", "New one", "3"}));

    // Add, then Cancel in the editor: the pair is recorded all the same, nothing is added.
    prompter.answerNewClass({NewClassAnswer::Choice::Add, ""}).answerClassification({});
    EXPECT_EQ(ResolveUnknownClasstype(policy, "ghost"), "ghost");
    EXPECT_EQ(ResolveUnknownClasstype(policy, "ghost"), "ghost");
    EXPECT_EQ(policy.Config.Side.Classifications.size(), 2u);

    // Closed: no classtype, and the next rule asks again.
    prompter.answerNewClass({}).answerNewClass({});
    EXPECT_EQ(ResolveUnknownClasstype(policy, "again"), "");
    EXPECT_EQ(ResolveUnknownClasstype(policy, "again"), "");
    EXPECT_EQ(prompter.pending(), 0u);
    EXPECT_EQ(policy.ClassSubstitutions.size(), 3u);
}

// --- duplicate SIDs ---

TEST_F(CheckFixture, DuplicateRenumbering) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::int32_t>> groups; // the SIDs of each group
        std::vector<std::string> report;
        std::vector<std::vector<std::int32_t>> after;
    };
    const std::vector<Case> cases = {
        {"groups 0 and 3",
         {{1001, 7}, {8}, {9}, {1001}},
         {"Duplicate SID: 1001 Setting SID Value to: 1000001"},
         {{1000001, 7}, {8}, {9}, {1001}}},
        {"the two smallest",
         {{9, 3}, {3}},
         {"Duplicate SID: 3 Setting SID Value to: 1000001"},
         {{9, 1000001}, {3}}},
        {"three alike: one per run",
         {{4, 4}, {4}},
         {"Duplicate SID: 4 Setting SID Value to: 1000001"},
         {{1000001, 4}, {4}}},
        {"single rule, nothing", {{42}}, {}, {{42}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        policy.Groups.clear();
        policy.NextSid = 1000000;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            std::vector<RuleEntry> rules;
            for (auto sid : c.groups[g])
                rules.push_back(Rule(sid, "r" + std::to_string(sid)));
            policy.Groups.push_back(Group("g" + std::to_string(g), rules));
        }
        std::vector<std::string> report;
        SortSids(policy, "CheckPolicy", &report);
        EXPECT_EQ(report, c.report);
        for (size_t g = 0; g < c.after.size(); ++g)
            for (size_t r = 0; r < c.after[g].size(); ++r)
                EXPECT_EQ(policy.Groups[g].Rules[r].Sid, c.after[g][r]);
    }
    EXPECT_FALSE(policy.PolicyChanged);

    // A second run renumbers the next of the three.
    std::vector<std::string> report;
    SortSids(policy, "CheckPolicy", &report);
    EXPECT_TRUE(report.empty());
    policy.Groups = {Group("a", {Rule(4), Rule(4)}), Group("b", {Rule(4)})};
    SortSids(policy, "CheckPolicy", &report);
    SortSids(policy, "CheckPolicy", &report);
    EXPECT_EQ(report, (std::vector<std::string>{"Duplicate SID: 4 Setting SID Value to: 1000001",
                                                "Duplicate SID: 4 Setting SID Value to: 1000002"}));
    EXPECT_EQ(policy.Groups[0].Rules[0].Sid, 1000001);
    EXPECT_EQ(policy.Groups[0].Rules[1].Sid, 1000002);
    EXPECT_EQ(policy.Groups[1].Rules[0].Sid, 4);
}

// --- the variable and classtype checks ---

TEST_F(CheckFixture, VariableAndClassChecks) {
    addVar("HOME_NET");
    addVar("EXTERNAL_NET");
    addClass("misc-activity");
    RuleEntry smtp = Rule(1000005, "smtp", "$EXTERNAL_NET", "$SMTP_SERVERS");
    RuleEntry ports = Rule(6, "ports");
    ports.SrcPort = "$HIGH_PORTS";
    ports.DstPort = "$HTTP_PORTS";
    RuleEntry notChecked = Rule(7, "not checked", "!$HOME_NET", "[$A,$B]", "Misc-Activity");
    RuleEntry noClass = Rule(8, "no class", "any", "any", "");
    RuleEntry blank; // a blank entry takes no part
    blank.SrcAddr = "$NOPE";
    policy.Groups = {Group("a", {blank, smtp, ports}), Group("b", {notChecked}), Group("c", {noClass})};

    std::vector<std::string> status;
    auto report = CheckPolicy(policy, {}, [&](CheckKind k, const std::string& s) {
        status.push_back(std::to_string(static_cast<int>(k)) + s);
    });
    EXPECT_EQ(report, (std::vector<std::string>{
                          "Unknown Variable : SMTP_SERVERS in SID: 1000005",
                          "Unknown Variable : HIGH_PORTS in SID: 6",
                          "Unknown Variable : HTTP_PORTS in SID: 6",
                          "Unknown Class Type : Misc-Activity in SID: 7",
                          "Unknown Class Type :  in SID: 8",
                      }));
    EXPECT_EQ(status,
              (std::vector<std::string>{"0Checking", "0Done", "1Checking", "1Done", "2Checking", "2Done"}));
    EXPECT_TRUE(policy.SidList.empty());

    CheckChoice onlyClass{false, false, true};
    EXPECT_EQ(CheckPolicy(policy, onlyClass).size(), 2u);
    std::vector<std::string> one;
    CheckVarItem(policy, "$home_net", 3, one);
    CheckClassItem(policy, "misc-activity", 3, one);
    EXPECT_EQ(one, std::vector<std::string>{"Unknown Variable : home_net in SID: 3"});
}

TEST(CheckOpenPolicy, FillsTheReportListOrSaysNothingWasFound) {
    ScriptedPrompter prompter;
    App app;
    app.platform.prompter = &prompter;
    app.MergeReport = {"left from a merge"};
    app.openPolicy = std::make_shared<Policy>();
    app.openPolicy->Config.Side.Classifications.push_back({"misc-activity", "m", "3"});
    app.openPolicy->Groups = {Group("a", {Rule(5, "x", "any", "any")})};

    prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(CheckOpenPolicy(app));
    EXPECT_TRUE(app.MergeReport.empty());
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].text, "Found NO errors in the policy");
    EXPECT_EQ(prompter.prompts[0].title, "Policy Check");
    EXPECT_EQ(prompter.processEventsCalls, 6);

    // A single problem goes to the report window, not to the box.
    app.openPolicy->Groups[0].Rules.push_back(Rule(5, "y", "any", "any"));
    EXPECT_TRUE(CheckOpenPolicy(app));
    EXPECT_EQ(app.MergeReport, std::vector<std::string>{"Duplicate SID: 5 Setting SID Value to: 1000001"});
    EXPECT_EQ(prompter.prompts.size(), 1u);
}

// Snort 2.9 policies declare their variables with ipvar/portvar lines, which stay custom lines.
TEST_F(CheckFixture, IpvarAndPortvarLinesDeclareVariables) {
    policy.Config.CustomLines = {"ipvar HOME_NET [10.0.0.0/8]", "portvar  HTTP_PORTS [80,8080]",
                                 "preprocessor frag3_global: max_frags 65536"};
    readGroup("web", {"alert tcp $home_net any -> $HOME_NET $HTTP_PORTS (msg:\"x\"; sid:5; rev:1;)"});
    EXPECT_TRUE(prompter.prompts.empty());
    std::vector<std::string> report;
    CheckVars(policy, report);
    EXPECT_EQ(report, std::vector<std::string>{"Unknown Variable : home_net in SID: 5"});
}
