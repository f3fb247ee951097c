// The editor records the user's own toggles and edits as tuning, and a save writes the lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "EditorFixture.h"
#include "rules/PolicyIO.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Builds a policy in a temporary directory with one group, web: sid 5 enabled, sid 7 disabled, sid
// 1000005 enabled. FillTree runs last so the (group, entry) keys used below address these rows.
struct SavedEditor {
    TempDir dir;
    EditorEnv env;
    SavedEditor() {
        env.policy.PolicyDir = dir.str() + "/";
        env.policy.ConfPath = dir.file("snort.conf");
        env.group("web",
                  {RuleLine("vendor on", 5), RuleLine("vendor off", 7, false), RuleLine("mine", 1000005)});
        env.m().FillTree();
    }
    std::vector<std::string> save() { return WritePolicyFiles(env.policy); }
};

TEST(EditorTuning, TogglesGoIntoTheListsAndASaveWritesThem) {
    SavedEditor s;
    // Unchecking entry 0 lists sid 5 as disabled and checking entry 1 lists sid 7 as enabled, each
    // written as a gid:sid line.
    s.env.m().CheckRow(0, 0, false);
    s.env.m().CheckRow(0, 1, true);
    s.env.m().CheckNode(NodeKey::Rule(0, 2), false);
    s.env.m().CheckNode(NodeKey::Rule(0, 2), true); // undone: no entry either way
    EXPECT_TRUE(s.save().empty());
    EXPECT_EQ(ReadFile(s.dir.file("disable.conf")), "1:5\n");
    EXPECT_EQ(ReadFile(s.dir.file("enable.conf")), "1:7\n");
    EXPECT_FALSE(fs::exists(s.dir.file("drop.conf")));
}

TEST(EditorTuning, PlainSaveWritesNoLists) {
    SavedEditor s;
    // A list file already on disk, with its comment and CRLF endings, survives byte for byte a
    // save that recorded no toggles.
    WriteFile(s.dir.file("disable.conf"), "# kept as it is\r\n5\r\n");
    EXPECT_TRUE(s.save().empty());
    EXPECT_EQ(ReadFile(s.dir.file("disable.conf")), "# kept as it is\r\n5\r\n");
    for (const char* name : {"enable.conf", "drop.conf", "modify.conf", "localmods.conf"})
        EXPECT_FALSE(fs::exists(s.dir.file(name))) << name;
}

TEST(EditorTuning, EditOfAVendorRuleMarksItLocal) {
    SavedEditor s;
    auto& ed = s.env.m().ruleEditor();
    // Entry 0 holds vendor sid 5 and entry 2 local sid 1000005; only sid 5 becomes local, so
    // localmods.conf lists 1:5 alone.
    for (std::size_t entry : {0u, 2u}) {
        s.env.m().SelectNode(NodeKey::Rule(0, entry));
        ed.fields.txtName = "edited";
        ed.changed();
        ASSERT_EQ(s.env.m().ApplyRuleEditor(), ApplyResult::Applied);
    }
    EXPECT_TRUE(s.env.m().tuning().isLocal(1, 5));
    EXPECT_FALSE(s.env.m().tuning().isLocal(1, 1000005));
    EXPECT_TRUE(s.save().empty());
    EXPECT_EQ(ReadFile(s.dir.file("localmods.conf")), "1:5\n");
}

} // namespace
