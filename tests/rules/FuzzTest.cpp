/*
 * Feeds the rule parser and the rules-file reader seeded random text, then checks that whatever
 * they accept stays consistent. RandomText mixes raw bytes with tokens that matter to the parser.
 * The three tests push that text, or very long lines, through FillRuleArr or ReadRulesGroup.
 * CheckGroups then applies one invariant to every group that results. The two random loops stop at
 * an iteration cap or at a three-second deadline, whichever comes first, so a slow machine runs
 * fewer cases instead of timing out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>

#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "rules/RulesFile.h"
#include "support/TestEnv.h"

using namespace bw;

namespace {

// Pieces that steer random text into the parser's interesting paths.
const char* const kTokens[] = {"(",
                               ")",
                               ";",
                               "\\",
                               "\"",
                               ":",
                               ",",
                               " ",
                               "  ",
                               "\t",
                               "\r",
                               "\n",
                               "#",
                               "##",
                               "##alert",
                               "msg:",
                               "msg:\"",
                               "sid:",
                               "rev:",
                               "reference:",
                               "classtype:",
                               "priority:",
                               "idmef:",
                               "IDS",
                               "/",
                               "<-",
                               "->",
                               "alert tcp $A any -> $B 80 ",
                               "1500000",
                               "-7",
                               "99999999999",
                               "content:\"a\\;b\"",
                               "MODIFIED:",
                               "-----",
                               std::string_view("\0", 1).data()};

// The piece count is drawn uniformly from 0 to maxPieces, so empty strings are produced too; each
// piece is one random byte or one whole token from kTokens.
std::string RandomText(std::mt19937& rng, std::size_t maxPieces) {
    std::string s;
    std::size_t n = std::uniform_int_distribution<std::size_t>(0, maxPieces)(rng);
    for (std::size_t i = 0; i < n; ++i) {
        // Cases 1 and 2 both fall to the default branch, so tokens come up twice as often as raw
        // bytes.
        switch (rng() % 3) {
        case 0:
            s += static_cast<char>(rng() % 256); // any byte, NUL included
            break;
        default: {
            s += kTokens[rng() % std::size(kTokens)];
        }
        }
    }
    return s;
}

// Every entry the parser produced is printable, and every non-blank one has an id.
void CheckGroups(const Policy& p) {
    for (const auto& g : p.Groups)
        for (const auto& r : g.Rules) {
            std::string line = FormatRule(r);
            // Ties the two directions together: a rule with a message must format to a non-empty
            // line, and a rule without one must format to nothing.
            ASSERT_EQ(line.empty(), r.Msg.empty());
            if (!r.Msg.empty()) {
                // A rule that kept a message must also have been given a SID of at least 1,
                // whatever the input.
                ASSERT_GE(r.Sid, 1);
            }
        }
}

TEST(Fuzz, RuleTextsOfAnyBytes) {
    std::mt19937 rng(20261215);
    // One Policy is reused for every iteration, so pending comments and earlier rules carry over
    // and shape later parses.
    Policy p;
    p.Groups.emplace_back().Name = "g";
    p.Groups.emplace_back().Name = "h";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int n = 0;
    for (; n < 200000 && std::chrono::steady_clock::now() < until; ++n) {
        std::string text = RandomText(rng, 60);
        std::optional<std::size_t> index;
        if (rng() % 4 == 0) index = rng() % 8; // in and beyond the group
        if (rng() % 8 == 0) p.PendingComment = RandomText(rng, 4);
        // clearnode runs only on iterations that drew an index, with arguments drawn from 0..2 and
        // 0..5 while only two groups exist.
        if (index && rng() % 2) clearnode(p, rng() % 3, rng() % 6);
        // The target group is chosen by name, and the fourth argument is a random true or false.
        FillRuleArr(p, rng() % 2 ? "g" : "h", text, rng() % 2, index);
        // Capping each group at 500 rules keeps the cost of one iteration from growing over the
        // whole run.
        if (p.Groups[0].Rules.size() > 500) p.Groups[0].Rules.clear();
        if (p.Groups[1].Rules.size() > 500) p.Groups[1].Rules.clear();
    }
    CheckGroups(p);
    // Guards against the deadline cutting the run short enough that almost nothing was fuzzed.
    EXPECT_GT(n, 1000);
}

TEST(Fuzz, HugeAndUnbalancedLines) {
    Policy p;
    p.Groups.emplace_back().Name = "g";
    // 1 << 20 is 1,048,576 bytes, the size used by most of the cases below.
    const std::string mb(1 << 20, 'x');
    const std::string cases[] = {
        "alert tcp a b -> c d (msg:\"" + mb, // unbalanced quote
        std::string(1 << 20, '('),           // parentheses only
        "(" + std::string(1 << 19, ' ') + std::string(1 << 20, ';'),
        "(" +
            [] {
                std::string s;
                // 262,144 copies of the three-byte escaped-semicolon piece make 786,432 bytes
                // after the opening parenthesis.
                for (int i = 0; i < (1 << 18); ++i)
                    s += "\\ ;";
                return s;
            }(),
        "(" +
            [] {
                std::string s;
                // 131,072 copies of the 14-byte option give 1,835,008 bytes of options, none of
                // them closed by a parenthesis.
                for (int i = 0; i < (1 << 17); ++i)
                    s += "reference:a,b;";
                return s;
            }(),
        std::string(1 << 20, ' ') + "(msg:\"x\";)",
        "#" + std::string(1 << 20, '#'),
        std::string(1 << 20, '\0'),
    };
    for (const auto& c : cases)
        FillRuleArr(p, "g", c, false);
    CheckGroups(p);
}

TEST(Fuzz, RulesFilesOfAnyBytes) {
    std::mt19937 rng(1215);
    bw::test::TempDir dir;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int n = 0;
    for (; n < 3000 && std::chrono::steady_clock::now() < until; ++n) {
        std::string content;
        std::size_t lines = rng() % 40;
        for (std::size_t i = 0; i < lines; ++i)
            content += RandomText(rng, 30) + (rng() % 5 ? "\n" : "\\\n");
        if (rng() % 4 == 0) content += "\\"; // a lone backslash at the end of the file
        bw::test::WriteFile(dir.file("f.rules"), content);
        Policy p;
        p.PolicyDir = dir.str();
        // The same file is named either bare or with a $RULE_PATH prefix, and the third argument
        // is random.
        ReadRulesGroup(p, rng() % 2 ? "f.rules" : "$RULE_PATH/f.rules", rng() % 2 == 1,
                       RulesFileSource::Include);
        CheckGroups(p);
        // A read can leave no group, and then there is nothing to save and compare.
        if (!p.Groups.empty()) {
            ASSERT_TRUE(WriteGroup(p, 0));
            // first is the text as written by the first save; reading it back and saving again
            // must reproduce it.
            const std::string first = bw::test::ReadFile(dir.file("f.rules"));
            Policy again;
            again.PolicyDir = dir.str();
            ReadRulesGroup(again, "f.rules", true, RulesFileSource::Include);
            CheckGroups(again);
            // A second save of what the first wrote gives the same file, but for its date line.
            ASSERT_EQ(again.Groups.size(), 1u);
            ASSERT_TRUE(WriteGroup(again, 0));
            const std::string second = bw::test::ReadFile(dir.file("f.rules"));
            // Both texts are cut from the first dashed line onward. If a save wrote no such line,
            // find gives npos and substr throws, which fails the test.
            auto body = [](const std::string& t) { return t.substr(t.find("#-----------------------")); };
            ASSERT_EQ(body(second), body(first)) << "input:\n" << content;
        }
    }
    EXPECT_GT(n, 30); // every save syncs to the disk, so a loaded machine gets through fewer
    // One file of a single 1 MB line of junk and a line break, and one of a 1 MB continued rule.
    bw::test::WriteFile(dir.file("big.rules"),
                        "#\n" + std::string(1 << 20, '\\') + "\n" + std::string(1 << 20, ';') + "\n");
    Policy p;
    p.PolicyDir = dir.str();
    ReadRulesGroup(p, "big.rules", false, RulesFileSource::Include);
    CheckGroups(p);
}

} // namespace
