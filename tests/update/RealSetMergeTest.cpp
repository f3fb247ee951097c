// Merging the Snort 2.3.3 release, packed like a snapshot archive, into the 2.3.0 policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "UpdateTestSupport.h"
#include "app/TextFile.h"
#include "rules/PolicyIO.h"
#include "update/MergeEngine.h"
#include "update/RuleSetDownload.h"
#include "update/UpdateLocations.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

using SidRevs = std::vector<std::pair<int, int>>;

std::map<std::string, SidRevs> Snapshot(const Policy& p) {
    std::map<std::string, SidRevs> out;
    for (const auto& g : p.Groups) {
        auto& v = out[g.Name];
        for (const auto& r : g.Rules)
            v.emplace_back(r.Sid, r.Rev);
    }
    return out;
}

// What comparing the two sets by sid and rev predicts: per rules file of the new set's
// configuration, each rule replaces the first older rule of its sid in the group of that name,
// is passed over when the group has it at the same or a higher rev, and is added otherwise.
std::map<std::string, SidRevs> Predict(std::map<std::string, SidRevs> groups, const std::string& setDir,
                                       int& added, int& updated) {
    const std::regex include(R"(^ *#? *include +\$RULE_PATH/([^ ]+)\.rules *$)");
    const std::regex sidRe(R"(sid: *([0-9]+) *;)"), revRe(R"(rev: *([0-9]+) *;)");
    std::string conf;
    ReadWholeFile(setDir + "/snort.conf", conf);
    for (const auto& line : SplitLines(conf, true)) {
        std::smatch m;
        if (!std::regex_match(line, m, include)) continue;
        const std::string name = m[1];
        std::string text;
        if (!ReadWholeFile(setDir + "/" + name + ".rules", text)) continue;
        for (const auto& rule : SplitLines(text, true)) {
            std::smatch s, r;
            if (rule.find("msg:") == std::string::npos || !std::regex_search(rule, s, sidRe)) continue;
            const int sid = std::stoi(s[1]);
            const int rev = std::regex_search(rule, r, revRe) ? std::stoi(r[1]) : 0;
            auto& g = groups[name];
            auto older =
                std::find_if(g.begin(), g.end(), [&](auto& e) { return e.first == sid && e.second < rev; });
            if (older != g.end()) {
                older->second = rev;
                ++updated;
            } else if (std::none_of(g.begin(), g.end(), [&](auto& e) { return e.first == sid; })) {
                g.emplace_back(sid, rev);
                ++added;
            }
        }
    }
    return groups;
}

} // namespace

TEST(RealSetMerge, Snort233IntoThe230PolicyGivesThePredictedAdditionsAndUpdates) {
    UpdateEnv env;
    const std::string policyDir = env.tmp.file("policy");
    MakeFlatPolicy(TestDataDir() + "/snort-2.3.0", policyDir);
    PolicyEntry entry;
    entry.Name = "Old";
    entry.Dir = policyDir + "/snort.conf";
    entry.IDS = "Snort 2.3.0";
    auto policy = env.makePolicy();
    ASSERT_EQ(LoadPolicy(*policy, entry), LoadResult::Loaded);
    ASSERT_GT(policy->Groups.size(), 40u);

    const std::string dist = TestDataDir() + "/snort-2.3.3";
    std::vector<ArchiveMember> members = MembersFromDir(dist + "/etc", "rules/");
    for (auto& m : MembersFromDir(dist + "/rules", "rules/"))
        members.push_back(std::move(m));
    const std::string archive = env.tmp.file("snortrules-snapshot-2.3.tar.gz");
    WriteTarGz(archive, members);
    ASSERT_TRUE(getFileViaZip(env.app, archive, kOfficialRuleSetType));

    int added = 0, updated = 0;
    const auto predicted = Predict(Snapshot(*policy), UnpackDirPath(env.app) + "/rules", added, updated);
    ASSERT_GT(added, 0);
    ASSERT_GT(updated, 0);

    Policy plain = *policy;
    MergeCounts c = MergeRuleSet(env.app, *policy, entry, MergeMode::Update);
    EXPECT_EQ(c.added, added);
    EXPECT_EQ(c.updated, updated);
    const auto merged = Snapshot(*policy);
    for (const auto& [name, rules] : predicted) {
        auto it = merged.find(name);
        ASSERT_NE(it, merged.end()) << name;
        EXPECT_EQ(it->second, rules) << "group " << name;
    }
    EXPECT_EQ(merged.size(), predicted.size());
    EXPECT_EQ(env.app.log.lastStatus(),
              "Added " + std::to_string(added) + " New Rules, Updated " + std::to_string(updated) + " Rules");
    // The sid index finds exactly what the plain scan of the group finds.
    MergeCounts scanned = MergeRuleSet(env.app, plain, entry, MergeMode::Update, {}, SidLookup::LinearScan);
    EXPECT_EQ(scanned.added, c.added);
    EXPECT_EQ(scanned.updated, c.updated);
    EXPECT_EQ(plain.Groups, policy->Groups);
    RecordProperty("added", added);
    RecordProperty("updated", updated);

    // The same set a second time brings nothing.
    EXPECT_FALSE(MergeRuleSet(env.app, *policy, entry, MergeMode::Update).changed());
    EXPECT_EQ(env.app.log.lastStatus(), "No new rules found");
    EXPECT_TRUE(env.prompter.prompts.empty());
}
