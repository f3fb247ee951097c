/*
 * Records the rule changes of a merge or update, counted per kind, and turns them into a one-line
 * summary, per-change lines, and CSV or JSON reports for one policy or several. ChangeSet::add
 * updates the per-kind counts and the tally of removed rules switched off together with the change
 * list, so the summary and report counts need no rescan except for detection changes.
 * DetectionChanged decides whether a rule's matching logic differs: it compares the headers, then
 * option lists with the metadata options dropped. The CSV and JSON writers share row and body
 * helpers, and the multi-policy forms add a policy column or a wrapper.
 */
#include "update/ChangeSet.h"

#include <cstdio>
#include <string_view>

#include "app/TextFile.h"
#include "rules/RuleModel.h"
#include "rules/TextHelpers.h"

namespace bw {

namespace {

// Indexed by the ChangeKind value, so this order must follow the enum and the count must stay
// kChangeKindCount; KeyName derives the JSON count keys from these words.
constexpr const char* kKindNames[kChangeKindCount] = {"added",
                                                      "updated",
                                                      "moved",
                                                      "removed",
                                                      "enabled by tuning",
                                                      "disabled by tuning",
                                                      "enabled for flowbits"};

// The options that only describe a rule; DetectionOptions drops them, so a change limited to these
// compares as metadata only.
bool IsMetadataKey(std::string_view key) {
    for (std::string_view k : {"msg", "reference", "classtype", "priority", "rev", "metadata", "sid", "gid"})
        if (key == k) return true;
    return false;
}

// The detection options of a rule's Options text, each as "key:value" with the blanks around
// both taken off, in order. A ";" after a backslash belongs to the option.
std::vector<std::string> DetectionOptions(std::string_view options) {
    std::vector<std::string> out;
    std::size_t start = 0, scan = 0;
    for (;;) {
        // scan moves past every ';' found while start stays at the beginning of the current
        // option, so an escaped ';' just extends the option to the next one.
        const std::size_t semi = options.find(';', scan);
        const bool last = semi == std::string_view::npos;
        if (!last) {
            scan = semi + 1;
            std::size_t end = semi;
            while (end > start && options[end - 1] == ' ')
                --end;
            if (end > start && options[end - 1] == '\\') continue;
        }
        // The last piece runs to the end of the text; a trailing ';' leaves it empty, and empty
        // pieces are skipped.
        const std::string_view piece =
            TrimSpacesView(options.substr(start, last ? std::string_view::npos : semi - start));
        if (!piece.empty()) {
            const std::size_t colon = piece.find(':');
            const std::string_view key = TrimSpacesView(piece.substr(0, colon));
            // Example: msg:"x"; content: "a\;b" ; nocase; yields content:"a\;b" and nocase. Key
            // and value are trimmed, msg is dropped, and an option with no colon is kept as its
            // bare key.
            if (!IsMetadataKey(key)) {
                std::string norm(key);
                if (colon != std::string_view::npos) {
                    norm += ':';
                    norm += TrimSpacesView(piece.substr(colon + 1));
                }
                out.push_back(std::move(norm));
            }
        }
        if (last) return out;
        start = scan;
    }
}

// Quoting is needed for the separator, a quote, a line break, or a blank at either end that a
// reader might trim.
bool NeedsCsvQuotes(std::string_view s) {
    return s.find_first_of(",\"\r\n") != std::string_view::npos ||
           (!s.empty() && (s.front() == ' ' || s.back() == ' '));
}

void AppendCsv(std::string& out, std::string_view s) {
    if (!NeedsCsvQuotes(s)) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        // A quote inside a quoted field is doubled, so say "x" is written as "say ""x""".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Checks only the shape of each multi-byte sequence: a lead byte of the form 110xxxxx, 1110xxxx or
// 11110xxx must be followed by that many 10xxxxxx bytes, and any other byte of 0x80 or above
// fails.
bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t follow = 0;
        if (c < 0x80)
            continue;
        else if ((c & 0xE0) == 0xC0)
            follow = 1;
        else if ((c & 0xF0) == 0xE0)
            follow = 2;
        else if ((c & 0xF8) == 0xF0)
            follow = 3;
        else
            return false;
        // A sequence cut off by the end of the text fails, e.g. a lone 0xC3 as the final byte.
        if (i + follow >= s.size()) return false;
        for (; follow > 0; --follow)
            if ((static_cast<unsigned char>(s[++i]) & 0xC0) != 0x80) return false;
    }
    return true;
}

// A JSON string. Text that is not UTF-8 (a rules file in a single-byte encoding) is read as
// Latin-1, so that the document stays valid.
void AppendJsonString(std::string& out, std::string_view s) {
    // The check is made once for the whole string, so a single invalid byte makes every high byte
    // in it escaped.
    const bool utf8 = ValidUtf8(s);
    out += '"';
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        char buf[8];
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || (c >= 0x80 && !utf8)) {
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// NotCompared gives empty text, which CSV writes as an empty field; the JSON writer writes null
// instead and does not call this for it.
const char* DetectionName(DetectionChange d) {
    switch (d) {
    case DetectionChange::Changed:
        return "changed";
    case DetectionChange::MetadataOnly:
        return "metadata only";
    case DetectionChange::NotCompared:
        break;
    }
    return "";
}

// JSON keys use underscores: "enabled by tuning" becomes "enabled_by_tuning".
std::string KeyName(ChangeKind k) {
    std::string s = ChangeKindName(k);
    for (char& c : s)
        if (c == ' ') c = '_';
    return s;
}

} // namespace

// kind must be one of the enum values; the array is indexed without a check.
const char* ChangeKindName(ChangeKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

void ChangeSet::add(RuleChange change) {
    ++m_counts[static_cast<std::size_t>(change.Kind)];
    // Only a removed rule that was enabled and is now disabled counts toward disabledRemoved; a
    // removed rule left enabled, or already off, does not.
    if (change.Kind == ChangeKind::Removed && change.WasEnabled && !change.Enabled) ++m_disabledRemoved;
    changes.push_back(std::move(change));
}

void ChangeSet::clear() {
    changes.clear();
    // The counts are reset with the list so the two stay in step.
    m_counts = {};
    m_disabledRemoved = 0;
}

bool ChangeSet::changesRules() const {
    // Removed entries alone change nothing, since such rules are left as they were unless they
    // were switched off, which m_disabledRemoved counts.
    for (std::size_t k = 0; k < kChangeKindCount; ++k)
        if (k != static_cast<std::size_t>(ChangeKind::Removed) && m_counts[k] > 0) return true;
    return m_disabledRemoved > 0;
}

bool DetectionChanged(const RuleEntry& a, const RuleEntry& b) {
    // Any difference in a header field is a detection change, whatever the options.
    if (a.Action != b.Action || a.Protocol != b.Protocol || a.SrcAddr != b.SrcAddr ||
        a.SrcPort != b.SrcPort || a.Direction != b.Direction || a.DstAddr != b.DstAddr ||
        a.DstPort != b.DstPort)
        return true;
    // Identical option text skips the parse. Otherwise the order of detection options matters, but
    // spacing around keys and values does not, and neither do metadata options, so a change from
    // rev:4 to rev:5 alone gives false.
    if (a.Options == b.Options) return false;
    return DetectionOptions(a.Options) != DetectionOptions(b.Options);
}

std::string ChangeSetSummary(const ChangeSet& set) {
    std::string s;
    for (std::size_t k = 0; k < kChangeKindCount; ++k) {
        const ChangeKind kind = static_cast<ChangeKind>(k);
        const int n = set.count(kind);
        if (n == 0) continue;
        if (!s.empty()) s += ", ";
        s += std::to_string(n) + " " + ChangeKindName(kind);
        // Updated and moved entries report how many had a detection change, found by a scan of the
        // change list; removed ones report disabledRemoved, e.g. "3 added, 2 updated (1 detection
        // changed), 1 removed (0 disabled)".
        if (kind == ChangeKind::Updated || kind == ChangeKind::Moved) {
            int detecting = 0;
            for (const RuleChange& c : set.changes)
                if (c.Kind == kind && c.Detection == DetectionChange::Changed) ++detecting;
            s += " (" + std::to_string(detecting) + " detection changed)";
        } else if (kind == ChangeKind::Removed) {
            s += " (" + std::to_string(set.disabledRemoved()) + " disabled)";
        }
    }
    return s.empty() ? "no changes" : s;
}

std::string ChangeLine(const RuleChange& c) {
    std::string s =
        std::string(ChangeKindName(c.Kind)) + " " + std::to_string(c.Gid) + ":" + std::to_string(c.Sid);
    // A moved rule is updated in its current group, so Group is named twice: "moved 1:2003 from
    // web-misc to web-attacks (stays in web-misc)".
    if (c.Kind == ChangeKind::Moved)
        s += " from " + c.Group + " to " + c.SetGroup + " (stays in " + c.Group + ")";
    else
        s += " in " + c.Group;
    // Only updated and moved rules have an old revision to show; the others print NewRev alone.
    if (c.Kind == ChangeKind::Updated || c.Kind == ChangeKind::Moved)
        s += ", rev " + std::to_string(c.OldRev) + " -> " + std::to_string(c.NewRev);
    else
        s += ", rev " + std::to_string(c.NewRev);
    if (c.Detection == DetectionChange::Changed)
        s += ", detection changed";
    else if (c.Detection == DetectionChange::MetadataOnly)
        s += ", metadata only";
    s += c.Enabled ? ", enabled: " : ", disabled: ";
    return s + c.Msg;
}

namespace {

// The column order here must match the field order that AppendCsvRows writes.
constexpr const char* kCsvHeader =
    "kind,gid,sid,msg,classtype,group,set_group,old_rev,new_rev,detection,was_enabled,"
    "enabled\n";

void AppendCsvRows(std::string& out, const ChangeSet& set, const std::string* policy) {
    // The reservation is an estimate of bytes per row, not a limit.
    out.reserve(out.size() + set.changes.size() * 96);
    for (const RuleChange& c : set.changes) {
        // The multi-policy report passes the policy name, which becomes the leading column its
        // header adds.
        if (policy) {
            AppendCsv(out, *policy);
            out += ',';
        }
        out += ChangeKindName(c.Kind);
        out += ',' + std::to_string(c.Gid) + ',' + std::to_string(c.Sid) + ',';
        AppendCsv(out, c.Msg);
        out += ',';
        AppendCsv(out, c.Classtype);
        out += ',';
        AppendCsv(out, c.Group);
        out += ',';
        AppendCsv(out, c.SetGroup);
        out += ',' + std::to_string(c.OldRev) + ',' + std::to_string(c.NewRev) + ',';
        out += DetectionName(c.Detection);
        out += c.WasEnabled ? ",yes" : ",no";
        out += c.Enabled ? ",yes\n" : ",no\n";
    }
}

// "counts" and "changes" of one set, each change on a line of its own at the given indent.
void AppendJsonBody(std::string& out, const ChangeSet& set, const std::string& indent) {
    // Every kind is written, zero counts included, each followed by ", ", so disabled_removed can
    // close the object without a trailing comma.
    out += indent + "\"counts\": {";
    for (std::size_t k = 0; k < kChangeKindCount; ++k)
        out += "\"" + KeyName(static_cast<ChangeKind>(k)) +
               "\": " + std::to_string(set.count(static_cast<ChangeKind>(k))) + ", ";
    out +=
        "\"disabled_removed\": " + std::to_string(set.disabledRemoved()) + "},\n" + indent + "\"changes\": [";
    out.reserve(out.size() + set.changes.size() * 200);
    bool first = true;
    for (const RuleChange& c : set.changes) {
        out += first ? "\n" : ",\n";
        out += indent + "  {\"kind\": \"";
        first = false;
        out += ChangeKindName(c.Kind);
        out +=
            "\", \"gid\": " + std::to_string(c.Gid) + ", \"sid\": " + std::to_string(c.Sid) + ", \"msg\": ";
        AppendJsonString(out, c.Msg);
        out += ", \"classtype\": ";
        AppendJsonString(out, c.Classtype);
        out += ", \"group\": ";
        AppendJsonString(out, c.Group);
        out += ", \"set_group\": ";
        AppendJsonString(out, c.SetGroup);
        out += ", \"old_rev\": " + std::to_string(c.OldRev) + ", \"new_rev\": " + std::to_string(c.NewRev);
        out += ", \"detection\": ";
        if (c.Detection == DetectionChange::NotCompared)
            out += "null";
        else
            AppendJsonString(out, DetectionName(c.Detection));
        out += c.WasEnabled ? ", \"was_enabled\": true" : ", \"was_enabled\": false";
        out += c.Enabled ? ", \"enabled\": true}" : ", \"enabled\": false}";
    }
    // An empty change list gives "[]"; otherwise the closing bracket goes on its own line at the
    // indent.
    out += first ? "]" : "\n" + indent + "]";
}

} // namespace

std::string ChangeSetCsv(const ChangeSet& set) {
    std::string out = kCsvHeader;
    AppendCsvRows(out, set, nullptr);
    return out;
}

std::string ChangeSetJson(const ChangeSet& set) {
    std::string out = "{\n";
    AppendJsonBody(out, set, "  ");
    return out + "\n}\n";
}

std::string ChangeSetCsv(const std::vector<NamedChangeSet>& sets) {
    // The rows of all sets follow one header; entries with a null set add nothing.
    std::string out = std::string("policy,") + kCsvHeader;
    for (const NamedChangeSet& n : sets)
        if (n.set) AppendCsvRows(out, *n.set, &n.policy);
    return out;
}

std::string ChangeSetJson(const std::vector<NamedChangeSet>& sets) {
    std::string out = "{\"policies\": [";
    bool first = true;
    for (const NamedChangeSet& n : sets) {
        // Null sets are skipped before first is cleared, so they add no comma, and a list with no
        // sets gives {"policies": []}.
        if (!n.set) continue;
        out += first ? "\n  {\"policy\": " : ",\n  {\"policy\": ";
        first = false;
        AppendJsonString(out, n.policy);
        out += ",\n";
        AppendJsonBody(out, *n.set, "    ");
        out += "}";
    }
    return out + (first ? "]}\n" : "\n]}\n");
}

std::optional<ReportFormat> ReportFormatOf(const std::string& path) {
    // Only the extension decides, in any case: "Report.CSV" gives Csv, and "report.txt" gives
    // nullopt.
    const std::string lower = ToLowerAscii(path);
    if (lower.ends_with(".json")) return ReportFormat::Json;
    if (lower.ends_with(".csv")) return ReportFormat::Csv;
    return std::nullopt;
}

} // namespace bw
