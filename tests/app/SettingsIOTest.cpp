/*
 * Checks the settings layer end to end: GetSettings reads an IniSettingsStore into an App's
 * settings, sensors and policies, SaveSettings writes them back, and RC4Crypt stores passwords and
 * the oinkcode as cipher text. The Settings fixture owns a temporary folder, a scripted prompter
 * that answers and records dialogs, and a store plus App that open() rebuilds to act like a fresh
 * program start over the same file. Most tests load, change the in-memory records, save, then
 * reopen and compare, or read raw keys through get(). Two tests put several stores or event logs
 * over one file to check that their saves merge rather than overwrite.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/KnownLocations.h"
#include "app/RC4Crypt.h"
#include "app/SettingsIO.h"
#include "platform/IniSettingsStore.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

using namespace bw;

namespace {

// Passed as the first argument of every store read and write in these tests.
const std::string A = "Brackwell";
// The cipher key that a default AppSettings carries, so expected cipher text follows whatever key
// the settings use.
const std::string kKey = AppSettings{}.PasswordKey;

// The prompter is not rebuilt by open(), so its recorded prompts add up across the simulated
// restarts within one test.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override { open(); }

    // A fresh App over the settings file, as at a new start of the program.
    void open() {
        // Flushing the previous store first puts its pending writes in the file, so the new store
        // reads what the last run saved.
        if (store) store->flush();
        store = std::make_unique<IniSettingsStore>(dir.file("Brackwell.ini"));
        app = std::make_unique<App>();
        app->platform.store = store.get();
        app->platform.prompter = &prompter;
        // Built-in policy paths are derived from this folder; for example, the default policy's
        // Dir becomes <temp>/data/Official/snort.conf.
        app->dataDir = dir.str() + "/data";
    }
    // Loads with the first-run question already answered.
    SettingsLoadResult load() {
        // With chkNewRev already stored, the first-start question about update checks is not
        // asked, so no answer has to be scripted.
        store->write(A, "Settings", "chkNewRev", "False");
        return GetSettings(*app);
    }
    std::string get(const std::string& section, const std::string& key) {
        return store->read(A, section, key, "<none>");
    }
    void put(const std::string& section, const std::string& key, const std::string& value) {
        store->write(A, section, key, value);
    }

    test::TempDir dir;
    test::ScriptedPrompter prompter;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<App> app;
};

// Every field gets a non-default value, so a round trip that drops any one of them fails the
// comparisons; the password mixes '=', a newline and '[' to check that the store escapes
// characters that INI syntax would otherwise misread.
SensorEntry Sensor(const std::string& name) {
    SensorEntry s;
    s.Enable = true;
    s.Dir = "/etc/snort/";
    s.IDS = "Snort 2.3.2";
    s.IP = "127.0.0.1";
    s.Name = name;
    s.Pass = "pa=ss\n[x]";
    s.Port = 2222;
    s.Proto = "scp";
    s.User = "snort";
    s.Policy = "Official";
    s.Info = "Policy Updated Dec 15, 2026 5:00 AM";
    s.Status = "Current";
    s.vcpOptions = "-v";
    s.Restart = true;
    s.RestartApp = "PLink (Putty)";
    s.RestartScript = "/usr/local/bin/restart-snort";
    return s;
}

} // namespace

// Checks one fixed vector, then that encrypting twice with the same key gives back the input for
// each single byte value, for a 512-byte string and with an empty key; an empty text stays empty.
TEST(RC4Crypt, KnownVectorAndEveryTextComesBack) {
    EXPECT_EQ(RC4Crypt("Plaintext", "Key"), "\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3");
    EXPECT_EQ(RC4Crypt("", kKey), "");
    std::string all;
    for (int c = 0; c < 256; ++c) {
        std::string one(1, static_cast<char>(c));
        EXPECT_EQ(RC4Crypt(RC4Crypt(one, kKey), kKey), one) << c;
        all += one;
    }
    // Two passes over all 256 byte values make a text longer than 256 bytes, which must still keep
    // its size and round-trip.
    std::string twice = all + all;
    EXPECT_EQ(RC4Crypt(twice, kKey).size(), twice.size());
    EXPECT_EQ(RC4Crypt(RC4Crypt(twice, kKey), kKey), twice);
    EXPECT_EQ(RC4Crypt(RC4Crypt(all, ""), ""), all);
}

// With nothing stored, the user is asked once about update checks, the answer sets chkNewRev, and
// every other field takes its built-in default, including one locked default policy under the data
// folder and seven IDS versions.
TEST_F(Settings, EmptyStoreGivesTheBuiltInDefaultsAndAsksAboutUpdateChecks) {
    prompter.answer(MsgAnswer::Yes);
    SettingsLoadResult r = GetSettings(*app);
    EXPECT_TRUE(r.complete);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].title, "Check for Updates");
    EXPECT_EQ(prompter.prompts[0].text, "Would you like Brackwell to Auto Check \nfor updates on Startup?");
    EXPECT_EQ(prompter.prompts[0].icon, MsgIcon::Information);
    EXPECT_EQ(prompter.prompts[0].buttons, MsgButtons::YesNo);
    const AppSettings& st = app->settings;
    EXPECT_TRUE(st.chkNewRev);

    EXPECT_TRUE(app->sensors.empty());
    ASSERT_EQ(app->policies.size(), 1u);
    const PolicyEntry& p = app->policies[0];
    EXPECT_EQ(p.Name, "Official");
    EXPECT_EQ(p.Dir, dir.str() + "/data/Official/snort.conf");
    EXPECT_EQ(p.IDS, "Snort 2.3.2");
    EXPECT_EQ(p.Desc, "Official Snort Rules");
    EXPECT_TRUE(p.Locked && p.QuickCheck);
    EXPECT_FALSE(p.eRules || p.NewDisable);
    EXPECT_EQ(p.UpdateLoc, "");
    EXPECT_EQ(p.UpdatePol, "");
    EXPECT_EQ(p.Ver, 0.0f);

    const std::string base =
        "https://www.snort.org/pub-bin/oinkmaster.cgi/<oinkcode here>/snortrules-snapshot-";
    EXPECT_EQ(st.IDSVers, (std::vector<IdsVersion>{
                              {"Snort 2.1.2", base + "2.1.tar.gz"},
                              {"Snort 2.1.3", base + "2.1.tar.gz"},
                              {"Snort 2.2.0", base + "2.2.tar.gz"},
                              {"Snort 2.3.2", base + "2.3.tar.gz"},
                              {"Snort 2.9.20", base + "29200.tar.gz"},
                              {"Emerging Threats Open for Snort 2.9",
                               "https://rules.emergingthreats.net/open/snort-2.9.0/emerging.rules.tar.gz"},
                              {"Community Rules for Snort 2.9",
                               "https://www.snort.org/downloads/community/community-rules.tar.gz"},
                          }));
    EXPECT_EQ(st.Oinkcode, "");
    ASSERT_EQ(st.RefTypes.size(), 6u);
    const char* types[] = {"bugtraq", "cve", "arachnids", "mcafee", "nessus", "url"};
    const char* paths[] = {"/bid/",
                           "/cgi-bin/cvename.cgi?name=",
                           "/info/IDS",
                           "/vil/dispVirus.asp?virus_k=",
                           "/plugins/dump.php3?id=",
                           "http://"};
    // Only the endings of the reference URLs are checked, so their host parts can change without
    // failing the test.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(st.RefTypes[i].Type, types[i]);
        const std::string& url = st.RefTypes[i].URL;
        EXPECT_EQ(url.substr(url.size() - std::string(paths[i]).size()), paths[i]) << url;
    }
    EXPECT_EQ(st.RefTypes[5].URL, "http://");
    EXPECT_EQ(st.LogLocal, 1);
    EXPECT_EQ(st.LogNT, 0);
    EXPECT_EQ(st.GroupDetails, 3);
    EXPECT_EQ(st.Port, 22);
    EXPECT_EQ(st.FTP, 1);
    EXPECT_EQ(st.FTPProto, "scp");
    EXPECT_EQ(st.DefaultIDS, "Snort 2.3.2");
    EXPECT_EQ(st.pmSize, (WindowPlacement{3435, 510, 4305, 11040}));
    EXPECT_EQ(st.peSize, (WindowPlacement{0, 0, 0, 0}));
    EXPECT_EQ(st.FileFormat, LineEnding::LF);
    EXPECT_TRUE(st.MergeClass && st.chkPolUpdates);
    EXPECT_FALSE(st.SidRev || st.ToolTips || st.enIDMEF || st.chkMinSystray);
    EXPECT_TRUE(st.Files.empty() && st.Scripts.empty());

    // "No" clears the option, and the answer is stored at the next save.
    open();
    prompter.answer(MsgAnswer::No);
    GetSettings(*app);
    EXPECT_FALSE(app->settings.chkNewRev);
    SaveSettings(*app);
    EXPECT_EQ(get("Settings", "chkNewRev"), "False");
}

// Fills every record kind with awkward values, saves, reopens and expects equal records with no
// prompt, then checks a sample of raw keys and the removal of cleared ones.
TEST_F(Settings, SaveThenLoadGivesEqualRecords) {
    load();
    AppSettings& st = app->settings;
    std::string allBytes;
    for (int c = 0; c < 256; ++c)
        allBytes += static_cast<char>(c);
    app->sensors = {Sensor("one"), Sensor("two")};
    // All 256 byte values, NUL and newline included, must survive the cipher, the escaping and the
    // read back.
    app->sensors[1].Pass = allBytes;
    app->sensors[1].User = std::string("\0\xff", 2);
    app->sensors[1].Enable = false;
    PolicyEntry p;
    p.Name = "Lab";
    p.Dir = "/home/u/policies/lab/snort.conf";
    p.IDS = "Snort 2.2.0";
    p.Desc = "lab, with = and ; in it";
    p.Ver = 2.3f;
    p.Locked = true;
    p.eRules = true;
    p.QuickCheck = false;
    p.UpdateLoc = "Local";
    p.UpdatePol = "Official";
    p.NewDisable = true;
    p.CheckMethod = "archive";
    p.LastMD5 = "0123456789abcdef0123456789abcdef";
    app->policies.push_back(p);
    st.FileFormat = LineEnding::LF;
    st.Action = "alert";
    st.Proto = "tcp";
    st.IP1 = "$EXTERNAL_NET";
    st.IP1Port = "any";
    st.Direction = "->";
    st.IP2 = "$HOME_NET";
    st.IP2Port = "80";
    st.DefaultIDS = "Snort 2.2.0";
    // One extra IDS version makes eight; the stored IDSVers value is the last index, so it reads
    // "7".
    st.IDSVers.push_back({"Snort 2.4.0", "/srv/rules/snort-2.4.tar.gz"});
    st.RefTypes.push_back({"osvdb", "http://osvdb.org/show/osvdb/"});
    st.User = "admin";
    st.Pass = allBytes;
    st.Dir = "/etc/snort/";
    st.Port = 21;
    st.FTPProto = "ftp";
    st.Files = {"local.rules", "extra.list"};
    st.Scripts = {{"rsync", "rsync -a %dir% %host%:"}};
    st.SidRev = st.ToolTips = st.enIDMEF = st.chkNewRev = st.chkMinSystray = true;
    st.MergeClass = st.chkPolUpdates = false;
    st.GroupDetails = 2;
    st.LogNT = 1;
    st.LogLocal = 2;
    st.PuttyCLI = "putty -ssh -v";
    st.SecureCRTCLI = "scrt";
    st.TerraTermCLI = "tt";
    st.VcpCLI = "/opt/vcp/vcp";
    st.SnortEXELoc = "/usr/sbin/snort";
    st.AcidURL = "http://127.0.0.1/acid/";
    st.VcpOptions = "-z";
    st.VersionFile = "http://127.0.0.1:8080/downloads/brackwell.ver";
    st.Oinkcode = "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567";
    // The fractional placement value must come back unchanged at reload.
    ASSERT_TRUE(SaveSettings(*app, WindowState::Normal, {4000, 100, 200, 12000.5}, {9000, 10, 20, 14000}));

    AppSettings savedSettings = app->settings;
    auto savedSensors = app->sensors;
    auto savedPolicies = app->policies;
    open();
    SettingsLoadResult r = GetSettings(*app);
    // On failure, the message lists what could not be read.
    EXPECT_TRUE(r.complete) << DescribeSettingsProblems(r.problems);
    // chkNewRev was saved, so the reload asks nothing.
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_EQ(app->sensors, savedSensors);
    EXPECT_EQ(app->policies, savedPolicies);
    EXPECT_EQ(app->settings, savedSettings);
    EXPECT_EQ(app->settings.pmSize, (WindowPlacement{4000, 100, 200, 12000.5}));
    // Stored passwords are cipher text, never the clear value.
    EXPECT_EQ(get("Sensor0", "Pass"), RC4Crypt("pa=ss\n[x]", kKey));
    // 2.3f is written as "2.3" and not as the float's longer binary expansion.
    EXPECT_EQ(get("Policy1", "Ver"), "2.3");
    // Files holds the count, while the File keys start at 1.
    EXPECT_EQ(get("Settings", "Files"), "2");
    EXPECT_EQ(get("Settings", "File1"), "local.rules");
    EXPECT_EQ(get("Settings", "ScriptCmd1"), "rsync -a %dir% %host%:");
    EXPECT_EQ(get("Settings", "IDSVers"), "7");
    EXPECT_EQ(get("Policy1", "LastMD5"), "0123456789abcdef0123456789abcdef");
    // The oinkcode is kept like a password: cipher text in the file, the code nowhere in it.
    EXPECT_EQ(get("Settings", "Oinkcode"), RC4Crypt(savedSettings.Oinkcode, kKey));
    // The whole file text is scanned, so the code must not appear anywhere, not even under another
    // key.
    EXPECT_EQ(test::ReadFile(dir.file("Brackwell.ini")).find(savedSettings.Oinkcode), std::string::npos);
    // Cleared, the key goes; so do a policy's empty check records.
    app->settings.Oinkcode.clear();
    app->policies[1].CheckMethod.clear();
    ASSERT_TRUE(SaveSettings(*app));
    // A cleared oinkcode removes the key instead of storing an empty cipher.
    EXPECT_EQ(get("Settings", "Oinkcode"), "<none>");
    EXPECT_EQ(get("Policy1", "CheckMethod"), "<none>");
    EXPECT_EQ(get("Settings", "VersionFile"), "http://127.0.0.1:8080/downloads/brackwell.ver");
}

// A save of three sensors and three policies also deletes higher-numbered sections that are left
// in the file; the test expects indexes 15 and 20 cleared and 21 left in place.
TEST_F(Settings, RemovedRecordsLoseTheirSections) {
    load();
    app->sensors = {Sensor("a"), Sensor("b"), Sensor("c")};
    PolicyEntry p;
    p.Name = "P";
    app->policies = {p, p, p};
    put("Sensor15", "Name", "stale");
    put("Policy20", "Name", "stale");
    put("Sensor21", "Name", "beyond the clean-up");
    SaveSettings(*app);
    EXPECT_EQ(get("Sensor2", "Name"), "c");
    EXPECT_EQ(get("Sensor15", "Name"), "<none>");
    EXPECT_EQ(get("Policy20", "Name"), "<none>");
    EXPECT_EQ(get("Sensor21", "Name"), "beyond the clean-up");

    // Removing the last sensor deletes its section; an empty name deletes the whole section.
    app->sensors.pop_back();
    // An empty name keeps the Sensors count at 2 but deletes Sensor0's section, so a reload gives
    // a default SensorEntry at that index.
    app->sensors[0].Name.clear();
    app->policies[1].Name.clear();
    SaveSettings(*app);
    EXPECT_EQ(get("Settings", "Sensors"), "2");
    EXPECT_EQ(get("Sensor2", "Name"), "<none>");
    EXPECT_EQ(get("Sensor0", "IP"), "<none>");
    EXPECT_EQ(get("Sensor1", "Name"), "b");
    EXPECT_EQ(get("Policy1", "Dir"), "<none>");
    EXPECT_EQ(get("Policy2", "Name"), "P");

    open();
    load();
    ASSERT_EQ(app->sensors.size(), 2u);
    // Reading from a missing section gives every field its default.
    EXPECT_EQ(app->sensors[0], SensorEntry{});
    EXPECT_EQ(app->sensors[1].Name, "b");
}

// Locked, eRules and NewDisable are written as "True" when set and deleted when cleared;
// QuickCheck is written as "False" when cleared, because an absent key reads as set.
TEST_F(Settings, PolicyFlagsAreStoredAsPresentOrAbsent) {
    load();
    PolicyEntry on, off;
    on.Name = "on";
    on.Locked = on.eRules = on.QuickCheck = on.NewDisable = true;
    off.Name = "off";
    off.Locked = off.eRules = off.QuickCheck = off.NewDisable = false;
    app->policies = {on, off};
    SaveSettings(*app);
    for (const char* key : {"Locked", "eRules", "QuickCheck", "NewDisable"}) {
        EXPECT_EQ(get("Policy0", key), "True") << key;
        EXPECT_EQ(get("Policy1", key), std::string(key) == "QuickCheck" ? "False" : "<none>") << key;
    }
    open();
    load();
    ASSERT_EQ(app->policies.size(), 2u);
    EXPECT_EQ(app->policies[0], on);
    // A cleared quick check stays cleared across a restart.
    EXPECT_EQ(app->policies[1], off);

    // A store written without the key reads the check as set.
    store->deleteKey(A, "Policy1", "QuickCheck");
    load();
    EXPECT_TRUE(app->policies[1].QuickCheck);
}

// FTP decides whether sensor passwords are kept: with 1 each sensor's cipher password is stored,
// with 0 it is deleted, while user names and the settings password stay stored as cipher text.
TEST_F(Settings, WithoutKeptPasswordsOnlyTheSettingsPasswordIsStored) {
    load();
    app->sensors = {Sensor("s")};
    app->settings.Pass = "default-pass";
    app->settings.FTP = 1;
    SaveSettings(*app);
    EXPECT_EQ(get("Sensor0", "Pass"), RC4Crypt("pa=ss\n[x]", kKey));

    app->settings.FTP = 0;
    SaveSettings(*app);
    EXPECT_EQ(get("Sensor0", "Pass"), "<none>");
    EXPECT_EQ(get("Sensor0", "User"), RC4Crypt("snort", kKey));
    EXPECT_EQ(get("Settings", "Pass"), RC4Crypt("default-pass", kKey));

    app->sensors[0].Pass.clear();
    app->settings.FTP = 1;
    SaveSettings(*app);
    // While passwords are kept, an empty one is stored as an empty value rather than deleted.
    EXPECT_EQ(get("Sensor0", "Pass"), "");
}

TEST_F(Settings, IdsVersionsGainTheCurrentOneAndOldLocationsMove) {
    const std::string snap =
        "https://www.snort.org/pub-bin/oinkmaster.cgi/<oinkcode here>/snortrules-snapshot-";
    const std::string old = std::string(kFormerDownloadPrefix);
    struct Row {
        // Each row pairs a stored location with what the load should turn it into: zip archives
        // under the former download prefix move to the snapshot location for their version,
        // "current" becomes CURRENT, an empty location gets the 2.3 snapshot, and a tar archive or
        // another host stays as it is.
        std::string stored, expected;
    } rows[] = {
        {old + "/rules/snort-2.3.zip", snap + "2.3.tar.gz"},
        {old + "/rules/snort-2.2.zip", snap + "2.2.tar.gz"},
        {old + "/x2.1.zip", snap + "2.1.tar.gz"},
        {old + "/x2.0.zip", snap + "2.0.tar.gz"},
        {old + "/snort-current.zip", snap + "CURRENT.tar.gz"},
        {old + "/snort-2.4.tar.gz", old + "/snort-2.4.tar.gz"},
        {"http://elsewhere.example.org/rules-2.3.zip", "http://elsewhere.example.org/rules-2.3.zip"},
        {"", snap + "2.3.tar.gz"},
    };
    // IDSVers holds the last index, so 8 with rows 0 to 7 asks for a ninth row that has no keys;
    // it loads as an empty version.
    put("Settings", "IDSVers", std::to_string(std::size(rows))); // one more index: a hole
    for (size_t n = 0; n < std::size(rows); ++n) {
        put("Settings", "IDSVers" + std::to_string(n), "Snort v" + std::to_string(n));
        put("Settings", "IDSVersLoc" + std::to_string(n), rows[n].stored);
    }
    // Even a Cancel on the notice leaves the moved locations in place.
    prompter.answer(MsgAnswer::Cancel);
    load();
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].title, "Update location changed");
    EXPECT_EQ(prompter.prompts[0].text, "Your rules update location has been changed \n"
                                        "Please go to the settings page to enter your \n"
                                        "oinkcode to recieve rule updates. If you don't \n"
                                        "have one, you can get one for free at:\n"
                                        "https://www.snort.org");
    EXPECT_EQ(prompter.prompts[0].buttons, MsgButtons::OKCancel);
    const auto& v = app->settings.IDSVers;
    const std::vector<IdsVersion> builtIn = BuiltInIdsVersions();
    // Eight rows, the empty ninth, the added "Snort 2.3.2" and three appended built-ins make 13.
    ASSERT_EQ(v.size(), std::size(rows) + 2 + 3);
    for (size_t n = 0; n < std::size(rows); ++n)
        EXPECT_EQ(v[n].Location, rows[n].expected) << n;
    EXPECT_EQ(v[std::size(rows)], (IdsVersion{"", ""}));
    EXPECT_EQ(v[std::size(rows) + 1], (IdsVersion{"Snort 2.3.2", snap + "2.3.tar.gz"}));
    // A file written before today's sets were built in gains them at the end.
    EXPECT_EQ(std::vector<IdsVersion>(v.end() - 3, v.end()),
              std::vector<IdsVersion>(builtIn.begin() + 4, builtIn.end()));

    // With "Snort 2.3.2" present, nothing to move and every built-in seen: no notice, nothing appended.
    open();
    // Declaring every built-in as already seen stops any of them from being appended.
    put("Settings", "BuiltInIDSVers", std::to_string(builtIn.size()));
    put("Settings", "IDSVers", "0");
    put("Settings", "IDSVers0", "Snort 2.3.2");
    put("Settings", "IDSVersLoc0", "/srv/rules.tar.gz");
    load();
    EXPECT_EQ(app->settings.IDSVers, (std::vector<IdsVersion>{{"Snort 2.3.2", "/srv/rules.tar.gz"}}));
    // The count staying at 1 means this load showed no new notice.
    EXPECT_EQ(prompter.prompts.size(), 1u);
}

TEST_F(Settings, NewBuiltInVersionsAreAppendedOnceAndTheUsersRowsStay) {
    // An older file: the user's own rows, one of them under a name that is now built in.
    const std::vector<IdsVersion> mine = {{"Snort 2.3.2", "/srv/rules-2.3.tar.gz"},
                                          {"Snort 2.9.20", "/srv/my-29200.tar.gz"}};
    // "1" is the last index for the two rows written below.
    put("Settings", "IDSVers", "1");
    for (size_t n = 0; n < mine.size(); ++n) {
        put("Settings", "IDSVers" + std::to_string(n), mine[n].Name);
        put("Settings", "IDSVersLoc" + std::to_string(n), mine[n].Location);
    }
    load();
    const std::vector<IdsVersion> builtIn = BuiltInIdsVersions();
    std::vector<IdsVersion> expected = mine;
    // Built-in row 4 has the same name as the user's own "Snort 2.9.20" row, so only rows 5 and 6
    // are appended and the user's location stays.
    expected.push_back(builtIn[5]);
    expected.push_back(builtIn[6]);
    EXPECT_EQ(app->settings.IDSVers, expected);

    // Removed by the user afterwards, a built-in row does not come back.
    app->settings.IDSVers.pop_back();
    // The save stores BuiltInIDSVers, so the next load treats every built-in as seen and does not
    // restore the removed row.
    ASSERT_TRUE(SaveSettings(*app));
    open();
    load();
    expected.pop_back();
    EXPECT_EQ(app->settings.IDSVers, expected);
}

TEST_F(Settings, AValueThatDoesNotConvertIsReportedAndTheRestIsRead) {
    const std::string original = "[Settings]\nchkNewRev=False\nSensors=2\nPolicies=1\nLogLocal=2\n"
                                 "FileFormat=Unix\n[Sensor0]\nName=a\nPort=21x\nProto=ftp\n[Sensor1]\n"
                                 "Name=b\nPort=2222\n[Policy0]\nName=Mine\nDir=/p/snort.conf\n";
    test::WriteFile(dir.file("Brackwell.ini"), original);
    // With the store gone, open() has nothing to flush over the file written above.
    store.reset();
    open();
    prompter.answer(MsgAnswer::OK);
    SettingsLoadResult r = GetSettings(*app);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.problems, (std::vector<SettingsProblem>{{"Sensor0/Port", 9, "21x"}}));
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_NE(prompter.prompts[0].text.find("Sensor0/Port (line 9): \"21x\""), std::string::npos);
    // Everything else is read: the other sensor, the policy, the keys after the bad one.
    ASSERT_EQ(app->sensors.size(), 2u);
    EXPECT_EQ(app->sensors[0].Port, SensorEntry{}.Port);
    EXPECT_EQ(app->sensors[0].Proto, "ftp");
    EXPECT_EQ(app->sensors[1].Port, 2222);
    ASSERT_EQ(app->policies.size(), 1u);
    EXPECT_EQ(app->policies[0].Name, "Mine");
    EXPECT_EQ(app->settings.LogLocal, 2);
    EXPECT_EQ(app->settings.FileFormat, LineEnding::LF);

    // Without the user's consent the file stays as it is, and the question comes once a run.
    prompter.answer(MsgAnswer::No);
    EXPECT_FALSE(SaveSettings(*app));
    // The first save asks for consent and gets No; the second does not ask again, so the count is
    // the load notice plus one question.
    EXPECT_FALSE(SaveSettings(*app));
    EXPECT_EQ(prompter.prompts.size(), 2u);
    store->flush();
    EXPECT_EQ(test::ReadFile(dir.file("Brackwell.ini")), original);

    // With it, the file is written and the one it replaces kept as a numbered backup; a second
    // run that saves keeps that backup and adds its own.
    open();
    // OK closes the load notice, and Yes consents to the save.
    prompter.answer(MsgAnswer::OK).answer(MsgAnswer::Yes);
    GetSettings(*app);
    ASSERT_TRUE(SaveSettings(*app));
    EXPECT_EQ(test::ReadFile(dir.file("Brackwell.ini.1")), original);
    const std::string firstSave = test::ReadFile(dir.file("Brackwell.ini"));
    EXPECT_NE(firstSave.find("Port=22\n"), std::string::npos);
    open();
    GetSettings(*app);
    app->sensors[1].Port = 2200;
    ASSERT_TRUE(SaveSettings(*app));
    EXPECT_EQ(test::ReadFile(dir.file("Brackwell.ini.1")), original);
    // Each save that replaces the file keeps the replaced version under the next free number, so
    // .1 still holds the original.
    EXPECT_EQ(test::ReadFile(dir.file("Brackwell.ini.2")), firstSave);

    // Other conversions that are reported.
    for (auto [key, value] : {std::pair{"pmSize", "1:2:3"},
                              {"pmSize", "a:b:c:d"},
                              {"peSize", "0:0:99999:0"},
                              {"LogNT", ""},
                              {"GroupDetails", "3.5"}}) {
        open();
        // Clearing the section first leaves only the bad key and chkNewRev, so nothing else can be
        // reported.
        store->deleteSection(A, "Settings");
        put("Settings", key, value);
        put("Settings", "chkNewRev", "False");
        prompter.answer(MsgAnswer::OK);
        r = GetSettings(*app);
        ASSERT_EQ(r.problems.size(), 1u) << key;
        EXPECT_EQ(r.problems[0].where, std::string("Settings/") + key) << value;
    }
}

// Two stores over one file each write and delete their own keys and flush in turn; the second
// flush must merge with what the first wrote instead of replacing it, and a deletion by either one
// must last.
TEST_F(Settings, SavesOfTwoProgramsKeepEachOthersChanges) {
    put("Settings", "chkNewRev", "False");
    put("Settings", "Sensors", "1");
    put("Sensor0", "Name", "a");
    put("Sensor0", "Status", "Current");
    store->flush();
    // Two programs read the same file; each changes its own keys and saves in turn.
    IniSettingsStore window(dir.file("Brackwell.ini")), cli(dir.file("Brackwell.ini"));
    window.write(A, "Settings", "LogLocal", "2");
    window.deleteKey(A, "Sensor0", "Status");
    cli.write(A, "Sensor0", "Info", "Policy Updated");
    cli.write(A, "Sensor9", "Name", "new");
    ASSERT_TRUE(window.flush());
    ASSERT_TRUE(cli.flush());
    IniSettingsStore after(dir.file("Brackwell.ini"));
    EXPECT_EQ(after.read(A, "Settings", "LogLocal", "-"), "2");
    EXPECT_EQ(after.read(A, "Sensor0", "Info", "-"), "Policy Updated");
    EXPECT_EQ(after.read(A, "Sensor9", "Name", "-"), "new");
    EXPECT_FALSE(after.exists(A, "Sensor0", "Status")) << "a key one of them deleted stays deleted";
    EXPECT_EQ(after.read(A, "Sensor0", "Name", "-"), "a");
    // The later writer also sees the earlier one's change from then on.
    EXPECT_EQ(cli.read(A, "Settings", "LogLocal", "-"), "2");
}

// A file cut off mid-key and one holding binary bytes and a huge count must both still load.
TEST_F(Settings, MangledOrUnreadableFilesNeverStopTheLoad) {
    // Cut off in the middle of the second sensor.
    test::WriteFile(
        dir.file("Brackwell.ini"),
        "[Settings]\nSensors=2\nPolicies=0\nchkNewRev=False\n[Sensor0]\nName=a\nPort=21\n[Sensor1]\nNa");
    store.reset();
    open();
    SettingsLoadResult r = GetSettings(*app);
    // The cut-off "Na" line is not reported; the second sensor just keeps an empty name.
    EXPECT_TRUE(r.complete);
    ASSERT_EQ(app->sensors.size(), 2u);
    EXPECT_EQ(app->sensors[0].Port, 21);
    EXPECT_EQ(app->sensors[1].Name, "");

    // Garbage and a count far beyond reason.
    test::WriteFile(dir.file("Brackwell.ini"),
                    std::string("\x01\xfe\0[Settings\n[Settings]\nSensors=999999999\n", 40));
    // The length of 40 keeps the literal's embedded NUL byte in the written file.
    store.reset();
    open();
    // This file stores no chkNewRev, so the update-check question comes and gets No.
    prompter.answer(MsgAnswer::No);
    r = GetSettings(*app);
    // However large the stored Sensors count is, at most 4096 sensors are loaded.
    EXPECT_LE(app->sensors.size(), 4096u);
    // No Policies count is stored, so the single built-in default policy is loaded.
    EXPECT_EQ(app->policies.size(), 1u);
}

// Placements are written only for a Normal window; saves while minimized or maximized keep the
// last stored values.
TEST_F(Settings, PlacementsAreStoredOnlyFromANormalWindow) {
    load();
    SaveSettings(*app, WindowState::Normal, {1000, 1, 2, 3000}, {8000, 5, 6, 9000});
    EXPECT_EQ(get("Settings", "pmSize"), "1000:1:2:3000");
    EXPECT_EQ(get("Settings", "peSize"), "8000:5:6:9000");
    SaveSettings(*app, WindowState::Minimized, {1, 1, 1, 1}, {2, 2, 2, 2});
    SaveSettings(*app, WindowState::Maximized, {1, 1, 1, 1}, {2, 2, 2, 2});
    EXPECT_EQ(get("Settings", "pmSize"), "1000:1:2:3000");
    EXPECT_EQ(get("Settings", "peSize"), "8000:5:6:9000");
    // Called without explicit placements, SaveSettings takes the window state and placements from
    // this callback.
    app->windowSnapshot = [] { return WindowSnapshot{WindowState::Normal, {7, 7, 7, 7}, {0, 0, 0, 0}}; };
    SaveSettings(*app);
    EXPECT_EQ(get("Settings", "pmSize"), "7:7:7:7");

    // An editor wider than a 16-bit number of twips is stored at the largest one, so the next
    // start still reads every setting.
    SaveSettings(*app, WindowState::Normal, {1000, 1, 2, 3000}, {8000, -40000, 6, 40000});
    // -40000 and 40000 are clamped to the 16-bit bounds -32768 and 32767.
    EXPECT_EQ(get("Settings", "peSize"), "8000:-32768:6:32767");
    open();
    EXPECT_TRUE(load().complete);

    // A part of peSize that reads 0 leaves that number alone.
    open();
    put("Settings", "peSize", "0:15:0:16000");
    load();
    EXPECT_EQ(app->settings.peSize, (WindowPlacement{0, 15, 0, 16000}));
}

// Shrinking the lists deletes the keys beyond the new counts, and a blank first file or script
// name deletes the count and every entry, so a reload gives empty lists.
TEST_F(Settings, BlankFirstUploadFileOrScriptClearsTheList) {
    load();
    app->settings.Files = {"a", "b", "c"};
    app->settings.Scripts = {{"s1", "c1"}, {"s2", "c2"}};
    SaveSettings(*app);
    app->settings.Files = {"a"};
    app->settings.Scripts = {{"s1", "c1"}};
    SaveSettings(*app);
    EXPECT_EQ(get("Settings", "Files"), "1");
    EXPECT_EQ(get("Settings", "File2"), "<none>");
    EXPECT_EQ(get("Settings", "ScriptName2"), "<none>");
    // " " trims to nothing, so each list counts as empty.
    app->settings.Files = {" "};
    app->settings.Scripts = {{" ", ""}};
    SaveSettings(*app);
    for (const char* key : {"Files", "File1", "Scripts", "ScriptName1", "ScriptCmd1"})
        EXPECT_EQ(get("Settings", key), "<none>") << key;
    open();
    load();
    EXPECT_TRUE(app->settings.Files.empty());
    EXPECT_TRUE(app->settings.Scripts.empty());
}

// Two logs over one file each add an entry after the first save; every save merges with what the
// file holds, so all three entries survive, in the order their saves reached the file.
TEST(EventLogFile, SavesOfTwoProgramsKeepEachOthersEntries) {
    test::TempDir dir;
    const std::string path = dir.file("brackwell.log");
    EventLog window, cli;
    // A fixed clock keeps the entries independent of the real time.
    window.clock = cli.clock = [] { return std::pair<std::string, std::string>{"12/15/26", "09:00 PM"}; };
    window.info("before");
    ASSERT_TRUE(window.SaveLogFile(path));
    ASSERT_TRUE(cli.OpenLogFile(path));
    window.info("from the window");
    cli.info("from the command line");
    ASSERT_TRUE(cli.SaveLogFile(path));
    ASSERT_TRUE(window.SaveLogFile(path));
    EventLog after;
    ASSERT_TRUE(after.OpenLogFile(path));
    std::vector<std::string> texts;
    for (const auto& e : after.entries())
        texts.push_back(e.Description);
    EXPECT_EQ(texts, (std::vector<std::string>{"before", "from the command line", "from the window"}));
}

// Saves three sensors, two policies and lists of two or three, shrinks every list and saves again,
// then compares the whole file text: keys are written in a fixed order, and the sections and list
// keys past the new counts are gone.
TEST_F(Settings, TheFileKeepsItsLayoutAcrossSavesThatShrinkTheLists) {
    load();
    AppSettings& st = app->settings;
    app->sensors = {Sensor("one"), Sensor("two"), Sensor("three")};
    app->sensors[2].HostKey = "ssh-ed25519 255 SHA256:abc";
    app->sensors[2].KeyFile = "/home/u/.ssh/sensor.ppk";
    PolicyEntry p;
    p.Name = "Lab";
    p.Dir = "/p/lab/snort.conf";
    p.IDS = "Snort 2.9.20";
    p.Ver = 1.5f;
    p.Locked = p.eRules = p.NewDisable = p.DisableRemoved = true;
    p.CheckMethod = "md5";
    p.LastMD5 = "0123";
    app->policies = {p, p};
    app->policies[1].Name = "Other";
    st.IDSVers = {{"Snort 2.3.2", "/srv/a.tar.gz"}, {"Snort 2.9.20", "/srv/b.tar.gz"}};
    st.RefTypes = {{"cve", "http://cve/"}, {"url", "http://"}};
    st.Files = {"a.conf", "b.conf", "c.conf"};
    st.Scripts = {{"s1", "c1"}, {"s2", "c2"}};
    st.SnortEXELoc = "/usr/sbin/snort";
    st.Oinkcode = "code";
    ASSERT_TRUE(SaveSettings(*app, WindowState::Normal, {1000, 1, 2, 3000}, {8000, 5, 6, 9000}));

    // Fewer of everything: the keys and sections beyond the new counts go, the rest stay in place.
    app->sensors.resize(2);
    // The empty name removes Sensor0's section, which is why the expected sensors start at
    // [Sensor1].
    app->sensors[0].Name.clear();
    app->policies.pop_back();
    st.IDSVers.pop_back();
    st.RefTypes.pop_back();
    st.Files = {"a.conf"};
    st.Scripts = {{"s1", "c1"}};
    ASSERT_TRUE(SaveSettings(*app, WindowState::Normal, {1000, 1, 2, 3000}, {8000, 5, 6, 9000}));
    store->flush();
    // The store escapes cipher bytes before writing them, so the expected text runs them through
    // the same escaping.
    auto cipher = [](const std::string& clear) {
        return IniSettingsStore::EscapeValue(RC4Crypt(clear, kKey));
    };
    // The stale IDSVers1 pair stays: only the count says how many versions there are.
    const std::string want = R"([Settings]
chkNewRev=False
pmSize=1000:1:2:3000
peSize=8000:5:6:9000
Sensors=2
Policies=1
FileFormat=Unix
Action=
Proto=
IP1=
IP1Port=
Direction=
IP2=
IP2Port=
DefaultIDS=Snort 2.3.2
IDSVers=0
IDSVers0=Snort 2.3.2
IDSVersLoc0=/srv/a.tar.gz
IDSVers1=Snort 2.9.20
IDSVersLoc1=/srv/b.tar.gz
BuiltInIDSVers=7
User=
Pass=
Dir=
Port=22
FTP=1
FTPProto=scp
Oinkcode=)" + cipher("code") +
                             R"(
Files=1
File1=a.conf
Scripts=1
ScriptName1=s1
ScriptCmd1=c1
SidRev=False
ToolTips=False
enIDMEF=False
MergeClass=True
chkMinSystray=False
chkPolUpdates=True
GroupDetails=3
LogNT=0
LogLocal=1
DownloadDeadline=600
UnpackTotalMB=512
UnpackMemberMB=128
UnpackRatio=200
TransferTimeLimit=600
RestartTimeLimit=120
HistoryKeep=10
PuttyCLI=putty -ssh
SecureCRTCLI=SecureCRT
TerraTermCLI=ttssh /ssh
VcpCLI=<dir>/vcp
SnortEXELoc=/usr/sbin/snort
AcidURL=
VcpOptions=
VersionFile=http://www.example.com/downloads/brackwell.ver
RefTypeCount=1
RefType0=cve
RefURL0=http://cve/

[Sensor1]
Enable=True
Dir=/etc/snort/
IDS=Snort 2.3.2
IP=127.0.0.1
Info=Policy Updated Dec 15, 2026 5:00 AM
Name=two
Status=Current
Policy=Official
Port=2222
Proto=scp
vcpOptions=-v
Restart=True
RestartApp=PLink (Putty)
RestartScript=/usr/local/bin/restart-snort
HostKey=
KeyFile=
Pass=)" + cipher("pa=ss\n[x]") +
                             "\nUser=" + cipher("snort") + R"(

[Policy0]
Dir=/p/lab/snort.conf
IDS=Snort 2.9.20
Name=Lab
Desc=
Ver=1.5
UpdateLoc=Web
UpdatePol=Default
Locked=True
eRules=True
QuickCheck=True
NewDisable=True
DisableRemoved=True
CheckMethod=md5
LastMD5=0123

)";
    EXPECT_EQ(test::ReadFile(dir.file("Brackwell.ini")), want);

    // A blank Snort location is no location.
    st.SnortEXELoc = " ";
    ASSERT_TRUE(SaveSettings(*app));
    EXPECT_EQ(get("Settings", "SnortEXELoc"), "<none>");
}
