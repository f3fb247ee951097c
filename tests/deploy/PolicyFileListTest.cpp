#include <gtest/gtest.h>

#include "DeployServers.h"
#include "deploy/PolicyFileList.h"

namespace bw {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(PolicyFileList, OrderVariablesCommentsAndExtras) {
    TempDir d;
    WriteFile(d.file("snort.conf"),
              "var RULE_PATH ../rules\r\n"
              "VAR OTHER   /abs\n" // words are cut at single spaces: the value is the empty third word

              "include classification.config\n"
              "include $RULE_PATH/web.rules\n"
              "include a.rules\n"
              "#include c.rules\n"
              " # include $OTHER/d.rules \n"
              "include b.RULES\n"
              "include threshold.conf\n"
              "# include threshold.conf\n"
              "## include somefile.rules\n"
              "include $UNKNOWN/e.rules\n"
              "include $RULE_PATH\\f.rules\n");
    std::vector<PolicyEntry> policies(2);
    policies[0].Name = "P";
    policies[0].Dir = "/elsewhere/snort.conf";
    policies[1].Name = "P"; // the last of several rows of one name counts
    policies[1].Dir = d.file("snort.conf");
    AppSettings settings;
    settings.Files = {"unicode.map", "gen-msg.map"};
    SensorEntry s;
    s.Policy = "P";

    PolicyFiles up = PolicyFileList(s, policies, settings, FileListMode::Upload);
    EXPECT_TRUE(up.found);
    EXPECT_EQ(up.confName, "snort.conf");
    EXPECT_EQ(up.policyDir, d.str() + "/");
    EXPECT_EQ(up.entries, (std::vector<std::string>{"snort.conf", "sid-msg.map", "classification.config",
                                                    "../rules/web.rules", "a.rules", "c.rules", "/d.rules",
                                                    "b.RULES", "$UNKNOWN/e.rules", "../rules\\f.rules",
                                                    "unicode.map", "gen-msg.map"}));

    PolicyFiles down = PolicyFileList(s, policies, settings, FileListMode::Download);
    EXPECT_EQ(down.entries, (std::vector<std::string>{"snort.conf", "classification.config",
                                                      "../rules/web.rules", "a.rules", "c.rules", "/d.rules",
                                                      "b.RULES", "$UNKNOWN/e.rules", "../rules\\f.rules"}));
}

TEST(PolicyFileList, BackslashVariablePathAndFailures) {
    TempDir d;
    WriteFile(d.file("snort.conf"), "var RULE_PATH c:\\snort\\rules\ninclude $RULE_PATH\\web.rules\n");
    std::vector<PolicyEntry> policies(1);
    policies[0].Name = "P";
    policies[0].Dir = d.file("snort.conf");
    SensorEntry s;
    s.Policy = "P";
    AppSettings settings;
    EXPECT_EQ(PolicyFileList(s, policies, settings, FileListMode::Download).entries,
              (std::vector<std::string>{"snort.conf", "c:\\snort\\rules\\web.rules"}));
    // An unreadable conf leaves the list as far as it got; an unknown policy gives nothing.
    policies[0].Dir = d.file("missing.conf");
    EXPECT_EQ(PolicyFileList(s, policies, settings, FileListMode::Upload).entries,
              (std::vector<std::string>{"missing.conf", "sid-msg.map"}));
    s.Policy = "Q";
    EXPECT_FALSE(PolicyFileList(s, policies, settings, FileListMode::Upload).found);
}

TEST(PolicyFileList, EntryParts) {
    EXPECT_EQ(EntryName("../rules/web.rules"), "web.rules");
    EXPECT_EQ(EntryDir("../rules/web.rules"), "../rules/");
    EXPECT_EQ(EntryName("web.rules"), "web.rules");
    EXPECT_EQ(EntryDir("web.rules"), "");
}

} // namespace
} // namespace bw
