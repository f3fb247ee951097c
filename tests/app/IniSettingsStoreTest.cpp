/*
 * Tests IniSettingsStore, which keeps app, section and key values in memory and writes them to an
 * INI file on flush or on destruction. The cases cover values of any bytes and names of any
 * characters surviving a save and a load, case-insensitive names that keep their first spelling,
 * reading what can be read from damaged files, moving an unreadable file aside, writing only after
 * a change, a backup at the first save, and two stores on one file that merge only their own
 * changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/IniSettingsStore.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {
const std::string A = "Brackwell";

// Every byte value from 0 to 255 in one string, so the first value exercises every byte.
std::string AllBytes() {
    std::string s;
    for (int c = 0; c < 256; ++c)
        s += static_cast<char>(c);
    return s;
}
} // namespace

TEST(IniSettingsStore, EveryByteRoundTripsThroughTheFile) {
    test::TempDir dir;
    const std::string path = dir.file("cfg/Brackwell.ini");
    const std::vector<std::string> values = {AllBytes(),
                                             std::string("\0", 1),
                                             "\xff",
                                             " lead",
                                             "trail ",
                                             " ",
                                             "a=b=c",
                                             "[Section]",
                                             "x\ny\r\n",
                                             "C:\\snort\\bin\\snort.exe",
                                             "\\x41",
                                             "\\",
                                             "; not a comment",
                                             "",
                                             "\t tab"};
    {
        IniSettingsStore store(path);
        for (size_t i = 0; i < values.size(); ++i)
            store.write(A, "S", "k" + std::to_string(i), values[i]);
        ASSERT_TRUE(store.flush()) << store.lastError();
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The saved file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The lock file that serialises the writers stays; no temporary file does.
    for (const auto& e : fs::directory_iterator(dir.file("cfg")))
        EXPECT_TRUE(e.path().filename() == "Brackwell.ini" || e.path().filename() == "Brackwell.ini.lock")
            << "temporary file left behind: " << e.path();
    // The first save of a run keeps the file as it was at start as the backup; later saves do not
    // replace that backup.
    {
        IniSettingsStore store(path);
        store.write(A, "S", "k0", "changed");
        ASSERT_TRUE(store.flush());
        // Further flushes, with and without a real change, must leave the first backup as it was.
        store.write(A, "S", "k0", "changed");
        store.write(A, "S", "k0", "changed again");
        ASSERT_TRUE(store.flush());
        store.write(A, "S", "k0", "changed");
        ASSERT_TRUE(store.flush());
    }
    // The backup still holds the all-bytes value that k0 had when this run began.
    EXPECT_EQ(IniSettingsStore(path + ".bak").read(A, "S", "k0", ""), values[0]);
    EXPECT_EQ(IniSettingsStore(path).read(A, "S", "k0", ""), "changed");
    fs::remove(path + ".bak");
    {
        IniSettingsStore store(path);
        // Puts k0 back to its first value, saved when the store is destroyed.
        store.write(A, "S", "k0", values[0]);
    }

    // Every line of the file is one key: nothing in a value can start a new line or section.
    std::string text = test::ReadFile(path);
    // One line per value plus two more, so no value, not even one holding CR or LF, adds a line of
    // its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(values.size()) + 2);

    IniSettingsStore again(path);
    EXPECT_TRUE(again.loadError().empty());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.read(A, "S", "k" + std::to_string(i), "default"), values[i]) << "value " << i;
}

TEST(IniSettingsStore, OddSectionAndKeyNamesRoundTrip) {
    test::TempDir dir;
    // Section and key names holding brackets, equals signs, line breaks, comment marks and outer
    // spaces must still come back.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a]b", "k=ey"}, {"[x", "[k"}, {"line\nbreak", ";k"}, {"S", "#k"}, {"S", " spaced "}, {"S", "x\x3D"}};
    {
        IniSettingsStore store(dir.file("b.ini"));
        for (size_t i = 0; i < names.size(); ++i)
            store.write(A, names[i].first, names[i].second, std::to_string(i));
    }
    IniSettingsStore again(dir.file("b.ini"));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(again.read(A, names[i].first, names[i].second, "<none>"), std::to_string(i))
            << names[i].first << "/" << names[i].second;
}

TEST(IniSettingsStore, NamesIgnoreCaseAndEmptyValuesAreNotDefaults) {
    test::TempDir dir;
    IniSettingsStore store(dir.file("b.ini"));
    EXPECT_EQ(store.read(A, "Settings", "SecureCRTCLI", "def"), "def");
    EXPECT_FALSE(store.exists(A, "Settings", "SecureCRTCLI"));
    // Names match in any case, so the second write replaces the first value.
    store.write(A, "Settings", "SecurecrtCLI", "one");
    store.write(A, "SETTINGS", "securecrtcli", "two");
    EXPECT_EQ(store.read(A, "settings", "SecureCRTCLI", "def"), "two");
    // An empty value is stored and read back as empty, not replaced by the default.
    store.write(A, "Settings", "Empty", "");
    EXPECT_TRUE(store.exists(A, "Settings", "empty"));
    EXPECT_EQ(store.read(A, "Settings", "EMPTY", "def"), "");

    store.deleteKey(A, "settings", "EMPTY");
    EXPECT_EQ(store.read(A, "Settings", "Empty", "def"), "def");
    store.write(A, "Sensor0", "Name", "s");
    store.deleteSection(A, "SENSOR0");
    EXPECT_FALSE(store.exists(A, "Sensor0", "Name"));
    // Deleting what is not there is not a failure.
    EXPECT_TRUE(store.deleteKey(A, "Nope", "x"));
    EXPECT_TRUE(store.deleteSection(A, "Nope"));
    ASSERT_TRUE(store.flush());
    // The spelling of the first write is kept.
    EXPECT_NE(test::ReadFile(dir.file("b.ini")).find("[Settings]\nSecurecrtCLI=two\n"), std::string::npos);
}

TEST(IniSettingsStore, MangledFilesGiveWhatCanBeRead) {
    // A header without its closing bracket drops the keys under it; keys before any section and
    // lines without = are dropped; blanks and CR around names and values are trimmed; a backslash
    // that starts no known escape stays as it is; and a repeated key, in any case and in a
    // repeated section, keeps the last value.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> expect; // "Section/Key" -> value ("<none>": absent)
    } cases[] = {
        {"cut in a value",
         "[Settings]\nSensors=2\nPolicies=1",
         {{"Settings/Sensors", "2"}, {"Settings/Policies", "1"}}},
        {"cut in a header", "[Settings]\nA=1\n[Sens", {{"Settings/A", "1"}}},
        {"keys before any section", "A=1\n[S]\nB=2\n", {{"S/A", "<none>"}, {"S/B", "2"}}},
        {"cut-off header drops its keys",
         "[S]\nA=1\n[Sensor0\nName=x\n",
         {{"S/A", "1"}, {"S/Name", "<none>"}}},
        {"lines without =", "[S]\ngarbage\n=novalue\nA=1\n", {{"S/A", "1"}, {"S/garbage", "<none>"}}},
        {"CR LF and blanks around names", "[ S ]\r\n  Key = v \r\n", {{"S/key", "v"}}},
        {"comments", "; c\n# c\n[S]\n;A=1\nB=2\n", {{"S/A", "<none>"}, {"S/B", "2"}}},
        {"lone and bad escapes",
         "[S]\nA=C:\\dir\\x\nB=\\xZZ\nC=\\\n",
         {{"S/A", "C:\\dir\\x"}, {"S/B", "\\xZZ"}, {"S/C", "\\"}}},
        {"binary garbage", std::string("\0\xff\n[S]\n\0\0\nA=1\n", 14) + "\x01\x02", {{"S/A", "1"}}},
        {"duplicate key: last wins", "[S]\nA=1\na=2\n[s]\nA=3\n", {{"S/A", "3"}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::WriteFile(dir.file("b.ini"), c.text);
        IniSettingsStore store(dir.file("b.ini"));
        EXPECT_TRUE(store.loadError().empty()) << c.name;
        for (const auto& [where, value] : c.expect) {
            auto slash = where.find('/');
            EXPECT_EQ(store.read(A, where.substr(0, slash), where.substr(slash + 1), "<none>"), value)
                << c.name << ": " << where;
        }
    }
}

TEST(IniSettingsStore, UnreadableFileIsKeptAsideNotLost) {
    test::TempDir dir;
    const std::string path = dir.file("b.ini");
    // A folder where the file should be cannot be read, even by root.
    fs::create_directory(path);
    test::WriteFile(path + "/inside", "keep me");
    // A folder at the file's path cannot be read, so the store reports a load error and serves
    // defaults.
    IniSettingsStore store(path);
    EXPECT_FALSE(store.loadError().empty());
    EXPECT_EQ(store.read(A, "Settings", "Sensors", "0"), "0");
    store.write(A, "Settings", "Sensors", "1");
    // Flush moves the folder aside under ".unreadable" with its contents intact, then writes a new
    // file in its place.
    ASSERT_TRUE(store.flush()) << store.lastError();
    EXPECT_EQ(test::ReadFile(path + ".unreadable/inside"), "keep me");
    EXPECT_EQ(IniSettingsStore(path).read(A, "Settings", "Sensors", "0"), "1");
}

TEST(IniSettingsStore, NothingIsWrittenUntilSomethingChanges) {
    test::TempDir dir;
    {
        IniSettingsStore store(dir.file("b.ini"));
        store.read(A, "S", "k", "");
        // Reading, and deleting a section that is not there, change nothing, so no file is
        // created.
        store.deleteSection(A, "S");
    }
    EXPECT_FALSE(fs::exists(dir.file("b.ini")));
    {
        IniSettingsStore store(dir.file("b.ini"));
        store.write(A, "S", "k", "v");
    } // the destructor flushes
    EXPECT_EQ(IniSettingsStore(dir.file("b.ini")).read(A, "S", "k", ""), "v");
}

TEST(IniSettingsStore, TwoProgramsOnOneFileKeepEachOthersChanges) {
    test::TempDir dir;
    const std::string path = dir.file("cfg/Brackwell.ini");
    {
        IniSettingsStore seed(path);
        for (const char* k : {"a", "b", "c", "gone"})
            seed.write(A, "S", k, "0");
        ASSERT_TRUE(seed.flush());
    }
    // Both stores load the same four keys, all at 0, before either one writes.
    IniSettingsStore window(path), cli(path);
    cli.write(A, "S", "a", "cli");
    cli.deleteKey(A, "S", "gone");
    cli.write(A, "New", "k", "cli");
    ASSERT_TRUE(cli.flush());
    window.write(A, "S", "b", "window");
    ASSERT_TRUE(window.flush());
    // The window saves everything it holds again, as its program knew it at the start: its old
    // "a", "c" and "gone" are no change of its own, and it never knew "New".
    cli.write(A, "S", "c", "cli");
    // cli flushes again after window's first save, so the file now holds cli's changes to a, c,
    // gone and New.
    ASSERT_TRUE(cli.flush());
    for (const char* k : {"a", "c", "gone"})
        window.write(A, "S", k, "0");
    window.write(A, "S", "b", "window again");
    window.deleteSection(A, "New");
    // window's writes of 0 match what it loaded, and the section it deletes was never loaded, so
    // neither counts as a change; only b overwrites the value in the file.
    ASSERT_TRUE(window.flush());

    IniSettingsStore now(path);
    EXPECT_EQ(now.read(A, "S", "a", ""), "cli");
    EXPECT_EQ(now.read(A, "S", "b", ""), "window again");
    EXPECT_EQ(now.read(A, "S", "c", ""), "cli");
    EXPECT_FALSE(now.exists(A, "S", "gone"));
    EXPECT_EQ(now.read(A, "New", "k", ""), "cli");
}
