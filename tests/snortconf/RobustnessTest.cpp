// Hostile snort.conf input: reading always finishes, and what is read is written stably.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "AcceptingPrompter.h"
#include "app/TextFile.h"
#include "rules/Policy.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"
#include "snortconf/SnortConfig.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

using test::AcceptingPrompter;

// Reads text straight into a policy whose folder holds the test's rule files, with an accepting
// prompter so any message box gets an answer.
struct Reader {
    AcceptingPrompter prompter;
    AppSettings settings;
    Policy policy;
    explicit Reader(const std::string& dir) {
        policy.env = {&prompter, nullptr, &settings, false};
        policy.PolicyDir = dir;
        ResetSnortConfig(policy.Config);
    }
    // The success result is ignored: these tests only need the read to finish and leave a model
    // that can be written.
    void read(std::string_view text) { ReadSnortConfText(policy, text); }
    // A fixed date keeps the header identical between saves, so two writes can be compared as
    // text.
    std::vector<std::string> written() const { return BuildSnortConfLines(policy, "Jan 01, 2027 9:00 AM"); }
};

// Ends every line with "\n", the last one included: {"a", "b"} gives "a\nb\n".
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// The lines of a file as a save writes them back: without their line ends.
std::vector<std::string> LinesOf(std::string_view text) {
    // Trailing carriage returns are stripped, so "a\r\r" compares as "a", as the saved lines do.
    std::vector<std::string> lines = SplitLines(text, false);
    for (auto& l : lines)
        while (!l.empty() && l.back() == '\r')
            l.pop_back();
    return lines;
}

// A plain save gives the file back below the program's header, and saving what it wrote gives the
// same again. The program's own layout of the same model (a policy not read from a file) reads
// back into a model that is laid out the same way again.
void ExpectStableRewrite(const std::string& dir, std::string_view input, const std::string& label) {
    // The first six saved lines are the program's header, so the body from the seventh line on
    // must equal the input's lines.
    Reader first(dir);
    first.read(input);
    const std::vector<std::string> saved = first.written();
    ASSERT_GE(saved.size(), 6u) << label;
    EXPECT_EQ(std::vector<std::string>(saved.begin() + 6, saved.end()), LinesOf(input)) << label;
    // The saved text is read back and saved again; both texts must match exactly.
    std::string once = Join(saved);
    Reader second(dir);
    second.read(once);
    EXPECT_EQ(once, Join(second.written())) << label;

    // Emptying Source writes the model in the program's own layout instead of over the original
    // lines. That layout is then read back and must be written the same way again.
    first.policy.Config.Source = {};
    std::string layout = Join(first.written());
    Reader third(dir);
    third.read(layout);
    third.policy.Config.Source = {};
    EXPECT_EQ(layout, Join(third.written())) << label;
}

// Edits made over any file are what the saved file reads back as.
void ExpectEditsReadBack(const std::string& dir, std::string_view input, const std::string& label) {
    Reader first(dir);
    first.read(input);
    SnortConfig& cfg = first.policy.Config;
    cfg.Variables.push_back({"FUZZ_NEW", "10.9.9.0/24", true});
    cfg.Pre.Frag2.Enabled = !cfg.Pre.Frag2.Enabled;
    cfg.Options.quiet = !cfg.Options.quiet;
    for (RuleGroup& g : first.policy.Groups)
        g.Included = !g.Included;
    Reader second(dir);
    second.read(Join(first.written()));
    const SnortConfig& back = second.policy.Config;
    auto var = std::find_if(back.Variables.begin(), back.Variables.end(),
                            [](const SnortVariable& v) { return v.Name == "FUZZ_NEW"; });
    EXPECT_TRUE(var != back.Variables.end() && var->Value == "10.9.9.0/24" && var->Enabled) << label;
    EXPECT_EQ(back.Pre.Frag2.Enabled, cfg.Pre.Frag2.Enabled) << label;
    EXPECT_EQ(back.Options.quiet, cfg.Options.quiet) << label;
    // Group counts must match before groups are compared pairwise by index.
    ASSERT_EQ(second.policy.Groups.size(), first.policy.Groups.size()) << label;
    for (size_t g = 0; g < first.policy.Groups.size(); ++g)
        EXPECT_EQ(second.policy.Groups[g].Included, first.policy.Groups[g].Included) << label;
}

// web.rules exists in every test here, so includes naming it load a group while other includes
// stay missing.
struct RobustFixture : ::testing::Test {
    test::TempDir dir;
    RobustFixture() {
        test::WriteFile(dir.file("web.rules"),
                        "# h\n\nalert tcp any any -> any 80 (msg:\"w\"; sid:5; rev:1;)\n");
    }
};

// Seed 7 makes the 200000 random bytes the same on every run. The long line is 1 << 20 = 1048576
// characters.
TEST_F(RobustFixture, HostileFilesFinish) {
    std::string junk;
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i)
        junk += static_cast<char>(rng() & 0xff);
    std::string longLine(1 << 20, 'a');
    struct Case {
        const char* label;
        std::string text;
    } cases[] = {
        {"binary junk", junk},
        {"nul bytes", std::string("var A\0B c\n\0\0\0\nconfig quiet\0\n", 26)},
        {"1 MB line", longLine + "\nconfig quiet\n"},
        {"1 MB variable", "var X " + longLine + "\n"},
        {"1 MB custom line", "preprocessor x: " + longLine + "\n"},
        {"1 MB continued", "preprocessor frag2: \\\n" + longLine + " \\\n" + longLine + "\n"},
        {"many continuations", std::string(100000, '\\') + "\n" + std::string(50000, '\\') + "\n"},
        {"unterminated ruletype", "ruletype x\n{\n type alert\n"},
        {"ruletype last line", "config quiet\nruletype x"},
        {"ruletype and brace last", "ruletype x\n{"},
        {"nested ruletypes", "ruletype a\n{\nruletype b\n{\n}\n}\n}\n"},
        {"lone backslash last", "config quiet\n\\"},
        {"only a backslash", "\\"},
        {"backslash then comment", "#preprocessor frag2: \\\n#\\\n#"},
        {"only hashes", "#\n##\n###\n# #\n"},
        {"only CRs", "\r\r\r\n\r\n\r"},
        {"missing includes",
         "include missing.rules\ninclude /no/such/classification.config\n"
         "include C:\\no\\threshold.conf\ninclude web.rules\ninclude $RULE_PATH/web.rules\n"},
        {"broken threshold lines",
         "threshold\nthreshold ,,,,,\nsuppress gen_id\nthreshold gen_id 1 sig_id 2\n"},
        {"config junk",
         "config\nconfig order:\nconfig checksum_mode:\nconfig detection:\nconfig threshold: memcap\n"},
        {"output junk",
         "output\noutput :\noutput alert_syslog:\noutput CSV: \noutput database: log, mysql\n"},
        {"unbalanced braces",
         "ruletype x {\n{\n{\n}}}\npreprocessor sfportscan: proto { all memcap { 5\n}\n{\n"
         "preprocessor http_inspect_server: server default ports { 80 \\\n}}} }\n"},
        {"continued into a comment at the end", "config quiet\npreprocessor frag2: timeout 60 \\\n# note"},
        {"comment continued into an active line", "#preprocessor frag2: timeout 60 \\\nconfig quiet\n"},
        {"includes repeated every way",
         "##include web.rules\ninclude web.rules\n# include $RULE_PATH/web.rules\ninclude C:\\r\\web.rules\n"
         "include web.rules\n#include classification.config\ninclude classification.config\n"},
    };
    // Each case must at least produce a written file, and then pass both the stable-rewrite and
    // the edit-readback checks.
    for (const Case& c : cases) {
        Reader r(dir.str());
        r.read(c.text);
        EXPECT_FALSE(r.written().empty()) << c.label;
        ExpectStableRewrite(dir.str(), c.text, c.label);
        ExpectEditsReadBack(dir.str(), c.text, c.label);
    }
}

// Directories stand in the files' place, so opening them as files fails regardless of permissions.
TEST_F(RobustFixture, UnreadableIncludedFiles) {
    // Folders in place of the files: unreadable whoever runs the test.
    std::filesystem::create_directories(dir.path() / "locked.rules");
    std::filesystem::create_directories(dir.path() / "classification.config");
    // "config quiet" after the unreadable includes shows that reading went on past them.
    Reader r(dir.str());
    r.read("include locked.rules\ninclude classification.config\nconfig quiet\n");
    ExpectStableRewrite(dir.str(), "include locked.rules\ninclude classification.config\n", "unreadable");
    EXPECT_TRUE(r.policy.Groups.empty());
    EXPECT_TRUE(r.policy.Config.Options.quiet);
    // Nothing could be read from them, so the lines stay as they stood.
    EXPECT_EQ(r.policy.Config.CustomLines,
              (std::vector<std::string>{"include locked.rules", "include classification.config"}));
}

// Random files made of the pieces snort.conf lines are made of.
TEST_F(RobustFixture, SeededFuzz) {
    // Fragments of snort.conf syntax joined at random. "\n" appears three times, so line breaks
    // are drawn three times as often as any single other piece.
    const char* pieces[] = {
        "var ",
        "VAR ",
        "include ",
        "web.rules",
        "classification.config",
        "threshold.conf",
        "ruletype ",
        "{",
        "}",
        "#",
        "# ",
        "\\",
        " ",
        "  ",
        "\t",
        "\r",
        "\n",
        "\n",
        "\n",
        "config ",
        "order:",
        "checksum_mode:",
        "detection:",
        "search-method ",
        "output ",
        "alert_syslog:",
        "CSV:",
        "log_tcpdump:",
        "alert_smb:",
        "database:",
        "preprocessor ",
        "frag2:",
        "stream4:",
        "stream4_reassemble",
        "portscan:",
        "flow:",
        "flow-portscan:",
        "sfportscan:",
        "http_inspect:",
        "arpspoof_detect_host:",
        "perfmonitor:",
        "threshold ",
        "suppress ",
        "gen_id 1",
        "sig_id 2",
        "type limit",
        "track by_src",
        "count 1",
        "seconds 6",
        ",",
        ":",
        "$HOME_NET",
        "10.0.0.0/8",
        "C:\\snort\\",
        "/etc/snort/",
        "timeout 60",
        "detect_scans",
        "memcap 1000",
        "ports { 80 }",
        "\xff\xfe",
    };
    // A fixed seed reproduces the same sequence of files on every run.
    std::mt19937 rng(20261215);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int files = 0;
    // Stops after 3000 files or three seconds, whichever comes first. Each file joins between 0
    // and 199 random pieces.
    while (files < 3000 && std::chrono::steady_clock::now() < deadline) {
        std::string text;
        size_t n = rng() % 200;
        for (size_t i = 0; i < n; ++i)
            text += pieces[rng() % std::size(pieces)];
        ExpectStableRewrite(dir.str(), text, "fuzz case " + std::to_string(files));
        ExpectEditsReadBack(dir.str(), text, "fuzz case " + std::to_string(files));
        // Stops at the first failing file and prints its text so the case can be reproduced.
        if (HasFailure()) {
            ADD_FAILURE() << "input was:\n" << text;
            break;
        }
        ++files;
    }
    // Fails if fewer than 101 files could be checked within the time limit.
    EXPECT_GT(files, 100);
}

} // namespace
} // namespace bw
