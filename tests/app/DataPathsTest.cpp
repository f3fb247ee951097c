/*
 * Tests that DataPaths takes its folders from the override variables, then from absolute XDG
 * variables, then from HOME, and that PrepareDataDir copies the installed Official policy into the
 * user's data folder only once. EnvGuard keeps each test's environment changes from leaking into
 * the next test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/DataPaths.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
  public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first set of a name records its value, so after several sets the destructor
        // restores what the test started with.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A name that was unset before is unset again instead of being left with an empty value.
    ~EnvGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace

TEST(DataPaths, OverridesThenXdgThenHome) {
    EnvGuard env;
    env.set("HOME", "/home/tester");
    // Clears every override and XDG variable so the HOME fallbacks are the only source.
    env.set("BRACKWELL_CONFIG_DIR", std::nullopt);
    env.set("BRACKWELL_DATA_DIR", std::nullopt);
    env.set("BRACKWELL_CACHE_DIR", std::nullopt);
    env.set("BRACKWELL_INSTALL_DATA", std::nullopt);
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("XDG_CACHE_HOME", std::nullopt);
    DataPaths p = DataPaths::FromEnvironment();
    EXPECT_EQ(p.settingsFile, "/home/tester/.config/Brackwell/Brackwell.ini");
    EXPECT_EQ(p.dataDir, "/home/tester/.local/share/brackwell");
    EXPECT_EQ(p.cacheDir, "/home/tester/.cache/brackwell");
    // Found beside the running program: a build tree has the installed layout.
    EXPECT_TRUE(fs::is_regular_file(p.installDataDir + "/Official/snort.conf")) << p.installDataDir;

    env.set("XDG_CONFIG_HOME", "/x/config");
    // A relative XDG value is ignored, so dataDir stays on the HOME fallback while the two
    // absolute XDG values are used.
    env.set("XDG_DATA_HOME", "relative/is/ignored");
    env.set("XDG_CACHE_HOME", "/x/cache");
    p = DataPaths::FromEnvironment();
    EXPECT_EQ(p.settingsFile, "/x/config/Brackwell/Brackwell.ini");
    EXPECT_EQ(p.dataDir, "/home/tester/.local/share/brackwell");
    EXPECT_EQ(p.cacheDir, "/x/cache/brackwell");

    // Overrides beat the XDG values, and the settings file lands directly in the config override,
    // without a Brackwell subfolder.
    env.set("BRACKWELL_CONFIG_DIR", "/t/cfg");
    env.set("BRACKWELL_DATA_DIR", "/t/data");
    env.set("BRACKWELL_CACHE_DIR", "/t/cache");
    env.set("BRACKWELL_INSTALL_DATA", "/t/install");
    p = DataPaths::FromEnvironment();
    EXPECT_EQ(p.cacheDir, "/t/cache");
    EXPECT_EQ(p.configDir, "/t/cfg");
    EXPECT_EQ(p.settingsFile, "/t/cfg/Brackwell.ini");
    EXPECT_EQ(p.dataDir, "/t/data");
    EXPECT_EQ(p.installDataDir, "/t/install");
}

TEST(DataPaths, FirstStartCopiesTheOfficialPolicyOnce) {
    test::TempDir dir;
    DataPaths p;
    p.installDataDir = dir.file("install");
    p.dataDir = dir.file("user/data");
    fs::create_directories(dir.file("install/Official"));
    test::WriteFile(dir.file("install/Official/snort.conf"), "var HOME_NET any\n");
    // The installed file is read-only; the copy must still come out writable by its owner, as
    // checked below.
    fs::permissions(dir.file("install/Official/snort.conf"), fs::perms::owner_read);

    std::string error;
    ASSERT_TRUE(p.PrepareDataDir(&error)) << error;
    const std::string copy = dir.file("user/data/Official/snort.conf");
    EXPECT_EQ(test::ReadFile(copy), "var HOME_NET any\n");
    EXPECT_TRUE((fs::status(copy).permissions() & fs::perms::owner_write) != fs::perms::none);

    // The user's copy is never overwritten.
    test::WriteFile(copy, "edited\n");
    ASSERT_TRUE(p.PrepareDataDir(&error)) << error;
    EXPECT_EQ(test::ReadFile(copy), "edited\n");

    // An install folder that does not exist makes preparation fail, and no Official folder is
    // created in the new data folder.
    DataPaths missing = p;
    missing.dataDir = dir.file("other");
    missing.installDataDir = dir.file("nowhere");
    EXPECT_FALSE(missing.PrepareDataDir(&error));
    EXPECT_FALSE(fs::exists(dir.file("other/Official")));
}
