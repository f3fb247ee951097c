// The change set a merge computes: what it records per rule, the detection-or-metadata judgement,
// and its CSV and JSON forms read back by another parser.
#include <gtest/gtest.h>

#include <filesystem>

#include "UpdateTestSupport.h"
#include "platform/PosixProcessRunner.h"
#include "rules/RuleParser.h"
#include "update/ChangeSet.h"
#include "update/MergeEngine.h"
#include "update/RuleSetLayout.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Builds one enabled rule; for example Rule(7, 1, "new") gives "alert tcp $EXTERNAL_NET any ->
// $HOME_NET 80 (msg:\"new\"; content:\"x\"; sid:7; rev:1;)". The body must end with "; " because
// sid follows it directly.
std::string Rule(int sid, int rev, const std::string& msg, const std::string& body = "content:\"x\"; ") {
    return "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"" + msg + "\"; " + body +
           "sid:" + std::to_string(sid) + "; rev:" + std::to_string(rev) + ";)";
}

// One line per change in the order the set holds them, so the comparisons also check that order.
std::string Lines(const ChangeSet& set) {
    std::string out;
    for (const RuleChange& c : set.changes)
        out += ChangeLine(c) + "\n";
    return out;
}

} // namespace

// Only a new rev, msg, reference, classtype, priority, metadata, blanks around values, or a
// disabled copy count as metadata only. A changed content, an added option, a modifier moved to
// another content, a different pcre after an escaped ';', the port, the direction or the action
// all count as a detection change.
TEST(ChangeSet, DetectionChangedOrOnlyMetadata) {
    const std::string head = "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 ";
    struct Case {
        const char* name;
        std::string before, after;
        bool detection;
    };
    const std::vector<Case> cases = {
        {"a new rev alone", head + "(msg:\"a\"; content:\"x\"; sid:1; rev:1;)",
         head + "(msg:\"a\"; content:\"x\"; sid:1; rev:2;)", false},
        {"msg, reference, classtype, priority and metadata",
         head + "(msg:\"a\"; content:\"x\"; sid:1; rev:1;)",
         head + "(msg:\"b\"; reference:cve,2004-0001; classtype:attempted-recon; priority:2; content:\"x\"; "
                "metadata:service http; sid:1; rev:2;)",
         false},
        {"blanks around an option's value", head + "(msg:\"a\"; content:\"x\";nocase; sid:1; rev:1;)",
         head + "(msg:\"a\";  content: \"x\" ; nocase ; sid:1; rev:2;)", false},
        {"a disabled copy of the same rule", head + "(msg:\"a\"; content:\"x\"; sid:1; rev:1;)",
         "# " + head + "(msg:\"a\"; content:\"x\"; sid:1; rev:2;)", false},
        {"the content", head + "(msg:\"a\"; content:\"x\"; sid:1; rev:1;)",
         head + "(msg:\"a\"; content:\"y\"; sid:1; rev:2;)", true},
        {"an option added", head + "(msg:\"a\"; content:\"x\"; sid:1; rev:1;)",
         head + "(msg:\"a\"; content:\"x\"; nocase; sid:1; rev:2;)", true},
        {"modifiers in another order",
         head + "(msg:\"a\"; content:\"x\"; depth:4; content:\"y\"; sid:1; rev:1;)",
         head + "(msg:\"a\"; content:\"x\"; content:\"y\"; depth:4; sid:1; rev:2;)", true},
        {"an escaped semicolon inside a value", head + "(msg:\"a\"; pcre:\"/a\\;b/\"; sid:1; rev:1;)",
         head + "(msg:\"a\"; pcre:\"/a\\;c/\"; sid:1; rev:2;)", true},
        {"the destination port", head + "(msg:\"a\"; content:\"x\"; sid:1; rev:1;)",
         "alert tcp $EXTERNAL_NET any -> $HOME_NET 8080 (msg:\"a\"; content:\"x\"; sid:1; rev:2;)", true},
        {"the direction", head + "(msg:\"a\"; content:\"x\"; sid:1; rev:1;)",
         "alert tcp $EXTERNAL_NET any <> $HOME_NET 80 (msg:\"a\"; content:\"x\"; sid:1; rev:2;)", true},
        {"the action", head + "(msg:\"a\"; content:\"x\"; sid:1; rev:1;)",
         "drop tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"a\"; content:\"x\"; sid:1; rev:2;)", true},
    };
    UpdateEnv env;
    auto policy = env.makePolicy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own group, so the before rule always lands at index 0 and the after
        // rule at index 1.
        const RuleGroup& g = AddGroup(*policy, c.name, true, {c.before, c.after});
        ASSERT_EQ(g.Rules.size(), 2u);
        // Both argument orders are checked, so the judgement must not depend on which rule is the
        // older one.
        EXPECT_EQ(DetectionChanged(g.Rules[0], g.Rules[1]), c.detection);
        // Swapping the arguments must give the same answer as the call above.
        EXPECT_EQ(DetectionChanged(g.Rules[1], g.Rules[0]), c.detection);
    }
}

// The set updates sids 1, 2 and 3, repeats sid 4 unchanged, gives sid 6 (held by the excluded misc
// group) a new rev, adds sid 7, and leaves out sids 5 and 1000001.
TEST(ChangeSet, TheMergeRecordsEveryRuleItCountsWithItsResultingState) {
    UpdateEnv env;
    auto policy = env.makePolicy();
    AddGroup(*policy, "web", true,
             {Rule(1, 1, "meta"), Rule(2, 1, "detect"), "#" + Rule(3, 1, "off"), Rule(4, 1, "kept"),
              Rule(5, 1, "gone"), Rule(1000001, 1, "local")});
    AddGroup(*policy, "misc", false, {Rule(6, 1, "moved")});
    const std::string set = env.tmp.file("set");
    fs::create_directories(set);
    WriteFile(set + "/web.rules", Rule(1, 2, "meta renamed", "content:\"x\"; classtype:attempted-recon; ") +
                                      "\n" + Rule(2, 2, "detect", "content:\"y\"; ") + "\n" +
                                      Rule(3, 2, "off") + "\n" + Rule(4, 1, "kept") + "\n" +
                                      Rule(6, 2, "moved") + "\n" + Rule(7, 1, "new") + "\n");
    PolicyEntry entry;
    entry.DisableRemoved = true;
    const MergeResult r = MergeRules(env.app, *policy, entry, MergeMode::Update,
                                     DescribeRuleSet(set + "/web.rules", false, true));
    // Sid 4, which is unchanged, is not listed. Sid 3 stays disabled after its update. Sid 5 is
    // removed and disabled because DisableRemoved is set. Sid 1000001 is absent from the set but
    // is not listed as removed. The lines run updates, moves, additions and then removals.
    EXPECT_EQ(Lines(r.changes), "updated 1:1 in web, rev 1 -> 2, metadata only, enabled: meta renamed\n"
                                "updated 1:2 in web, rev 1 -> 2, detection changed, enabled: detect\n"
                                "updated 1:3 in web, rev 1 -> 2, metadata only, disabled: off\n"
                                "moved 1:6 from misc to web (stays in misc), rev 1 -> 2, metadata only, "
                                "enabled: moved\n"
                                "added 1:7 in web, rev 1, enabled: new\n"
                                "removed 1:5 in web, rev 1, disabled: gone\n");
    // Classtype is taken from the incoming rule: the policy copy of sid 1 had none.
    EXPECT_EQ(r.changes.changes[0].Classtype, "attempted-recon");
    // The change set's counts per kind must match the counters the merge keeps itself.
    EXPECT_EQ(r.changes.count(ChangeKind::Added), r.counts.added);
    EXPECT_EQ(r.changes.count(ChangeKind::Updated), r.counts.updated);
    EXPECT_EQ(r.changes.count(ChangeKind::Moved), r.counts.moved);
    EXPECT_EQ(r.changes.count(ChangeKind::Removed), r.counts.removed);
    EXPECT_EQ(r.changes.disabledRemoved(), r.counts.disabled);
    EXPECT_TRUE(r.changes.changesRules());
    // In the summary, updated counts the detection changes among all three updates.
    EXPECT_EQ(
        ChangeSetSummary(r.changes),
        "1 added, 3 updated (1 detection changed), 1 moved (0 detection changed), 1 removed (1 disabled)");

    // Again: nothing changes; the removed rule, already off, is still named.
    const MergeResult again = MergeRules(env.app, *policy, entry, MergeMode::Update,
                                         DescribeRuleSet(set + "/web.rules", false, true));
    // On the second run the already-disabled removal is still recorded, yet changesRules() is
    // false, so a record alone does not mean the policy changed.
    EXPECT_EQ(Lines(again.changes), "removed 1:5 in web, rev 1, disabled: gone\n");
    EXPECT_FALSE(again.changes.changesRules());
    EXPECT_EQ(ChangeSetSummary(ChangeSet{}), "no changes");
}

// The messages hold quotes, a backslash, a tab, commas, the single byte 0xE9, a control byte, a
// newline, and blanks at both ends. Python reads back one set, two named sets (one name with a
// comma) and an empty set, in both JSON and CSV.
TEST(ChangeSet, CsvAndJsonReadBackByPython) {
    ChangeSet set;
    auto change = [](ChangeKind kind, int sid, std::string msg, DetectionChange d, bool enabled) {
        RuleChange c;
        c.Kind = kind;
        c.Sid = sid;
        // Sid 3 gets gid 116, which shows the gid is written on its own and not assumed to be 1.
        c.Gid = sid == 3 ? 116 : 1;
        c.Msg = std::move(msg);
        c.Classtype = "web-application-attack";
        c.Group = "web, misc";
        c.SetGroup = "web";
        c.OldRev = 1;
        c.NewRev = 2;
        c.Detection = d;
        c.WasEnabled = true;
        c.Enabled = enabled;
        return c;
    };
    set.add(
        change(ChangeKind::Updated, 1, "say \"hi\", then \\ back\tslash", DetectionChange::Changed, true));
    // Python reads the JSON as UTF-8 and the CSV as Latin-1, yet both must yield U+00E9. The JSON
    // therefore has to encode the byte as that character, while the CSV keeps the raw byte.
    set.add(change(ChangeKind::Added, 2, "caf\xe9 =, \"", DetectionChange::NotCompared, false));
    set.add(
        change(ChangeKind::DisabledByTuning, 3, "ctl \x01 and\nbreak", DetectionChange::NotCompared, false));
    set.add(change(ChangeKind::Removed, 4, " padded ", DetectionChange::NotCompared, false));

    TempDir tmp;
    WriteFile(tmp.file("c.json"), ChangeSetJson(set));
    WriteFile(tmp.file("c.csv"), ChangeSetCsv(set));
    const NamedChangeSet named[] = {{"pol, one", &set}, {"two", &set}};
    WriteFile(tmp.file("m.json"),
              ChangeSetJson(std::vector<NamedChangeSet>(std::begin(named), std::end(named))));
    WriteFile(tmp.file("m.csv"),
              ChangeSetCsv(std::vector<NamedChangeSet>(std::begin(named), std::end(named))));
    WriteFile(tmp.file("e.json"), ChangeSetJson(ChangeSet{}));
    // The script prints the JSON counts with sorted keys, then each JSON change and each CSV row
    // in the same list shape. For the CSV rows it turns gid and sid into integers, an empty
    // detection into None and "yes" into true. It then summarises the two-policy files and prints
    // the empty set's change list.
    const char* script = R"(
import csv, json, sys
d = json.load(open(sys.argv[1], encoding='utf-8'))
rows = list(csv.DictReader(open(sys.argv[2], newline='', encoding='latin-1')))
print(json.dumps(d['counts'], sort_keys=True))
for c in d['changes']:
    print(json.dumps([c['kind'], c['gid'], c['sid'], c['msg'], c['group'], c['detection'], c['enabled']]))
for r in rows:
    print(json.dumps([r['kind'], int(r['gid']), int(r['sid']), r['msg'], r['group'], r['detection'] or None,
                      r['enabled'] == 'yes']))
m = json.load(open(sys.argv[3], encoding='utf-8'))
mrows = list(csv.DictReader(open(sys.argv[4], newline='', encoding='latin-1')))
print([(p['policy'], len(p['changes'])) for p in m['policies']], sorted({r['policy'] for r in mrows}), len(mrows))
print(json.load(open(sys.argv[5]))['changes'])
)";
    PosixProcessRunner runner;
    const ProcessResult py =
        runner.run({"/usr/bin/python3", "-c", script, tmp.file("c.json"), tmp.file("c.csv"),
                    tmp.file("m.json"), tmp.file("m.csv"), tmp.file("e.json")});
    ASSERT_EQ(py.exitCode, 0) << py.stdErr;
    // The same rows are expected once from the JSON and once from the CSV, so the two forms must
    // agree field for field. NotCompared shows up as null.
    const std::string rows =
        R"(["updated", 1, 1, "say \"hi\", then \\ back\tslash", "web, misc", "changed", true]
["added", 1, 2, "caf\u00e9 =, \"", "web, misc", null, false]
["disabled by tuning", 116, 3, "ctl \u0001 and\nbreak", "web, misc", null, false]
["removed", 1, 4, " padded ", "web, misc", null, false]
)";
    // Counts with a value of zero still appear as keys. In the two-policy files each policy
    // carries its four changes, and the CSV adds a policy column over its 8 rows.
    EXPECT_EQ(py.stdOut,
              std::string(R"({"added": 1, "disabled_by_tuning": 1, "disabled_removed": 1, )") +
                  R"("enabled_by_tuning": 0, "enabled_for_flowbits": 0, "moved": 0, "removed": 1, )" +
                  R"("updated": 1})" + "\n" + rows + rows +
                  "[('pol, one', 4), ('two', 4)] ['pol, one', 'two'] 8\n[]\n");
}
