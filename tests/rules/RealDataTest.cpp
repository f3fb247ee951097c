/*
 * Runs the rule reader, printer and writer over every ".rules" file under the test data directory
 * and checks that they agree with each other and with the text. AllRulesFiles gathers the files in
 * sorted order, and ReadOne reads each one alone into a fresh non-interactive policy, which gives
 * one group per file. The tests check four things: a printed rule parses back to the same fields;
 * sid, rev and msg found by plain regular expressions match the parsed rules in order; written
 * groups read back the same; and a CR LF file reads like its LF copy.
 */
#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "RuleTestUtil.h"
#include "app/TextFile.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "rules/RulesFile.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace bw;
using bw::test::Describe;

namespace {

std::vector<fs::path> AllRulesFiles() {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(bw::test::TestDataDir()))
        if (e.is_regular_file() && e.path().extension() == ".rules") files.push_back(e.path());
    // Directory iteration order is unspecified, so sorting keeps the order of files, and of
    // printed mismatches, the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

Policy ReadOne(const fs::path& file) {
    Policy p;
    p.env.interactive = false;
    p.PolicyDir = file.parent_path().string();
    ReadRulesGroup(p, file.filename().string(), true, RulesFileSource::Include);
    return p;
}

TEST(RealData, PrintAndParseAgain) {
    auto files = AllRulesFiles();
    // Guards against a missing or moved data directory, which would leave every loop empty and let
    // the test pass.
    ASSERT_GT(files.size(), 200u);
    std::size_t rules = 0;
    std::map<std::string, std::vector<std::string>> mismatches;
    for (const auto& file : files) {
        Policy a = ReadOne(file);
        ASSERT_EQ(a.Groups.size(), 1u) << file;
        Policy b;
        b.Groups.emplace_back().Name = "g";
        for (const RuleEntry& r : a.Groups[0].Rules) {
            // Blank entries have no Msg and FormatRule prints nothing for them, so they are
            // neither counted nor parsed again.
            if (r.Msg.empty()) continue;
            ++rules;
            std::string line = FormatRule(r);
            FillRuleArr(b, "g", line, false);
            const RuleEntry& again = b.Groups[0].Rules.back();
            if (Describe(again) != Describe(r))
                mismatches[file.filename().string()].push_back(line + "\n    was " + Describe(r) +
                                                               "\n    now " + Describe(again));
        }
    }
    std::cout << rules << " rules printed and parsed again\n";
    std::size_t count = 0;
    // All mismatches are printed before the single failing expectation, grouped by file name in
    // map order, so one run shows every difference.
    for (const auto& [f, list] : mismatches)
        for (const auto& m : list) {
            std::cout << f << ": " << m << "\n";
            ++count;
        }
    EXPECT_EQ(count, 0u);
    EXPECT_GT(rules, 40000u);
}

// Sid, rev and msg as a reader that knows nothing of the parser finds them in each rule line.
TEST(RealData, EveryRuleLineGivesItsRule) {
    // The sid must follow the line start, a semicolon, a space or a parenthesis, so a key such as
    // "xsid:" is not taken; a sid without its closing semicolon is simply not checked.
    const std::regex sidRe(R"re((?:^|[; (])sid: *(\d+) *;)re");
    const std::regex revRe(R"re((?:^|[; (])rev: *(\d+) *;)re");
    // Only a msg that is the first option, straight after the parenthesis, is checked; the lazy
    // match stops at the first quote followed by a semicolon.
    const std::regex msgRe(R"re(\(msg: *"(.*?)";)re");
    std::size_t checked = 0;
    for (const auto& file : AllRulesFiles()) {
        Policy p = ReadOne(file);
        ASSERT_EQ(p.Groups.size(), 1u);
        const auto& rules = p.Groups[0].Rules;
        std::size_t next = 0;
        std::string text;
        ASSERT_TRUE(ReadWholeFile(file.string(), text));
        for (const std::string& raw : SplitLines(text, true)) {
            std::string line = TrimSpaces(raw);
            // A commented line is a rule switched off when it reads as one with a sid; prose,
            // "#!" samples and "###" rules without a sid stay comments.
            std::string body = line;
            // Strips every leading '#' and space, so "# alert", "##alert" and "## alert" all leave
            // a body that starts with the action.
            while (!body.empty() && (body[0] == '#' || body[0] == ' '))
                body.erase(0, 1);
            const bool commented = line.starts_with("#");
            // A commented line counts only when its body starts with a letter and holds '(',
            // "msg:" and "sid:"; "#! alert ..." starts with '!' and stays prose. An active line
            // counts whenever it holds "msg:".
            const bool isRule = commented
                                    ? !body.empty() && std::isalpha(static_cast<unsigned char>(body[0])) &&
                                          body.find('(') != std::string::npos &&
                                          body.find("msg:") != std::string::npos &&
                                          body.find("sid:") != std::string::npos
                                    : line.find("msg:") != std::string::npos;
            if (!isRule) continue;
            ASSERT_LT(next, rules.size()) << file << ": " << line;
            const RuleEntry& r = rules[next++];
            EXPECT_EQ(r.Enabled, !line.starts_with("#")) << line;
            std::smatch m;
            if (std::regex_search(line, m, sidRe)) {
                EXPECT_EQ(r.Sid, std::stoll(m[1])) << line;
            }
            if (std::regex_search(line, m, revRe)) {
                EXPECT_EQ(r.Rev, std::stoi(m[1])) << line;
            }
            if (std::regex_search(line, m, msgRe)) {
                EXPECT_EQ(r.Msg, m[1].str()) << line;
            }
            // Every rule ends with a positive sid, even one whose line had none, because the
            // parser numbers such rules from its local counter.
            EXPECT_GE(r.Sid, 1);
            ++checked;
        }
        EXPECT_EQ(next, rules.size()) << file;
    }
    EXPECT_GT(checked, 40000u);
}

// Blank entries are not written; everything else comes back as it was.
std::vector<RuleEntry> Comparable(std::vector<RuleEntry> rules) {
    std::erase_if(rules, [](const RuleEntry& r) { return r.Msg.empty(); });
    return rules;
}

TEST(RealData, WrittenGroupsReadBackTheSame) {
    bw::test::TempDir out;
    std::size_t blank = 0;
    for (const auto& file : AllRulesFiles()) {
        Policy a = ReadOne(file);
        a.PolicyDir = out.str();
        std::string error;
        ASSERT_TRUE(WriteGroup(a, 0, &error)) << error;
        Policy b = ReadOne(fs::path(out.str()) / file.filename());
        ASSERT_EQ(b.Groups.size(), 1u);
        const auto& read = a.Groups[0].Rules;
        blank += static_cast<std::size_t>(
            std::count_if(read.begin(), read.end(), [](const RuleEntry& r) { return r.Msg.empty(); }));
        EXPECT_EQ(Comparable(b.Groups[0].Rules), Comparable(read)) << file;
        // Written once more, the file is the same but for its time stamp.
        std::string first = bw::test::ReadFile(out.file(file.filename().string()));
        b.PolicyDir = out.str();
        // A new name sends the second write to "<name>-again.rules", so the first file stays in
        // place to compare with.
        b.Groups[0].Name += "-again";
        ASSERT_TRUE(WriteGroup(b, 0, &error)) << error;
        std::string second = bw::test::ReadFile(out.file(b.Groups[0].Name + ".rules"));
        // Keeps everything from the separator line on; the header above it holds the group name
        // and the time stamp, which differ between the two writes.
        auto body = [](const std::string& t) { return t.substr(t.find("#-----------------------")); };
        EXPECT_EQ(body(second), body(first)) << file;
    }
    // Lines that are not rules (such as the commented "#!" sample continued over lines in the
    // misc.rules files) are comments, never blank entries.
    EXPECT_EQ(blank, 0u);
}

TEST(RealData, CrlfFileReadsLikeItsLfCopy) {
    fs::path crlf = fs::path(bw::test::TestDataDir()) / "windows-local-rules-crlf" / "local.rules";
    std::string text = bw::test::ReadFile(crlf.string());
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    bw::test::TempDir dir;
    std::string lf;
    for (char c : text)
        if (c != '\r') lf += c;
    bw::test::WriteFile(dir.file("local.rules"), lf);
    Policy a = ReadOne(crlf);
    Policy b = ReadOne(dir.file("local.rules"));
    ASSERT_EQ(a.Groups.size(), 1u);
    ASSERT_EQ(b.Groups.size(), 1u);
    EXPECT_EQ(a.Groups[0].Rules.size(), 8u);
    // Whole entries are compared, comments included, so nothing read from the CR LF file may keep
    // a carriage return.
    EXPECT_EQ(a.Groups[0].Rules, b.Groups[0].Rules);
    for (const auto& r : a.Groups[0].Rules) {
        EXPECT_EQ(r.Msg.find('\r'), std::string::npos);
        EXPECT_EQ(r.Options.find('\r'), std::string::npos);
    }
}

} // namespace
