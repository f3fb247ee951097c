/*
 * Tests the policy checks and the questions asked while rules are read. Unknown variables and
 * classtypes are resolved through queued prompter answers. Duplicate SIDs are found and
 * renumbered. The variable, classtype and include reports are checked, along with the combined
 * runner and its report window and the gen-msg and sid-msg map writers. Snort's own -T result is
 * compared when a binary directory is given. CheckFixture wires a ScriptedPrompter, settings and
 * an EventLog into a Policy rooted in a temp dir. Rule and Group build in-memory entries without
 * parsing, so the checks can be driven directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/App.h"
#include "app/EventLog.h"
#include "platform/QuietPrompter.h"
#include "rules/Policy.h"
#include "rules/PolicyCheck.h"
#include "rules/PolicyIO.h"
#include "rules/RulesFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

using namespace bw;
using bw::test::ScriptedPrompter;

namespace {

// prompter, settings and log are declared before policy, so they are destroyed after it;
// policy.env holds pointers to all three.
struct CheckFixture : ::testing::Test {
    ScriptedPrompter prompter;
    AppSettings settings;
    EventLog log;
    Policy policy;
    test::TempDir dir;

    CheckFixture() {
        settings.LogLocal = 2; // keep verbose entries
        // After attaching, events the policy code logs can be read back through entries().
        log.attach(&settings, nullptr, &prompter);
        // The final true makes the policy interactive, so unknown names prompt; another test turns
        // it off to get silent behaviour.
        policy.env = PolicyEnv{&prompter, &log, &settings, true};
        policy.PolicyDir = dir.str() + "/";
    }

    // The true flag marks an active definition; a false one stands for a commented-out "#var"
    // line, which the checks treat as undefined.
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
        // The file is read as an included group with the third argument true, so its rules count
        // as loaded in later checks.
        ReadRulesGroup(policy, name + ".rules", true, RulesFileSource::Include);
    }
    const RuleGroup& group(const std::string& name) {
        for (const auto& g : policy.Groups)
            if (g.Name == name) return g;
        // Throwing makes a missing group fail the test with its name, instead of leaving a
        // dangling reference.
        throw std::runtime_error("no group " + name);
    }
    // Only an exact match on the description counts.
    bool logged(const std::string& text) const {
        for (const auto& e : log.entries())
            if (e.Description == text) return true;
        return false;
    }
};

// With the defaults, this builds an enabled alert tcp rule from $HOME_NET to $EXTERNAL_NET on any
// ports, with message "m" and classtype misc-activity.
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

// $DNS_SERVERS sits in the source address here and in the destination address of the next rule, so
// a resolver answer must cover both positions.
const std::string kDnsRule1 = "alert udp $DNS_SERVERS 53 -> $EXTERNAL_NET any (msg:\"one\"; sid:11; rev:1;)";
const std::string kDnsRule2 = "alert udp $EXTERNAL_NET any -> $DNS_SERVERS 53 (msg:\"two\"; sid:12; rev:1;)";

} // namespace

// --- variables while reading ---

TEST_F(CheckFixture, VariableLookupIgnoresCaseButTheCheckDoesNot) {
    addVar("home_net");
    addVar("EXTERNAL_NET");
    // Reading finds home_net without regard to case and asks nothing, yet the rule keeps $HOME_NET
    // exactly as written.
    readGroup("web", {"alert tcp $HOME_NET any -> $EXTERNAL_NET 80 (msg:\"x\"; sid:5; rev:1;)"});
    EXPECT_TRUE(prompter.prompts.empty());
    ASSERT_EQ(group("web").Rules.size(), 1u);
    EXPECT_EQ(group("web").Rules[0].SrcAddr, "$HOME_NET");

    std::vector<std::string> report;
    CheckVars(policy, report);
    // CheckVars compares names exactly, so the upper-case use is reported although reading
    // accepted it.
    EXPECT_EQ(report, std::vector<std::string>{"Unknown Variable : HOME_NET in SID: 5"});
}

TEST_F(CheckFixture, ChangedVariableIsRememberedForLaterRulesAndSaved) {
    addVar("HOME_NET");
    addVar("EXTERNAL_NET");
    addVar("HOME_NET"); // listed once in the dialog
    // Queues a Change answer that maps the unknown name onto HOME_NET.
    prompter.answerNewVar({NewVarAnswer::Choice::Change, "HOME_NET"});
    readGroup("dns", {kDnsRule1, kDnsRule2});

    // Two rules use DNS_SERVERS but only one question is asked; the second rule reuses the
    // remembered substitution.
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].kind, "newvar");
    EXPECT_EQ(prompter.prompts[0].text, "DNS_SERVERS");
    // The dialog lists defined names in definition order, with the repeated HOME_NET shown once.
    EXPECT_EQ(prompter.prompts[0].choices, (std::vector<std::string>{"HOME_NET", "EXTERNAL_NET"}));
    const auto& rules = group("dns").Rules;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].SrcAddr, "$HOME_NET");
    EXPECT_EQ(rules[1].DstAddr, "$HOME_NET");
    EXPECT_EQ(policy.VarSubstitutions,
              (std::vector<std::pair<std::string, std::string>>{{"DNS_SERVERS", "HOME_NET"}}));
    EXPECT_TRUE(policy.PolicyChanged);

    // Saving writes the substituted names, so the unknown variable no longer appears in the file.
    ASSERT_TRUE(WriteGroup(policy, 0));
    std::string written = test::ReadFile(dir.file("dns.rules"));
    EXPECT_EQ(written.find("DNS_SERVERS"), std::string::npos);
    EXPECT_NE(written.find("alert udp $HOME_NET 53 -> $EXTERNAL_NET any (msg:\"one\";"), std::string::npos);
}

TEST_F(CheckFixture, AddedVariableIsDefinedAndClosingAsksAgain) {
    addVar("EXTERNAL_NET");
    // An Add answer defines the unknown name, with value "any" and active, instead of rewriting
    // rules.
    prompter.answerNewVar({NewVarAnswer::Choice::Add, ""});
    readGroup("dns", {kDnsRule1, kDnsRule2});
    ASSERT_EQ(prompter.prompts.size(), 1u);
    ASSERT_EQ(policy.Config.Variables.size(), 2u);
    EXPECT_EQ(policy.Config.Variables[1], (SnortVariable{"DNS_SERVERS", "any", true}));
    EXPECT_TRUE(logged("Added Variable:DNS_SERVERS"));
    EXPECT_EQ(group("dns").Rules[1].DstAddr, "$DNS_SERVERS");

    // Closing the dialog records nothing: the next rule asks again and keeps its word.
    Policy other;
    // Sharing env means sharing the prompter, so the question count keeps growing from the earlier
    // test.
    other.env = policy.env;
    other.Config.Variables.push_back({"EXTERNAL_NET", "any", true});
    // Default-constructed answers stand for the dialog being closed.
    prompter.answerNewVar({}).answerNewVar({});
    std::string l1 = kDnsRule1, l2 = kDnsRule2;
    ResolveUnknownVars(other, l1);
    ResolveUnknownVars(other, l2);
    // Three questions: the one above, plus one for each rule here, since a closed dialog is not
    // remembered.
    EXPECT_EQ(prompter.prompts.size(), 3u);
    // rfind with position 0 is a starts-with test: the line keeps its unknown name.
    EXPECT_EQ(l1.rfind("alert udp $DNS_SERVERS 53 -> $EXTERNAL_NET any (", 0), 0u);
    EXPECT_TRUE(other.VarSubstitutions.empty());
    EXPECT_FALSE(other.PolicyChanged);
}

TEST_F(CheckFixture, LinesTheResolverLeavesAlone) {
    // "$any", fewer than five header words, port variables: no question.
    const std::string fourWords = "alert tcp $X any (msg:\"b\"; sid:2;)";
    // Each line is copied into the loop variable because ResolveUnknownVars rewrites its argument
    // in place.
    for (std::string line : {std::string("alert tcp $any any -> $any any (msg:\"a\"; sid:1;)"), fourWords,
                             std::string("#alert tcp any $P1 -> any $P2 (msg:\"c\"; sid:3;)")}) {
        ResolveUnknownVars(policy, line);
        // Only the four-word line contains $X, and it must come back unchanged.
        if (line.find("$X") != std::string::npos) {
            EXPECT_EQ(line, fourWords);
        }
    }
    EXPECT_TRUE(prompter.prompts.empty());

    // Counted from the end: a leading "#" word does not shift the addresses.
    addVar("A");
    // A substitution recorded earlier is applied without a question, in both address positions.
    policy.VarSubstitutions.push_back({"OLD", "A"});
    std::string line = "# alert tcp $OLD any -> $OLD any (msg:\"d\"; sid:4;)";
    ResolveUnknownVars(policy, line);
    EXPECT_EQ(line, "# alert tcp $A any -> $A any (msg:\"d\"; sid:4;)");
}

TEST_F(CheckFixture, WithoutQuestionsUnknownNamesStayAsTheyAre) {
    // With interactive off, neither resolver asks, and both leave the name untouched.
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
    // The upper-case classtype matches the lower-case classification and is stored in lower case.
    readGroup("x", {"alert tcp any any -> any any (msg:\"x\"; classtype:Attempted-Admin; sid:5;)"});
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_EQ(group("x").Rules[0].Classtype, "attempted-admin");
}

TEST_F(CheckFixture, RemoveClassificationDropsItFromEveryRule) {
    addClass("b-known");
    addClass("a-known");
    // A-KNOWN differs from a-known only in case, so both appear in the list; byte order puts upper
    // case first.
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
    // Change maps Odd to misc-attack, and ODD then reuses that mapping without another question.
    EXPECT_EQ(ResolveUnknownClasstype(policy, "Odd"), "misc-attack");
    EXPECT_EQ(ResolveUnknownClasstype(policy, "ODD"), "misc-attack");

    // Add: the classification editor gets the name, not editable; OK adds it.
    ScriptedPrompter::ClassEdit ok{true, {"new-one", "New one", "3"}};
    // Answers are queued in call order: first the unknown-class dialog, then the classification
    // editor it opens.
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
    // Two classifications: misc-attack and new-one. The cancelled edit added nothing, though the
    // second ghost lookup asked nothing.
    EXPECT_EQ(policy.Config.Side.Classifications.size(), 2u);

    // Closed: no classtype, and the next rule asks again.
    prompter.answerNewClass({}).answerNewClass({});
    // A closed dialog drops the classtype, and the repeat asks again because nothing was recorded.
    EXPECT_EQ(ResolveUnknownClasstype(policy, "again"), "");
    EXPECT_EQ(ResolveUnknownClasstype(policy, "again"), "");
    EXPECT_EQ(prompter.pending(), 0u);
    // The three recorded pairs come from Odd, New-One and ghost; the closed dialogs add none.
    EXPECT_EQ(policy.ClassSubstitutions.size(), 3u);
}

// --- duplicate SIDs ---

namespace {

// One rule of a duplicate case.
struct R {
    std::int32_t gid, sid;
    bool enabled = true;
};

// The message encodes gid:sid so copies can be told apart, and any addresses keep variables out of
// the duplicate cases.
RuleEntry RuleOf(const R& r) {
    RuleEntry e = Rule(r.sid, "r" + std::to_string(r.gid) + ":" + std::to_string(r.sid), "any", "any");
    e.Gid = r.gid;
    e.Enabled = r.enabled;
    return e;
}

} // namespace

// Each case builds groups from R lists, runs CheckDuplicateSids, and compares the errors, the
// warnings and every SID afterwards.
TEST_F(CheckFixture, DuplicatesAreTheRulesSnortLoadsWithOneGidAndSid) {
    struct Case {
        const char* name;
        std::vector<std::vector<R>> groups;
        std::vector<std::string> errors, warnings;
        std::vector<std::vector<std::int32_t>> after; // the sids afterwards
        int excluded = -1;                            // a group whose include is commented out
    };
    const std::vector<Case> cases = {
        {"groups 0 and 3: the first takes the new id, the last keeps it",
         {{{1, 1001}, {1, 7}}, {{1, 8}}, {{1, 9}}, {{1, 1001}}},
         {"Duplicate SID: 1001 Setting SID Value to: 1000001"},
         {},
         {{1000001, 7}, {8}, {9}, {1001}}},
        {"the two smallest",
         {{{1, 9}, {1, 3}}, {{1, 3}}},
         {"Duplicate SID: 3 Setting SID Value to: 1000001"},
         {},
         {{9, 1000001}, {3}}},
        {"three alike: all but the last in one run",
         {{{1, 4}, {1, 4}}, {{1, 4}}},
         {"Duplicate SID: 4 Setting SID Value to: 1000001", "Duplicate SID: 4 Setting SID Value to: 1000002"},
         {},
         {{1000001, 1000002}, {4}}},
        {"one sid under other generators is other rules",
         {{{105, 2}, {137, 2}, {1, 2}}},
         {},
         {},
         {{2, 2, 2}}},
        {"a generator's id twice is reported, not renumbered",
         {{{116, 1}}, {{116, 1}}},
         {"Duplicate SID: 116:1 in 2 enabled rules (not renumbered: the generator raises this id)"},
         {},
         {{1}, {1}}},
        {"a disabled copy only warns",
         {{{1, 5}, {1, 5, false}}},
         {},
         {"Warning: Duplicate SID: 5 in 2 rules, 1 of them enabled in an included file (not renumbered)"},
         {{5, 5}}},
        {"a copy in an excluded file only warns",
         {{{1, 5}}, {{1, 5}}},
         {},
         {"Warning: Duplicate SID: 5 in 2 rules, 1 of them enabled in an included file (not renumbered)"},
         {{5}, {5}},
         1},
        {"two loaded copies and a disabled one",
         {{{1, 6}, {1, 6}, {1, 6, false}}},
         {"Duplicate SID: 6 Setting SID Value to: 1000001"},
         {"Warning: Duplicate SID: 6 in 3 rules, 2 of them enabled in an included file (not renumbered)"},
         {{1000001, 6, 6}}},
        {"a single rule", {{{1, 42}}}, {}, {}, {{42}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        policy.Groups.clear();
        // Resetting NextSid makes every case's new ids start at 1000001, then 1000002, and so on.
        policy.NextSid = 1000000;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            std::vector<RuleEntry> rules;
            for (const R& r : c.groups[g])
                rules.push_back(RuleOf(r));
            policy.Groups.push_back(Group("g" + std::to_string(g), rules));
        }
        // Marks that group's include as commented out, so its rules are not loaded.
        if (c.excluded >= 0) policy.Groups[static_cast<size_t>(c.excluded)].Included = false;

        CheckReport report;
        // The report is rebuilt for each case, so lines never carry over between cases.
        CheckDuplicateSids(policy, true, report);
        EXPECT_EQ(report.errors, c.errors);
        EXPECT_EQ(report.warnings, c.warnings);
        for (size_t g = 0; g < c.after.size(); ++g)
            for (size_t r = 0; r < c.after[g].size(); ++r)
                EXPECT_EQ(policy.Groups[g].Rules[r].Sid, c.after[g][r]) << g << "/" << r;
        // Once renumbered, nothing is left to renumber.
        CheckReport again;
        // A second run on the renumbered policy must find nothing left to renumber.
        CheckDuplicateSids(policy, true, again);
        for (const auto& line : again.errors)
            EXPECT_EQ(line.find("Setting"), std::string::npos) << line;
    }
    // Renumbering alone leaves PolicyChanged false after all the cases.
    EXPECT_FALSE(policy.PolicyChanged);
}

TEST_F(CheckFixture, AReportOnlyCheckChangesNoRule) {
    addClass("misc-activity");
    policy.Groups = {Group("a", {Rule(7, "one", "$DNS_SERVERS", "any"), Rule(7, "two", "any", "any")})};
    CheckChoice choice;
    choice.ReportOnly = true;
    // ReportOnly changes the wording to "would set" and leaves both the rules and NextSid as they
    // were.
    const CheckReport report = RunPolicyChecks(policy, choice);
    // The variable's line names the sid that is in the file, not the one a save would give.
    EXPECT_EQ(report.errors, (std::vector<std::string>{"Duplicate SID: 7 would set SID Value to: 1000001",
                                                       "Unknown Variable : DNS_SERVERS in SID: 7"}));
    EXPECT_EQ(policy.Groups[0].Rules[0].Sid, 7);
    EXPECT_EQ(policy.NextSid, 1000000);
}

// --- the variable and classtype checks ---

TEST_F(CheckFixture, VariablesAreTheActiveDefinitionsAndOnlyLoadedRulesAreChecked) {
    addVar("HOME_NET");
    policy.Config.Variables.push_back({"SQL_SERVERS", "any", false}); // "#var SQL_SERVERS ..."
    // A portvar custom line defines HTTP_PORTS, so a $HTTP_PORTS source port is known.
    policy.Config.CustomLines = {"portvar HTTP_PORTS [80,8080]"};
    struct Case {
        const char* name;
        std::string src, srcPort, dst;
        bool enabled, included;
        std::vector<std::string> report;
    };
    const std::vector<Case> cases = {
        {"defined ones", "$HOME_NET", "$HTTP_PORTS", "any", true, true, {}},
        {"undefined",
         "$HOME_NET",
         "any",
         "$SMTP_SERVERS",
         true,
         true,
         {"Unknown Variable : SMTP_SERVERS in SID: 5"}},
        {"commented out",
         "any",
         "any",
         "$SQL_SERVERS",
         true,
         true,
         {"Unknown Variable : SQL_SERVERS in SID: 5"}},
        {"in a disabled rule", "any", "any", "$SQL_SERVERS", false, true, {}},
        {"in an excluded file", "any", "any", "$SQL_SERVERS", true, false, {}},
        {"compared exactly",
         "$home_net",
         "any",
         "any",
         true,
         true,
         {"Unknown Variable : home_net in SID: 5"}},
        {"negated, in a list",
         "!$A",
         "any",
         "[$HOME_NET,$B,10.0.0.1]",
         true,
         true,
         {"Unknown Variable : A in SID: 5", "Unknown Variable : B in SID: 5"}},
        {"a port", "any", "$HIGH_PORTS", "any", true, true, {"Unknown Variable : HIGH_PORTS in SID: 5"}},
        {"braced, with and without a default",
         "$(C)",
         "any",
         "$(D:-any)",
         true,
         true,
         {"Unknown Variable : C in SID: 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses SID 5, so each expected line ends "in SID: 5".
        RuleEntry e = Rule(5, "m", c.src, c.dst);
        e.SrcPort = c.srcPort;
        e.Enabled = c.enabled;
        // Assigning Groups replaces the previous case's rule, so each case is checked alone.
        policy.Groups = {Group("a", {e})};
        policy.Groups[0].Included = c.included;
        std::vector<std::string> report;
        CheckVars(policy, report);
        EXPECT_EQ(report, c.report);
    }
    RuleEntry preproc = Rule(3, "bo", "$NOPE", "any");
    // A rule under another generator is named as gid:sid in the report.
    preproc.Gid = 105;
    policy.Groups = {Group("a", {preproc})};
    std::vector<std::string> report;
    CheckVars(policy, report);
    EXPECT_EQ(report, std::vector<std::string>{"Unknown Variable : NOPE in SID: 105:3"});
}

TEST_F(CheckFixture, ClasstypesAreFoundWhateverTheirCase) {
    addClass("misc-activity");
    struct Case {
        std::string classtype;
        bool enabled;
        std::vector<std::string> report;
    };
    const std::vector<Case> cases = {
        {"misc-activity", true, {}},
        {"Misc-Activity", true, {}},
        {"", true, {}}, // Snort reads a rule without classtype
        {"nope", true, {"Unknown Class Type : nope in SID: 8"}},
        {"nope", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classtype + (c.enabled ? "" : " disabled"));
        RuleEntry e = Rule(8, "m", "any", "any", c.classtype);
        e.Enabled = c.enabled;
        policy.Groups = {Group("a", {e})};
        std::vector<std::string> report;
        CheckClass(policy, report);
        EXPECT_EQ(report, c.report);
    }
}

TEST_F(CheckFixture, IncludeLinesNamingNoFileOrAnUnknownVariable) {
    addVar("RULE_PATH");
    test::WriteFile(dir.file("a.rules"), "");
    // Five include lines follow: one present file, one missing file, one commented out, one with
    // an undefined variable, and one absolute path. Only the second and fourth are expected in the
    // report.
    test::WriteFile(dir.file("snort.conf"), "include $RULE_PATH/a.rules\n"
                                            "  include\t$RULE_PATH/gone.rules\n"
                                            "# include $RULE_PATH/old.rules\n"
                                            "include $SO_PATH/a.rules\n"
                                            "include " +
                                                dir.file("a.rules") + "\n");
    policy.ConfPath = dir.file("snort.conf");
    std::vector<std::string> report;
    CheckIncludes(policy, report);
    EXPECT_EQ(report,
              (std::vector<std::string>{"Missing include file: $RULE_PATH/gone.rules (" +
                                            dir.file("gone.rules") + " does not exist)",
                                        "Unknown Variable : SO_PATH in include line: $SO_PATH/a.rules"}));
}

TEST_F(CheckFixture, ChecksRunInOrderAndReportWarningsAfterErrors) {
    addVar("HOME_NET");
    addClass("misc-activity");
    RuleEntry off = Rule(9, "off");
    off.Enabled = false;
    policy.Groups = {Group("a", {Rule(9, "on", "$HOME_NET", "$X"), off})};
    std::vector<std::string> status;
    // The callback records the check kind as a number followed by its status, so the expected
    // strings show both order and pairing.
    auto lines = CheckPolicy(policy, {}, [&](CheckKind k, const std::string& s) {
        status.push_back(std::to_string(static_cast<int>(k)) + s);
    });
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "Unknown Variable : X in SID: 9",
            "Warning: Duplicate SID: 9 in 2 rules, 1 of them enabled in an included file (not renumbered)"}));
    EXPECT_EQ(status,
              (std::vector<std::string>{"0Checking", "0Done", "1Checking", "1Done", "2Checking", "2Done"}));
    // With only the third flag set, the unknown $X and the duplicate no longer appear, so the
    // result is empty.
    CheckChoice onlyClass{false, false, true};
    EXPECT_TRUE(CheckPolicy(policy, onlyClass).empty());
}

TEST(CheckOpenPolicy, FillsTheReportListOrSaysNothingWasFound) {
    ScriptedPrompter prompter;
    App app;
    app.platform.prompter = &prompter;
    // A report left over from a merge must be cleared by a clean check.
    app.MergeReport = {"left from a merge"};
    app.openPolicy = std::make_shared<Policy>();
    app.openPolicy->Config.Side.Classifications.push_back({"misc-activity", "m", "3"});
    app.openPolicy->Groups = {Group("a", {Rule(5, "x", "any", "any")})};

    // The one message box shown for a clean policy is answered OK.
    prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(CheckOpenPolicy(app));
    EXPECT_TRUE(app.MergeReport.empty());
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].text, "Found NO errors in the policy");
    EXPECT_EQ(prompter.prompts[0].title, "Policy Check");
    EXPECT_EQ(prompter.processEventsCalls, 6);

    // A single problem goes to the report window, not to the box.
    app.openPolicy->Groups[0].Rules.push_back(Rule(5, "y", "any", "any"));
    // Adding a second rule with SID 5 makes a problem, so the function returns true and the report
    // goes to MergeReport without a new box.
    EXPECT_TRUE(CheckOpenPolicy(app));
    EXPECT_EQ(app.MergeReport, std::vector<std::string>{"Duplicate SID: 5 Setting SID Value to: 1000001"});
    EXPECT_EQ(prompter.prompts.size(), 1u);
}

// Snort 2.9 policies declare their variables with ipvar/portvar lines, which stay custom lines.
TEST_F(CheckFixture, IpvarAndPortvarLinesDeclareVariables) {
    // portvar has two spaces before its name, and the preprocessor line declares nothing.
    policy.Config.CustomLines = {"ipvar HOME_NET [10.0.0.0/8]", "portvar  HTTP_PORTS [80,8080]",
                                 "preprocessor frag3_global: max_frags 65536"};
    // Reading asks nothing, since home_net matches the ipvar without regard to case.
    readGroup("web", {"alert tcp $home_net any -> $HOME_NET $HTTP_PORTS (msg:\"x\"; sid:5; rev:1;)"});
    EXPECT_TRUE(prompter.prompts.empty());
    std::vector<std::string> report;
    CheckVars(policy, report);
    // The exact check reports only the lower-case use.
    EXPECT_EQ(report, std::vector<std::string>{"Unknown Variable : home_net in SID: 5"});
}

// --- the sid maps ---

TEST_F(CheckFixture, GenMsgMapKeepsEveryLineAndAddsTheRulesItLacks) {
    auto rule = [](std::int32_t gid, std::int32_t sid, const std::string& msg, bool enabled = true) {
        RuleEntry e = Rule(sid, msg, "any", "any");
        e.Gid = gid;
        e.Enabled = enabled;
        return e;
    };
    // The groups hold two decoder rules, a disabled and an enabled copy of 105:2, a gid-1 rule,
    // and a gid-3 rule with no message.
    policy.Groups = {Group("p", {rule(116, 1, "DECODE_NOT_IPV4_DGRAM"),
                                 rule(116, 466, "DECODE_AUTH_HDR_BAD_LEN"), rule(105, 2, "old", false),
                                 rule(105, 2, " new "), rule(1, 9, "a gid-1 rule"), rule(3, 4, "")})};
    // The distribution's own text, its CRLF line ends, a line that is no entry, no final line end.
    const std::string existing = "# GENERATORS -> msg map\r\n"
                                 "116 || 1 || snort_decoder: WARNING: Not IPv4 datagram!\r\n"
                                 "odd line\r\n"
                                 "124 || 1 || xlink2state: X-Link2State length greater than 1024";
    // The existing text is kept verbatim and gets a CRLF before the additions. Only the lacking
    // entries are added, sorted: 105:2 takes the enabled copy's message trimmed, and neither the
    // gid-1 rule nor the empty message appears.
    EXPECT_EQ(GenMsgMapText(policy, existing),
              existing + "\r\n105 || 2 || new\r\n116 || 466 || DECODE_AUTH_HDR_BAD_LEN\r\n");

    // A file that lists them all is left as it is; without one a new one is made.
    const std::string all = "105 || 2 || x\n116 || 1 || y\n116 || 466 || z\n";
    EXPECT_EQ(GenMsgMapText(policy, all), all);
    // With no existing file, the new map's line ends come from ConfEol.
    policy.ConfEol = LineEnding::LF;
    EXPECT_TRUE(WriteGenMsgMap(policy));
    EXPECT_EQ(test::ReadFile(dir.file("gen-msg.map")),
              "# GENERATORS -> msg map\n# Format: generatorid || alertid || MSG\n"
              "105 || 2 || new\n116 || 1 || DECODE_NOT_IPV4_DGRAM\n116 || 466 || DECODE_AUTH_HDR_BAD_LEN\n");

    // sid-msg.map names gid-1 rules only: 116:1 is not sid 1.
    policy.SnortVersion = "2.9";
    ASSERT_TRUE(WriteSidMap(policy));
    const std::string sidMap = test::ReadFile(dir.file("sid-msg.map"));
    // Everything after the last "#\n" line is the rule list, which holds only the gid-1 rule.
    EXPECT_EQ(sidMap.substr(sidMap.rfind("#\n") + 2), "9 || a gid-1 rule\n");
}

TEST_F(CheckFixture, APolicyWithoutOtherGeneratorsGetsNoGenMsgMap) {
    // With only gid-1 rules, WriteGenMsgMap succeeds but writes no file.
    policy.Groups = {Group("a", {Rule(5)})};
    EXPECT_TRUE(WriteGenMsgMap(policy));
    EXPECT_FALSE(std::filesystem::exists(dir.file("gen-msg.map")));
}

// --- against Snort's own test ---

namespace {

// Runs "snort -T" on conf with its output caught in a file (no shell between); the exit status,
// or 128 + the signal.
int SnortTest(const std::string& snort, const std::string& conf, const std::string& logDir,
              std::string& output) {
    const std::string out = logDir + "/snort.out";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Both stdout and stderr go to the same file.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    std::vector<std::string> args{snort, "-T", "-c", conf, "-l", logDir};
    std::vector<char*> argv;
    // argv points into args' own buffers, so args must outlive the spawn; the nullptr ends the
    // list.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, snort.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // -1 means the spawn itself failed, which never overlaps an exit status or the 128-plus-signal
    // value.
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    output = test::ReadFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// The same small policies before Brackwell's check and Snort's -T: what the check calls an error
// makes Snort fail, what it lets pass Snort loads; a duplicate it reports is one Snort 2.9 warns of.
TEST(CheckAgainstSnort, SmallPolicies) {
    const char* bin = std::getenv("BRACKWELL_SNORT_BIN");
    // The test runs only when the environment names a directory holding the Snort binaries.
    if (!bin || !*bin) GTEST_SKIP() << "BRACKWELL_SNORT_BIN is not set";
    struct Case {
        const char* name;
        std::string conf, rules;
        bool fails, duplicate;
        bool old = true; // Snort 2.3 reads it too (it knows no gid option)
    };
    const std::string rule =
        "alert tcp $HOME_NET any -> $SQL_SERVERS 1433 (msg:\"x\"; sid:1000001; rev:1;)\n";
    const std::vector<Case> cases = {
        {"a commented var used by an enabled rule", "#var SQL_SERVERS any\n", rule, true, false},
        {"the same rule disabled", "#var SQL_SERVERS any\n", "# " + rule, false, false},
        {"the var defined", "var SQL_SERVERS any\n", rule, false, false},
        {"an unknown variable in a negated list", "",
         "alert tcp ![$NOPE,10.0.0.1] any -> any 80 (msg:\"x\"; sid:1000001; rev:1;)\n", true, false},
        {"an include naming no file", "include gone.rules\n", "", true, false},
        {"a classtype in another case; none at all", "",
         "alert tcp any any -> any 1 (msg:\"x\"; classtype:Misc-Activity; sid:1000001; rev:1;)\n"
         "alert tcp any any -> any 2 (msg:\"y\"; sid:1000002; rev:1;)\n",
         false, false},
        {"two enabled copies", "",
         "alert tcp any any -> any 1 (msg:\"x\"; sid:1000001; rev:1;)\n"
         "alert tcp any any -> any 2 (msg:\"y\"; sid:1000001; rev:2;)\n",
         false, true},
        {"a copy disabled", "",
         "alert tcp any any -> any 1 (msg:\"x\"; sid:1000001; rev:1;)\n"
         "#alert tcp any any -> any 2 (msg:\"y\"; sid:1000001; rev:2;)\n",
         false, false},
        {"one sid under two generators", "",
         "alert tcp any any -> any 1 (msg:\"x\"; gid:105; sid:2; rev:1;)\n"
         "alert tcp any any -> any 2 (msg:\"y\"; gid:137; sid:2; rev:1;)\n",
         false, false, false},
        {"one gid:sid twice", "",
         "alert tcp any any -> any 1 (msg:\"x\"; gid:105; sid:2; rev:1;)\n"
         "alert tcp any any -> any 2 (msg:\"y\"; gid:105; sid:2; rev:1;)\n",
         false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Each case gets a fresh directory with a classification file defining misc-activity, so
        // classtype checks have something to match.
        test::WriteFile(dir.file("classification.config"),
                        "config classification: misc-activity,Misc activity,3\n");
        test::WriteFile(dir.file("snort.conf"),
                        "var HOME_NET any\ninclude classification.config\n" + c.conf + "include a.rules\n");
        test::WriteFile(dir.file("a.rules"), c.rules);

        QuietPrompter prompter(MsgAnswer::OK);
        AppSettings settings;
        EventLog log;
        log.attach(&settings, nullptr, &prompter);
        Policy policy;
        // Non-interactive, so loading the policy asks nothing and unknown names stay as written.
        policy.env = PolicyEnv{&prompter, &log, &settings, false};
        PolicyEntry entry;
        entry.Dir = dir.file("snort.conf");
        ASSERT_EQ(LoadPolicy(policy, entry), LoadResult::Loaded);
        CheckChoice choice;
        choice.ReportOnly = true;
        bool error = false, duplicate = false;
        for (const auto& line : RunPolicyChecks(policy, choice).errors)
            (line.rfind("Duplicate SID: ", 0) == 0 ? duplicate : error) = true;
        EXPECT_EQ(error, c.fails);
        EXPECT_EQ(duplicate, c.duplicate);

        for (const char* version : {"snort-2.9", "snort-2.3"}) {
            const std::string snort = std::string(bin) + "/" + version;
            // Missing binaries are skipped, and cases that use gid are not run on snort-2.3.
            if (!std::filesystem::exists(snort) || (!c.old && std::string(version) == "snort-2.3")) continue;
            std::string output;
            const int status = SnortTest(snort, dir.file("snort.conf"), dir.str(), output);
            // A non-zero exit, including a crash counted as 128 plus the signal, must match
            // exactly the cases the check calls errors.
            EXPECT_EQ(status != 0, c.fails) << version << "\n" << output;
            // Snort 2.3 loads duplicates without a word.
            if (std::string(version) == "snort-2.9") {
                EXPECT_EQ(output.find("duplicates previous rule") != std::string::npos, c.duplicate)
                    << output;
            }
        }
    }
}
