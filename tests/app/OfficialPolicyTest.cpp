/*
 * Checks the example policy kept in the source tree: its configuration's include lines, the
 * classification names, sid-msg.map, and every rule line of the included .rules files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "app/TextFile.h"
#include "support/TestEnv.h"

using namespace bw;

// The example policy that ships with the program must hang together: every include is in the
// folder, every rule has its sid, rev and a known classtype, and sid-msg.map names every rule.
TEST(OfficialPolicy, IsCompleteAndConsistent) {
    const std::string dir = std::string(BRACKWELL_SOURCE_DIR) + "/data/Official";
    std::string conf;
    ASSERT_TRUE(ReadWholeFile(dir + "/snort.conf", conf));

    std::set<std::string> classes;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir + "/classification.config", text));
    std::smatch m;
    for (const auto& line : SplitLines(text, true))
        if (std::regex_match(line, m, std::regex(R"(config classification: ([^,]+),[^,]+,\d+ *)")))
            classes.insert(m[1]);
    ASSERT_FALSE(classes.empty());

    std::set<std::string> mapped;
    ASSERT_TRUE(ReadWholeFile(dir + "/sid-msg.map", text));
    for (const auto& line : SplitLines(text, true))
        mapped.insert(line.substr(0, line.find(' ')));

    int rulesFiles = 0, rules = 0, disabled = 0;
    for (const auto& line : SplitLines(conf, true)) {
        if (line.rfind("include ", 0) != 0) continue;
        // The file name is the text after the last space or slash of the include line.
        std::string name = line.substr(line.find_last_of(" /") + 1);
        ASSERT_TRUE(std::filesystem::exists(dir + "/" + name)) << line;
        // Included files that are not .rules files are only checked for existence.
        if (name.size() < 6 || name.substr(name.size() - 6) != ".rules") continue;
        ++rulesFiles;
        ASSERT_TRUE(ReadWholeFile(dir + "/" + name, text));
        for (std::string rule : SplitLines(text, true)) {
            // Lines beginning "##" are comments; a line with a single "#" and "(msg:" is a
            // disabled rule, checked like the others once the mark is removed, and any other "#"
            // line is skipped.
            if (rule.rfind("##", 0) == 0 || rule.empty()) continue;
            if (rule[0] == '#') {
                if (rule.find("(msg:") == std::string::npos) continue;
                ++disabled;
                rule.erase(0, 1);
            }
            ++rules;
            ASSERT_TRUE(std::regex_search(rule, m, std::regex(R"(; sid:(\d+); rev:\d+;\)$)"))) << rule;
            EXPECT_TRUE(mapped.count(m[1])) << "sid-msg.map lacks " << m[1];
            ASSERT_TRUE(std::regex_search(rule, m, std::regex(R"(classtype:([^;]+);)"))) << rule;
            EXPECT_TRUE(classes.count(m[1])) << rule;
        }
    }
    EXPECT_GE(rulesFiles, 3);
    // The map must hold as many distinct first words as there are rules, disabled ones included.
    EXPECT_EQ(static_cast<size_t>(rules), mapped.size());
    EXPECT_GT(disabled, 0);
}
