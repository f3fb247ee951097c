/*
 * Compares two snort.conf policies rule by rule and line by line. DiffPolicies loads both with
 * LoadPolicyForUpdate and indexes each policy's rules by gid:sid. It then classifies each id as
 * removed, changed, enabled, disabled or added, sorts the result by id and line-diffs the two conf
 * texts. ok is set only after both loads and both reads succeed, and error names the first
 * failure. The PolicyDifferences methods only render that result as a summary, printable lines,
 * JSON or CSV. DiffWithSnapshot rebuilds a snapshot in a work folder and passes both confs to
 * DiffPolicies.
 */
#include "update/PolicyDiff.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "app/AppSettings.h"
#include "app/TextFile.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"
#include "update/History.h"
#include "update/UpdateWorkflow.h"

namespace bw {

namespace {

using Kind = RuleDifference::Kind;

// Points into the Policy the index was built from, so an index is valid only while that Policy
// lives unchanged; DiffPolicies keeps both policies alive for the whole comparison.
struct Found {
    const RuleEntry* rule;
    const std::string* group;
};
using RuleIndex = std::map<std::pair<std::int32_t, std::int32_t>, Found>;

// Reads the policy named by conf as an update does, through a PolicyEntry that carries only the
// conf path, with the policy's env reset first; on failure error names conf and the caller stops.
bool Load(Policy& policy, const std::string& conf, std::string& error) {
    PolicyEntry entry;
    entry.Dir = conf;
    policy.env = PolicyEnv{nullptr, nullptr, nullptr, false};
    if (LoadPolicyForUpdate(policy, entry)) return true;
    error = "cannot read " + conf;
    return false;
}

// The first rule of each gid:sid; a repeated sid is one rule to Snort as well.
RuleIndex Index(const Policy& policy) {
    // emplace never replaces an existing key, which is what keeps the first rule of a gid:sid;
    // rules with sid 0 are not indexed, so they never appear in a difference.
    RuleIndex index;
    for (const RuleGroup& g : policy.Groups)
        for (const RuleEntry& r : g.Rules)
            if (r.Sid != 0) index.emplace(std::pair{r.Gid, r.Sid}, Found{&r, &g.Name});
    return index;
}

// The options with every metadata option left out: what Snort matches on.
std::string DetectionOptions(const std::string& options) {
    // Splits at each semicolon that no backslash precedes and strips the leading spaces of each
    // option. It keeps every option whose key is not metadata in any case; the key is the text
    // before the first colon, or the whole option when it has none. Example: content:"x";
    // metadata:service http; sid:1; gives content:"x";sid:1; so neither the spacing after
    // semicolons nor metadata edits make two rules differ.
    std::string out;
    std::size_t start = 0;
    while (start < options.size()) {
        std::size_t end = start;
        // An option ends at "; " not escaped by a backslash.
        while (end < options.size() && !(options[end] == ';' && (end == 0 || options[end - 1] != '\\')))
            ++end;
        std::string_view option = std::string_view(options).substr(start, end - start);
        while (!option.empty() && option.front() == ' ')
            option.remove_prefix(1);
        const std::size_t colon = option.find(':');
        const std::string key = TrimSpaces(option.substr(0, colon));
        // An empty option, as two semicolons in a row give, adds nothing.
        if (!option.empty() && !EqualsNoCase(key, "metadata")) {
            out.append(option);
            out += ';';
        }
        start = end + 1;
    }
    return out;
}

// True when the header fields and the options without metadata match; this decides whether a
// change is marked metadataOnly.
bool SameDetection(const RuleEntry& a, const RuleEntry& b) {
    return std::tie(a.Action, a.Protocol, a.SrcAddr, a.SrcPort, a.Direction, a.DstAddr, a.DstPort) ==
               std::tie(b.Action, b.Protocol, b.SrcAddr, b.SrcPort, b.Direction, b.DstAddr, b.DstPort) &&
           DetectionOptions(a.Options) == DetectionOptions(b.Options);
}

// Every listed field must match, the full option text included; Enabled is not among them, so
// toggling a rule alone is reported as enabled or disabled, not changed.
bool SameText(const RuleEntry& a, const RuleEntry& b) {
    return SameDetection(a, b) && a.Options == b.Options &&
           std::tie(a.Msg, a.Classtype, a.Priority, a.Idmef, a.Rev, a.References) ==
               std::tie(b.Msg, b.Classtype, b.Priority, b.Idmef, b.Rev, b.References);
}

// A plain line diff (longest common subsequence); for files too large for the table, the lines
// of each that the other lacks.
std::vector<std::string> LineDiff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Lines found only in a start with "- ", lines found only in b with "+ ".
    std::vector<std::string> out;
    const std::size_t n = a.size(), m = b.size();
    // Above 16 million cells, the (n+1)*(m+1) table of 32-bit lengths would take about 64 MB, so a
    // multiset match is used instead. Each line consumes one equal line of the other file, all "-"
    // lines come before all "+" lines, and a line that only moved is not reported.
    if (n * m > 16'000'000) {
        std::multiset<std::string> inA(a.begin(), a.end()), inB(b.begin(), b.end());
        for (const std::string& l : a)
            if (auto it = inB.find(l); it != inB.end())
                inB.erase(it);
            else
                out.push_back("- " + l);
        for (const std::string& l : b)
            if (auto it = inA.find(l); it != inA.end())
                inA.erase(it);
            else
                out.push_back("+ " + l);
        return out;
    }
    std::vector<std::uint32_t> len((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return len[i * (m + 1) + j]; };
    // at(i, j) holds the length of the longest common subsequence of a[i..] and b[j..]. The table
    // is filled from the ends backwards, so each cell needs only cells already computed.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::size_t i = 0, j = 0;
    // On a tie the walk drops from a, so a removed line is listed before the line that replaces
    // it. Example: for a = x, y and b = y, at(1,0) = 1 is not less than at(0,1) = 0, so "- x" is
    // written and y then matches.
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            ++i, ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            out.push_back("- " + a[i++]);
        } else {
            out.push_back("+ " + b[j++]);
        }
    }
    // Whatever remains of one side after the other runs out is all removed or all added.
    while (i < n)
        out.push_back("- " + a[i++]);
    while (j < m)
        out.push_back("+ " + b[j++]);
    return out;
}

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Added:
        return "added";
    case Kind::Removed:
        return "removed";
    case Kind::Changed:
        return "changed";
    case Kind::Enabled:
        return "enabled";
    case Kind::Disabled:
        return "disabled";
    }
    // Reached only for a value outside the enum's named kinds.
    return "";
}

// Policy files are single-byte text of no fixed encoding: bytes above 127 are written as the
// code points of the same number, so that the report is always valid UTF-8.
std::string JsonText(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string CsvCell(std::string_view s) {
    // A cell is quoted only when it holds a comma, quote, CR or LF, and each quote inside it is
    // doubled, so a"b becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Id(const RuleDifference& d) {
    return std::to_string(d.gid) + ":" + std::to_string(d.sid);
}

} // namespace

std::size_t PolicyDifferences::count(Kind kind) const {
    return static_cast<std::size_t>(std::count_if(
        rules.begin(), rules.end(), [kind](const RuleDifference& d) { return d.kind == kind; }));
}

// Counts only Changed entries, so the result never exceeds count(Kind::Changed).
std::size_t PolicyDifferences::metadataOnlyCount() const {
    return static_cast<std::size_t>(std::count_if(rules.begin(), rules.end(), [](const RuleDifference& d) {
        return d.kind == Kind::Changed && d.metadataOnly;
    }));
}

std::string PolicyDifferences::summary() const {
    auto n = [](std::size_t v) { return std::to_string(v); };
    return n(count(Kind::Added)) + " added, " + n(count(Kind::Removed)) + " removed, " +
           n(count(Kind::Changed)) + " changed (" + n(metadataOnlyCount()) + " only metadata), " +
           n(count(Kind::Enabled)) + " enabled, " + n(count(Kind::Disabled)) + " disabled; " +
           n(confLines.size()) + " snort.conf lines differ";
}

std::vector<std::string> PolicyDifferences::lines() const {
    std::vector<std::string> out;
    for (const RuleDifference& d : rules) {
        // A changed rule shows both revisions. Any other kind shows newRev, which for a removed
        // rule is its old revision, because make sets both revisions from the one rule it is
        // given.
        std::string line = std::string(KindName(d.kind)) + " " + Id(d);
        if (d.kind == Kind::Changed) {
            line += " rev " + std::to_string(d.oldRev) + " -> " + std::to_string(d.newRev);
            if (d.metadataOnly) line += " (only metadata)";
        } else {
            line += " rev " + std::to_string(d.newRev);
        }
        line += " [" + d.group + "] " + d.msg;
        out.push_back(std::move(line));
    }
    // Each conf line keeps the "- " or "+ " mark that LineDiff gave it.
    for (const std::string& l : confLines)
        out.push_back("snort.conf " + l);
    return out;
}

std::string PolicyDifferences::json() const {
    std::string out = "{\"summary\":{";
    out += "\"added\":" + std::to_string(count(Kind::Added));
    out += ",\"removed\":" + std::to_string(count(Kind::Removed));
    out += ",\"changed\":" + std::to_string(count(Kind::Changed));
    out += ",\"metadataOnly\":" + std::to_string(metadataOnlyCount());
    out += ",\"enabled\":" + std::to_string(count(Kind::Enabled));
    out += ",\"disabled\":" + std::to_string(count(Kind::Disabled));
    out += ",\"snortConfLines\":" + std::to_string(confLines.size()) + "},\n\"rules\":[";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const RuleDifference& d = rules[i];
        // Each element starts on its own line, with a comma before every element but the first.
        out += i ? ",\n" : "\n";
        out += "{\"kind\":\"" + std::string(KindName(d.kind)) + "\",\"gid\":" + std::to_string(d.gid) +
               ",\"sid\":" + std::to_string(d.sid) + ",\"oldRev\":" + std::to_string(d.oldRev) +
               ",\"newRev\":" + std::to_string(d.newRev) +
               ",\"metadataOnly\":" + (d.metadataOnly ? "true" : "false") +
               ",\"group\":" + JsonText(d.group) + ",\"msg\":" + JsonText(d.msg) + "}";
    }
    out += "],\n\"snortConf\":[";
    for (std::size_t i = 0; i < confLines.size(); ++i) {
        out += i ? ",\n" : "\n";
        // The first character of a LineDiff line is its side, and the text starts after that mark
        // and its space.
        out += "{\"side\":\"" + confLines[i].substr(0, 1) +
               "\",\"line\":" + JsonText(confLines[i].substr(2)) + "}";
    }
    return out + "]}\n";
}

std::string PolicyDifferences::csv() const {
    std::string out = "kind,gid,sid,old_rev,new_rev,metadata_only,group,text\n";
    for (const RuleDifference& d : rules)
        out += std::string(KindName(d.kind)) + "," + std::to_string(d.gid) + "," + std::to_string(d.sid) +
               "," + std::to_string(d.oldRev) + "," + std::to_string(d.newRev) + "," +
               (d.metadataOnly ? "yes" : "no") + "," + CsvCell(d.group) + "," + CsvCell(d.msg) + "\n";
    // A conf line fills only the kind and the last column. The seven commas leave the six columns
    // between them empty, matching the eight header columns.
    for (const std::string& l : confLines)
        out += std::string(l[0] == '-' ? "snort.conf-" : "snort.conf+") + ",,,,,,," + CsvCell(l.substr(2)) +
               "\n";
    return out;
}

const char* DifferenceKindName(RuleDifference::Kind kind) {
    return KindName(kind);
}

PolicyDifferences DiffPolicies(const std::string& confA, const std::string& confB) {
    PolicyDifferences out;
    Policy a, b;
    // The second policy is loaded only when the first one loads, so error holds the first failure
    // and ok stays false.
    if (!Load(a, confA, out.error) || !Load(b, confB, out.error)) return out;
    const RuleIndex ia = Index(a), ib = Index(b);

    // Both revisions, the message and the group come from the one rule given; for Changed the
    // caller then sets oldRev from the older rule.
    auto make = [](Kind kind, const std::pair<std::int32_t, std::int32_t>& id, const Found& f) {
        RuleDifference d;
        d.kind = kind;
        d.gid = id.first;
        d.sid = id.second;
        d.oldRev = d.newRev = f.rule->Rev;
        d.msg = f.rule->Msg;
        d.group = *f.group;
        return d;
    };
    // The first policy's ids are visited in gid:sid order. One id can yield both a Changed entry
    // and an Enabled or Disabled entry, pushed in that order.
    for (const auto& [id, old] : ia) {
        const auto it = ib.find(id);
        if (it == ib.end()) {
            out.rules.push_back(make(Kind::Removed, id, old));
            continue;
        }
        const Found& now = it->second;
        if (!SameText(*old.rule, *now.rule)) {
            RuleDifference d = make(Kind::Changed, id, now);
            d.oldRev = old.rule->Rev;
            d.metadataOnly = SameDetection(*old.rule, *now.rule);
            out.rules.push_back(std::move(d));
        }
        if (old.rule->Enabled != now.rule->Enabled)
            out.rules.push_back(make(now.rule->Enabled ? Kind::Enabled : Kind::Disabled, id, now));
    }
    // Added entries are pushed after all others. The stable sort then places them by id and keeps
    // Changed before Enabled or Disabled for the same id.
    for (const auto& [id, now] : ib)
        if (!ia.contains(id)) out.rules.push_back(make(Kind::Added, id, now));
    std::stable_sort(out.rules.begin(), out.rules.end(),
                     [](const RuleDifference& x, const RuleDifference& y) {
                         return std::tie(x.gid, x.sid) < std::tie(y.gid, y.sid);
                     });

    // The conf texts are read again as plain files; a read failure leaves the rule differences
    // filled but ok false.
    std::string textA, textB;
    if (!ReadWholeFile(confA, textA, &out.error) || !ReadWholeFile(confB, textB, &out.error)) return out;
    out.confLines = LineDiff(SplitLines(textA, true), SplitLines(textB, true));
    out.ok = true;
    return out;
}

PolicyDifferences DiffWithSnapshot(const std::string& conf, const std::string& snapshot,
                                   const std::string& work) {
    // SnapshotAsFolder reports failure as a non-empty reason, which becomes the error of an
    // otherwise empty result.
    if (std::string why = SnapshotAsFolder(DirOfConf(conf), snapshot, work); !why.empty()) {
        PolicyDifferences failed;
        failed.error = why;
        return failed;
    }
    // The current conf is the first side, and the snapshot's copy in work, under the same file
    // name, is the second; so a rule that only the snapshot holds counts as added.
    return DiffPolicies(conf,
                        (std::filesystem::path(work) / std::filesystem::path(conf).filename()).string());
}

} // namespace bw
