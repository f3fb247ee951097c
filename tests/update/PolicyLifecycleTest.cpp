// Adding, editing, copying, resetting and removing policy records, with the dialogs' checks in
// their order; filling a directory from a 127.0.0.1 rule-set archive or another policy.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "UpdateTestSupport.h"
#include "rules/Policy.h"
#include "update/History.h"
#include "update/PolicyLifecycle.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Every flag is set and Ver is 2.3 so tests can see which fields an add or a copy resets and which
// it keeps.
PolicyEntry Entry(const std::string& name, const std::string& conf) {
    PolicyEntry p;
    p.Name = name;
    p.Dir = conf;
    p.IDS = "Snort 2.3.3";
    p.Ver = 2.3f;
    p.UpdateLoc = "Web";
    p.Locked = p.eRules = p.QuickCheck = true;
    return p;
}

// Two listed policies, alpha and beta, each with a snort.conf whose only line is "# <name>" and a
// local.rules, so a file's content shows which policy it came from; the one IDS version points
// where nothing is served, so a test that fetches must replace IDSVers.
struct LifeEnv : UpdateEnv {
    LifeEnv() {
        app.settings.IDSVers = {{"Snort 2.3.3", "http://127.0.0.1:1/none.tar.gz"}};
        app.settings.DefaultIDS = "Snort 2.3.3";
        for (const char* n : {"alpha", "beta"}) {
            fs::create_directories(tmp.file(n));
            WriteFile(tmp.file(std::string(n) + "/snort.conf"), std::string("# ") + n + "\n");
            WriteFile(tmp.file(std::string(n) + "/local.rules"), "# local\n");
            app.policies.push_back(Entry(n, tmp.file(std::string(n) + "/snort.conf")));
        }
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& p : app.policies)
            v.push_back(p.Name);
        return v;
    }
};

// Sorted names of the folder's entries, skipping .history so listings compare only the policy's
// own files.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != ".history") v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(PolicyLifecycle, AddChecksInTheirOrder) {
    // Each form breaks one rule (and every later one); the first message is the one shown.
    struct Case {
        std::string name, ids, loc;
        const char* message;
    } cases[] = {{"ALPHA", "nope", "", "Policy Name already Exists"},
                 {"gamma", "nope", "", "Policy Version does not Exist."},
                 {"gamma", "Snort 2.3.3", "", "Fill in Name and Location of Policy"},
                 {"", "Snort 2.3.3", "/x/snort.conf", "Fill in Name and Location of Policy"}};
    for (const Case& c : cases) {
        LifeEnv env;
        PolicyForm f = BeginAddPolicy(env.app);
        // The form starts with settings.DefaultIDS chosen.
        EXPECT_EQ(f.IDS, "Snort 2.3.3");
        f.Name = c.name;
        f.IDS = c.ids;
        // A location is a missing folder, so the create question is asked before the error;
        // prompter answers are queued and taken in order.
        f.Loc = c.loc.empty() ? "" : env.tmp.file("gamma/");
        if (!c.loc.empty()) env.prompter.answer(MsgAnswer::No); // the directory question
        env.prompter.answer(MsgAnswer::OK);
        EXPECT_FALSE(SubmitPolicy(env.app, f)) << c.message;
        EXPECT_EQ(env.prompter.prompts.back().text, c.message);
        // A refused form adds no record.
        EXPECT_EQ(env.app.policies.size(), 2u);
    }

    // A location ending in a separator gets snort.conf; the missing folder is offered and made.
    LifeEnv env;
    PolicyForm f = BeginAddPolicy(env.app);
    f.Name = "gamma";
    f.Loc = env.tmp.file("gamma") + "/";
    f.UpdateLoc = "Local";
    f.UpdatePol = "alpha";
    // Answers the create question.
    env.prompter.answer(MsgAnswer::Yes);
    EXPECT_TRUE(SubmitPolicy(env.app, f));
    EXPECT_EQ(env.prompter.prompts.back().text, "The directory " + env.tmp.file("gamma") +
                                                    " does not exist.\nWould you like to create it now?");
    EXPECT_TRUE(fs::is_directory(env.tmp.file("gamma")));
    const PolicyEntry& added = env.app.policies.back();
    EXPECT_EQ(added.Dir, env.tmp.file("gamma") + "/snort.conf");
    EXPECT_EQ(added.UpdateLoc, "Local");
    EXPECT_EQ(added.UpdatePol, "alpha");
    // A new record does not take Entry-style flags: QuickCheck is off and Ver is 0.
    EXPECT_FALSE(added.QuickCheck);
    EXPECT_FLOAT_EQ(added.Ver, 0.f);
}

// Renaming beta to "BETA" clashes only with itself and is accepted; "Alpha" clashes with record 0;
// index 5 is out of range and gives no form.
TEST(PolicyLifecycle, EditKeepsItsOwnNameButNotAnothers) {
    LifeEnv env;
    auto f = BeginEditPolicy(env.app, 1);
    ASSERT_TRUE(f);
    f->Name = "BETA";
    f->Desc = "changed";
    EXPECT_TRUE(SubmitPolicy(env.app, *f));
    EXPECT_EQ(env.app.policies[1].Name, "BETA");
    EXPECT_TRUE(env.logged("Information: Modified Policy: BETA"));
    f = BeginEditPolicy(env.app, 1);
    f->Name = "Alpha";
    env.prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(SubmitPolicy(env.app, *f));
    EXPECT_EQ(env.prompter.prompts.back().text, "Policy Name already Exists");
    EXPECT_FALSE(BeginEditPolicy(env.app, 5));
}

TEST(PolicyLifecycle, CopyChecksInTheirOrderAndTheNewRecord) {
    struct Case {
        std::string name, dirKey;
        const char* message;
    } cases[] = {{"Beta", "", "Policy Name already Exists"},
                 {"", "new", "Plese fill in the New Policy Name and Location\nand then press Copy."},
                 {"gamma", "", "Plese fill in the New Policy Name and Location\nand then press Copy."},
                 {"gamma", "alpha",
                  "You can not copy into the same directory.You must select a different destination."},
                 {"gamma", "beta", "A policy already exists in this Directory"}};
    for (const Case& c : cases) {
        LifeEnv env;
        env.prompter.answer(MsgAnswer::OK);
        // Source 0 is alpha; an empty dirKey means an empty location.
        EXPECT_FALSE(CopyPolicy(env.app, 0, c.name, c.dirKey.empty() ? "" : env.tmp.file(c.dirKey)));
        EXPECT_EQ(env.prompter.prompts.back().text, c.message);
        EXPECT_EQ(env.app.policies.size(), 2u);
    }

    LifeEnv env;
    // An existing snort.conf there: No keeps the dialog, Yes overwrites.
    fs::create_directories(env.tmp.file("over"));
    WriteFile(env.tmp.file("over/snort.conf"), "old");
    // No is taken by the first call and Yes by the second.
    env.prompter.answer(MsgAnswer::No).answer(MsgAnswer::Yes);
    // No returns false with nothing written.
    EXPECT_FALSE(CopyPolicy(env.app, 0, "gamma", env.tmp.file("over")));
    EXPECT_EQ(env.prompter.prompts.back().title, "Overwrite Policy?");
    EXPECT_TRUE(CopyPolicy(env.app, 0, "gamma", env.tmp.file("over")));
    EXPECT_EQ(ReadFile(env.tmp.file("over/snort.conf")), "# alpha\n");

    // Without a trailing separator, into missing levels.
    EXPECT_TRUE(CopyPolicy(env.app, 1, "delta", env.tmp.file("deep/er")));
    const PolicyEntry& d = env.app.policies.back();
    EXPECT_EQ(d.Dir, env.tmp.file("deep/er") + "/snort.conf");
    EXPECT_EQ(Listing(env.tmp.file("deep/er")), (std::vector<std::string>{"local.rules", "snort.conf"}));
    // The copy clears the update location and flags but keeps Ver.
    EXPECT_EQ(d.UpdateLoc, "");
    EXPECT_FALSE(d.Locked || d.eRules || d.QuickCheck || d.NewDisable);
    EXPECT_FLOAT_EQ(d.Ver, 2.3f);
    EXPECT_TRUE(env.logged("Information: Copied Policy beta to delta"));
}

TEST(PolicyLifecycle, ResetToDefaultFetchesTheDefaultVersionsRuleSet) {
    LifeEnv env;
    fs::create_directories(env.tmp.file("site"));
    // Only members under rules/ reach the policy; doc/README and so_rules/x.rules must not.
    WriteTarGz(env.tmp.file("site/snap.tar.gz"),
               {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"},
                {"rules/a.rules", "alert tcp any any -> any any (msg:\"a\"; sid:1;)\n"},
                {"rules/threshold.conf", "# t\n"},
                {"rules/sid-msg.map", "1 || a\n"},
                {"doc/README", "not a policy file\n"},
                {"so_rules/x.rules", "# elsewhere\n"}});
    TestHttpServer server(env.tmp.file("site"));
    env.app.settings.IDSVers = {{"Snort 2.3.3", server.url("/snap.tar.gz")},
                                {"Other", server.url("/none.zip")}};

    // A No to the reset question changes nothing.
    env.prompter.answer(MsgAnswer::No);
    EXPECT_FALSE(FillPolicy(env.app, 0, "Web", "Default", true));
    // After a No alpha still has its two files.
    EXPECT_EQ(Listing(env.tmp.file("alpha")), (std::vector<std::string>{"local.rules", "snort.conf"}));

    env.prompter.answer(MsgAnswer::Yes);
    EXPECT_TRUE(FillPolicy(env.app, 0, "Web", "Default", true));
    // alpha's local.rules is gone, so the reset empties the folder before unpacking.
    EXPECT_EQ(Listing(env.tmp.file("alpha")),
              (std::vector<std::string>{"a.rules", "sid-msg.map", "snort.conf", "threshold.conf"}));
    EXPECT_EQ(env.app.log.lastStatus(), "Done Resetting Policy");
    EXPECT_FLOAT_EQ(env.app.policies[0].Ver, 2.3f);
}

// A registered rule set's address holds the oinkcode only where it is fetched.
TEST(PolicyLifecycle, FillFromARegisteredLocationFetchesWithTheCodeAndNeverShowsIt) {
    LifeEnv env;
    fs::create_directories(env.tmp.file("site/f00dcafe"));
    WriteTarGz(env.tmp.file("site/f00dcafe/snap.tar.gz"),
               {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"},
                {"rules/a.rules", "alert tcp any any -> any any (msg:\"a\"; sid:1;)\n"}});
    TestHttpServer server(env.tmp.file("site"));
    // "<oinkcode here>" stands in the stored address; the served path is the folder named by the
    // code set below.
    env.app.settings.IDSVers = {{"Snort 2.3.3", server.url("/<oinkcode here>/snap.tar.gz")}};

    // Without a code nothing is fetched and nothing changes.
    env.prompter.answer(MsgAnswer::OK);
    // Without a code the call stops after one message.
    EXPECT_FALSE(FillPolicy(env.app, 0, "Web", "Default", false));
    EXPECT_NE(env.prompter.prompts.back().text.find("No oinkcode is set"), std::string::npos);
    EXPECT_EQ(ReadFile(env.tmp.file("alpha/snort.conf")), "# alpha\n");

    env.app.settings.Oinkcode = "f00dcafe";
    env.prompter.answer(MsgAnswer::Yes);
    ASSERT_TRUE(FillPolicy(env.app, 0, "Web", "Default", false));
    EXPECT_NE(ReadFile(env.tmp.file("alpha/a.rules")).find("sid:1;"), std::string::npos);
    // The history records the stored address, not the one with the code filled in.
    const auto history = ListHistory(env.tmp.file("alpha"));
    ASSERT_FALSE(history.empty());
    // The history names the address as stored.
    EXPECT_NE(history.front().summary.find("/<oinkcode here>/snap.tar.gz"), std::string::npos)
        << history.front().summary;
    // The code appears in no log line.
    for (const auto& line : env.logLines())
        EXPECT_EQ(line.find("f00dcafe"), std::string::npos) << line;
}

// The policy keeps its files, byte for byte, unless new ones were downloaded and unpacked.
TEST(PolicyLifecycle, AFailedOrCancelledFillLeavesThePolicyAsItWas) {
    LifeEnv env;
    fs::create_directories(env.tmp.file("site"));
    WriteTarGz(env.tmp.file("site/snap.tar.gz"), {{"rules/snort.conf", "# new\n"}});
    WriteFile(env.tmp.file("site/broken.tar.gz"), "not an archive");
    TestHttpServer server(env.tmp.file("site"));
    // "Missing" has no file behind it, so the fetch fails; "Broken" is fetched but is no archive,
    // so unpacking fails.
    env.app.settings.IDSVers = {{"Snort 2.3.3", server.url("/snap.tar.gz")},
                                {"Missing", server.url("/none.zip")},
                                {"Broken", server.url("/broken.tar.gz")}};
    const auto before = Listing(env.tmp.file("alpha"));
    for (const char* version : {"Missing", "Broken"}) {
        env.prompter.answer(MsgAnswer::Yes).answer(MsgAnswer::OK); // replace?, then the failure
        EXPECT_FALSE(FillPolicy(env.app, 0, "Web", version, false)) << version;
        // The failure is reported after the user agreed to replace.
        EXPECT_EQ(env.prompter.prompts[env.prompter.prompts.size() - 2].title, "Replace Policy Files?");
        EXPECT_NE(env.prompter.prompts.back().text.find("The policy's files were not changed."),
                  std::string::npos)
            << env.prompter.prompts.back().text;
        EXPECT_EQ(Listing(env.tmp.file("alpha")), before) << version;
        EXPECT_EQ(ReadFile(env.tmp.file("alpha/snort.conf")), "# alpha\n");
    }

    std::atomic<bool> cancel{true};
    env.prompter.answer(MsgAnswer::Yes);
    // The last argument runs the job; here RunFill gets a progress whose cancel flag is already
    // set.
    EXPECT_FALSE(FillPolicy(env.app, 0, "Web", "Default", true, [&](const FillJob& job) {
        FillProgress pr;
        pr.cancel = &cancel;
        return RunFill(job, pr);
    }));
    EXPECT_EQ(ReadFile(env.tmp.file("alpha/snort.conf")), "# alpha\n");
    // No scratch folder is left behind.
    for (const auto& e : fs::directory_iterator(env.app.cacheDir))
        EXPECT_EQ(e.path().filename().string().rfind("fill-", 0), std::string::npos) << e.path();
    // A No to the replace question leaves it too.
    env.prompter.answer(MsgAnswer::No);
    EXPECT_FALSE(FillPolicy(env.app, 0, "Web", "Default", false));
    EXPECT_EQ(ReadFile(env.tmp.file("alpha/snort.conf")), "# alpha\n");
}

// Only an empty folder or one holding a listed policy's snort.conf is ever emptied.
TEST(PolicyLifecycle, AFolderThatIsNoPolicyIsNeverEmptied) {
    LifeEnv env;
    fs::create_directories(env.tmp.file("Documents"));
    WriteFile(env.tmp.file("Documents/thesis.txt"), "years of work");
    PolicyForm f = BeginAddPolicy(env.app);
    f.Name = "gamma";
    // Documents holds an unrelated file and no listed policy's snort.conf, so filling it is
    // refused with a "Fill Policy" message and no record is added.
    f.Loc = env.tmp.file("Documents/snort.conf");
    f.UpdateLoc = "Local";
    f.UpdatePol = "beta";
    f.fill = true;
    env.prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(SubmitPolicy(env.app, f));
    EXPECT_EQ(env.prompter.prompts.back().title, "Fill Policy");
    EXPECT_EQ(env.app.policies.size(), 2u);
    EXPECT_EQ(ReadFile(env.tmp.file("Documents/thesis.txt")), "years of work");

    // A listed policy whose folder no longer holds its snort.conf is not emptied by a reset either.
    fs::remove(env.tmp.file("alpha/snort.conf"));
    WriteFile(env.tmp.file("alpha/mine.txt"), "kept");
    env.prompter.answer(MsgAnswer::OK);
    // alpha is listed, but without its snort.conf the reset is refused as well.
    EXPECT_FALSE(FillPolicy(env.app, 0, "Local", "beta", true));
    EXPECT_EQ(ReadFile(env.tmp.file("alpha/mine.txt")), "kept");

    // An empty folder is filled without a question.
    fs::create_directories(env.tmp.file("empty"));
    f.Loc = env.tmp.file("empty/snort.conf");
    // f still asks to fill gamma from beta, now into an empty folder.
    EXPECT_TRUE(SubmitPolicy(env.app, f));
    EXPECT_EQ(ReadFile(env.tmp.file("empty/snort.conf")), "# beta\n");
    EXPECT_EQ(env.app.log.lastStatus(), "Done Filling Policy");
}

TEST(PolicyLifecycle, ResetToLocalCopiesTheOtherPolicy) {
    LifeEnv env;
    // Must vanish, as the reset empties alpha first.
    WriteFile(env.tmp.file("alpha/extra.rules"), "# gone after the reset\n");
    fs::create_directories(env.tmp.file("beta/sub"));
    WriteFile(env.tmp.file("beta/sub/x"), "x");
    env.prompter.answer(MsgAnswer::Yes);
    EXPECT_TRUE(FillPolicy(env.app, 0, "Local", "beta", true));
    // beta's subfolder sub is copied with its contents.
    EXPECT_EQ(Listing(env.tmp.file("alpha")), (std::vector<std::string>{"local.rules", "snort.conf", "sub"}));
    EXPECT_EQ(ReadFile(env.tmp.file("alpha/snort.conf")), "# beta\n");
    EXPECT_EQ(ReadFile(env.tmp.file("alpha/sub/x")), "x");
    EXPECT_TRUE(env.logged("Information: Copying Policy"));
    // Local choices leave out the policy itself; Web choices are "Default" followed by each
    // IDSVers name.
    EXPECT_EQ(ResetChoices(env.app, "Local", 0), (std::vector<std::string>{"beta"}));
    EXPECT_EQ(ResetChoices(env.app, "Web", 0), (std::vector<std::string>{"Default", "Snort 2.3.3"}));
}

TEST(PolicyLifecycle, RemoveKeepsTheFilesAndShiftsTheList) {
    LifeEnv env;
    // Inserted at index 0, so alpha is 1 and beta is 2.
    env.app.policies.insert(env.app.policies.begin(), Entry("first", env.tmp.file("first/snort.conf")));
    // The policy open in the editor stays; the open record follows its policy when others go.
    env.app.openPolicy = std::make_shared<Policy>();
    env.app.openPolicy->PolicyIndex = 2;
    env.prompter.answer(MsgAnswer::OK);
    // beta, index 2, is open in the editor, so removal is refused with a message.
    EXPECT_FALSE(RemovePolicy(env.app, 2));
    EXPECT_EQ(env.prompter.prompts.back().title, "Remove Policy");
    EXPECT_EQ(env.names().size(), 3u);
    EXPECT_TRUE(RemovePolicy(env.app, 0));
    // Removing index 0 shifts beta to index 1, and the open record's index follows it.
    EXPECT_EQ(env.app.openPolicy->PolicyIndex, 1);
    EXPECT_EQ(env.app.policies[1].Name, "beta");
    // With nothing open, beta can now be removed.
    env.app.openPolicy.reset();
    EXPECT_EQ(env.names(), (std::vector<std::string>{"alpha", "beta"}));
    RemovePolicy(env.app, 1);
    EXPECT_EQ(env.names(), (std::vector<std::string>{"alpha"}));
    // Removing a record leaves its files on disk.
    EXPECT_TRUE(fs::exists(env.tmp.file("beta/snort.conf")));
    EXPECT_TRUE(env.logged("Information: Removed Policy: beta"));
}

// Folders that overlap would lose the source (reset) or copy a tree into itself (copy).
TEST(PolicyLifecycle, OverlappingFoldersAreRefusedAndNothingIsDeleted) {
    LifeEnv env;
    // twin's snort.conf path lies in beta's own folder.
    env.app.policies.push_back(Entry("twin", env.tmp.file("beta/twin.conf")));
    env.prompter.answer(MsgAnswer::Yes);
    // Resetting beta from twin would empty twin's folder, so it is refused and beta's files stay.
    EXPECT_FALSE(FillPolicy(env.app, 1, "Local", "twin", true));
    EXPECT_EQ(Listing(env.tmp.file("beta")), (std::vector<std::string>{"local.rules", "snort.conf"}));

    env.prompter.answer(MsgAnswer::OK);
    // alpha/inner lies inside the source alpha, so the copy is refused before the folder is made.
    EXPECT_FALSE(CopyPolicy(env.app, 0, "gamma", env.tmp.file("alpha/inner")));
    EXPECT_EQ(env.prompter.prompts.back().title, "Error - Can't Copy To Itself");
    EXPECT_FALSE(fs::exists(env.tmp.file("alpha/inner")));
}
