// One policy's update (web branch against a 127.0.0.1 server, local branch), its cancel points,
// and the pass over the selected policies with its lock handling.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <unistd.h>

#include "UpdateTestSupport.h"
#include "rules/PolicyIO.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

std::string Rule(int sid, int rev, const std::string& dir = "->", const std::string& msg = "") {
    return "alert tcp $HOME_NET any " + dir + " any 80 (msg:\"" +
           (msg.empty() ? "m" + std::to_string(sid) : msg) + "\"; sid:" + std::to_string(sid) +
           "; rev:" + std::to_string(rev) + ";)\n";
}

// A policy folder: a.rules active (with a "<-" rule), b.rules commented out, and an include of
// c.rules with two blanks (which Snort reads like any other).
std::string MakePolicyDir(const std::string& dir) {
    fs::create_directories(dir);
    WriteFile(dir + "/snort.conf",
              "var HOME_NET any\ninclude a.rules\n# include b.rules\ninclude  c.rules\n");
    WriteFile(dir + "/a.rules", "# a\n" + Rule(1, 1) + Rule(5, 1, "<-") + Rule(7, 1, "->", "same"));
    WriteFile(dir + "/b.rules", "# b\n" + Rule(10, 1));
    WriteFile(dir + "/c.rules", "# c\n" + Rule(20, 1));
    return dir + "/snort.conf";
}

PolicyEntry Entry(const std::string& name, const std::string& conf, const std::string& loc) {
    PolicyEntry p;
    p.Name = name;
    p.Dir = conf;
    p.IDS = "Snort 2.3.2";
    p.Ver = 2.3f;
    p.UpdateLoc = loc;
    return p;
}

// Bytes that do not compress, so that an archive is longer than the shortest accepted download.
std::string Noise() {
    std::string s;
    unsigned x = 12345;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        s += char(x >> 24);
    }
    return s;
}

struct WebSite {
    explicit WebSite(UpdateEnv& env, const std::string& ver = "SnortVer:2.4") {
        const std::string site = env.tmp.file("site");
        fs::create_directories(site);
        // The version file sits beside the archive, its address the archive's with ".ver" for the
        // last four characters.
        if (!ver.empty()) WriteFile(site + "/snortrules.ta.ver", ver);
        WriteTarGz(site + "/snortrules.tar.gz",
                   {{"rules/snort.conf", "include $RULE_PATH/a.rules\ninclude $RULE_PATH/c.rules\n"},
                    {"rules/a.rules", Rule(1, 2) + Rule(2, 1) + Rule(7, 1, "->", "same")},
                    {"rules/c.rules", Rule(30, 1)},
                    {"rules/d.rules", Rule(40, 1)},
                    {"doc/padding", Noise()}});
        WriteTarGz(site + "/noconf.tar.gz", {{"rules/a.rules", Rule(1, 9)}, {"doc/padding", Noise()}});
        server = std::make_unique<TestHttpServer>(site);
        env.app.settings.IDSVers = {{"Snort 2.3.2", server->url("/snortrules.tar.gz")},
                                    {"NoConf", server->url("/noconf.tar.gz")}};
    }
    std::unique_ptr<TestHttpServer> server;
};

std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] = ReadFile(e.path().string());
    return out;
}

} // namespace

TEST(UpdateWorkflow, VersionTokenIsTheLastWord) {
    EXPECT_EQ(VersionToken("Snort 2.3.2"), "2.3.2");
    EXPECT_EQ(VersionToken("My  Snort 2.9 "), "2.9");
    EXPECT_EQ(VersionToken("2.4"), "2.4");
}

TEST(UpdateWorkflow, WebBranchChecksDownloadsMergesAndWrites) {
    UpdateEnv env;
    WebSite site(env);
    const std::string conf = MakePolicyDir(env.tmp.file("pol"));
    env.app.policies = {Entry("P", conf, "Web")};

    std::vector<std::pair<std::string, int>> steps;
    UpdateUi ui;
    ui.step = [&](const std::string& t, int p) { steps.emplace_back(t, p); };
    const UpdateOutcome out = UpdatePolicy(env.app, 0, ui);

    EXPECT_EQ(out.result, UpdateResult::Updated);
    // Sids 5 and 20 are no longer in the set: reported, and kept.
    EXPECT_EQ(out.summary, "Added 3 New Rules, Updated 1 Rules, 2 Rules Removed Upstream");
    EXPECT_FLOAT_EQ(env.app.policies[0].Ver, 2.4f);
    std::vector<int> positions;
    for (const auto& s : steps)
        positions.push_back(s.second);
    EXPECT_EQ(positions, (std::vector<int>{10, 10, 20, 30, 40, 50, 70, 80, 90}));
    EXPECT_EQ(steps.front().first, "Checking for New Ruleset");
    EXPECT_TRUE(env.logged("Information: Writing new sid-msg.map file"));

    const std::string a = ReadFile(env.tmp.file("pol/a.rules"));
    EXPECT_NE(a.find("sid:1; rev:2;"), std::string::npos) << a;
    EXPECT_NE(a.find("sid:2; rev:1;"), std::string::npos);
    EXPECT_NE(a.find("any <- any 80"), std::string::npos) << "a \"<-\" rule is written back as it was";
    // The commented include: its group's rules keep their own states (the include line, not
    // every rule, says the group is off).
    const std::string b = ReadFile(env.tmp.file("pol/b.rules"));
    EXPECT_NE(b.find("\nalert tcp $HOME_NET any -> any 80 (msg:\"m10\""), std::string::npos) << b;
    // "include  c.rules" is the policy's group like any other: the user's rule stays beside the new one.
    const std::string c = ReadFile(env.tmp.file("pol/c.rules"));
    EXPECT_NE(c.find("sid:30;"), std::string::npos);
    EXPECT_NE(c.find("# c\n" + Rule(20, 1)), std::string::npos) << c;
    EXPECT_NE(ReadFile(env.tmp.file("pol/d.rules")).find("sid:40;"), std::string::npos);
    // The new group gets a commented include after the last one; the rest of snort.conf stays.
    EXPECT_EQ(ReadFile(conf),
              "var HOME_NET any\ninclude a.rules\n# include b.rules\ninclude  c.rules\n#include d.rules\n");

    const std::string map = ReadFile(env.tmp.file("pol/sid-msg.map"));
    EXPECT_NE(map.find("Snort 2.3.2"), std::string::npos);
    const auto p1 = map.find("\n1 || m1"), p2 = map.find("\n2 || m2"), p7 = map.find("\n7 || same"),
               p30 = map.find("\n30 || m30");
    ASSERT_NE(p30, std::string::npos) << map;
    EXPECT_TRUE(p1 < p2 && p2 < p7 && p7 < p30);
    // The rule set brings sid 7 again at the same rev: one rule, one line.
    EXPECT_EQ(map.find("\n7 || same", p7 + 1), std::string::npos);
}

TEST(UpdateWorkflow, QuickCheckDecidesWhetherAnOldOrMissingVersionStillUpdates) {
    struct Case {
        const char* ver; // version file text, empty for none
        bool quickCheck;
        UpdateResult result;
    } cases[] = {{"SnortVer:2.3", false, UpdateResult::Current},
                 {"\x01\x02garbage,,SnortVer", false, UpdateResult::Current},
                 {"", false, UpdateResult::CheckFailed},
                 {"SnortVer:2.3", true, UpdateResult::Updated},
                 {"\x01\x02garbage,,SnortVer", true, UpdateResult::Updated},
                 {"", true, UpdateResult::Updated}};
    for (const Case& c : cases) {
        UpdateEnv env;
        WebSite site(env, c.ver);
        const std::string conf = MakePolicyDir(env.tmp.file("pol"));
        env.app.policies = {Entry("P", conf, "Web")};
        env.app.policies[0].QuickCheck = c.quickCheck;
        const auto before = Files(env.tmp.file("pol"));
        const UpdateOutcome out = UpdatePolicy(env.app, 0);
        EXPECT_EQ(out.result, c.result) << c.ver << " " << c.quickCheck;
        EXPECT_FLOAT_EQ(env.app.policies[0].Ver, 2.3f);
        if (c.result == UpdateResult::Updated) {
            EXPECT_NE(ReadFile(env.tmp.file("pol/a.rules")).find("sid:2;"), std::string::npos);
        } else {
            EXPECT_EQ(Files(env.tmp.file("pol")), before) << c.ver;
        }
        if (c.result == UpdateResult::Current) {
            EXPECT_EQ(env.app.log.lastStatus(), "Policy P is current");
        }
        if (c.result == UpdateResult::CheckFailed) {
            EXPECT_EQ(env.app.log.lastStatus(), "Can't connect to Internet");
        }
    }
}

TEST(UpdateWorkflow, BadSourcesLeaveTheRulesAsTheyWere) {
    UpdateEnv env;
    WebSite site(env);
    const std::string conf = MakePolicyDir(env.tmp.file("pol"));
    const std::string other = MakePolicyDir(env.tmp.file("other"));
    env.app.policies = {Entry("P", conf, "Web"), Entry("Q", other, "Local")};

    auto sidsOf = [&](const std::string& file) {
        auto policy = env.makePolicy();
        EXPECT_TRUE(LoadPolicyForUpdate(*policy, env.app.policies[0]));
        std::vector<std::pair<int, int>> v;
        for (const auto& g : policy->Groups)
            for (const auto& r : g.Rules)
                v.emplace_back(r.Sid, r.Rev);
        (void)file;
        return v;
    };
    auto before = sidsOf(conf);

    // An archive of a rules file without snort.conf is merged as a folder of rules files.
    env.app.policies[0].IDS = "NoConf";
    env.app.policies[0].QuickCheck = true;
    EXPECT_EQ(UpdatePolicy(env.app, 0).result, UpdateResult::Updated);
    EXPECT_EQ(env.app.log.lastStatus(), "Added 0 New Rules, Updated 1 Rules, 2 Rules Removed Upstream");
    auto updated = before;
    updated[0].second = 9;
    EXPECT_EQ(sidsOf(conf), updated);
    before = updated;

    // A local source that names no policy: nothing merged, files rewritten.
    env.app.policies[0].UpdateLoc = "Local";
    env.app.policies[0].UpdatePol = "Nobody";
    EXPECT_EQ(UpdatePolicy(env.app, 0).result, UpdateResult::Updated);
    EXPECT_EQ(sidsOf(conf), before);
    EXPECT_FLOAT_EQ(env.app.policies[0].Ver, 2.3f);

    // An unreadable snort.conf.
    env.app.policies[0].Dir = env.tmp.file("nowhere/snort.conf");
    EXPECT_EQ(UpdatePolicy(env.app, 0).result, UpdateResult::LoadFailed);
    EXPECT_EQ(env.app.log.entries().back().Description, "Error opening Policy");
    EXPECT_EQ(env.app.log.entries().back().Type, "ERROR");
}

TEST(UpdateWorkflow, LocalBranchTakesTheOtherPolicysRulesAndVersion) {
    UpdateEnv env;
    const std::string conf = MakePolicyDir(env.tmp.file("pol"));
    const std::string src = env.tmp.file("src");
    fs::create_directories(src);
    WriteFile(src + "/snort.conf", "include $RULE_PATH/a.rules\n");
    WriteFile(src + "/a.rules", Rule(1, 3) + Rule(40, 1));
    for (const char* loc : {"Local", ""}) {
        env.app.policies = {Entry("Src", src + "/snort.conf", "Web"), Entry("P", conf, loc),
                            Entry("Src", src + "/missing.conf", "Web")};
        env.app.policies[0].Ver = 9.1f;
        env.app.policies[2].Ver = 7.5f;
        env.app.policies[1].UpdatePol = "Src";
        // The last of two records of that name is the source: it has no rules file list.
        UpdateOutcome out = UpdatePolicy(env.app, 1);
        EXPECT_FLOAT_EQ(env.app.policies[1].Ver, 7.5f) << loc;
        EXPECT_FALSE(out.counts.changed());

        env.app.policies.pop_back();
        out = UpdatePolicy(env.app, 1);
        EXPECT_EQ(out.result, UpdateResult::Updated);
        EXPECT_FLOAT_EQ(env.app.policies[1].Ver, 9.1f) << loc;
        const std::string a = ReadFile(env.tmp.file("pol/a.rules"));
        EXPECT_NE(a.find("sid:1; rev:3;"), std::string::npos) << loc << a;
        EXPECT_NE(a.find("sid:40;"), std::string::npos) << loc;
        MakePolicyDir(env.tmp.file("pol"));
    }
}

TEST(UpdateWorkflow, CancelAtEachPointLeavesEveryFileAsItWas) {
    // The step whose start sets the cancel request. The files are replaced together once all are
    // written, so a cancel at any step, the writing ones included, changes none of them.
    struct Case {
        const char* atStep;
        bool rulesWritten;
        bool mapWritten;
        bool reviewed; // the change set was shown before the cancel
    } cases[] = {
        {"Loading Rules, Please Wait", false, false, false},  {"Downloading New Rules", false, false, false},
        {"Merging in new Rules...", false, false, false},     {"Writing new Ruleset", false, false, true},
        {"Writing new sid-msg.map file", false, false, true}, {"the review's Cancel", false, false, true}};
    for (const Case& c : cases) {
        UpdateEnv env;
        WebSite site(env);
        const std::string conf = MakePolicyDir(env.tmp.file("pol"));
        WriteFile(env.tmp.file("pol/sid-msg.map"), "old map\n");
        env.app.policies = {Entry("P", conf, "Web")};
        const auto before = Files(env.tmp.file("pol"));
        std::atomic<bool> cancel{false};
        UpdateUi ui;
        ui.cancel = &cancel;
        ui.step = [&](const std::string& t, int) {
            if (t == c.atStep) cancel = true;
        };
        int reviewed = 0;
        ui.review = [&](const ChangeSet& changes) {
            ++reviewed;
            EXPECT_TRUE(changes.changesRules());
            return std::string(c.atStep) != "the review's Cancel";
        };
        const float versionBefore = env.app.policies[0].Ver;
        EXPECT_EQ(UpdatePolicy(env.app, 0, ui).result, UpdateResult::Cancelled) << c.atStep;
        EXPECT_EQ(env.app.log.lastStatus(), "Canceled Ruleset Update");
        // The check raised the version; without the set merged it goes back.
        EXPECT_FLOAT_EQ(env.app.policies[0].Ver, versionBefore) << c.atStep;
        EXPECT_EQ(reviewed, c.reviewed ? 1 : 0) << c.atStep;
        const auto after = Files(env.tmp.file("pol"));
        EXPECT_EQ(after.at("a.rules") != before.at("a.rules"), c.rulesWritten) << c.atStep;
        EXPECT_EQ(after.at("sid-msg.map") != before.at("sid-msg.map"), c.mapWritten) << c.atStep;
        EXPECT_EQ(after.at("snort.conf"), before.at("snort.conf"));
    }
}

TEST(QuickUpdate, MissingPoliciesAndLocksEndOrSkip) {
    UpdateEnv env;
    std::vector<std::string> confs;
    for (const char* n : {"one", "two", "three"})
        confs.push_back(MakePolicyDir(env.tmp.file(n)));
    env.app.policies = {Entry("one", confs[0], "Local"), Entry("two", confs[1], "Local"),
                        Entry("three", confs[2], "Local")};
    WriteFile(LockPath(confs[1]), "");
    std::vector<std::size_t> ran;
    QuickUpdateOptions opt;
    opt.run = [&](std::size_t i) {
        EXPECT_TRUE(fs::exists(LockPath(env.app.policies[i].Dir))) << "held while updating";
        ran.push_back(i);
        return UpdateOutcome{};
    };

    // Interactive: the second is open elsewhere and the answer is No: the pass ends there.
    env.prompter.answer(MsgAnswer::No);
    QuickUpdateSelected(env.app, {0, 1, 2}, opt);
    EXPECT_EQ(ran, (std::vector<std::size_t>{0}));
    EXPECT_EQ(env.prompter.prompts.back().text,
              "This Policy is already open,\nwould you like to open it anyway?");
    EXPECT_FALSE(fs::exists(LockPath(confs[0])));
    EXPECT_TRUE(fs::exists(LockPath(confs[1])));

    // Yes goes on; unselected rows are passed over.
    ran.clear();
    env.prompter.answer(MsgAnswer::Yes);
    QuickUpdateSelected(env.app, {1, 2}, opt);
    EXPECT_EQ(ran, (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(fs::exists(LockPath(confs[1]))) << "the lock is its owner's to remove";
    EXPECT_FALSE(fs::exists(LockPath(confs[2])));
    fs::remove(LockPath(confs[1]));

    // A missing snort.conf ends the interactive pass with its box.
    fs::remove(confs[0]);
    ran.clear();
    env.prompter.answer(MsgAnswer::OK);
    QuickUpdateSelected(env.app, {0, 1, 2}, opt);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(env.prompter.prompts.back().text, "The policy does not exist in this Directory");

    // Batch: both are skipped with a report, the rest runs, and nothing is asked.
    WriteFile(LockPath(confs[1]), "");
    ran.clear();
    opt.interactive = false;
    const auto reports = QuickUpdateSelected(env.app, {0, 1, 2}, opt);
    EXPECT_EQ(ran, (std::vector<std::size_t>{2}));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].skipped && reports[1].skipped && !reports[2].skipped);
    EXPECT_TRUE(fs::exists(LockPath(confs[1]))) << "another's lock stays";
    EXPECT_EQ(env.prompter.pending(), 0u);
}

TEST(PolicyLock, ExclusiveNamesItsOwnerAndOnlyTheOwnerRemovesIt) {
    TempDir dir;
    const std::string conf = dir.file("snort.conf");
    WriteFile(conf, "\n");
    PolicyLock first(conf), second(conf);
    ASSERT_EQ(first.take(), PolicyLock::Take::Taken);
    const std::string content = ReadFile(LockPath(conf));
    EXPECT_NE(content.find(" " + std::to_string(::getpid()) + "\n"), std::string::npos) << content;
    std::string holder;
    EXPECT_EQ(second.take(&holder), PolicyLock::Take::Held);
    EXPECT_EQ(holder + "\n", content);
    second.release();
    EXPECT_TRUE(fs::exists(LockPath(conf))) << "a run that does not hold the lock never removes it";
    // Someone forced the policy open meanwhile and made the lock theirs: it is theirs to remove.
    WriteFile(LockPath(conf), "otherhost 1\n");
    EXPECT_FALSE(first.stillOurs());
    first.release();
    EXPECT_EQ(ReadFile(LockPath(conf)), "otherhost 1\n");
}
