// The history a write keeps of a policy's files, and rollback to it: after a save of a real
// policy, after an update from a 127.0.0.1 server, after a reset; the bound on kept snapshots;
// a history that cannot be written stopping the write.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "UpdateTestSupport.h"
#include "app/TextFile.h"
#include "rules/PolicyIO.h"
#include "update/History.h"
#include "update/PolicyLifecycle.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Every file of a policy folder (its history aside) by relative path, as a hash of its bytes.
std::map<std::string, std::size_t> Hashes(const std::string& dir) {
    // Keys are paths relative to dir in generic form, so two calls on the same folder compare
    // equal exactly when the same files hold the same bytes.
    std::map<std::string, std::size_t> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // The name check comes before the file check, so an entry named like the history folder is
        // left out whether it is a folder or a plain file, as in the test that puts a file in its
        // place.
        if (it->path().filename() == kHistoryFolder) {
            // Stops the iterator from descending into the history folder; continue alone would
            // still walk its snapshots on the next increment.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            out[it->path().lexically_relative(dir).generic_string()] =
                std::hash<std::string>{}(ReadFile(it->path().string()));
    }
    return out;
}

PolicyEntry Entry(const std::string& name, const std::string& conf) {
    PolicyEntry p;
    p.Name = name;
    p.Dir = conf;
    p.IDS = "Snort 2.3.2";
    p.Ver = 2.3f;
    return p;
}

// One rule line, newline included, whose msg is "m" plus the sid: Rule(1, 2) gives msg "m1", sid
// 1, rev 2. Tests vary rev to change a file's bytes.
std::string Rule(int sid, int rev) {
    return "alert tcp any any -> any 80 (msg:\"m" + std::to_string(sid) + "\"; sid:" + std::to_string(sid) +
           "; rev:" + std::to_string(rev) + ";)\n";
}

} // namespace

TEST(History, RollbackAfterASaveOfARealPolicyRestoresEveryFileByteForByte) {
    UpdateEnv env;
    const std::string dir = env.tmp.file("policy");
    // Copies the test data's rule set into one flat folder that the policy is then loaded from.
    MakeFlatPolicy(TestDataDir() + "/snort-2.3.0", dir);
    const auto before = Hashes(dir);
    auto policy = env.makePolicy();
    ASSERT_EQ(LoadPolicy(*policy, Entry("Old", dir + "/snort.conf")), LoadResult::Loaded);
    // at(1) throws if the load made fewer than two groups, failing the test instead of reading out
    // of range.
    RuleGroup& group = policy->Groups.at(1);
    ASSERT_FALSE(group.Rules.empty());
    // Flipping the last rule's state makes sure the save has at least one file to rewrite; the
    // ASSERT_NE below checks that it did.
    group.Rules.back().Enabled = !group.Rules.back().Enabled;
    // An empty list means no file failed to write.
    ASSERT_EQ(WritePolicyFiles(*policy), std::vector<std::string>{});
    const auto saved = Hashes(dir);
    ASSERT_NE(saved, before);

    const std::vector<SnapshotInfo> history = ListHistory(dir);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].kind, "save");
    // Only what the save changed or made is kept.
    std::size_t changed = 0;
    // A file counts when the save made it or changed its bytes: one rewritten rules file and
    // nothing new gives changed = 1, and the snapshot must hold exactly that many files.
    for (const auto& [file, hash] : saved)
        changed += !before.contains(file) || before.at(file) != hash;
    EXPECT_EQ(history[0].fileCount(), changed);

    // Rolling back to the only snapshot must bring every file, hashed byte for byte, back to its
    // state before the save.
    const RollbackOutcome back = RollbackPolicy(dir, history[0].name);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(Hashes(dir), before);
    // The rollback kept the saved files in turn: rolling it back gives the save again.
    ASSERT_EQ(ListHistory(dir).front().kind, "rollback");
    // back.snapshot names the snapshot the rollback itself took, so undoing the undo must give the
    // saved bytes again.
    ASSERT_TRUE(RollbackPolicy(dir, back.snapshot).ok);
    EXPECT_EQ(Hashes(dir), saved);
}

TEST(History, RollbackAfterAnUpdateRestoresTheFilesAndNamesTheMerge) {
    UpdateEnv env;
    const std::string site = env.tmp.file("site");
    fs::create_directories(site);
    std::string padding; // bytes that do not compress: longer than the shortest accepted download
    // Each step appends the top byte of x and then advances x; unsigned arithmetic wraps, so the
    // 4000 bytes are the same on every run.
    for (unsigned i = 0, x = 7; i < 4000; ++i, x = x * 1103515245u + 12345u)
        padding += char(x >> 24);
    // The version file served beside the tarball.
    WriteFile(site + "/snortrules.ta.ver", "SnortVer:2.4");
    WriteTarGz(site + "/snortrules.tar.gz", {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"},
                                             {"rules/a.rules", Rule(1, 2) + Rule(2, 1)},
                                             {"doc/padding", padding}});
    // Serves the site folder over HTTP, so UpdatePolicy downloads the tarball as it would from a
    // remote server.
    TestHttpServer server(site);
    // Maps the IDS name that Entry sets to the tarball's URL; without a matching key the update
    // has nothing to download.
    env.app.settings.IDSVers = {{"Snort 2.3.2", server.url("/snortrules.tar.gz")}};
    const std::string dir = env.tmp.file("pol");
    fs::create_directories(dir);
    // The policy starts with sid 1 at rev 1 and no sid 2. The tarball has sid 1 at rev 2 and a new
    // sid 2, so the merge changes a.rules.
    WriteFile(dir + "/snort.conf", "include a.rules\n");
    WriteFile(dir + "/a.rules", "# a\n" + Rule(1, 1));
    env.app.policies = {Entry("P", dir + "/snort.conf")};
    // Marks the policy for a Web update, the location that the IDSVers URL above serves.
    env.app.policies[0].UpdateLoc = "Web";
    const auto before = Hashes(dir);

    const UpdateOutcome out = UpdatePolicy(env.app, 0);
    ASSERT_EQ(out.result, UpdateResult::Updated) << out.error;
    ASSERT_NE(Hashes(dir), before);
    const std::vector<SnapshotInfo> history = ListHistory(dir);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].kind, "update");
    // The snapshot records the update's own summary text.
    EXPECT_EQ(history[0].summary, out.summary);
    // added lists files the update created; sid-msg.map was not in the folder before.
    EXPECT_EQ(history[0].added, std::vector<std::string>{"sid-msg.map"});

    ASSERT_TRUE(RollbackPolicy(dir, history[0].name).ok);
    // Equal hashes also mean the rollback deleted sid-msg.map, since it is absent from before.
    EXPECT_EQ(Hashes(dir), before);
}

TEST(History, ResetKeepsTheWholeFolderAndItsHistory) {
    UpdateEnv env;
    for (const char* p : {"alpha", "beta"})
        fs::create_directories(env.tmp.file(p));
    WriteFile(env.tmp.file("alpha/snort.conf"), "# alpha\n");
    WriteFile(env.tmp.file("alpha/mine.rules"), Rule(1, 1));
    WriteFile(env.tmp.file("beta/snort.conf"), "# beta\n");
    WriteFile(env.tmp.file("beta/local.rules"), Rule(2, 1));
    env.app.policies = {Entry("alpha", env.tmp.file("alpha/snort.conf")),
                        Entry("beta", env.tmp.file("beta/snort.conf"))};
    // Taken before any history exists; Hashes skips the history folder, so later snapshots do not
    // disturb the comparison.
    const auto before = Hashes(env.tmp.file("alpha"));
    // A history the reset finds in place outlives it.
    {
        // Its own scope, so this snapshot is finished before the reset runs; keep 10 leaves room
        // for both snapshots.
        HistoryScope older(HistoryTarget{env.tmp.file("alpha"), "save", "older", 10});
        ASSERT_TRUE(WriteFileAtomic(env.tmp.file("alpha/extra.txt"), "x"));
    }
    // Removed outside any history, so the folder's files match before again while the "older"
    // snapshot remains.
    fs::remove(env.tmp.file("alpha/extra.txt"));
    // Queues the answer to the question FillPolicy asks before it overwrites alpha.
    env.prompter.answer(MsgAnswer::Yes);
    // Resets policy 0, alpha, from the local folder beta.
    ASSERT_TRUE(FillPolicy(env.app, 0, "Local", "beta", true));
    ASSERT_EQ(ReadFile(env.tmp.file("alpha/snort.conf")), "# beta\n");

    const std::vector<SnapshotInfo> history = ListHistory(env.tmp.file("alpha"));
    // The reset's snapshot and the older one, newest first: the reset did not clear the history it
    // found.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].kind, "reset");
    // local.rules came from beta. Because the rollback must make the hashes equal before, it has
    // to remove local.rules and bring back alpha's own snort.conf and mine.rules.
    EXPECT_EQ(history[0].added, std::vector<std::string>{"local.rules"});
    ASSERT_TRUE(RollbackPolicy(env.tmp.file("alpha"), history[0].name).ok);
    EXPECT_EQ(Hashes(env.tmp.file("alpha")), before);
}

TEST(History, TheOldestSnapshotsBeyondTheBoundGo) {
    // keep is the bound passed to HistoryTarget, writes the number of batches that change a file,
    // and kept the number of snapshots expected afterwards.
    struct Case {
        int keep, writes;
        std::size_t kept;
    };
    // With keep 0 nothing is kept and no history folder is made. With keep 3 and 5 writes, the
    // snapshots of writes 0 and 1 are dropped.
    for (const Case c : {Case{0, 2, 0}, Case{1, 3, 1}, Case{3, 5, 3}}) {
        TempDir dir;
        std::vector<std::string> made;
        for (int n = 0; n < c.writes; ++n) {
            // Each batch writes rev n, so every batch changes a.rules and takes a snapshot.
            AtomicWriteBatch batch(HistoryTarget{dir.str(), "save", "write " + std::to_string(n), c.keep});
            ASSERT_TRUE(WriteFileAtomic(dir.file("a.rules"), Rule(1, n)));
            ASSERT_TRUE(batch.commit().empty());
        }
        {
            // A batch that changes nothing makes no snapshot and removes none.
            AtomicWriteBatch same(HistoryTarget{dir.str(), "save", "same", c.keep});
            // Writes the rev the last batch wrote, so the bytes do not change.
            ASSERT_TRUE(WriteFileAtomic(dir.file("a.rules"), Rule(1, c.writes - 1)));
            ASSERT_TRUE(same.commit().empty());
        }
        // For keep 3 and 5 writes the summaries must read write 4, write 3, write 2, in that
        // order.
        const std::vector<SnapshotInfo> history = ListHistory(dir.str());
        ASSERT_EQ(history.size(), c.kept) << "keep " << c.keep;
        // The history folder is made only when the bound lets something be kept.
        EXPECT_EQ(fs::exists(dir.file(kHistoryFolder)), c.keep > 0);
        // The newest stay, newest first.
        for (std::size_t i = 0; i < history.size(); ++i)
            EXPECT_EQ(history[i].summary, "write " + std::to_string(c.writes - 1 - static_cast<int>(i)));
    }
}

TEST(History, AHistoryThatCannotBeWrittenStopsTheWriteBeforeAnythingChanges) {
    // Tests may run as root, whom a read-only folder does not stop: a file in the history
    // folder's place does.
    const std::vector<std::pair<const char*, std::function<std::vector<std::string>(UpdateEnv&, Policy&)>>>
        writers = {
            {"save", [](UpdateEnv&, Policy& p) { return WritePolicyFiles(p); }},
            {"update write", [](UpdateEnv&, Policy& p) { return WriteUpdatedPolicy(p); }},
            {"files one by one",
             [](UpdateEnv&, Policy& p) {
                 // Every write inside this scope shares one snapshot, and that snapshot must fail
                 // before either rules file is touched.
                 HistoryScope history(PolicyHistory(p, "update"));
                 std::vector<std::string> failed;
                 std::string error;
                 // Both files are tried and each failure is collected; the first error must name
                 // the history path.
                 for (const char* f : {"a.rules", "b.rules"})
                     if (!WriteFileAtomic(p.PolicyDir + f, "changed\n", &error)) failed.push_back(error);
                 return failed;
             }},
        };
    for (const auto& [name, write] : writers) {
        UpdateEnv env;
        const std::string dir = env.tmp.file("pol");
        fs::create_directories(dir);
        WriteFile(dir + "/snort.conf", "include a.rules\ninclude b.rules\n");
        WriteFile(dir + "/a.rules", Rule(1, 1));
        WriteFile(dir + "/b.rules", Rule(2, 1));
        // A plain file where the history folder would go makes creating the folder fail even for
        // root, unlike a read-only folder.
        WriteFile(dir + "/" + kHistoryFolder, "in the way");
        auto policy = env.makePolicy();
        ASSERT_EQ(LoadPolicy(*policy, Entry("P", dir + "/snort.conf")), LoadResult::Loaded);
        ASSERT_FALSE(policy->Groups.at(0).Rules.empty()) << name;
        // Raising a rev gives every writer a change to save, so each write gets as far as taking a
        // snapshot.
        policy->Groups[0].Rules.back().Rev = 5;
        const auto before = Hashes(dir);

        const std::vector<std::string> failed = write(env, *policy);
        ASSERT_FALSE(failed.empty()) << name;
        // The first failure names the history folder, not a rules file, which shows the snapshot
        // failed before any rules write.
        EXPECT_NE(failed.front().find(dir + "/.history"), std::string::npos)
            << name << ": " << failed.front();
        // Hashes skips the blocking file by name, so equality means no policy file changed.
        EXPECT_EQ(Hashes(dir), before) << name;
    }
}

TEST(History, RollbackRefusesUnknownOrDamagedSnapshots) {
    TempDir dir;
    WriteFile(dir.file("a.rules"), Rule(1, 1));
    {
        // An empty summary is allowed; the test only needs one snapshot to damage.
        AtomicWriteBatch batch(HistoryTarget{dir.str(), "save", "", 10});
        ASSERT_TRUE(WriteFileAtomic(dir.file("a.rules"), Rule(1, 2)));
        ASSERT_TRUE(batch.commit().empty());
    }
    const std::string name = ListHistory(dir.str()).at(0).name;
    // The snapshot's record file, which each case below rewrites.
    const std::string snapshotFile = dir.file(std::string(kHistoryFolder) + "/" + name + "/" + kSnapshotFile);
    const std::string good = ReadFile(snapshotFile);
    struct Case {
        const char* what;
        std::string snapshot, text;
    };
    // Each case writes its text starting from the good record, so damage from one case never
    // carries into the next. The first and last cases keep the good record but use a name that
    // does not lead to it.
    for (const Case& c : {Case{"no such snapshot", "20000101T000000Z", good},
                          Case{"a path out of the policy", name, good + "new: ../outside\n"},
                          Case{"a kept file missing", name, good + "file: gone.rules\n"},
                          Case{"a name that climbs", "../" + name, good}}) {
        WriteFile(snapshotFile, c.text);
        const RollbackOutcome out = RollbackPolicy(dir.str(), c.snapshot);
        EXPECT_FALSE(out.ok) << c.what;
        EXPECT_FALSE(out.error.empty()) << c.what;
        // a.rules still holds rev 2, its bytes before any rollback, so a refused rollback writes
        // nothing.
        EXPECT_EQ(ReadFile(dir.file("a.rules")), Rule(1, 2)) << c.what;
        // A rollback that went through would add a snapshot of its own; one name left shows the
        // refusal took none.
        EXPECT_EQ(SnapshotNames(dir.str()).size(), 1u) << c.what << ": a refused rollback keeps nothing";
    }
}

TEST(History, TheWindowsRollbackIsRefusedWhileThePolicyIsOpenInTheEditor) {
    UpdateEnv env;
    const std::string dir = env.tmp.file("pol");
    fs::create_directories(dir);
    WriteFile(dir + "/snort.conf", "include a.rules\n");
    WriteFile(dir + "/a.rules", Rule(1, 1));
    {
        // No batch here: the scope alone takes the snapshot for the one write.
        HistoryScope history(HistoryTarget{dir, "save", "", 10});
        ASSERT_TRUE(WriteFileAtomic(dir + "/a.rules", Rule(1, 2)));
    }
    env.app.policies = {Entry("P", dir + "/snort.conf")};
    const std::string name = ListHistory(dir).at(0).name;
    // An open policy whose PolicyIndex is 0 is the listed policy being rolled back, and that is
    // what blocks the rollback.
    env.app.openPolicy = std::make_shared<Policy>();
    env.app.openPolicy->PolicyIndex = 0;
    // OK dismisses the message the refusal shows.
    env.prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(RollbackListedPolicy(env.app, 0, name).ok);
    EXPECT_EQ(ReadFile(dir + "/a.rules"), Rule(1, 2));

    env.app.openPolicy.reset();
    // With nothing open, Yes answers the confirmation the rollback asks for.
    env.prompter.answer(MsgAnswer::Yes);
    EXPECT_TRUE(RollbackListedPolicy(env.app, 0, name).ok);
    EXPECT_EQ(ReadFile(dir + "/a.rules"), Rule(1, 1));
    // The log line names the policy and the snapshot.
    EXPECT_TRUE(env.logged("Information: Rolled back Policy: P to " + name));
}

TEST(History, ASnapshotKeepsItsBytesWhenTheFileIsLaterWrittenInPlace) {
    // Runs the same check once with the write inside a batch and once with the scope alone.
    for (const bool batched : {true, false}) {
        TempDir dir;
        WriteFile(dir.file("a.rules"), Rule(1, 1));
        {
            HistoryScope history(HistoryTarget{dir.str(), "save", "", 10});
            std::optional<AtomicWriteBatch> batch;
            // The batch gets no target of its own; it runs inside the scope above.
            if (batched) batch.emplace();
            ASSERT_TRUE(WriteFileAtomic(dir.file("a.rules"), Rule(1, 2)));
            if (batch) {
                ASSERT_TRUE(batch->commit().empty());
            }
        }
        // An editor that writes over the file where it is, as some do.
        WriteFile(dir.file("a.rules"), Rule(1, 3));
        const std::string name = ListHistory(dir.str()).at(0).name;
        // The kept copy must still hold rev 1 after the file is rewritten in place; a copy that
        // shared storage with the live file would now read rev 3.
        EXPECT_EQ(ReadFile(dir.file(std::string(kHistoryFolder) + "/" + name + "/a.rules")), Rule(1, 1))
            << (batched ? "batch" : "one file");
        ASSERT_TRUE(RollbackPolicy(dir.str(), name).ok);
        // The rollback puts rev 1 back over the rev 3 written in place.
        EXPECT_EQ(ReadFile(dir.file("a.rules")), Rule(1, 1));
    }
}
