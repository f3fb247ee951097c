/*
 * Checks the text and file helpers: SplitLines plus the trim, split and ASCII case functions over
 * sample strings, ReadWholeFile's refusal of non-regular and oversized files, and WriteFileAtomic,
 * which writes to a temporary beside the target and renames it into place. The file tests work in
 * a temporary folder and count its entries to prove that no temporary is left after success or
 * failure. While an AtomicWriteBatch object is alive, WriteFileAtomic only prepares the files;
 * commit() replaces the targets, and dropping the batch without a commit discards the prepared
 * files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/Text.h"
#include "app/TextFile.h"
#include "support/TestEnv.h"

using namespace bw;
namespace fs = std::filesystem;

namespace {

// A count above the files a test made means a temporary file was left behind.
size_t EntriesIn(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

mode_t ModeOf(const std::string& path) {
    // Masking keeps the permission bits plus the setuid, setgid and sticky bits; if stat fails,
    // the zeroed struct gives 0.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

// A trailing newline adds no empty last line, and dropCr removes only the one CR before each
// newline, so "a\r\r\n" keeps one.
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
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text, c.dropCr), c.lines) << c.text;
}

TEST(TextFile, ReadsRegularFilesByteForByte) {
    test::TempDir dir;
    const std::string data("a\r\n\0b\xff\n", 7);
    test::WriteFile(dir.file("x"), data);
    // The output starts out non-empty to show that the read replaces its content instead of
    // appending to it.
    std::string out = "old";
    ASSERT_TRUE(ReadWholeFile(dir.file("x"), out));
    EXPECT_EQ(out, data);
    test::WriteFile(dir.file("empty"), "");
    ASSERT_TRUE(ReadWholeFile(dir.file("empty"), out));
    EXPECT_EQ(out, "");
}

// A folder, a device or a FIFO named by an include is refused at once, with a reason, and the
// output is left alone.
TEST(TextFile, RefusesWhatIsNotARegularFile) {
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.rules");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Covers a folder, a character device, a FIFO and a missing path; each must fail with the path
    // named in the error and the output unchanged.
    for (const std::string& path : {dir.str(), std::string("/dev/zero"), fifo, dir.file("missing")}) {
        // A reader that waits for the FIFO's writer would never return: bound the wait, and on
        // a timeout play the writer so that the thread can end.
        auto read = std::async(std::launch::async, [path] {
            std::string out = "untouched", error;
            bool ok = ReadWholeFile(path, out, &error);
            return std::make_tuple(ok, out, error);
        });
        if (read.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            // Opening the FIFO for writing lets the reader's blocked open return; O_NONBLOCK keeps
            // this side from waiting.
            int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
            read.wait();
            ADD_FAILURE() << path << ": the read waited";
            continue;
        }
        auto [ok, out, error] = read.get();
        EXPECT_FALSE(ok) << path;
        EXPECT_EQ(out, "untouched") << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // A missing file fails for another reason, so only its path is checked.
        if (path != dir.file("missing")) {
            EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        }
    }
}

TEST(TextFile, RefusesAbsurdlyLargeFiles) {
    test::TempDir dir;
    const std::string path = dir.file("huge.rules");
    // Sparse: the size is there without the disk space.
    test::WriteFile(path, "");
    // One byte over kMaxReadBytes is enough to be refused.
    fs::resize_file(path, kMaxReadBytes + 1);
    std::string out, error;
    EXPECT_FALSE(ReadWholeFile(path, out, &error));
    EXPECT_NE(error.find("larger than 256 MB"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
}

TEST(TextFile, AtomicWriteReplacesKeepsModeAndLeavesNoTemporary) {
    test::TempDir dir;
    std::string path = dir.file("x.conf");
    // With CRLF, every line ends with "\r\n", the last one too.
    ASSERT_TRUE(WriteLinesAtomic(path, {"one", "two"}, LineEnding::CRLF));
    EXPECT_EQ(test::ReadFile(path), "one\r\ntwo\r\n");
    ::chmod(path.c_str(), 0640);
    const std::string data("three\0\r\n", 8);
    ASSERT_TRUE(WriteFileAtomic(path, data));
    EXPECT_EQ(test::ReadFile(path), data);
    EXPECT_EQ(ModeOf(path), 0640u);
    // One entry, x.conf itself, means no temporary is left.
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    // Through a link, the file it points at is replaced and the link stays.
    fs::create_symlink(path, dir.file("link.conf"));
    ASSERT_TRUE(WriteFileAtomic(dir.file("link.conf"), "four\n"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.conf")));
    EXPECT_EQ(test::ReadFile(path), "four\n");
    // Two entries, the file and the link: the link was not replaced by a regular file.
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(TextFile, OwnerOnlyWriteWithBackup) {
    test::TempDir dir;
    std::string path = dir.file("s.ini");
    test::WriteFile(path, "old");
    ::chmod(path.c_str(), 0644);
    AtomicWriteOptions options;
    options.ownerOnly = true;
    options.backupPath = path + ".bak";
    // ownerOnly narrows 0644 to 0600, and the content being replaced ends up at backupPath.
    ASSERT_TRUE(WriteFileAtomic(path, "new", options));
    EXPECT_EQ(test::ReadFile(path), "new");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(test::ReadFile(path + ".bak"), "old");
}

// A failed write leaves the target as it was and no temporary file beside it.
TEST(TextFile, FailedWriteLeavesTargetAndNoTemporary) {
    test::TempDir dir;
    std::string err;
    // The parent folder is missing, so not even the temporary can be created.
    EXPECT_FALSE(WriteFileAtomic(dir.file("no/such/x"), "data", &err));
    EXPECT_FALSE(err.empty());

    // The target is a folder: the rename fails.
    fs::create_directories(dir.file("a.rules"));
    test::WriteFile(dir.file("a.rules/inside"), "keep");
    err.clear();
    EXPECT_FALSE(WriteFileAtomic(dir.file("a.rules"), "data", &err));
    EXPECT_NE(err.find("a.rules"), std::string::npos) << err;
    EXPECT_EQ(test::ReadFile(dir.file("a.rules/inside")), "keep");
    // Only the a.rules folder is left in the temporary folder.
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    // The disk fills up half way: the data cannot all be written.
    const std::string path = dir.file("b.rules");
    test::WriteFile(path, "old content");
    // Ignoring SIGXFSZ makes a write past the file size limit return an error instead of ending
    // the process; a 4-byte limit makes the 1000-byte write fail part way, and both settings are
    // put back before any check.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    err.clear();
    const bool written = WriteFileAtomic(path, std::string(1000, 'x'), &err);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(test::ReadFile(path), "old content");
    // Only a.rules and b.rules remain.
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(TextFile, TrimRemovesSpacesOnly) {
    // Only spaces are removed; the tabs stay.
    EXPECT_EQ(TrimSpaces("  \ta b\t  "), "\ta b\t");
    EXPECT_TRUE(EqualsNoCase("SecureCRTCLI", "SecurecrtCLI"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
}

TEST(Text, EachTrimTakesItsOwnCharacters) {
    struct Case {
        std::string_view (*trim)(std::string_view);
        const char* text;
        const char* trimmed;
    } cases[] = {
        {TrimSpacesView, "", ""},
        {TrimSpacesView, "   ", ""},
        {TrimSpacesView, " \ta\r ", "\ta\r"},
        {TrimBlanksView, " \t a\tb \t", "a\tb"},
        {TrimBlanksView, "\r a \r", "\r a \r"},
        {TrimBlanksCrView, " \ta \r\t\r", "a"},
        {TrimBlanksCrView, "\ra", "\ra"}, // a carriage return is trimmed at the end only
        {TrimBlanksCrView, " \t\r", ""},
        {[](std::string_view s) { return TrimView(s, kWhite); }, "\r\n a b\t\n", "a b"},
        {[](std::string_view s) { return TrimLeftView(s, kSpaces); }, "  a  ", "a  "},
        {[](std::string_view s) { return TrimRightView(s, kSpaces); }, "  a  ", "  a"},
    };
    // TrimSpacesView removes only spaces, TrimBlanksView spaces and tabs, and TrimBlanksCrView
    // also carriage returns; the lambdas give TrimView, TrimLeftView and TrimRightView their
    // character set.
    for (const Case& c : cases)
        EXPECT_EQ(c.trim(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(Text, SplitKeepsEmptyPiecesAndWordsDropsThem) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V split, trimmed, words;
    } cases[] = {
        {"", {""}, {""}, {}},
        {"   ", {"   "}, {""}, {}},
        {"a", {"a"}, {"a"}, {"a"}},
        {",", {"", ""}, {"", ""}, {","}},
        {" a ,, b\t, ", {" a ", "", " b\t", " "}, {"a", "", "b\t", ""}, {"a", ",,", "b\t,"}},
        {"a b  c ", {"a b  c "}, {"a b  c"}, {"a", "b", "c"}},
    };
    // Split gives one more piece than there are separators, so "" gives one empty piece;
    // SplitTrimmed removes spaces but keeps tabs; Words splits on spaces by default and drops
    // empty words, so commas and tabs stay inside words.
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.text, ','), c.split) << '"' << c.text << '"';
        EXPECT_EQ(SplitTrimmed(c.text, ','), c.trimmed) << '"' << c.text << '"';
        EXPECT_EQ(Words(c.text), c.words) << '"' << c.text << '"';
    }
    // With an explicit set, tabs and commas separate words too.
    EXPECT_EQ(Words("\tx \t,y,", " \t,"), (V{"x", "y"}));
}

TEST(Text, CaseBlindComparisonsFoldAsciiOnly) {
    // Only ASCII letters change case; bytes of 0x80 and above pass through unchanged.
    EXPECT_EQ(ToLowerAscii("AbZ-\xC4"), "abz-\xC4");
    EXPECT_EQ(ToUpperAscii("azA-\xE4"), "AZA-\xE4");
    EXPECT_TRUE(StartsWithNoCase("HTTPS://host", "https://"));
    EXPECT_FALSE(StartsWithNoCase("htt", "http"));
    EXPECT_TRUE(EndsWithNoCase("web-cgi.RULES", ".rules"));
    EXPECT_FALSE(EndsWithNoCase("s", ".rules"));
    // An empty suffix matches any text.
    EXPECT_TRUE(EndsWithNoCase("anything", ""));
}

TEST(TextFile, ABatchReplacesItsFilesTogetherOnlyWhenCommitted) {
    test::TempDir dir;
    test::WriteFile(dir.file("a"), "old a");
    test::WriteFile(dir.file("b"), "old b");
    auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir.path()))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    {
        // While this batch is alive, the writes below only prepare their files; "c" never appears
        // because the batch is dropped.
        AtomicWriteBatch batch;
        ASSERT_TRUE(WriteFileAtomic(dir.file("a"), "new a"));
        ASSERT_TRUE(WriteFileAtomic(dir.file("c"), "new c"));
        EXPECT_EQ(test::ReadFile(dir.file("a")), "old a"); // nothing replaced before the commit
    } // dropped without a commit: targets as they were, no temporary file left
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(test::ReadFile(dir.file("a")), "old a");

    AtomicWriteBatch batch;
    ASSERT_TRUE(WriteFileAtomic(dir.file("a"), "new a"));
    ASSERT_TRUE(WriteFileAtomic(dir.file("b"), "new b"));
    // The test expects an empty result when both replacements go through.
    EXPECT_TRUE(batch.commit().empty());
    EXPECT_EQ(test::ReadFile(dir.file("a")), "new a");
    EXPECT_EQ(test::ReadFile(dir.file("b")), "new b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    // After the commit, writes are immediate again.
    ASSERT_TRUE(WriteFileAtomic(dir.file("a"), "last"));
    EXPECT_EQ(test::ReadFile(dir.file("a")), "last");
}
