// Whole updates of an older policy from published rule-set layouts, served on 127.0.0.1: the
// counts the merge reports against the ones the changes made to the policy predict, and what
// Snort reads of the updated policy against what it reads of a fresh one from the same set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "RuleSetArchives.h"
#include "SnortSupport.h"
#include "UpdateTestSupport.h"
#include "app/TextFile.h"
#include "update/MergeEngine.h"
#include "update/RuleSetDownload.h"
#include "update/RuleSetLayout.h"
#include "update/UpdateLocations.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

struct SetRule {
    std::uint64_t key;
    int rev;
};

// The rule lines of a file as the sets write them: msg and sid, gid and rev when present.
std::vector<std::pair<std::string, std::optional<SetRule>>> Lines(const std::string& text) {
    static const std::regex sidRe(R"(sid: *([0-9]+) *;)"), revRe(R"(rev: *([0-9]+) *;)"),
        gidRe(R"(gid: *([0-9]+) *;)");
    std::vector<std::pair<std::string, std::optional<SetRule>>> out;
    for (const std::string& line : SplitLines(text, true)) {
        std::smatch s, r, g;
        if (line.find("msg:") == std::string::npos || !std::regex_search(line, s, sidRe)) {
            out.emplace_back(line, std::nullopt);
            continue;
        }
        const int gid = std::regex_search(line, g, gidRe) ? std::stoi(g[1]) : 1;
        const int rev = std::regex_search(line, r, revRe) ? std::stoi(r[1]) : 0;
        out.emplace_back(line, SetRule{RuleKey(gid, std::stoi(s[1])), rev});
    }
    return out;
}

// The line with its rev lowered by one.
std::string Older(const std::string& line, int rev) {
    return std::regex_replace(line, std::regex("rev: *" + std::to_string(rev) + " *;"),
                              "rev:" + std::to_string(rev - 1) + ";",
                              std::regex_constants::format_first_only);
}

bool Retired(const std::string& group) {
    return group == "deleted" || group.ends_with("-deleted");
}

// An older policy made from the set, and what updating it from the set must report. Of the
// rules whose gid:sid the set holds once: every 7th has the rev below the set's (updated), every
// 11th is missing (added), every 13th sits, older, in a group of another name (moved). One rules
// file of the set is missing entirely (added, a new group), and a rule the set never had sits in
// one of its groups (removed).
struct OlderPolicy {
    MergeCounts expect;
    std::string newGroup;
};

OlderPolicy MakeOlderPolicy(const std::vector<std::string>& setFiles, const std::string& dir) {
    OlderPolicy out;
    std::map<std::uint64_t, int> copies;
    std::vector<std::pair<std::string, std::string>> files; // group, text
    for (const std::string& path : setFiles) {
        const std::string name = fs::path(path).filename().string();
        files.emplace_back(name.substr(0, name.size() - 6), ReadFile(path));
        for (const auto& [line, rule] : Lines(files.back().second))
            if (rule) ++copies[rule->key];
    }
    // The missing file: the last live one but the first whose ids are all its own.
    for (auto it = files.rbegin(); it != files.rend() && out.newGroup.empty(); ++it) {
        if (Retired(it->first) || it == files.rend() - 1) continue;
        int rules = 0;
        bool own = true;
        for (const auto& [line, rule] : Lines(it->second))
            if (rule) {
                own = own && copies[rule->key] == 1;
                ++rules;
            }
        if (own && rules > 0) {
            out.newGroup = it->first;
            out.expect.added += rules;
        }
    }
    fs::create_directories(dir);
    std::string conf = "var RULE_PATH .\n";
    std::string elsewhere = "# rules kept apart\n";
    int n = 0;
    bool removedOne = false;
    for (const auto& [group, text] : files) {
        if (group == out.newGroup) continue;
        std::string policyText;
        for (const auto& [line, rule] : Lines(text)) {
            if (!rule || copies[rule->key] != 1 || Retired(group)) {
                policyText += line + "\n";
                continue;
            }
            ++n;
            if (n % 7 == 0 && rule->rev >= 2) {
                policyText += Older(line, rule->rev) + "\n";
                ++out.expect.updated;
            } else if (n % 11 == 0) {
                ++out.expect.added;
            } else if (n % 13 == 0 && rule->rev >= 2) {
                elsewhere += Older(line, rule->rev) + "\n";
                ++out.expect.moved;
            } else {
                policyText += line + "\n";
            }
        }
        if (!removedOne && !Retired(group)) {
            policyText += "alert tcp any any -> any any (msg:\"withdrawn\"; sid:2999999; rev:1;)\n";
            removedOne = true;
            ++out.expect.removed;
        }
        WriteFile(dir + "/" + group + ".rules", policyText);
        conf += "include $RULE_PATH/" + group + ".rules\n";
    }
    WriteFile(dir + "/kept-apart.rules", elsewhere);
    conf += "include $RULE_PATH/kept-apart.rules\n";
    WriteFile(dir + "/snort.conf", conf);
    return out;
}

// The older policy as deployed on the stock configuration: the side files of the stock policy,
// its rule includes that name one of the policy's files kept as they are (active or commented),
// the others dropped, and the policy's remaining files included after them.
void OnStockConf(const std::string& dir, const std::string& scratch) {
    MakeStockPolicy29(scratch);
    for (const auto& e : fs::directory_iterator(scratch)) {
        const std::string name = e.path().filename().string();
        if (name == "snort.conf" || (name.ends_with(".rules") && !name.ends_with("_list.rules"))) continue;
        fs::copy_file(e.path(), dir + "/" + name, fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> own;
    for (const std::string& line : SplitLines(ReadFile(dir + "/snort.conf"), false))
        if (line.starts_with("include $RULE_PATH/")) own.push_back(line.substr(19));
    static const std::regex ruleInclude(R"(^\s*#?\s*include\s+\$\w+/(\S+\.rules)\s*$)");
    std::string conf;
    std::smatch m;
    for (const std::string& line : SplitLines(ReadFile(scratch + "/snort.conf"), false)) {
        if (std::regex_match(line, m, ruleInclude)) {
            const auto at = std::find(own.begin(), own.end(), m[1].str());
            if (at == own.end()) continue;
            own.erase(at);
        }
        conf += line + "\n";
    }
    for (const std::string& name : own)
        conf += "include $RULE_PATH/" + name + "\n";
    WriteFile(dir + "/snort.conf", conf);
}

// What snort-2.9 reads of a copy of the policy folder made ready for it (-1 when it refuses).
int SnortReadsPolicy(const std::string& policyDir, const std::string& copy, std::string* output) {
    fs::copy(policyDir, copy);
    PrepareForSnort(copy + "/snort.conf");
    return SnortRulesRead(SnortBin(), copy + "/snort.conf", output);
}

bool IncludesActively(const std::string& conf, const std::string& file) {
    static const std::regex include(R"(^\s*include\s+(\S+)\s*$)");
    std::smatch m;
    for (const std::string& line : SplitLines(ReadFile(conf), false))
        if (std::regex_match(line, m, include) && fs::path(m[1].str()).filename() == file) return true;
    return false;
}

struct Layout {
    const char* name;
    std::string (*build)(const std::string&, ArchiveFormat);
};

} // namespace

TEST(RuleSetUpdate, OlderPolicyUpdatedFromEachLayoutGetsThePredictedCounts) {
    const Layout layouts[] = {{"2.9 snapshot", BuildSnapshot29},
                              {"Emerging Threats", BuildEmergingThreats},
                              {"community", BuildCommunity}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        UpdateEnv env;
        const std::string site = env.tmp.file("site");
        fs::create_directories(site);
        const std::string archive = l.build(site, ArchiveFormat::TarGz);
        TestHttpServer server(site);

        // The set's files, as the merge will see them, to make the older policy from.
        ASSERT_TRUE(getFileViaZip(env.app, archive, kOfficialRuleSetType));
        const RuleSetLayout set = DescribeRuleSet(env.app.MergeSource);
        ASSERT_TRUE(set.ok()) << set.error;
        const std::string policyDir = env.tmp.file("policy");
        const OlderPolicy older = MakeOlderPolicy(set.rulesFiles, policyDir);
        OnStockConf(policyDir, env.tmp.file("stock"));
        // The community set is one file: nothing to leave out of the policy there.
        ASSERT_EQ(older.newGroup.empty(), set.rulesFiles.size() == 1);
        ASSERT_GT(older.expect.updated, 0);
        ASSERT_GT(older.expect.moved, 0);

        PolicyEntry entry;
        entry.Name = "older";
        entry.Dir = policyDir + "/snort.conf";
        entry.IDS = "Snort 2.9";
        entry.UpdateLoc = "Web";
        entry.QuickCheck = true;
        entry.Ver = 2.3f;
        env.app.policies = {entry};
        env.app.settings.IDSVers = {{"Snort 2.9", server.url("/" + fs::path(archive).filename().string())}};

        const UpdateOutcome out = UpdatePolicy(env.app, 0);
        ASSERT_EQ(out.result, UpdateResult::Updated) << out.error;
        EXPECT_EQ(out.counts.added, older.expect.added);
        EXPECT_EQ(out.counts.updated, older.expect.updated);
        EXPECT_EQ(out.counts.moved, older.expect.moved);
        EXPECT_EQ(out.counts.removed, older.expect.removed);
        EXPECT_EQ(out.counts.disabled, 0);
        const std::string conf = ReadFile(policyDir + "/snort.conf");
        if (!older.newGroup.empty()) {
            EXPECT_NE(conf.find("#include $RULE_PATH/" + older.newGroup + ".rules\n"), std::string::npos);
        }

        // Again: the new group is read back through its commented include, and nothing is new.
        const UpdateOutcome again = UpdatePolicy(env.app, 0);
        ASSERT_EQ(again.result, UpdateResult::Updated) << again.error;
        EXPECT_FALSE(again.counts.changed()) << again.summary;
        EXPECT_EQ(again.counts.removed, older.expect.removed);
        EXPECT_EQ(again.summary, "No new rules found, 1 Rules Removed Upstream");

        if (SnortBin().empty()) continue;
        // Snort reads of the updated policy what it reads of a fresh one from the same set, but
        // for what the update keeps otherwise: the new group's include stays commented, and the
        // rule withdrawn upstream stays.
        FillEnv fresh;
        ASSERT_TRUE(fresh.fill(archive, false)) << fresh.app.log.lastStatus();
        std::string output;
        int expected = SnortReadsPolicy(fresh.policyDir, fresh.tmp.file("snort-fresh"), &output);
        ASSERT_GT(expected, 0) << output;
        const std::string freshGroup = fresh.policyDir + "/" + older.newGroup + ".rules";
        if (!older.newGroup.empty() &&
            IncludesActively(fresh.policyDir + "/snort.conf", older.newGroup + ".rules"))
            expected -= ActiveRuleLines({freshGroup});
        expected += older.expect.removed;
        EXPECT_EQ(SnortReadsPolicy(policyDir, env.tmp.file("snort-updated"), &output), expected) << output;
    }
}
