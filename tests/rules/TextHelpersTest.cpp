/*
 * Pins down the string helpers the rules reader relies on: a position search, carriage-return and
 * space trimming, hash and tab stripping, and line splitting, each checked against exact strings
 * or counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/TextHelpers.h"

using namespace bw;

// FindText answers a 1-based position and 0 for no match. Matching is case-sensitive, so "Msg:"
// misses "msg:", and an empty part in an empty text still gives 1.
TEST(TextHelpers, FindText) {
    struct {
        std::string text, part;
        std::size_t pos;
    } cases[] = {
        {"rules\\x", "\\", 6}, {"ab\\", "\\", 3},   {"abc", "abc", 1}, {"", "", 1},           {"abc", "d", 0},
        {"aab", "ab", 2},      {"Msg:", "msg:", 0}, {"ab", "abc", 0},  {"x msg:", "msg:", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindText(c.text, c.part), c.pos) << c.text << " / " << c.part;
}

// Only spaces are trimmed, never tabs, and TrimCr trims only when a carriage return ends the text.
// StripHash and StripTab act only when their mark is the first character, and remove one copy of
// it.
TEST(TextHelpers, TrimmingRemovesSpacesOnlyAndOnlyWhereSaid) {
    EXPECT_EQ(TrimCr("  a b \r"), "a b");
    EXPECT_EQ(TrimCr("  a b "), "  a b "); // no carriage return: untouched
    EXPECT_EQ(TrimCr("\ta\t\r"), "\ta\t");
    EXPECT_EQ(TrimCr("\r"), "");
    EXPECT_EQ(DropCr(" a \r"), " a ");
    EXPECT_EQ(DropCr("a\r\r"), "a\r");
    EXPECT_EQ(DropCr("a"), "a");
    EXPECT_EQ(StripHash("#  a b  "), "a b");
    EXPECT_EQ(StripHash("##a"), "#a");
    EXPECT_EQ(StripHash(" #a "), " #a ");
    EXPECT_EQ(StripHash("#\ta"), "\ta");
    EXPECT_EQ(StripTab("\t\ta"), "\ta");
    EXPECT_EQ(StripTab(" \ta"), " \ta");
    EXPECT_EQ(StripHashTab("# \tvar x"), "var x");
    EXPECT_EQ(StripHashTab("\tx"), "x");
    EXPECT_EQ(StripHashTab(""), "");
}

// Pieces keep their carriage returns. A trailing newline yields a final empty piece, while empty
// input yields no pieces at all.
TEST(TextHelpers, SplitAtLfCountsLikeTheRulesReader) {
    EXPECT_EQ(SplitAtLf("").size(), 0u);
    EXPECT_EQ(SplitAtLf("a").size(), 1u);
    EXPECT_EQ(SplitAtLf("a\n").size(), 2u);
    auto l = SplitAtLf("a\r\n\nb");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "a\r");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], "b");
}
