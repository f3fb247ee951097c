// Locations, the version check, download and unpack against a 127.0.0.1 server, the merge
// dialog's and the update-location dialog's rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "UpdateTestSupport.h"
#include "update/MergeEngine.h"
#include "update/RuleSetDownload.h"
#include "update/UpdateLocations.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Builds an entry whose IDS field is the version name looked up in the settings' IDSVers rows. Ver
// is the current version the checks compare against, and QuickCheck turns a failed check into a
// quiet NotNewer.
PolicyEntry EntryFor(const std::string& ids, float ver = 2.3f, bool quickCheck = false) {
    PolicyEntry e;
    e.Name = "Test";
    e.IDS = ids;
    e.Ver = ver;
    e.QuickCheck = quickCheck;
    return e;
}

// Joins every recorded prompt as title|text lines, so a failing expectation prints what was shown.
std::string MessageTexts(const ScriptedPrompter& p) {
    std::string out;
    for (const auto& r : p.prompts)
        out += r.title + "|" + r.text + "\n";
    return out;
}

} // namespace

TEST(UpdateLocations, PolicyLocationVersionAddressAndTypeLocations) {
    AppSettings s;
    // Two rows share one name and the 2.2.0 row holds a .zip location, so both the lookup order
    // and the .ver rewrite are exercised.
    s.IDSVers = {{"Snort 2.3.2", "http://a/first.tar.gz"},
                 {"Snort 2.2.0", "http://a/snortrules-2.3.zip"},
                 {"Snort 2.3.2", SnapshotLocation("2.3")}};
    const PolicyEntry p232 = EntryFor("Snort 2.3.2");
    // The last version of the policy's name wins.
    EXPECT_EQ(OfficialRuleSetLocation(s, p232),
              "https://www.snort.org/pub-bin/oinkmaster.cgi/<oinkcode here>/snortrules-snapshot-2.3.tar.gz");
    // The last four characters give way: r.gz of a tar.gz as well.
    EXPECT_EQ(VersionFileLocation(s, p232),
              "https://www.snort.org/pub-bin/oinkmaster.cgi/<oinkcode here>/snortrules-snapshot-2.3.ta.ver");
    EXPECT_EQ(VersionFileLocation(s, EntryFor("Snort 2.2.0")), "http://a/snortrules-2.3.ver");
    // A name absent from IDSVers falls back to fixed locations on the download site, for both the
    // archive and the version file.
    const PolicyEntry unknown = EntryFor("Snort 9");
    EXPECT_EQ(OfficialRuleSetLocation(s, unknown),
              std::string(kProductDownloadSite) + "/downloads/snortrules-2.3.zip");
    EXPECT_EQ(VersionFileLocation(s, unknown),
              std::string(kProductDownloadSite) + "/downloads/snortrules.ver");
    EXPECT_EQ(RuleSetLocation(s, p232, kBleedingRuleSetType),
              std::string(kBleedingSite) + "/bleeding.rules.tar.gz");
    EXPECT_EQ(RuleSetLocation(s, p232, kWhitehatRuleSetType),
              std::string(kProductDownloadSite) + "/downloads/vision18.rules.zip");
    // A type that is neither bleeding nor whitehat gets the official location.
    EXPECT_EQ(RuleSetLocation(s, p232, "anything typed"), OfficialRuleSetLocation(s, p232));
}

TEST(UpdateLocations, SnortVerPairs) {
    struct Case {
        const char* answer;
        float current;
        std::optional<float> newer;
    };
    // Each case pairs a version-file answer and the current version with the newer version
    // expected, or nullopt when none is newer.
    const Case cases[] = {
        {"SnortVer:2.4", 2.3f, 2.4f},
        {"SnortVer:2.3", 2.3f, std::nullopt},
        {" SnortVer:2.4", 2.3f, std::nullopt}, // a blank before the key
        {"Product:Snort,SnortVer:2.5,SnortVer:2.4", 2.3f, 2.5f},
        {"SnortVer:abc,SnortVer:2.6", 2.3f, 2.6f},
        {"SnortVer:2.4\r\n", 2.3f, 2.4f},
        {"snortver:2.9", 2.3f, std::nullopt},
        {"SnortVer:", 0.0f, std::nullopt},
        {"\x01\x02garbage\xff,::,", 0.0f, std::nullopt},
    };
    // Per the cases, the key must start a comma-separated item and match case exactly. An
    // unparsable value is passed over for a later pair, and a trailing CR LF is tolerated. An
    // equal version is not newer, and an empty value or bytes with no pair give nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(NewerSnortVer(c.answer, c.current), c.newer) << c.answer;
}

TEST(RuleSetDownload, CheckPolUpdatesAgainstTheUpdateSite) {
    UpdateEnv env;
    fs::create_directories(env.tmp.file("site"));
    // The version file sits at the .zip location's name with .ver, matching the rewrite shown in
    // the first test.
    WriteFile(env.tmp.file("site/snortrules-2.3.ver"), "SnortVer:2.4,Other:1");
    // Five bytes including NULs, so the answer holds no readable pair.
    WriteFile(env.tmp.file("site/garbage.ver"), std::string("\x00\x01\x02zz", 5));
    TestHttpServer server(env.tmp.file("site"));
    env.app.settings.IDSVers = {{"Snort 2.3.2", server.url("/snortrules-2.3.zip")},
                                {"Garbage", server.url("/garbage.zip")},
                                {"Missing", server.url("/missing.zip")}};

    PolicyEntry p = EntryFor("Snort 2.3.2", 2.3f);
    // A newer answer returns Newer and also raises p.Ver to 2.4, so the second call against the
    // same file sees nothing newer.
    EXPECT_EQ(CheckPolUpdates(env.app, p), UpdateCheck::Newer);
    EXPECT_FLOAT_EQ(p.Ver, 2.4f);
    EXPECT_EQ(CheckPolUpdates(env.app, p), UpdateCheck::NotNewer);

    PolicyEntry g = EntryFor("Garbage", 2.3f);
    // An unreadable answer is NotNewer and leaves Ver as it was.
    EXPECT_EQ(CheckPolUpdates(env.app, g), UpdateCheck::NotNewer);
    EXPECT_FLOAT_EQ(g.Ver, 2.3f);

    // A 404 page is no answer: a connection failure unless QuickCheck is set.
    PolicyEntry m = EntryFor("Missing", 2.3f, false);
    EXPECT_EQ(CheckPolUpdates(env.app, m), UpdateCheck::Failed);
    // The failure is logged as an error with icon 3 on the last entry, and it also becomes the
    // last status text.
    EXPECT_TRUE(env.logged("Error: Can't connect to Internet"));
    EXPECT_EQ(env.app.log.entries().back().Icon, 3);
    EXPECT_EQ(env.app.log.lastStatus(), "Can't connect to Internet");
    m.QuickCheck = true;
    // The same missing file with QuickCheck set gives NotNewer instead of Failed.
    EXPECT_EQ(CheckPolUpdates(env.app, m), UpdateCheck::NotNewer);
}

TEST(RuleSetDownload, ShortOrFailedAnswersAreNotStored) {
    UpdateEnv env;
    fs::create_directories(env.tmp.file("site"));
    // The 1000 and 1001 byte files sit on either side of the size limit: the 1000-byte answer is
    // treated like a missing page, and the 1001-byte one is stored.
    WriteFile(env.tmp.file("site/short.tar.gz"), std::string(1000, 'x'));
    WriteFile(env.tmp.file("site/long.tar.gz"), std::string(1001, 'x'));
    TestHttpServer server(env.tmp.file("site"));
    // Leftovers of an earlier download go first.
    WriteFile(TarArchivePath(env.app), "old");
    WriteFile(ZipArchivePath(env.app), "old");

    struct Case {
        std::string path;
        bool stored;
    };
    const Case cases[] = {{"/short.tar.gz", false}, {"/status/404?x.tar.gz", false}, {"/long.tar.gz", true}};
    for (const auto& c : cases) {
        env.prompter.prompts.clear();
        env.app.settings.IDSVers = {{"Snort 2.3.2", server.url(c.path)}};
        // An answer that is not stored raises one OK-only error prompt, so one OK answer is queued
        // for it; the stored case must raise none.
        if (!c.stored) env.prompter.answer(MsgAnswer::OK);
        DownloadOutcome out = getFileViaWeb(env.app, kOfficialRuleSetType, EntryFor("Snort 2.3.2"));
        EXPECT_FALSE(out.ok) << c.path; // 1001 junk bytes are stored but do not unpack
        EXPECT_FALSE(fs::exists(ZipArchivePath(env.app)));
        if (c.stored) {
            EXPECT_TRUE(env.prompter.prompts.empty()) << MessageTexts(env.prompter);
            EXPECT_EQ(fs::file_size(TarArchivePath(env.app)), 1001u);
            ASSERT_FALSE(env.app.log.entries().empty());
            EXPECT_EQ(env.app.log.entries().back().Type, "Error");
            // rfind with position 0 matches only at the start, so this checks that the description
            // begins with the unpack error and the archive path.
            EXPECT_EQ(env.app.log.entries().back().Description.rfind(
                          "Could not unpack " + TarArchivePath(env.app), 0),
                      0u);
        } else {
            ASSERT_EQ(env.prompter.prompts.size(), 1u) << c.path;
            EXPECT_EQ(env.prompter.prompts[0].text, "Error: Could not find webpage : " + server.url(c.path));
            EXPECT_EQ(env.prompter.prompts[0].buttons, MsgButtons::OK);
            // A rejected answer leaves no tar archive either.
            EXPECT_FALSE(fs::exists(TarArchivePath(env.app)));
        }
        // Whatever the merge reads next is not there.
        EXPECT_FALSE(fs::exists(env.app.MergeSource)) << env.app.MergeSource;
        // The merge work folder exists after each attempt, whatever the outcome.
        EXPECT_TRUE(fs::is_directory(MergeDirPath(env.app)));
    }
}

TEST(RuleSetDownload, CancelledDownloadStoresNothing) {
    UpdateEnv env;
    fs::create_directories(env.tmp.file("site"));
    TestHttpServer server(env.tmp.file("site"));
    env.app.settings.IDSVers = {{"Snort 2.3.2", server.url("/slow/set.tar.gz")}};
    std::atomic<bool> cancel{false};
    DownloadUi ui;
    ui.cancel = &cancel;
    // Cancels from inside the progress callback once more than 8192 bytes have arrived, so the
    // cancellation happens mid-download.
    ui.progress = [&](std::int64_t received, std::int64_t) {
        if (received > 8 * 1024) cancel = true;
    };
    std::vector<std::string> captions;
    ui.caption = [&](const std::string& c) { captions.push_back(c); };
    DownloadOutcome out = getFileViaWeb(env.app, kOfficialRuleSetType, EntryFor("Snort 2.3.2"), ui);
    // A cancelled download reports cancelled and keeps no archive. It shows only the download
    // caption, with no unpack step, pumps events while waiting and raises no prompt.
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(fs::exists(TarArchivePath(env.app)));
    EXPECT_EQ(captions, std::vector<std::string>{"Downloading New Ruleset from Web"});
    EXPECT_GT(env.prompter.processEventsCalls, 0);
    EXPECT_TRUE(env.prompter.prompts.empty());
}

TEST(RuleSetDownload, SnapshotArchiveUnpacksRulesAndConfigurationBelowRules) {
    UpdateEnv env;
    const std::string dist = TestDataDir() + "/snort-2.3.3";
    // The etc files are placed under rules/ beside the rules, and a doc/README member is added
    // that must not be unpacked.
    std::vector<ArchiveMember> members = MembersFromDir(dist + "/etc", "rules/");
    for (auto& m : MembersFromDir(dist + "/rules", "rules/"))
        members.push_back(std::move(m));
    members.emplace_back("doc/README", "not wanted");
    fs::create_directories(env.tmp.file("site"));
    WriteTarGz(env.tmp.file("site/snortrules-snapshot-2.3.tar.gz"), members);
    TestHttpServer server(env.tmp.file("site"));
    env.app.settings.IDSVers = {{"Snort 2.3.2", server.url("/snortrules-snapshot-2.3.tar.gz")}};

    std::vector<std::string> captions;
    DownloadUi ui;
    ui.caption = [&](const std::string& c) { captions.push_back(c); };
    DownloadOutcome out = getFileViaWeb(env.app, kOfficialRuleSetType, EntryFor("Snort 2.3.2"), ui);
    ASSERT_TRUE(out.ok);
    // A tar.gz location is stored at the tar archive path.
    EXPECT_EQ(out.archivePath, TarArchivePath(env.app));
    // The merge describes the unpacked set.
    EXPECT_EQ(env.app.MergeSource, UnpackDirPath(env.app));
    // Configuration from the etc folder comes out under rules/ unchanged, as do the rules files.
    EXPECT_EQ(ReadFile(UnpackDirPath(env.app) + "/rules/snort.conf"), ReadFile(dist + "/etc/snort.conf"));
    EXPECT_EQ(ReadFile(UnpackDirPath(env.app) + "/rules/web-cgi.rules"),
              ReadFile(dist + "/rules/web-cgi.rules"));
    EXPECT_TRUE(fs::exists(UnpackDirPath(env.app) + "/rules/classification.config"));
    EXPECT_TRUE(fs::exists(UnpackDirPath(env.app) + "/rules/sid-msg.map"));
    // Only what a rule set needs comes out.
    EXPECT_FALSE(fs::exists(UnpackDirPath(env.app) + "/doc"));
    // Two captions in order: download, then unpack.
    EXPECT_EQ(captions, (std::vector<std::string>{"Downloading New Ruleset from Web", "UnTaring Ruleset"}));
}

TEST(RuleSetDownload, BleedingMergesTheFilesOfTheInstalledList) {
    UpdateEnv env;
    const std::string archive = env.tmp.file("bleeding.rules.tar.gz");
    // Both .conf members name only bleeding-extra.rules, and the archive also carries
    // bleeding-scan.rules.
    WriteTarGz(
        archive,
        {{"rules/bleeding.conf", "include $RULE_PATH/bleeding-extra.rules\n"},
         {"rules/bleeding-import.conf", "include $RULE_PATH/bleeding-extra.rules\n"},
         {"rules/bleeding-extra.rules", "alert tcp any any -> any any (msg:\"extra\"; sid:2001; rev:1;)\n"},
         {"rules/bleeding-scan.rules", "alert tcp any any -> any any (msg:\"scan\"; sid:2002; rev:1;)\n"}});
    ASSERT_TRUE(getFileViaZip(env.app, archive, kBleedingRuleSetType));
    // The bleeding type points the merge at the unpacked bleeding-import.conf, and that file's
    // content then equals the installed list file.
    EXPECT_EQ(env.app.MergeSource, UnpackDirPath(env.app) + "/rules/bleeding-import.conf");
    EXPECT_EQ(ReadFile(env.app.MergeSource), ReadFile(InstalledBleedingConfPath(env.app)));

    auto policy = env.makePolicy();
    // An update merge adds one rule, in a single group named bleeding-scan, not in the
    // bleeding-extra file that the archive's conf members include.
    MergeCounts c = MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Update);
    EXPECT_EQ(c.added, 1);
    ASSERT_EQ(policy->Groups.size(), 1u);
    EXPECT_EQ(policy->Groups[0].Name, "bleeding-scan");
}

TEST(RuleSetDownload, ZipKeepsItsFoldersAndNamesTheMergeSourceByType) {
    UpdateEnv env;
    const std::string archive = env.tmp.file("set.zip");
    // A folder entry, two files of one name in different folders and a file two folders deep check
    // that paths are kept rather than flattened.
    WriteZip(archive, {ArchiveMember::Dir("rules/"),
                       {"rules/snort.conf", "include $RULE_PATH/web-cgi.rules\n"},
                       {"rules/web-cgi.rules", "a"},
                       {"other/web-cgi.rules", "second of the name"},
                       {"deep/er/vision18.rules", "v"}});
    std::vector<std::string> captions;
    DownloadUi ui;
    ui.caption = [&](const std::string& c) { captions.push_back(c); };
    ASSERT_TRUE(getFileViaZip(env.app, archive, kOfficialRuleSetType, ui));
    // For the official type, the merge source is the unpack folder itself.
    EXPECT_EQ(env.app.MergeSource, UnpackDirPath(env.app));
    EXPECT_EQ(ReadFile(UnpackDirPath(env.app) + "/rules/web-cgi.rules"), "a");
    EXPECT_EQ(ReadFile(UnpackDirPath(env.app) + "/other/web-cgi.rules"), "second of the name");
    // A local archive shows only the unzip caption, with no download caption.
    EXPECT_EQ(captions, std::vector<std::string>{"Unzipping Ruleset"});

    // Unpacking the same archive as the whitehat type makes the merge source the vision18.rules
    // file, found at its nested path.
    ASSERT_TRUE(getFileViaZip(env.app, archive, kWhitehatRuleSetType));
    EXPECT_EQ(env.app.MergeSource, UnpackDirPath(env.app) + "/deep/er/vision18.rules");
}

TEST(RuleSetDownload, HostileMembersAreSkippedWithAWarning) {
    UpdateEnv env;
    const std::string archive = env.tmp.file("hostile.tar.gz");
    const std::string outside = env.tmp.file("outside.rules");
    // Two members would land outside the unpack folder: one climbs with ../ and the other is an
    // absolute path into the test folder.
    WriteTarGz(archive, {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"},
                         {"rules/a.rules", "alert tcp any any -> any any (msg:\"a\"; sid:1; rev:1;)\n"},
                         {"../../outside.rules", "evil"},
                         {outside, "evil"}});
    ASSERT_TRUE(getFileViaZip(env.app, archive, kOfficialRuleSetType));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(env.tmp.file("outside.rules")));
    int warnings = 0;
    for (const auto& e : env.app.log.entries())
        if (e.Type == "Warning" && e.Description.find("Skipped archive member") == 0) ++warnings;
    // Each such member gives one warning starting "Skipped archive member", and the ordinary
    // members still unpack, so the merge source exists.
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(fs::exists(env.app.MergeSource));
}

TEST(RuleSetDownload, BadArchivesEndInNoNewRulesAndLeaveThePolicy) {
    UpdateEnv env;
    const std::string good = env.tmp.file("good.tar.gz");
    std::string rules;
    // 3000 rules at rev 2 make a large archive. The policy below holds sid 1 at rev 1, so any rule
    // read from a damaged archive would change the policy.
    for (int i = 1; i <= 3000; ++i)
        rules += "alert tcp any any -> any any (msg:\"r" + std::to_string(i) +
                 "\"; sid:" + std::to_string(i) + "; rev:2;)\n";
    WriteTarGz(good, {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"}, {"rules/a.rules", rules}});
    const std::string bytes = ReadFile(good);
    // Keeps the first two thirds of the good archive's bytes.
    WriteFile(env.tmp.file("truncated.tar.gz"), bytes.substr(0, bytes.size() * 2 / 3));
    std::string corrupt = bytes;
    // XORs 64 bytes from the middle with 0x33 to damage the compressed data.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x33);
    WriteFile(env.tmp.file("corrupt.tar.gz"), corrupt);
    // A valid archive whose snort.conf includes a rules file it does not contain.
    WriteTarGz(env.tmp.file("norules.tar.gz"), {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"}});
    // 5000 bytes of 0x01 under a .zip name, which is not an archive of either kind.
    WriteFile(env.tmp.file("junk.zip"), std::string(5000, '\x01'));

    auto policy = env.makePolicy();
    AddGroup(*policy, "a", true, {"alert tcp any any -> any any (msg:\"r1\"; sid:1; rev:1;)"});
    const auto before = policy->Groups;
    for (const char* name : {"truncated.tar.gz", "corrupt.tar.gz", "norules.tar.gz", "junk.zip"}) {
        // The result is ignored; the checks are that no merge source is left behind and that the
        // following merge finds nothing.
        getFileViaZip(env.app, env.tmp.file(name), kOfficialRuleSetType);
        EXPECT_FALSE(fs::exists(env.app.MergeSource)) << name;
        // Queues OK for the "No new rules found" message that the editor merge shows.
        env.prompter.answer(MsgAnswer::OK);
        MergeCounts c = MergeRuleSet(env.app, *policy, PolicyEntry{}, MergeMode::Editor);
        EXPECT_FALSE(c.changed()) << name;
        EXPECT_EQ(env.prompter.prompts.back().text, "No new rules found");
        EXPECT_EQ(policy->Groups, before) << name;
    }
    // Nothing was written beside the work folders.
    std::vector<std::string> top;
    // Lists the cache folder's top level by file name; only rules.tmp may be there.
    for (const auto& e : fs::directory_iterator(env.app.cacheDir))
        top.push_back(e.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"rules.tmp"});
    EXPECT_TRUE(fs::is_empty(env.app.dataDir)); // work folders belong to the cache
}

TEST(MergeDialog, ButtonsDecideWhatRunsNext) {
    UpdateEnv env;
    const PolicyEntry p = EntryFor("Snort 2.3.2");
    // The dialog offers only the official and bleeding types.
    EXPECT_EQ(MergeTypeChoices(), (std::vector<std::string>{kOfficialRuleSetType, kBleedingRuleSetType}));

    // A dialog closed without confirming runs nothing and sets the merge source to "CANCEL".
    EXPECT_EQ(RunMergeDialog(env.app, p, {false, kOfficialRuleSetType, "Web", ""}), MergeKind::None);
    EXPECT_EQ(env.app.MergeSource, "CANCEL");

    // A local file becomes the merge source as given, and the official and bleeding types both
    // lead to a rule-set merge.
    EXPECT_EQ(RunMergeDialog(env.app, p, {true, kOfficialRuleSetType, "Local File", "/x/local.rules"}),
              MergeKind::RuleSet);
    EXPECT_EQ(env.app.MergeSource, "/x/local.rules");
    EXPECT_EQ(RunMergeDialog(env.app, p, {true, kBleedingRuleSetType, "Local File", "/x/snort.conf"}),
              MergeKind::RuleSet);
    // The whitehat type chooses the Arachnids merge instead.
    EXPECT_EQ(RunMergeDialog(env.app, p, {true, "Whitehat Ruleset", "Local File", "/x/vision18.rules"}),
              MergeKind::Arachnids);
    EXPECT_EQ(env.app.MergeSource, "/x/vision18.rules");

    // The upper-case .ZIP extension still counts as an archive: it is unpacked, and the merge
    // source becomes the vision18.rules inside it.
    const std::string zip = env.tmp.file("Set.ZIP");
    WriteZip(zip, {{"vision18.rules", "v"}});
    EXPECT_EQ(RunMergeDialog(env.app, p, {true, "Whitehat Ruleset", "Local File", zip}),
              MergeKind::Arachnids);
    EXPECT_EQ(env.app.MergeSource, UnpackDirPath(env.app) + "/vision18.rules");
    EXPECT_TRUE(fs::exists(env.app.MergeSource));
}

TEST(UpdateLocDialog, OkRules) {
    std::vector<IdsVersion> rows = {{"Snort 2.1.2", "L21"}, {"Snort 2.1.3", "L21"}, {"Snort 2.3.2", "L23"}};
    // Duplicate locations are listed once, in first-seen order: three rows with L21 twice give L21
    // then L23.
    EXPECT_EQ(UpdateLocChoices(rows), (std::vector<std::string>{"L21", "L23"}));
    int selected = 1;
    // A name of only blanks, or an empty location, is refused and leaves the rows unchanged.
    EXPECT_FALSE(UpdateLocOk("Add Snort Rules Location", "  ", "L", rows, selected));
    EXPECT_FALSE(UpdateLocOk("Add Snort Rules Location", "N", "", rows, selected));
    EXPECT_EQ(rows.size(), 3u);
    // An add appends the row and moves selected to its index, 3.
    EXPECT_TRUE(UpdateLocOk("Add Snort Rules Location", "Snort 2.4", "L24", rows, selected));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], (IdsVersion{"Snort 2.4", "L24"}));
    EXPECT_EQ(selected, 3);
    selected = 0;
    // An edit replaces the selected row in place, so the count stays at four.
    EXPECT_TRUE(UpdateLocOk("Edit Snort Rules Location", "Snort 2.1.2b", "L", rows, selected));
    EXPECT_EQ(rows[0], (IdsVersion{"Snort 2.1.2b", "L"}));
    EXPECT_EQ(rows.size(), 4u);
}
