// "settings oinkcode": the code comes from standard input, never from the command line, and is
// stored as the passwords are.
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "app/RC4Crypt.h"
#include "app/SettingsIO.h"
#include "platform/IniSettingsStore.h"

using namespace bw;
using namespace bw::test::cli;

TEST(CliSettings, OinkcodeFromStandardInputIsStoredEncrypted) {
    test::TempDir dir;
    const std::string code = "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567";
    test::WriteFile(dir.file("in"), code + "\r\n");
    CliRun r = RunCli(dir, {"settings", "oinkcode"}, {}, dir.file("in"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "The oinkcode is set\n");
    EXPECT_EQ(r.err.find(code), std::string::npos);
    const std::string file = test::ReadFile(dir.file("cfg/Brackwell.ini"));
    EXPECT_EQ(file.find(code), std::string::npos);
    {
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        EXPECT_EQ(RC4Crypt(store.read("Brackwell", "Settings", "Oinkcode", ""), AppSettings{}.PasswordKey),
                  code);
    }

    // A blank line clears it; no line at all, or a code with other characters, is refused.
    struct Case {
        const char* input; // nullptr: empty standard input
        int status;
        bool stored;
    };
    const Case cases[] = {{"bad/code\n", 2, true}, {nullptr, 2, true}, {"\n", 0, false}};
    for (const Case& c : cases) {
        test::WriteFile(dir.file("in"), c.input ? c.input : "");
        r = RunCli(dir, {"settings", "oinkcode"}, {}, dir.file("in"));
        EXPECT_EQ(r.status, c.status) << (c.input ? c.input : "(none)") << r.err;
        IniSettingsStore store(dir.file("cfg/Brackwell.ini"));
        EXPECT_EQ(store.exists("Brackwell", "Settings", "Oinkcode"), c.stored)
            << (c.input ? c.input : "(none)");
    }
    EXPECT_EQ(RunCli(dir, {"settings", "oinkcode", code}).status, 2) << "never from the command line";
}
