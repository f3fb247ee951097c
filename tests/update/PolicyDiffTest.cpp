// Comparing two policies: each kind of rule difference on small policies, the snort.conf line
// diff, and the 2.3.0 and 2.3.3 release policies against counts worked out here from the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "support/TestEnv.h"
#include "update/PolicyDiff.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// Builds tmp/name holding a snort.conf with conf and a single a.rules with rules, and returns the
// snort.conf path, which is what DiffPolicies takes; whether a.rules is read depends on conf
// naming it.
std::string MakePolicy(const TempDir& tmp, const std::string& name, const std::string& conf,
                       const std::string& rules) {
    fs::create_directories(tmp.file(name));
    WriteFile(tmp.file(name + "/snort.conf"), conf);
    WriteFile(tmp.file(name + "/a.rules"), rules);
    return tmp.file(name + "/snort.conf");
}

// The rules of a release policy read straight from its files: the rules files its include lines
// name (active or commented out), each line that looks like a rule with a sid, the first of each
// gid:sid; enabled when not commented out.
struct PlainRule {
    // False when the line's first non-blank character is '#'.
    bool enabled;
    // Starts at the first character that is neither '#' nor blank, so a commented-out and an
    // active copy of one rule compare equal and only enabled tells them apart.
    std::string text;
};
// dist is a release tree: the include lines of dist/etc/snort.conf are read in order and each
// named file is taken from dist/rules, keyed by (gid, sid).
std::map<std::pair<int, int>, PlainRule> PlainRules(const std::string& dist) {
    // The optional '#' lets commented-out includes count too; the capture is the file name after
    // $RULE_PATH/.
    static const std::regex include(R"(^\s*#?\s*include\s+\$RULE_PATH/(\S+\.rules)\s*$)");
    static const std::regex rule(R"(^(alert|log|pass|activate|dynamic|drop|reject|sdrop)\s.*\()");
    // Requiring '(' or ';' before the name keeps a "sid:" written inside another option's text,
    // such as a msg, from being taken.
    static const std::regex sid(R"([;(]\s*sid\s*:\s*(\d+))"), gid(R"([;(]\s*gid\s*:\s*(\d+))");
    std::map<std::pair<int, int>, PlainRule> out;
    std::istringstream conf(ReadFile(dist + "/etc/snort.conf"));
    for (std::string line; std::getline(conf, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, include)) continue;
        std::istringstream file(ReadFile(dist + "/rules/" + m[1].str()));
        for (std::string l; std::getline(file, l);) {
            // For "  # alert ..." start points at '#' (so the rule is disabled) and body at 'a'.
            const std::size_t start = l.find_first_not_of(" \t"), body = l.find_first_not_of("# \t");
            // Checked before l[start] is read; whenever body is found, start is found as well.
            if (body == std::string::npos) continue;
            const bool enabled = l[start] != '#';
            std::string text = l.substr(body);
            // Cuts carriage returns left by CRLF files and trailing spaces, which would otherwise
            // make equal rules differ.
            while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
                text.pop_back();
            std::smatch s, g;
            if (!std::regex_search(text, rule) || !std::regex_search(text, s, sid)) continue;
            // A rule without gid is gid 1; "alert ( msg:\"decoder\"; gid:105; sid:2; ..." keys as
            // (105, 2).
            const int gidValue = std::regex_search(text, g, gid) ? std::stoi(g[1].str()) : 1;
            // emplace never overwrites, so the first copy of a gid:sid in include order wins.
            out.emplace(std::pair{gidValue, std::stoi(s[1].str())}, PlainRule{enabled, text});
        }
    }
    return out;
}

// Header and options other than the descriptive ones.
std::string Detection(const std::string& text) {
    // Detection returns the header words joined by single spaces plus every option not named here,
    // each ended by ';'; two rules with equal results differ only in these descriptive options,
    // which is how the release test counts metadata-only changes.
    static const std::regex descriptive(R"(^\s*(msg|rev|sid|classtype|reference|priority|metadata)\s*:)");
    const std::size_t open = text.find('(');
    std::string head;
    // Re-splitting the header on whitespace keeps spacing differences out of the comparison.
    std::istringstream words(text.substr(0, open));
    for (std::string w; words >> w;)
        head += w + " ";
    std::string options = text.substr(open + 1), kept;
    std::size_t start = 0;
    // Running i up to options.size() emits the tail after the last ';' (the closing ')') as one
    // more piece, so it is compared too.
    for (std::size_t i = 0; i <= options.size(); ++i) {
        // A ';' preceded by a backslash is escaped inside a value and does not end the option.
        if (i < options.size() && (options[i] != ';' || (i > 0 && options[i - 1] == '\\'))) continue;
        const std::string option = options.substr(start, i - start);
        if (!std::regex_search(option, descriptive)) kept += option + ";";
        start = i + 1;
    }
    return head + kept;
}

} // namespace

TEST(PolicyDiff, EachKindOfRuleDifferenceIsFoundByGidAndSid) {
    TempDir tmp;
    const std::string a =
        MakePolicy(tmp, "a", "include a.rules\n",
                   "alert tcp any any -> any 80 (msg:\"kept\"; sid:1; rev:1;)\n"
                   "alert tcp any any -> any 80 (msg:\"gone\"; sid:2; rev:1;)\n"
                   "alert tcp any any -> any 80 (msg:\"edit\"; content:\"x\"; sid:3; rev:1;)\n"
                   "alert tcp any any -> any 80 (msg:\"meta\"; content:\"y\"; sid:4; rev:1;)\n"
                   "#alert tcp any any -> any 80 (msg:\"on\"; sid:5; rev:1;)\n"
                   "alert tcp any any -> any 80 (msg:\"off\"; sid:6; rev:1;)\n"
                   "alert ( msg:\"decoder\"; gid:105; sid:2; rev:1;)\n");
    const std::string b = MakePolicy(
        tmp, "b", "include a.rules\n",
        "alert tcp any any -> any 80 (msg:\"kept\"; sid:1; rev:1;)\n"
        "alert tcp any any -> any 80 (msg:\"edit\"; content:\"z\"; sid:3; rev:2;)\n"
        "alert tcp any any -> any 80 (msg:\"meta, new\"; content:\"y\"; metadata:policy x; sid:4; rev:2;)\n"
        "alert tcp any any -> any 80 (msg:\"on\"; sid:5; rev:1;)\n"
        "#alert tcp any any -> any 80 (msg:\"off\"; sid:6; rev:1;)\n"
        "alert tcp any any -> any 80 (msg:\"new\"; sid:7; rev:1;)\n"
        "alert ( msg:\"decoder\"; gid:105; sid:2; rev:1;)\n"
        "alert ( msg:\"other decoder\"; gid:137; sid:2; rev:1;)\n");
    // 1:4 differs only in msg, metadata and rev, so it is metadata-only; 105:2 is the same in
    // both, and 137:2 is added while 1:2 is removed, since a sid under a different gid is a
    // different rule.
    const PolicyDifferences d = DiffPolicies(a, b);
    ASSERT_TRUE(d.ok) << d.error;
    // Lines come in gid:sid order, not grouped by kind; "[a]" is the rules file's name and removed
    // rules show their old rev.
    EXPECT_EQ(d.lines(), (std::vector<std::string>{
                             "removed 1:2 rev 1 [a] gone",
                             "changed 1:3 rev 1 -> 2 [a] edit",
                             "changed 1:4 rev 1 -> 2 (only metadata) [a] meta, new",
                             "enabled 1:5 rev 1 [a] on",
                             "disabled 1:6 rev 1 [a] off",
                             "added 1:7 rev 1 [a] new",
                             "added 137:2 rev 1 [a] other decoder",
                         }));
    // 2 added are 1:7 and 137:2; the 2 changed are 1:3 and 1:4.
    EXPECT_EQ(
        d.summary(),
        "2 added, 1 removed, 2 changed (1 only metadata), 1 enabled, 1 disabled; 0 snort.conf lines differ");
    // The reports carry the same; text fields are quoted where their format needs it.
    EXPECT_NE(d.csv().find("\nchanged,1,4,1,2,yes,a,\"meta, new\"\n"), std::string::npos) << d.csv();
    EXPECT_NE(d.json().find("\"summary\":{\"added\":2,\"removed\":1,\"changed\":2,\"metadataOnly\":1,"),
              std::string::npos);
}

TEST(PolicyDiff, SnortConfLinesThatDifferAreAPlainLineDiff) {
    struct Case {
        const char *a, *b;
        std::vector<std::string> lines;
    };
    // Identical confs give nothing, one edited line gives its old and new forms, and a CRLF ending
    // alone does not count as a difference; a commented-out include of an absent file does not
    // make the diff fail.
    for (const Case& c : {
             Case{"var X 1\ninclude a.rules\n", "var X 1\ninclude a.rules\n", {}},
             Case{"var X 1\ninclude a.rules\nvar Y 2\n",
                  "var X 2\ninclude a.rules\nvar Y 2\n",
                  {"- var X 1", "+ var X 2"}},
             Case{"include a.rules\n", "include a.rules\r\n# include b.rules\n", {"+ # include b.rules"}},
         }) {
        // A fresh folder per case lets the names a and b be reused.
        TempDir tmp;
        const PolicyDifferences d =
            DiffPolicies(MakePolicy(tmp, "a", c.a, ""), MakePolicy(tmp, "b", c.b, ""));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.confLines, c.lines) << c.b;
    }
    TempDir tmp;
    const PolicyDifferences missing = DiffPolicies(tmp.file("none/snort.conf"), MakePolicy(tmp, "b", "", ""));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("none/snort.conf"), std::string::npos);
}

// The expected counts come from PlainRules and Detection reading the release trees, not from
// DiffPolicies' own reading of the flattened policies, so each side checks the other.
TEST(PolicyDiff, The230And233ReleasePoliciesDifferAsTheirFilesSay) {
    const std::string from = TestDataDir() + "/snort-2.3.0", to = TestDataDir() + "/snort-2.3.3";
    TempDir tmp;
    MakeFlatPolicy(from, tmp.file("old"));
    MakeFlatPolicy(to, tmp.file("new"));
    const PolicyDifferences d = DiffPolicies(tmp.file("old/snort.conf"), tmp.file("new/snort.conf"));
    ASSERT_TRUE(d.ok) << d.error;

    const auto a = PlainRules(from), b = PlainRules(to);
    std::size_t added = 0, removed = 0, changed = 0, metadata = 0, enabled = 0, disabled = 0;
    for (const auto& [id, rule] : b)
        added += !a.contains(id);
    for (const auto& [id, old] : a) {
        const auto now = b.find(id);
        if (now == b.end()) {
            ++removed;
            continue;
        }
        // Enable state is not part of text, so toggling a rule alone is not a change; a rule may
        // count both as changed and as enabled or disabled.
        if (old.text != now->second.text) {
            ++changed;
            metadata += Detection(old.text) == Detection(now->second.text);
        }
        enabled += !old.enabled && now->second.enabled;
        disabled += old.enabled && !now->second.enabled;
    }
    // Guards against an empty reading: with no rules found every count would be zero and the
    // checks below would hold trivially.
    ASSERT_GT(added, 100u);
    EXPECT_EQ(d.count(RuleDifference::Kind::Added), added);
    EXPECT_EQ(d.count(RuleDifference::Kind::Removed), removed);
    EXPECT_EQ(d.count(RuleDifference::Kind::Changed), changed);
    EXPECT_EQ(d.metadataOnlyCount(), metadata);
    EXPECT_EQ(d.count(RuleDifference::Kind::Enabled), enabled);
    EXPECT_EQ(d.count(RuleDifference::Kind::Disabled), disabled);
    EXPECT_FALSE(d.confLines.empty());
}
