/*
 * Checks how PolicyFileList turns a sensor's policy into the ordered list of files to send or
 * fetch, and how EntryName and EntryDir split one entry. Each test writes a conf into a TempDir,
 * points a PolicyEntry at it and compares the returned entries in order. Upload mode adds
 * sid-msg.map, side files that the folder holds, and AppSettings::Files. Download mode keeps only
 * the conf and its .rules and .config includes.
 */
#include <gtest/gtest.h>

#include "DeployServers.h"
#include "deploy/PolicyFileList.h"

#include <filesystem>
#include <sys/stat.h>

namespace bw {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(PolicyFileList, OrderVariablesCommentsAndExtras) {
    TempDir d;
    // The conf mixes a CRLF line, an upper-case VAR with several blanks, commented includes with
    // and without leading blanks, a doubled hash, an unknown variable and a backslash after a
    // variable.
    WriteFile(d.file("snort.conf"), "var RULE_PATH ../rules\r\n"
                                    "VAR OTHER   /abs\n"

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

    // The upload order starts with the conf and sid-msg.map, then the includes in file order.
    // $RULE_PATH becomes ../rules, c.rules and d.rules are kept though commented, threshold.conf
    // and somefile.rules are dropped, and $UNKNOWN and the backslash stay as written. Last come
    // both settings.Files names, though neither exists in the folder.
    PolicyFiles up = PolicyFileList(s, policies, settings, FileListMode::Upload);
    EXPECT_TRUE(up.found);
    EXPECT_EQ(up.confName, "snort.conf");
    // policyDir is the conf's folder with a trailing slash, taken from the last P row rather than
    // /elsewhere.
    EXPECT_EQ(up.policyDir, d.str() + "/");
    EXPECT_EQ(up.entries, (std::vector<std::string>{"snort.conf", "sid-msg.map", "classification.config",
                                                    "../rules/web.rules", "a.rules", "c.rules",
                                                    "/abs/d.rules", "b.RULES", "$UNKNOWN/e.rules",
                                                    "../rules\\f.rules", "unicode.map", "gen-msg.map"}));

    // Download drops sid-msg.map and the settings.Files extras but lists the same includes in the
    // same order.
    PolicyFiles down = PolicyFileList(s, policies, settings, FileListMode::Download);
    EXPECT_EQ(down.entries,
              (std::vector<std::string>{"snort.conf", "classification.config", "../rules/web.rules",
                                        "a.rules", "c.rules", "/abs/d.rules", "b.RULES", "$UNKNOWN/e.rules",
                                        "../rules\\f.rules"}));
}

TEST(PolicyFileList, BackslashVariablePathAndFailures) {
    TempDir d;
    // The variable's value is substituted as plain text, so its backslashes and the one after
    // $RULE_PATH join into one path.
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
    // The conf name still comes from Dir, and sid-msg.map is listed although no line could be
    // read.
    EXPECT_EQ(PolicyFileList(s, policies, settings, FileListMode::Upload).entries,
              (std::vector<std::string>{"missing.conf", "sid-msg.map"}));
    s.Policy = "Q";
    EXPECT_FALSE(PolicyFileList(s, policies, settings, FileListMode::Upload).found);
}

// Besides its includes, an upload carries every file of the policy folder that a preprocessor,
// config or output line names (commented ones and continued blocks too), gen-msg.map, and
// includes of other kinds of file that the folder holds; each once, those without a folder
// first so that FTP sends them beside snort.conf.
TEST(PolicyFileList, UploadCarriesEveryNamedFile) {
    TempDir d;
    WriteFile(d.file("snort.conf"), "var WHITE_LIST_PATH ../lists\n"
                                    "preprocessor http_inspect: global iis_unicode_map unicode.map 1252\n"
                                    "# preprocessor reputation: \\\n"
                                    "#   memcap 500, \\ \n"
                                    "#   whitelist $WHITE_LIST_PATH/white_list.rules, \\\n"
                                    "#   blacklist $(WHITE_LIST_PATH)/black_list.rules\n"
                                    "output alert_smb: workstation.list\n"
                                    "output log_unified: filename snort.log, limit 128\n"
                                    "include file_magic.conf\n"
                                    "include threshold.conf\n"
                                    "include missing.conf\n"
                                    "include pipe.rules\n"
                                    "include a.rules\n"
                                    "preprocessor bo: unicode.map\n"
                                    "# see unicode.map and black_list.rules for more\n");
    // other.map exists but nothing names it, so it must stay out of the upload list.
    for (const char* f : {"unicode.map", "white_list.rules", "black_list.rules", "workstation.list",
                          "file_magic.conf", "threshold.conf", "gen-msg.map", "a.rules", "other.map"})
        WriteFile(d.file(f), "x\n");
    // A FIFO named by an include is left out of the upload, but download, which does not look at
    // the folder, still lists it.
    ASSERT_EQ(::mkfifo(d.file("pipe.rules").c_str(), 0600), 0);
    // snort.log is named by an output line and by settings.Files but is a folder here, and it
    // appears in neither list.
    std::filesystem::create_directories(d.file("snort.log"));
    std::vector<PolicyEntry> policies(1);
    policies[0].Name = "P";
    policies[0].Dir = d.file("snort.conf");
    SensorEntry s;
    s.Policy = "P";
    AppSettings settings;
    settings.Files = {"extra.txt", "unicode.map", "snort.log"};
    // Upload puts folderless side files first: unicode.map once though named three times,
    // workstation.list, the two present .conf includes and gen-msg.map. Then come a.rules, the $X
    // and $(X) forms of WHITE_LIST_PATH, and extra.txt, which is listed though absent.
    EXPECT_EQ(
        PolicyFileList(s, policies, settings, FileListMode::Upload).entries,
        (std::vector<std::string>{"snort.conf", "sid-msg.map", "unicode.map", "workstation.list",
                                  "file_magic.conf", "threshold.conf", "gen-msg.map", "a.rules",
                                  "../lists/white_list.rules", "../lists/black_list.rules", "extra.txt"}));
    // A download fetches what it always did: snort.conf and the .rules and .config includes.
    EXPECT_EQ(PolicyFileList(s, policies, settings, FileListMode::Download).entries,
              (std::vector<std::string>{"snort.conf", "pipe.rules", "a.rules"}));
}

TEST(PolicyFileList, EntryParts) {
    // EntryName is the text after the last slash and EntryDir the text up to and including it, or
    // empty when there is no slash.
    EXPECT_EQ(EntryName("../rules/web.rules"), "web.rules");
    EXPECT_EQ(EntryDir("../rules/web.rules"), "../rules/");
    EXPECT_EQ(EntryName("web.rules"), "web.rules");
    EXPECT_EQ(EntryDir("web.rules"), "");
}

} // namespace
} // namespace bw
