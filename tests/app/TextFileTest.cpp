#include <gtest/gtest.h>

#include <filesystem>

#include "app/TextFile.h"
#include "support/TestEnv.h"

using namespace bw;

TEST(TextFile, SplitLinesHandlesCrAndTrailingNewline) {
    struct Case {
        const char* text;
        bool dropCr;
        std::vector<std::string> lines;
    } cases[] = {
        {"", true, {}},
        {"a\nb\n", true, {"a", "b"}},
        {"a\r\nb", true, {"a", "b"}},
        {"a\r\r\n", true, {"a\r"}},
        {"a\r\n", false, {"a\r"}},
        {"\n\n", true, {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text, c.dropCr), c.lines) << c.text;
}

TEST(TextFile, AtomicWriteReplacesAndLeavesNoTemporary) {
    test::TempDir dir;
    std::string path = dir.file("x.conf");
    ASSERT_TRUE(WriteLinesAtomic(path, {"one", "two"}, LineEnding::CRLF));
    EXPECT_EQ(test::ReadFile(path), "one\r\ntwo\r\n");
    ASSERT_TRUE(WriteLinesAtomic(path, {"three"}, LineEnding::LF));
    EXPECT_EQ(test::ReadFile(path), "three\n");
    int count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++count;
    EXPECT_EQ(count, 1);
}

TEST(TextFile, AtomicWriteIntoMissingFolderFails) {
    test::TempDir dir;
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(dir.file("no/such/x"), "data", &err));
    EXPECT_FALSE(err.empty());
}

TEST(TextFile, TrimRemovesSpacesOnly) {
    EXPECT_EQ(TrimSpaces("  \ta b\t  "), "\ta b\t");
    EXPECT_TRUE(EqualsNoCase("SecureCRTCLI", "SecurecrtCLI"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
}
