// The whole cycle on real rule sets: the 2.3.0 policy tuned, reviewed in a dry run, updated to
// 2.3.3 under Snort's judgement, and rolled back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "SnortSupport.h"
#include "UpdateTestSupport.h"
#include "app/TextFile.h"
#include "platform/PosixProcessRunner.h"
#include "update/History.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// The rules of a policy folder's rules files, read here with plain patterns: by sid, whether
// the line is active, its rev and its text.
struct Seen {
    bool enabled = false;
    int rev = 0;
    std::string text, file;
};
std::map<int, Seen> Rules(const std::string& dir) {
    static const std::regex sidRe(R"(sid: *([0-9]+) *;)"), revRe(R"(rev: *([0-9]+) *;)");
    std::map<int, Seen> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".rules") continue;
        for (std::string line : SplitLines(ReadFile(e.path().string()), true)) {
            const bool enabled = !line.starts_with("#");
            line = TrimSpaces(enabled ? line : line.substr(1));
            std::smatch s, r;
            if (!(line.starts_with("alert") || line.starts_with("log") || line.starts_with("pass")) ||
                !std::regex_search(line, s, sidRe))
                continue;
            Seen seen{enabled, std::regex_search(line, r, revRe) ? std::stoi(r[1]) : 0, line,
                      e.path().filename().string()};
            out.emplace(std::stoi(s[1]), seen);
        }
    }
    return out;
}

// The bits an active rule tests with isset, and the bits active rules set.
void Flowbits(const std::map<int, Seen>& rules, std::set<std::string>& tested, std::set<std::string>& set) {
    static const std::regex fb(R"(flowbits: *([a-z]+) *, *([^;]+);)");
    for (const auto& [sid, r] : rules) {
        if (!r.enabled) continue;
        for (auto it = std::sregex_iterator(r.text.begin(), r.text.end(), fb); it != std::sregex_iterator();
             ++it) {
            const std::string op = (*it)[1], bit = TrimSpaces((*it)[2].str());
            if (op == "isset") tested.insert(bit);
            if (op == "set" || op == "toggle") set.insert(bit);
        }
    }
}

} // namespace

TEST(TuningCycle, TunedOldPolicyUpdatedKeepsEveryDecisionAndRollsBack) {
    UpdateEnv env;
    PosixProcessRunner runner;
    env.app.platform.processes = &runner;
    const std::string snortBin = SnortBin();
    const std::string snort23 = snortBin.empty() ? "" : fs::path(snortBin).parent_path() / "snort-2.3";
    env.app.settings.SnortEXELoc = snort23;

    const std::string dir = env.tmp.file("old"), src = env.tmp.file("new");
    MakeFlatPolicy(TestDataDir() + "/snort-2.3.0", dir);
    MakeFlatPolicy(TestDataDir() + "/snort-2.3.3", src);
    // The rules sit beside snort.conf here, not in the sensor's ../rules.
    for (const std::string& d : {dir, src}) {
        const std::string conf = ReadFile(d + "/snort.conf");
        WriteFile(d + "/snort.conf",
                  std::regex_replace(conf, std::regex("var RULE_PATH \\S+"), "var RULE_PATH ."));
    }
    const std::map<int, Seen> old = Rules(dir), fresh = Rules(src);

    // The tuning picks rules whose fate the update would otherwise decide: an enabled rule that the
    // new set raises (disabled by sid), one more enabled in both (disabled by a pattern on its
    // msg), a raised rule (modified), and the vendor-disabled rule whose flowbit setter is off too.
    std::optional<int> bySid, byPattern, modified;
    for (const auto& [sid, r] : old) {
        auto f = fresh.find(sid);
        if (f == fresh.end() || !r.enabled || !f->second.enabled || sid >= 1000000) continue;
        const bool raised = f->second.rev > r.rev;
        if (raised && !bySid)
            bySid = sid;
        else if (raised && !modified && f->second.text.find("msg:\"") != std::string::npos)
            modified = sid;
        else if (!raised && !byPattern)
            byPattern = sid;
    }
    ASSERT_TRUE(bySid && byPattern && modified);
    const int enabled = 2707, setter = 2706; // web-client.rules: isset,http.jpeg and its setter
    ASSERT_FALSE(fresh.at(enabled).enabled);
    ASSERT_FALSE(fresh.at(setter).enabled);
    const std::string pattern =
        std::regex_replace(fresh.at(*byPattern).text.substr(fresh.at(*byPattern).text.find("msg:\"") + 5, 20),
                           std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    WriteFile(dir + "/disable.conf", "# mine\n1:" + std::to_string(*bySid) + "\nre:" + pattern + "\n");
    WriteFile(dir + "/enable.conf", std::to_string(enabled) + "\n");
    WriteFile(dir + "/modify.conf", std::to_string(*modified) + " \"msg:\\\"\" \"msg:\\\"TUNED \"\n");

    env.app.policies = LocallyUpdatedPair("Old", dir + "/snort.conf", "Snort 2.3.0", 2.3f, "New",
                                          src + "/snort.conf", 2.33f);
    const auto before = PolicyFolderFiles(dir);

    // The review: computed, nothing written.
    const UpdateOutcome dry = UpdatePolicy(env.app, 0, {}, UpdateRun::DryRun);
    ASSERT_EQ(dry.result, UpdateResult::Updated);
    EXPECT_EQ(PolicyFolderFiles(dir), before);
    EXPECT_TRUE(ListHistory(dir).empty());

    const UpdateOutcome out = UpdatePolicy(env.app, 0);
    ASSERT_EQ(out.result, UpdateResult::Updated) << out.snort.output;
    if (snort23.empty()) {
        std::cout << "[  SKIPPED ] the Snort judgement: BRACKWELL_SNORT_BIN names no Snort\n";
    } else {
        EXPECT_TRUE(out.snortTested && out.snort.passed) << out.snort.describe();
    }
    const std::map<int, Seen> now = Rules(dir);

    // Every decision held across the new revisions.
    EXPECT_FALSE(now.at(*bySid).enabled);
    EXPECT_EQ(now.at(*bySid).rev, fresh.at(*bySid).rev);
    EXPECT_FALSE(now.at(*byPattern).enabled);
    EXPECT_TRUE(now.at(*modified).enabled);
    EXPECT_EQ(now.at(*modified).rev, fresh.at(*modified).rev);
    EXPECT_NE(now.at(*modified).text.find("msg:\"TUNED "), std::string::npos);
    EXPECT_TRUE(now.at(enabled).enabled);
    EXPECT_TRUE(now.at(setter).enabled);
    std::set<std::string> tested, set;
    Flowbits(now, tested, set);
    for (const std::string& bit : std::set<std::string>{"http.jpeg"})
        EXPECT_TRUE(tested.count(bit) && set.count(bit)) << bit;

    // The change set against a count made here: new sids, raised revisions, tuning, flowbits.
    int added = 0, raised = 0;
    for (const auto& [sid, r] : now) {
        auto o = old.find(sid);
        if (o == old.end())
            ++added;
        else if (r.rev > o->second.rev)
            ++raised;
    }
    const ChangeSet& cs = out.changes;
    EXPECT_EQ(cs.count(ChangeKind::Added), added);
    EXPECT_EQ(cs.count(ChangeKind::Updated) + cs.count(ChangeKind::Moved), raised);
    auto kindOf = [&](int sid) {
        std::vector<ChangeKind> kinds;
        for (const RuleChange& c : cs.changes)
            if (c.Sid == sid && c.Gid == 1) kinds.push_back(c.Kind);
        return kinds;
    };
    const auto has = [](const std::vector<ChangeKind>& v, ChangeKind k) {
        return std::find(v.begin(), v.end(), k) != v.end();
    };
    EXPECT_TRUE(has(kindOf(*bySid), ChangeKind::DisabledByTuning));
    EXPECT_TRUE(has(kindOf(*byPattern), ChangeKind::DisabledByTuning));
    EXPECT_TRUE(has(kindOf(enabled), ChangeKind::EnabledByTuning));
    EXPECT_TRUE(has(kindOf(setter), ChangeKind::EnabledForFlowbits));
    // The dry run saw the same changes.
    EXPECT_EQ(ChangeSetSummary(dry.changes), ChangeSetSummary(cs));

    // The way back, byte for byte.
    const auto history = ListHistory(dir);
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front().kind, "update");

    ASSERT_TRUE(RollbackPolicy(dir, history.front().name).ok);
    EXPECT_EQ(PolicyFolderFiles(dir), before);
}
