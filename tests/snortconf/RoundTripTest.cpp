// Whole real snort.conf files: read, write, read and write again; the saved file holds every line
// of the original, and the model holds every word of its active lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "AcceptingPrompter.h"
#include "app/TextFile.h"
#include "rules/Policy.h"
#include "snortconf/SideFiles.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"
#include "snortconf/SnortConfig.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using test::AcceptingPrompter;

struct Dist {
    const char* name;
    std::vector<const char*> parts; // laid flat into one folder, first one wins
};

const Dist kDists[] = {
    {"snort230", {"snort-2.3.0"}},
    {"snort233", {"snort-2.3.3"}},
    {"kravietz", {"snort-2.9.6-kravietz-et-2017"}},
    {"dist2970", {"snort-2.9.7.0-dist"}},
    {"community", {"community-rules-2022-03-02/community-rules"}},
    {"honeywall", {"honeywall-snort-2.3.3-conf", "snort-2.3.3"}},
    {"windows", {"windows-snort-2.9.20-conf"}},
};

const char* kDate = "Jan 01, 2027 9:00 AM";

struct Loaded {
    AcceptingPrompter prompter;
    AppSettings settings;
    Policy policy;
};

void MakeDir(const Dist& d, const std::string& dest) {
    for (const char* part : d.parts)
        test::MakeFlatPolicy(test::TestDataDir() + "/" + part, dest);
}

void Load(Loaded& l, const std::string& dir) {
    l.settings.FileFormat = LineEnding::LF;
    l.policy.env = {&l.prompter, nullptr, &l.settings, false};
    l.policy.PolicyDir = dir;
    l.policy.SnortVersion = "2.3.3";
    ResetSnortConfig(l.policy.Config);
    ASSERT_TRUE(ReadSnortConf(l.policy, dir + "/snort.conf"));
}

// Writes snort.conf and the side files of a loaded policy into another policy folder.
void WriteInto(const Policy& from, const std::string& dir) {
    Policy p = from;
    p.PolicyDir = dir;
    std::string error;
    ASSERT_TRUE(WriteLinesAtomic(dir + "/snort.conf", BuildSnortConfLines(p, kDate), LineEnding::LF, &error))
        << error;
    ASSERT_TRUE(WriteSideFiles(p, &error)) << error;
}

class RoundTrip : public ::testing::TestWithParam<Dist> {};

// The saved body (below the program's header) line for line as the original.
Lines Body(const Lines& saved) {
    return Lines(saved.begin() + std::min<std::ptrdiff_t>(6, std::ssize(saved)), saved.end());
}

TEST_P(RoundTrip, PlainSaveKeepsEveryLine) {
    const Dist& d = GetParam();
    test::TempDir tmp;
    std::string a = tmp.file("a");
    MakeDir(d, a);
    Loaded first;
    Load(first, a);
    const Lines saved = BuildSnortConfLines(first.policy, kDate);
    EXPECT_EQ(saved[3], std::string("# Current Database Updated -- ") + kDate);
    EXPECT_EQ(Body(saved), SplitLines(test::ReadFile(a + "/snort.conf"), true));
}

// On a real file, what the user changed is the only change: rewritten, dropped or added in place.
TEST(RoundTripEdits, OnlyWhatChangedChanges) {
    test::TempDir tmp;
    MakeDir(kDists[1], tmp.str());
    Loaded l;
    Load(l, tmp.str());
    SnortConfig& cfg = l.policy.Config;
    auto var = [&](const std::string& name) {
        return std::find_if(cfg.Variables.begin(), cfg.Variables.end(),
                            [&](const SnortVariable& v) { return v.Name == name && v.Enabled; });
    };
    var("HOME_NET")->Value = "10.0.0.0/8";
    cfg.Variables.erase(var("ORACLE_PORTS"));
    cfg.Variables.push_back({"NEW_NET", "10.1.0.0/16", true});
    cfg.Pre.Stream4.DetectScans = true;
    for (RuleGroup& g : l.policy.Groups)
        if (g.Name == "web-cgi") g.Included = false;

    Lines expected = SplitLines(test::ReadFile(tmp.str() + "/snort.conf"), true);
    auto at = [&](const std::string& line) {
        auto it = std::find(expected.begin(), expected.end(), line);
        EXPECT_NE(it, expected.end()) << line;
        return it;
    };
    *at("var HOME_NET any") = "var HOME_NET 10.0.0.0/8";
    expected.erase(at("var ORACLE_PORTS 1521"));
    expected.insert(at("var RULE_PATH ../rules") + 1, "var NEW_NET 10.1.0.0/16");
    *at("preprocessor stream4: disable_evasion_alerts") =
        "preprocessor stream4: detect_scans, disable_evasion_alerts";
    *at("include $RULE_PATH/web-cgi.rules") = "#include $RULE_PATH/web-cgi.rules";
    EXPECT_EQ(Body(BuildSnortConfLines(l.policy, kDate)), expected);
}

TEST_P(RoundTrip, SecondWriteIsIdentical) {
    const Dist& d = GetParam();
    test::TempDir tmp;
    std::string a = tmp.file("a"), b = tmp.file("b"), c = tmp.file("c");
    for (const std::string& dir : {a, b, c})
        MakeDir(d, dir);

    Loaded first, second, third;
    Load(first, a);
    WriteInto(first.policy, b);
    Load(second, b);
    WriteInto(second.policy, c);
    Load(third, c);

    EXPECT_EQ(test::ReadFile(b + "/snort.conf"), test::ReadFile(c + "/snort.conf"));
    for (const char* side :
         {"classification.config", "reference.config", "threshold.conf", "workstation.list"})
        EXPECT_EQ(test::ReadFile(b + "/" + side), test::ReadFile(c + "/" + side)) << side;
    EXPECT_EQ(second.policy.Config, third.policy.Config);
    EXPECT_EQ(second.policy.Groups.size(), third.policy.Groups.size());
    EXPECT_EQ(first.policy.Groups.size(), second.policy.Groups.size());
}

// Snort reads snort.conf top to bottom: a variable is declared before any line names it, and the
// dynamic libraries are loaded before any preprocessor line.
TEST_P(RoundTrip, DeclarationsComeBeforeTheirUse) {
    const Dist& d = GetParam();
    test::TempDir tmp;
    MakeDir(d, tmp.str());
    Loaded first;
    Load(first, tmp.str());
    const Lines written = BuildSnortConfLines(first.policy, kDate);
    std::map<std::string, size_t> declared; // variable -> first line declaring it
    size_t lastLibrary = 0, firstPreprocessor = written.size();
    for (size_t i = 0; i < written.size(); ++i) {
        const Lines words = Split(written[i], ' ');
        const std::string keyword = words.empty() ? "" : ToLowerAscii(words[0]);
        if ((keyword == "var" || keyword == "ipvar" || keyword == "portvar") && words.size() > 1)
            declared.emplace(words[1], i);
        if (keyword.starts_with("dynamic") && keyword.size() > 7) lastLibrary = i;
        if (keyword == "preprocessor") firstPreprocessor = std::min(firstPreprocessor, i);
    }
    for (size_t i = 0; i < written.size(); ++i) {
        const std::string& line = written[i];
        if (line.starts_with("#")) continue;
        for (size_t at = line.find('$'); at != std::string::npos; at = line.find('$', at + 1)) {
            size_t end = at + 1;
            while (end < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
                ++end;
            auto it = declared.find(line.substr(at + 1, end - at - 1));
            if (it != declared.end()) {
                EXPECT_LE(it->second, i) << line;
            }
        }
    }
    if (lastLibrary) {
        EXPECT_LT(lastLibrary, firstPreprocessor) << written[firstPreprocessor];
    }
}

// --- accounting for the original's active lines ---

struct ActiveLine {
    size_t lineNo; // 1-based, first physical line
    std::string text;
};

// The active logical lines of a snort.conf, joined as the reader joins them.
std::vector<ActiveLine> ActiveLogicalLines(const std::string& text) {
    std::vector<ActiveLine> out;
    std::string logical;
    size_t startNo = 0;
    Lines lines = SplitLines(text, true);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string cleaned = TrimSpaces(lines[i]);
        if (!logical.empty() && logical.back() == '\\') {
            logical.pop_back();
            std::string part = cleaned;
            if (!part.empty() && part.front() == '#') part = TrimSpaces(part.substr(1));
            if (!part.empty() && part.front() == '\t') part.erase(0, 1);
            logical += TrimSpaces(part);
        } else {
            logical = cleaned;
            startNo = i + 1;
        }
        if (!logical.empty() && logical.back() == '\\') continue;
        if (logical.empty() || logical.front() == '#') continue;
        out.push_back({startNo, logical});
    }
    return out;
}

// Words of a line, with the separators and the colon after a keyword left out, so that a module
// line rebuilt with another spacing or option order still matches.
std::multiset<std::string> Words(const std::string& line) {
    std::multiset<std::string> words;
    std::string w;
    auto flush = [&] {
        while (!w.empty() && (w.back() == ':' || w.back() == ';'))
            w.pop_back();
        if (!w.empty()) words.insert(w);
        w.clear();
    };
    for (char ch : line) {
        if (ch == ' ' || ch == ',' || ch == '\t')
            flush();
        else
            w += ch;
    }
    flush();
    return words;
}

// Every line the model of one policy gives, in the program's own layout (not over the file it was
// read from): snort.conf and the side files' entry lines.
Lines AllWritten(Policy p) {
    p.Config.Source = {};
    Lines out = BuildSnortConfLines(p, kDate);
    for (const auto& c : p.Config.Side.Classifications)
        out.push_back(FormatClassificationLine(c));
    for (const auto& r : p.Config.Side.ReferenceTypes)
        out.push_back(FormatReferenceLine(r));
    for (const auto& t : p.Config.Side.Thresholds)
        out.push_back(FormatThresholdLine(t));
    for (const auto& s : p.Config.Side.Suppressions)
        out.push_back(FormatSuppressLine(s));
    return out;
}

// The lines one active line adds to what a default model writes.
Lines Contributed(const std::string& line, const std::string& policyDir) {
    AcceptingPrompter prompter;
    AppSettings settings;
    Policy base, one;
    for (Policy* p : {&base, &one}) {
        p->env = {&prompter, nullptr, &settings, false};
        p->PolicyDir = policyDir;
        ResetSnortConfig(p->Config);
    }
    ReadSnortConfText(one, line + "\n");
    Lines lines = AllWritten(one);
    std::multiset<std::string> baseLines;
    for (auto& l : AllWritten(base))
        baseLines.insert(l);
    Lines out;
    for (auto& l : lines) {
        auto it = baseLines.find(l);
        if (it != baseLines.end())
            baseLines.erase(it);
        else
            out.push_back(l);
    }
    return out;
}

// The words of line that none of the given lines supply, or "" when all are there.
std::string MissingWords(const std::string& line, const Lines& written) {
    std::multiset<std::string> have;
    for (const auto& w : written)
        have.merge(Words(w));
    std::string missing;
    for (const std::string& w : Words(line)) {
        auto it = have.find(w);
        if (it != have.end())
            have.erase(it);
        else
            missing += (missing.empty() ? "" : " ") + w;
    }
    return missing;
}

// Why an active line of the original does not come back, or "" when it does: verbatim as a
// custom line, or modelled, i.e. the lines the writer makes of it alone hold all its words, or
// (for a module written together with another, such as stream4_reassemble with stream4) one
// line of the whole written policy does.
std::string LossReason(const ActiveLine& l, const Policy& read, const std::string& policyDir) {
    const auto& custom = read.Config.CustomLines;
    if (std::find(custom.begin(), custom.end(), l.text) != custom.end()) return {};
    const Lines whole = AllWritten(read);
    const bool isRulesInclude =
        ToUpperAscii(l.text.substr(0, 7)) == "INCLUDE" && ToUpperAscii(l.text).ends_with(".RULES");
    if (isRulesInclude)
        return std::find(whole.begin(), whole.end(), l.text) != whole.end() ? "" : "include not written back";
    std::string missing = MissingWords(l.text, Contributed(l.text, policyDir));
    if (missing.empty()) return {};
    for (const std::string& w : whole)
        if (MissingWords(l.text, {w}).empty()) return {};
    return "missing words: " + missing;
}

// Whatever the user edits, the model gives back every word of every active line: what it does not
// model stays verbatim, and a module's options it does not know stay on the module's line.
TEST_P(RoundTrip, ModelHoldsEveryActiveLine) {
    const Dist& d = GetParam();
    test::TempDir tmp;
    std::string a = tmp.file("a");
    MakeDir(d, a);
    Loaded first;
    Load(first, a);
    std::set<std::string> lost;
    for (const ActiveLine& l : ActiveLogicalLines(test::ReadFile(a + "/snort.conf"))) {
        std::string why = LossReason(l, first.policy, a);
        if (!why.empty()) lost.insert(std::to_string(l.lineNo) + ": " + l.text + "  <-- " + why);
    }
    EXPECT_EQ(lost, std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(TestData, RoundTrip, ::testing::ValuesIn(kDists),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace bw
