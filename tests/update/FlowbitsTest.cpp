// Flowbits: reading the option, enabling the setters an enabled test needs, and the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <filesystem>

#include "app/TextFile.h"
#include "rules/Flowbits.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "support/TestEnv.h"
#include "update/Tuning.h"

using namespace bw;

namespace {

// set, setx and toggle all count as setting a bit, and "a&b" gives one set per bit with the group
// attached. In a test the flag is true only for '|' and for the "any" group form. unset, reset and
// noalert give neither a set nor a test.
TEST(Flowbits, ReadsEveryForm) {
    using Set = RuleFlowbits::Set;
    using Check = RuleFlowbits::Test;
    struct Case {
        const char* options;
        std::vector<Set> sets;
        std::vector<Check> tests;
    };
    const Case cases[] = {
        {"flow:established; flowbits:set,a; flowbits:noalert;", {{"a", ""}}, {}},
        {"flowbits: setx , a ; flowbits:toggle,b;", {{"a", ""}, {"b", ""}}, {}},
        {"flowbits:set,a&b,grp;", {{"a", "grp"}, {"b", "grp"}}, {}},
        {"flowbits:isset,a; flowbits:isnotset,b;", {}, {{{"a"}, false, ""}, {{"b"}, false, ""}}},
        {"flowbits:isset,a&b;", {}, {{{"a", "b"}, false, ""}}},
        {"flowbits:isset,a|b;", {}, {{{"a", "b"}, true, ""}}},
        {"flowbits:isset,any,grp; flowbits:isnotset,all,g2;", {}, {{{}, true, "grp"}, {{}, false, "g2"}}},
        {"flowbits:unset,a; flowbits:reset; flowbits:noalert;", {}, {}},
        // A ';' inside a quoted value does not end the option before it.
        {"content:\"x;flowbits:set,fake;\"; flowbits:isset,real;", {}, {{{"real"}, false, ""}}},
        {"content:\"a\\\"b;flowbits:set,fake\";", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        RuleFlowbits r = ReadFlowbits(c.options);
        EXPECT_EQ(r.sets, c.sets);
        EXPECT_EQ(r.tests, c.tests);
    }
}

// A chain (1 tests a, set by 2 that tests b, set by 3), an isnotset, the & | and group forms, a
// setter in a file snort.conf does not include, and bits that are only set or only tested.
struct ChainPolicy {
    Policy policy;
    ChainPolicy() {
        // interactive is turned off so that nothing in the policy stops to ask a question.
        policy.env.interactive = false;
        add("main", true,
            {{1, "flowbits:isset,a;", true},
             {2, "flowbits:set,a; flowbits:isset,b; flowbits:noalert;", false},
             {3, "flowbits:set,b;", false},
             {4, "flowbits:isnotset,c;", true},
             {5, "flowbits:set,c; flowbits:noalert;", false},
             {6, "flowbits:isset,x&y;", true},
             {7, "flowbits:set,x;", false},
             {8, "flowbits:setx,y;", false},
             {9, "flowbits:isset,p|q;", true},
             {10, "flowbits:toggle,p;", false},
             {11, "flowbits:set,lonely;", true},
             {12, "flowbits:isset,ghost;", true},
             {13, "flowbits:isset,d;", false},
             {14, "flowbits:set,d;", false},
             {15, "flowbits:set,g1,grp;", false},
             {16, "flowbits:isset,any,grp;", true},
             {17, "flowbits:isset,z;", true},
             {18, "content:\"flowbits:set,a;\";", false}});
        // The excluded group holds the only setter of z.
        add("excluded", false, {{19, "flowbits:set,z;", false}});
    }
    struct R {
        int sid;
        std::string options;
        bool enabled;
    };
    // Each rule's msg is "r" followed by its sid, and a disabled rule is written with a leading
    // '#' before FillRuleArrAt parses it into the group just appended.
    void add(const std::string& name, bool included, const std::vector<R>& rules) {
        RuleGroup g;
        g.Name = name;
        g.Included = included;
        policy.Groups.push_back(g);
        for (const R& r : rules)
            FillRuleArrAt(policy, policy.Groups.size() - 1,
                          std::string(r.enabled ? "" : "#") + "alert tcp any any -> any any (msg:\"r" +
                              std::to_string(r.sid) + "\"; " + r.options + " sid:" + std::to_string(r.sid) +
                              ";)",
                          false);
    }
    // Enabled sids are listed in group order and then rule order, each followed by a blank.
    std::string enabledSids() const {
        std::string out;
        for (const RuleGroup& g : policy.Groups)
            for (const RuleEntry& r : g.Rules)
                if (r.Enabled) out += std::to_string(r.Sid) + " ";
        return out;
    }
};

// Enabling follows the chain, so 1 pulls in 2, and 2 in turn pulls in 3. isnotset also pulls in
// its setter. "x&y" enables both 7 and 8, while "p|q" enables only 10, the setter of p. Disabled
// tester 13, rule 18 (whose flowbits sit only inside content) and the excluded group's 19 enable
// nothing.
TEST(Flowbits, ResolutionFollowsChainsAndForms) {
    ChainPolicy c;
    std::vector<FlowbitEnable> enabled = ResolveFlowbits(c.policy);
    EXPECT_EQ(c.enabledSids(), "1 2 3 4 5 6 7 8 9 10 11 12 15 16 17 ");
    std::vector<std::string> why;
    for (const FlowbitEnable& e : enabled)
        why.push_back(std::to_string(e.sid) + " for " + e.bit + " of " + std::to_string(e.testerSid));
    std::sort(why.begin(), why.end());
    EXPECT_EQ(why,
              (std::vector<std::string>{"10 for p of 9", "15 for g1 of 16", "2 for a of 1", "3 for b of 2",
                                        "5 for c of 4", "7 for x of 6", "8 for y of 6"}));
    // A second resolution finds nothing left to enable.
    EXPECT_TRUE(ResolveFlowbits(c.policy).empty());
}

TEST(Flowbits, CheckListsTestedButUnsetAndSetButUntested) {
    ChainPolicy c;
    // Only enabled testers count, which is why b and d are missing before resolution. g1 is listed
    // through the "any,grp" test of rule 16. Both lists come out sorted.
    FlowbitCheck before = CheckFlowbits(c.policy);
    EXPECT_EQ(before.testedNotSet,
              (std::vector<std::string>{"a", "c", "g1", "ghost", "p", "q", "x", "y", "z"}));
    EXPECT_EQ(before.setNotTested, (std::vector<std::string>{"lonely"}));

    ResolveFlowbits(c.policy);
    FlowbitCheck after = CheckFlowbits(c.policy);
    // z's only setter is in a file snort.conf does not include; q is one of "p|q", and p is set.
    EXPECT_EQ(after.testedNotSet, (std::vector<std::string>{"ghost", "z"}));
    EXPECT_EQ(after.setNotTested, (std::vector<std::string>{"lonely"}));
    // Lines about tested-but-unset bits come before lines about set-but-untested bits, and each
    // names the rule as gid:sid.
    EXPECT_EQ(after.lines, (std::vector<std::string>{
                               "Flowbit \"ghost\" is tested but set by no enabled rule (tested by 1:12)",
                               "Flowbit \"z\" is tested but set by no enabled rule (tested by 1:17)",
                               "Flowbit \"lonely\" is set but never tested (set by 1:11)"}));
}

TEST(Flowbits, TuningReportListsWhatFlowbitsEnabled) {
    ChainPolicy c;
    Tuning t;
    // Disabling 11 and enabling 13 through tuning must then enable 14, the setter of the bit d
    // that 13 tests.
    SetTuningText(t, TuningList::Disable, "11\n");
    SetTuningText(t, TuningList::Enable, "13\n");
    TuningReport r = ApplyTuning(c.policy, t);
    std::vector<std::string> lines;
    for (const TuningChange& ch : r.changes)
        if (ch.what == TuningChange::What::FlowbitEnabled && ch.sid == 14) lines.push_back(ch.describe());
    EXPECT_EQ(lines, (std::vector<std::string>{"1:14 enabled for flowbits: sets d, tested by 1:13"}));
    // Index 10 is sid 11, since sids 1 to 18 were added in order; the tuning disable keeps it off
    // even though it sets lonely.
    EXPECT_FALSE(c.policy.Groups[0].Rules[10].Enabled);
}

// The real Emerging Threats files: once resolved, a bit still tested without an enabled setter is
// one that no rule of the policy sets at all (so every form they use was read).
TEST(Flowbits, RealRulesLeaveOnlyBitsNobodySets) {
    Policy policy;
    policy.env.interactive = false;
    const std::filesystem::path dir =
        std::filesystem::path(bw::test::TestDataDir()) / "snort-2.9.6-kravietz-et-2017" / "rules";
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        // Only .rules files whose names start with "emerging-" are read, each into its own
        // included group named after the file stem.
        if (e.path().extension() != ".rules" || !e.path().filename().string().starts_with("emerging-"))
            continue;
        policy.Groups.emplace_back().Name = e.path().stem().string();
        policy.Groups.back().Included = true;
        std::string text;
        ASSERT_TRUE(ReadWholeFile(e.path().string(), text));
        // Only lines containing both "flowbits" and "sid:" are parsed, which keeps the policy
        // small.
        for (const std::string& line : SplitLines(text, true))
            if (line.find("flowbits") != std::string::npos && line.find("sid:") != std::string::npos)
                FillRuleArrAt(policy, policy.Groups.size() - 1, line, false);
    }
    const std::vector<FlowbitEnable> enabled = ResolveFlowbits(policy);
    EXPECT_GT(enabled.size(), 10u);
    // This collects every bit any rule sets, whether that rule is enabled or not.
    std::set<std::string> setAnywhere;
    for (const RuleGroup& g : policy.Groups)
        for (const RuleEntry& r : g.Rules)
            for (const RuleFlowbits::Set& s : ReadFlowbits(r.Options).sets)
                setAnywhere.insert(s.bit);
    // Any bit still reported as tested-but-unset must have no setter anywhere in the policy.
    for (const std::string& bit : CheckFlowbits(policy).testedNotSet)
        EXPECT_FALSE(setAnywhere.count(bit)) << bit;
}

} // namespace
