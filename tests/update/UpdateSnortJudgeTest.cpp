// An update judged by the real Snort before it is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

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

std::string Rule(int sid, int rev, const std::string& extra = {}) {
    return "alert tcp any any -> any 80 (msg:\"m" + std::to_string(sid) + "\"; " + extra +
           "sid:" + std::to_string(sid) + "; rev:" + std::to_string(rev) + ";)\n";
}

} // namespace

TEST(UpdateSnortJudge, ARefusedUpdateIsRolledBackAndNamesTheRule) {
    const std::string snort = SnortBin();
    if (snort.empty()) GTEST_SKIP() << "BRACKWELL_SNORT_BIN names no snort-2.9";
    struct Case {
        const char* name;
        std::string sourceRules;
        const char* confBefore; // the policy's own snort.conf
        int keep;
        UpdateResult result;
        bool kept;          // the update's files stay
        bool refusedBefore; // Snort refused the policy as it was too
    } cases[] = {
        {"accepted", Rule(1, 1) + Rule(2, 2), "include a.rules\n", 10, UpdateResult::Updated, true, false},
        {"refused", Rule(1, 1) + Rule(2, 2, "bogus:1; "), "include a.rules\n", 10, UpdateResult::SnortRefused,
         false, false},
        {"refused, no history kept", Rule(1, 1) + Rule(2, 2, "bogus:1; "), "include a.rules\n", 0,
         UpdateResult::SnortRefused, false, false},
        // Snort refuses the policy whatever the update does: the test says nothing of the update.
        {"refused before", Rule(1, 1) + Rule(2, 2), "bogus_directive x\ninclude a.rules\n", 10,
         UpdateResult::Updated, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateEnv env;
        PosixProcessRunner runner;
        env.app.platform.processes = &runner;
        env.app.settings.SnortEXELoc = snort;
        env.app.settings.HistoryKeep = c.keep;
        const std::string dir = env.tmp.file("pol"), src = env.tmp.file("src");
        fs::create_directories(dir);
        fs::create_directories(src);
        WriteFile(dir + "/snort.conf", c.confBefore);
        WriteFile(dir + "/a.rules", Rule(1, 1) + Rule(2, 1));
        WriteFile(src + "/snort.conf", "include a.rules\n");
        WriteFile(src + "/a.rules", c.sourceRules);
        env.app.policies = LocallyUpdatedPair("P", dir + "/snort.conf", "Snort 2.9.19", 2.3f, "S",
                                              src + "/snort.conf", 2.4f);
        const auto before = PolicyFolderFiles(dir);

        const UpdateOutcome out = UpdatePolicy(env.app, 0);
        EXPECT_EQ(out.result, c.result) << out.snort.output;
        EXPECT_TRUE(out.snortTested);
        EXPECT_EQ(out.refusedBefore, c.refusedBefore);
        if (c.kept) {
            EXPECT_NE(PolicyFolderFiles(dir).at("a.rules"), before.at("a.rules"));
            EXPECT_FLOAT_EQ(env.app.policies[0].Ver, 2.4f);
        } else {
            // Byte for byte as before, the record too, and the error names its place and rule.
            auto now = PolicyFolderFiles(dir);
            EXPECT_EQ(now, before);
            EXPECT_FLOAT_EQ(env.app.policies[0].Ver, 2.3f);
            EXPECT_EQ(out.snort.file, dir + "/a.rules");
            EXPECT_GT(out.snort.line, 2); // the written file starts with its header
            EXPECT_NE(out.snort.describe().find("Unknown rule option: 'bogus'"), std::string::npos);
            EXPECT_NE(out.snort.describe().find("(rule 1:2 \"m2\")"), std::string::npos);
            EXPECT_TRUE(env.logged("Error: Snort refused the updated Policy P: " + out.snort.describe() +
                                   "; the update was rolled back"))
                << testing::PrintToString(env.logLines());
        }
        // The refused files stay in the history to look at, unless none is kept.
        const auto history = ListHistory(dir);
        if (c.keep == 0)
            EXPECT_TRUE(history.empty());
        else
            EXPECT_EQ(history.front().kind, c.kept && !c.refusedBefore ? "update" : "rollback");
    }
}
