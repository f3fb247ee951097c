// Where the program's own layout (a policy written afresh, not over the file it was read from) puts
// lines whose place in snort.conf matters to Snort, and that such a file reads back into the same
// model.
#include <gtest/gtest.h>

#include <algorithm>

#include "rules/Policy.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"
#include "snortconf/SnortConfig.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

using Lines = std::vector<std::string>;
const char* kDate = "Dec 05, 2026 3:07 PM";

struct OrderFixture : ::testing::Test {
    test::TempDir dir;
    test::ScriptedPrompter prompter;
    AppSettings settings;

    void open(Policy& p, const std::string& text) {
        p.env.prompter = &prompter;
        p.env.settings = &settings;
        p.env.interactive = false;
        p.PolicyDir = dir.str();
        p.SnortVersion = "2.9.6";
        ResetSnortConfig(p.Config);
        ASSERT_TRUE(ReadSnortConfText(p, text));
    }
    // The program's layout of a model: without the file it was read from.
    static Lines Layout(Policy p) {
        p.Config.Source = {};
        return BuildSnortConfLines(p, kDate);
    }
    // Reads text, lays it out, reads that and lays it out again: both must be the same.
    Lines writeTwice(const std::string& text) {
        Policy first, second;
        open(first, text);
        Lines written = Layout(first);
        std::string again;
        for (const std::string& l : written)
            again += l + "\n";
        open(second, again);
        EXPECT_EQ(Layout(second), written);
        return written;
    }
};

// The lines under a heading, up to the next "#" line.
Lines Section(const Lines& all, const std::string& heading) {
    auto it = std::find(all.begin(), all.end(), heading);
    if (it == all.end()) return {"<no heading>"};
    Lines out;
    for (it += 2; it != all.end() && *it != "#"; ++it)
        out.push_back(*it);
    return out;
}

size_t IndexOf(const Lines& all, const std::string& line) {
    return static_cast<size_t>(std::find(all.begin(), all.end(), line) - all.begin());
}

TEST_F(OrderFixture, DeclarationsFollowTheVariablesOthersStayCustom) {
    const Lines written = writeTwice("var RULE_PATH /etc/snort/rules\n"
                                     "preprocessor frag3_global: max_frags 65536\n"
                                     "ipvar HOME_NET [10.0.0.0/8]\n"
                                     "config paf_max: 16000\n"
                                     "DynamicEngine /usr/lib/libsf_engine.so\n"
                                     "portvar HTTP_PORTS [80,8080]\n"
                                     "preprocessor sfportscan: proto { all } watch_ip { $HOME_NET }\n"
                                     "dynamic tcp any any -> any 80 (msg:\"x\"; sid:9;)\n"
                                     "dynamicpreprocessor directory /usr/lib/snort_dynamicpreprocessor/\n"
                                     "IPVAR EXTERNAL_NET !$HOME_NET\n"
                                     "dynamicdetection directory /usr/lib/snort_dynamicrules\n");
    EXPECT_EQ(
        Section(written, "## Custom Variables and Libraries"),
        (Lines{"ipvar HOME_NET [10.0.0.0/8]", "DynamicEngine /usr/lib/libsf_engine.so",
               "portvar HTTP_PORTS [80,8080]",
               "dynamicpreprocessor directory /usr/lib/snort_dynamicpreprocessor/",
               "IPVAR EXTERNAL_NET !$HOME_NET", "dynamicdetection directory /usr/lib/snort_dynamicrules"}));
    // A "dynamic" rule is not a library line.
    EXPECT_EQ(Section(written, "## Custom Lines"),
              (Lines{"preprocessor frag3_global: max_frags 65536", "config paf_max: 16000",
                     "dynamic tcp any any -> any 80 (msg:\"x\"; sid:9;)"}));
    const size_t decl = IndexOf(written, "## Custom Variables and Libraries");
    EXPECT_LT(IndexOf(written, "var RULE_PATH /etc/snort/rules"), decl);
    EXPECT_EQ(written[decl - 1], "#");
    EXPECT_EQ(written[decl + 1], "## ------------------------------");
    EXPECT_LT(decl, IndexOf(written, "## Preprocessor Support"));
    // The modelled sfportscan line that names $HOME_NET comes after its declaration.
    auto scan = std::find_if(written.begin(), written.end(),
                             [](const std::string& l) { return l.starts_with("preprocessor sfportscan:"); });
    ASSERT_NE(scan, written.end());
    EXPECT_NE(scan->find("$HOME_NET"), std::string::npos);
    EXPECT_LT(decl, size_t(scan - written.begin()));
}

TEST_F(OrderFixture, HeadingsOnlyForTheirContent) {
    const Lines onlyDecl = writeTwice("ipvar HOME_NET any\n");
    EXPECT_EQ(Section(onlyDecl, "## Custom Variables and Libraries"), Lines{"ipvar HOME_NET any"});
    EXPECT_EQ(IndexOf(onlyDecl, "## Custom Lines"), onlyDecl.size());
    const Lines noDecl = writeTwice("preprocessor frag3_global: max_frags 65536\n");
    EXPECT_EQ(IndexOf(noDecl, "## Custom Variables and Libraries"), noDecl.size());
    EXPECT_EQ(Section(noDecl, "## Custom Lines"), Lines{"preprocessor frag3_global: max_frags 65536"});
}

// A commented-out classification or reference include is read for its entries and written back
// commented out; an active one stays active.
TEST_F(OrderFixture, SideFileIncludesKeepTheirState) {
    test::WriteFile(dir.file("classification.config"), "config classification: a,Alpha,1\n");
    test::WriteFile(dir.file("reference.config"), "config reference: bugtraq http://x/\n");
    struct Case {
        const char* text;
        const char* classification;
        const char* reference;
    } cases[] = {
        {"#include classification.config\ninclude reference.config\n", "#include classification.config",
         "include reference.config"},
        {"include /etc/snort/classification.config\n# include /etc/snort/reference.config\n",
         "include /etc/snort/classification.config", "#include /etc/snort/reference.config"},
        {"#include classification.config\n#include reference.config\n", "#include classification.config",
         "#include reference.config"},
    };
    for (const Case& c : cases) {
        const Lines written = writeTwice(c.text);
        const Lines includes = Section(written, "## Include Files");
        EXPECT_EQ(includes, (Lines{c.classification, c.reference})) << c.text;
        Policy p;
        open(p, c.text);
        EXPECT_EQ(p.Config.Side.Classifications.size(), 1u) << c.text;
        EXPECT_EQ(p.Config.Side.ReferenceTypes.size(), 1u) << c.text;
    }
}

} // namespace
} // namespace bw
