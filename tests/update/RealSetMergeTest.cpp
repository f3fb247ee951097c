// Merging the Snort 2.3.3 release, packed like a snapshot archive, into the 2.3.0 policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "UpdateTestSupport.h"
#include "app/TextFile.h"
#include "rules/PolicyIO.h"
#include "update/MergeEngine.h"
#include "update/RuleSetDownload.h"
#include "update/RuleSetLayout.h"
#include "update/UpdateLocations.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

struct Known {
    std::uint64_t key;
    int rev;
    bool operator==(const Known&) const = default;
};
using Groups = std::vector<std::pair<std::string, std::vector<Known>>>;

Groups Snapshot(const Policy& p) {
    Groups out;
    for (const auto& g : p.Groups) {
        out.emplace_back(g.Name, std::vector<Known>{});
        for (const auto& r : g.Rules)
            if (!r.Msg.empty()) out.back().second.push_back({RuleKey(r.Gid, r.Sid), r.Rev});
    }
    return out;
}

bool Retired(const std::string& name) {
    return name == "deleted" || name.ends_with("-deleted");
}

// What comparing the policy with the set by gid:sid and rev predicts, file by file of the set:
// a rule replaces the first older rule of its id in the group of its file's name, else the
// first older one elsewhere (a move; never into or out of retired rules), is passed over when
// the policy has it at the same or a higher rev, and is added otherwise. Then every rule of the
// set's groups whose id the set does not ship outside its retired rules is removed upstream.
// kinds receives each rule's predicted change as gid:sid and kind ('a'dded, 'u'pdated, 'm'oved,
// 'r'emoved), in no particular order.
using Kinds = std::vector<std::pair<std::uint64_t, char>>;
Groups Predict(Groups groups, const std::vector<std::string>& files, MergeCounts& n, Kinds* kinds = nullptr) {
    auto note = [kinds](std::uint64_t key, char kind) {
        if (kinds) kinds->emplace_back(key, kind);
    };
    const std::regex sidRe(R"(sid: *([0-9]+) *;)"), revRe(R"(rev: *([0-9]+) *;)"),
        gidRe(R"(gid: *([0-9]+) *;)");
    std::vector<std::uint64_t> live;
    std::vector<bool> counted(groups.size(), false);
    for (const std::string& path : files) {
        const std::string file = fs::path(path).filename().string();
        const std::string name = file.substr(0, file.size() - 6);
        const bool retired = Retired(name);
        std::string text;
        ReadWholeFile(path, text);
        for (const auto& rule : SplitLines(text, true)) {
            std::smatch s, r, gm;
            if (rule.find("msg:") == std::string::npos || !std::regex_search(rule, s, sidRe)) continue;
            const std::uint64_t key =
                RuleKey(std::regex_search(rule, gm, gidRe) ? std::stoi(gm[1]) : 1, std::stoi(s[1]));
            const int rev = std::regex_search(rule, r, revRe) ? std::stoi(r[1]) : 0;
            std::size_t own = groups.size();
            for (std::size_t i = 0; i < groups.size(); ++i)
                if (groups[i].first == name) own = i;
            if (!retired) live.push_back(key);
            auto older = [&](std::size_t g) {
                auto& v = groups[g].second;
                return std::find_if(v.begin(), v.end(), [&](auto& e) { return e.key == key && e.rev < rev; });
            };
            auto holds = [&](std::size_t g) {
                auto& v = groups[g].second;
                return std::any_of(v.begin(), v.end(), [&](auto& e) { return e.key == key; });
            };
            if (own < groups.size() && older(own) != groups[own].second.end()) {
                older(own)->rev = rev;
                ++n.updated;
                note(key, 'u');
                continue;
            }
            if (own < groups.size() && holds(own)) continue;
            bool elsewhere = false, moved = false;
            for (std::size_t g = 0; g < groups.size() && !moved; ++g) {
                if (g == own || !holds(g)) continue;
                elsewhere = true;
                if (retired || Retired(groups[g].first)) continue;
                counted[g] = true;
                if (auto it = older(g); it != groups[g].second.end()) {
                    it->rev = rev;
                    ++n.moved;
                    note(key, 'm');
                    moved = true;
                }
            }
            if (moved) continue;
            bool liveElsewhere = false;
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (g != own && holds(g) && !Retired(groups[g].first)) liveElsewhere = true;
            if (elsewhere && (retired || liveElsewhere)) continue;
            if (own == groups.size()) {
                groups.emplace_back(name, std::vector<Known>{});
                counted.push_back(false);
            }
            groups[own].second.push_back({key, rev});
            ++n.added;
            note(key, 'a');
        }
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (!retired && groups[i].first == name) counted[i] = true;
    }
    std::sort(live.begin(), live.end());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!counted[g] || Retired(groups[g].first)) continue;
        for (const Known& k : groups[g].second) {
            const auto sid = std::int32_t(k.key & 0xffffffffu), gid = std::int32_t(k.key >> 32);
            if (sid == 0 || (gid == 1 && sid >= 1000000 && sid < 2000000)) continue;
            if (!std::binary_search(live.begin(), live.end(), k.key)) {
                ++n.removed;
                note(k.key, 'r');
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

    const RuleSetLayout layout = DescribeRuleSet(UnpackDirPath(env.app) + "/rules");
    ASSERT_TRUE(layout.ok()) << layout.error;
    MergeCounts predicted;
    Kinds predictedKinds;
    const Groups expected = Predict(Snapshot(*policy), layout.rulesFiles, predicted, &predictedKinds);
    ASSERT_GT(predicted.added, 0);
    ASSERT_GT(predicted.updated, 0);

    const MergeResult merged = MergeRules(env.app, *policy, entry, MergeMode::Update, layout);
    const MergeCounts& c = merged.counts;
    EXPECT_EQ(c.added, predicted.added);
    EXPECT_EQ(c.updated, predicted.updated);
    EXPECT_EQ(c.moved, predicted.moved);
    EXPECT_EQ(c.removed, predicted.removed);
    EXPECT_EQ(c.disabled, 0);
    EXPECT_TRUE(Snapshot(*policy) == expected);
    EXPECT_EQ(env.app.log.lastStatus(), MergeSummary(c));
    RecordProperty("added", c.added);
    RecordProperty("updated", c.updated);
    RecordProperty("moved", c.moved);
    RecordProperty("removed", c.removed);

    // The change set names the very rules the prediction does, each with its kind.
    static const char kLetters[] = {'a', 'u', 'm', 'r'};
    Kinds recorded;
    int metadataOnly = 0;
    for (const RuleChange& rc : merged.changes.changes) {
        // The policy has no tuning lists; what follows the merge is the flowbits its enabled rules
        // test, whose disabled setters are switched on.
        if (rc.Kind == ChangeKind::EnabledForFlowbits) {
            EXPECT_TRUE(rc.Enabled && !rc.WasEnabled) << rc.Sid;
            continue;
        }
        ASSERT_LT(static_cast<std::size_t>(rc.Kind), std::size(kLetters));
        recorded.emplace_back(RuleKey(rc.Gid, rc.Sid), kLetters[static_cast<std::size_t>(rc.Kind)]);
        if (rc.Kind == ChangeKind::Updated) {
            EXPECT_LT(rc.OldRev, rc.NewRev) << rc.Sid;
        }
        if (rc.Detection == DetectionChange::MetadataOnly) ++metadataOnly;
    }
    std::sort(recorded.begin(), recorded.end());
    std::sort(predictedKinds.begin(), predictedKinds.end());
    EXPECT_TRUE(recorded == predictedKinds);
    EXPECT_EQ(merged.changes.count(ChangeKind::Added), predicted.added);
    EXPECT_EQ(merged.changes.count(ChangeKind::Updated), predicted.updated);
    EXPECT_EQ(merged.changes.count(ChangeKind::Moved), predicted.moved);
    EXPECT_EQ(merged.changes.count(ChangeKind::Removed), predicted.removed);
    RecordProperty("metadataOnly", metadataOnly);

    // The index finds what a plain scan of the whole policy finds, before and after additions.
    auto scan = [&](std::int32_t gid, std::int32_t sid) {
        std::vector<PolicyRuleIndex::Place> out;
        for (std::size_t g = 0; g < policy->Groups.size(); ++g)
            for (std::size_t i = 0; i < policy->Groups[g].Rules.size(); ++i) {
                const RuleEntry& r = policy->Groups[g].Rules[i];
                if (!r.Msg.empty() && r.Gid == gid && r.Sid == sid) out.push_back({g, i});
            }
        return out;
    };
    PolicyRuleIndex index(*policy);
    for (const auto& g : policy->Groups)
        for (const auto& r : g.Rules)
            ASSERT_EQ(index.find(r.Gid, r.Sid), scan(r.Gid, r.Sid)) << r.Gid << ":" << r.Sid;
    EXPECT_TRUE(index.find(1, 99999999).empty());
    AddGroup(*policy, "late", true, {"alert tcp any any -> any any (msg:\"late\"; sid:1; rev:99;)"});
    index.add(1, 1, {policy->Groups.size() - 1, 0});
    EXPECT_EQ(index.find(1, 1), scan(1, 1));
    policy->Groups.pop_back();

    // The same set a second time brings nothing.
    EXPECT_FALSE(MergeRuleSet(env.app, *policy, entry, MergeMode::Update).changed());
    EXPECT_EQ(env.app.log.lastStatus(), "No new rules found");
    EXPECT_TRUE(env.prompter.prompts.empty());
}
