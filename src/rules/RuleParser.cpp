/*
 * Turns one rules-file line into a RuleEntry of a policy group, and turns entries back into rule
 * text. FillRuleArrAt reads a leading '#' as the disabled flag, splits the header before '(' from
 * the options after it, and walks the options with ForEachOption. TakeOption sends the known
 * keywords to their fields and keeps every other option in Options. Comment lines collected in
 * policy.PendingComment are attached to a new entry and then cleared. Local sids raise NextSid,
 * and rules without a sid are numbered at once, or later by AssignMissingSids while DeferNewSids
 * is set.
 */
#include "rules/RuleParser.h"

#include <charconv>
#include <limits>

#include "app/EventLog.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RuleHooks.h"
#include "rules/TextHelpers.h"

namespace bw {

namespace {

// A whole decimal integer with an optional sign, nothing else.
bool ParseWholeNumber(std::string_view s, long long& out) {
    // from_chars does not accept a leading '+', so it is taken off here. "+12" gives 12, while
    // "12x" (p stops before end) and a lone "-" fail.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// ToLowerAscii in place, without a temporary string for each rule.
void AssignLower(std::string& field, std::string_view word) {
    field.assign(word);
    for (char& c : field)
        c = LowerAscii(c);
}

// Only spaces are removed; tabs stay.
void TrimInPlace(std::string& s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ')
        --e;
    s.resize(e);
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ')
        ++b;
    if (b) s.erase(0, b);
}

// The msg option's text: without "msg:", the quotes and an IDS number prefix.
std::string_view MsgText(std::string_view opt) {
    // opt is the whole option, e.g. msg:"WEB x" (size 11): substr(5, 5) drops the five leading
    // characters and the closing quote, giving WEB x. An option of five characters or fewer gives
    // empty text.
    std::string_view m = opt.size() > 5 ? opt.substr(5, opt.size() - 6) : std::string_view{};
    if (!m.empty() && m.front() == '"') m.remove_prefix(1);
    // A prefix such as IDS12/WEB/cmd keeps only the part between the first and second '/' (WEB);
    // with a single '/' everything after it is kept.
    if (m.starts_with("IDS")) {
        std::size_t first = m.find('/');
        if (first != std::string_view::npos) {
            std::size_t second = m.find('/', first + 1);
            m = second == std::string_view::npos ? m.substr(first + 1)
                                                 : m.substr(first + 1, second - first - 1);
        }
    }
    return m;
}

enum class Key { None, Msg, Reference, Classtype, Priority, Idmef, Sid, Rev, Other };

// The match is case-sensitive, so "MSG" counts as Other and is kept verbatim in Options. An option
// with nothing before its colon is None and is dropped.
Key KeyOf(std::string_view key) {
    if (key.empty()) return Key::None;
    if (key == "msg") return Key::Msg;
    if (key == "sid") return Key::Sid;
    if (key == "rev") return Key::Rev;
    if (key == "reference") return Key::Reference;
    if (key == "classtype") return Key::Classtype;
    if (key == "priority") return Key::Priority;
    if (key == "idmef") return Key::Idmef;
    return Key::Other;
}

// One option: its keyword, and everything after the keyword's colon (so URLs with ports and
// the like stay whole), both trimmed.
struct Option {
    // All three are views into the caller's option text and must not outlive it. Without a colon,
    // key is the whole option and value stays empty.
    std::string_view text, key, value;
    explicit Option(std::string_view opt) : text(opt) {
        std::size_t colon = opt.find(':');
        key = TrimSpacesView(opt.substr(0, colon));
        if (colon != std::string_view::npos) value = TrimSpacesView(opt.substr(colon + 1));
    }
};

// Calls fn with every option of the text after "(", trimmed, until fn returns false. Options end
// at ";", except where the piece ends with a backslash (an escaped semicolon): then the piece runs
// on into the next one. Text after the last ";" is an option too once the closing ")" is taken
// off: Snort reads "...; ack:0)" as ending in ack:0.
template <class Fn> void ForEachOption(std::string_view optText, Fn&& fn) {
    // Example: msg:"a\; b"; sid:5; ack:0) gives msg:"a\; b", then sid:5, then ack:0. Only the
    // first call's result can stop the walk; the value returned for the final piece is ignored.
    std::size_t start = 0, scan = 0;
    for (;;) {
        std::size_t semi = optText.find(';', scan);
        if (semi == std::string_view::npos) {
            std::string_view rest = TrimSpacesView(TrimCrView(optText.substr(start)));
            while (!rest.empty() && (rest.back() == '\t' || rest.back() == '\r'))
                rest.remove_suffix(1);
            // Only one ')' is removed, and "sid:5;)" leaves nothing, so no empty option is
            // reported.
            if (!rest.empty() && rest.back() == ')') rest.remove_suffix(1);
            rest = TrimSpacesView(rest);
            if (!rest.empty()) fn(rest);
            return;
        }
        scan = semi + 1;
        // Looking back over trailing spaces only keeps long runs of escaped semicolons linear.
        std::size_t last = semi;
        while (last > start && optText[last - 1] == ' ')
            --last;
        // The piece is not ended here: start stays put, and the next ';' closes a piece that
        // includes this escaped one.
        if (last > start && optText[last - 1] == '\\') continue;
        if (!fn(TrimSpacesView(optText.substr(start, semi - start)))) return;
        start = scan;
    }
}

bool ParseNumberIn(std::string_view s, long long lo, long long hi, long long& out) {
    return ParseWholeNumber(s, out) && out >= lo && out <= hi;
}

// overwrite is set when an existing entry is refilled; its Msg is then kept. Sid, Rev and gid
// values that are not whole numbers or are out of range leave the previous value.
void TakeOption(Policy& policy, RuleEntry& e, const Option& o, bool overwrite) {
    long long n;
    switch (KeyOf(o.key)) {
    case Key::None:
        return;
    case Key::Msg:
        if (!overwrite) e.Msg.assign(MsgText(o.text));
        return;
    case Key::Sid:
        if (ParseNumberIn(o.value, std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max(), n))
            e.Sid = static_cast<std::int32_t>(n);
        return;
    case Key::Rev:
        if (ParseNumberIn(o.value, std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max(), n))
            e.Rev = static_cast<std::int32_t>(n);
        return;
    case Key::Reference: {
        // The id is everything after the first comma, so URLs holding commas survive.
        std::size_t comma = o.value.find(',');
        RuleReference& r = e.References.emplace_back();
        AssignLower(r.System, TrimSpacesView(o.value.substr(0, comma)));
        if (comma != std::string_view::npos) r.Id.assign(TrimSpacesView(o.value.substr(comma + 1)));
        return;
    }
    case Key::Classtype: {
        std::string resolved = ResolveClasstype(policy, o.value);
        if (!resolved.empty()) e.Classtype = std::move(resolved);
        return;
    }
    case Key::Priority:
        e.Priority.assign(o.value);
        return;
    case Key::Idmef:
        e.Idmef.assign(o.value);
        return;
    case Key::Other:
        // gid is both parsed and kept in Options, so it is written back as it was read.
        if (o.key == "gid" && ParseNumberIn(o.value, 0, std::numeric_limits<std::int32_t>::max(), n))
            e.Gid = static_cast<std::int32_t>(n);
        // Options is only ever appended to here; for an entry being refilled, clearnode is what
        // empties it.
        e.Options.append(o.text);
        e.Options.append("; ");
        return;
    }
}

// Header words: one pair of spaces becomes one space (once, left to right), then a split at
// every single space. Tabs are ordinary characters.
void TakeHeader(RuleEntry& e, std::string_view header) {
    // An empty header leaves every field untouched.
    if (header.empty()) return;
    std::string h;
    h.reserve(header.size());
    // Example: a run of three spaces becomes two, so the split yields an empty word in that field.
    for (std::size_t i = 0; i < header.size(); ++i) {
        h.push_back(header[i]);
        if (header[i] == ' ' && i + 1 < header.size() && header[i + 1] == ' ') ++i;
    }
    std::string* fields[] = {&e.Action,    &e.Protocol, &e.SrcAddr, &e.SrcPort,
                             &e.Direction, &e.DstAddr,  &e.DstPort};
    std::string_view rest = h;
    // Words past the seventh are dropped. A header with fewer words leaves the remaining fields at
    // their previous values.
    for (std::size_t w = 0; w < 7; ++w) {
        std::size_t sp = rest.find(' ');
        std::string_view word = rest.substr(0, sp);
        if (w < 2)
            AssignLower(*fields[w], word);
        else
            fields[w]->assign(word);
        if (sp == std::string_view::npos) break;
        rest.remove_prefix(sp + 1);
    }
}

} // namespace

// The match is exact and case-sensitive; the first group with that name wins, and kNoGroup means
// none has it.
std::size_t FindGroup(const Policy& policy, std::string_view name) {
    const auto& groups = policy.Groups;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].Name.size() == name.size() && std::string_view(groups[i].Name) == name) return i;
    return kNoGroup;
}

std::int32_t TakeNextSid(Policy& policy) {
    // Pre-increment: with NextSid at N, the call returns N+1 and leaves N+1 stored.
    return ++policy.NextSid;
}

// First, NextSid is raised to the highest local sid anywhere in the policy, so a new number cannot
// collide with a rule read later in the file. Then each non-blank rule with Sid < 1 gets the next
// number, in group and rule order.
void AssignMissingSids(Policy& policy) {
    for (const RuleGroup& g : policy.Groups)
        for (const RuleEntry& e : g.Rules)
            if (e.Sid >= kLocalSidFirst && e.Sid <= kLocalSidLast && e.Sid > policy.NextSid)
                policy.NextSid = e.Sid;
    for (RuleGroup& g : policy.Groups)
        for (RuleEntry& e : g.Rules)
            if (e.Sid < 1 && !e.Msg.empty()) e.Sid = TakeNextSid(policy);
}

// Example: "note\n#x\n\n" becomes "## note\n#x\n\n". Plain lines get "## " and their trimmed text,
// lines already starting with '#' keep their indentation, and blank lines stay empty.
std::string CommentLines(std::string_view text) {
    std::string out;
    // Text of spaces only, without a line break, gives nothing, while a single "\n" gives one
    // empty line.
    if (TrimSpacesView(text).empty() && text.find('\n') == std::string_view::npos) return out;
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        line = TrimCrView(line);
        std::string_view t = TrimSpacesView(line);
        if (!t.empty() && t.front() != '#') {
            out += "## ";
            out.append(t);
        } else if (!t.empty()) {
            out.append(line);
        }
        out += '\n';
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

bool FillRuleArr(Policy& policy, std::string_view strGroup2, std::string_view strRule2, bool Bold,
                 std::optional<std::size_t> entry) {
    std::size_t g = FindGroup(policy, strGroup2);
    if (g == kNoGroup) return false;
    return FillRuleArrAt(policy, g, strRule2, Bold, entry);
}

// Returns false only for a group or entry index that is out of range. A read stopped because the
// editor closed still returns true.
bool FillRuleArrAt(Policy& policy, std::size_t groupIndex, std::string_view text, bool Bold,
                   std::optional<std::size_t> entry) {
    if (groupIndex >= policy.Groups.size()) return false;
    auto& rules = policy.Groups[groupIndex].Rules;

    // Enabled state and body.
    bool enabled = true;
    std::string_view body = TrimSpacesView(text);
    // All leading '#', spaces and tabs are stripped, so "# #alert tcp ..." is read as "alert tcp
    // ..." and marked disabled.
    if (body.starts_with("#")) {
        enabled = false;
        while (!body.empty() && (body.front() == '#' || body.front() == ' ' || body.front() == '\t'))
            body.remove_prefix(1);
    }

    // Target entry.
    const bool overwrite = entry.has_value();
    RuleEntry* e;
    if (entry) {
        if (*entry >= rules.size()) return false;
        e = &rules[*entry];
    } else if (rules.size() == 1 && rules.front().Msg.empty()) {
        // The first rule takes the blank entry's place, as a fresh entry: whatever an
        // unreadable line left there must not leak into it.
        e = &rules.front();
        *e = RuleEntry{};
    } else {
        e = &rules.emplace_back();
    }

    // A line without '(' has no options, so a new entry keeps an empty Msg and stays a blank
    // entry.
    std::size_t paren = body.find('(');
    std::string_view header = body.substr(0, paren);
    std::string_view optText = paren == std::string_view::npos ? std::string_view{} : body.substr(paren + 1);

    // TakeOption appends references, so when an entry is refilled they would otherwise be doubled.
    e->References.clear();
    // Size the other-options text once: most of a rule's text ends up there.
    std::size_t otherBytes = 0;
    ForEachOption(optText, [&](std::string_view opt) {
        Option o(opt);
        // The two extra bytes are the "; " that TakeOption appends after each option.
        if (KeyOf(o.key) == Key::Other) otherBytes += opt.size() + 2;
        return true;
    });
    e->Options.reserve(e->Options.size() + otherBytes);

    Prompter& prompter = policy.env.ask();
    bool stopped = false;
    ForEachOption(optText, [&](std::string_view opt) {
        // The editor is checked before every option. Once it has closed, the entry is left
        // part-filled: no header, flag, comment or sid is set, and PendingComment is not cleared.
        if (!prompter.editorOpen()) {
            stopped = true;
            return false;
        }
        TakeOption(policy, *e, Option(opt), overwrite);
        return true;
    });
    if (stopped) return true;

    e->Enabled = enabled;
    TakeHeader(*e, header);
    e->Bold = Bold;
    // Removes the trailing space left by the last "; ".
    TrimInPlace(e->Options);
    // A refilled entry keeps its own Comment, and the pending lines are dropped at the clear
    // below.
    if (!overwrite) e->Comment = CommentLines(policy.PendingComment);
    if (e->Sid >= kLocalSidFirst && e->Sid <= kLocalSidLast && e->Sid > policy.NextSid)
        policy.NextSid = e->Sid;
    // A rule read while a whole file is loaded gets its number once every local sid is known.
    if (e->Sid < 1 && !policy.DeferNewSids) e->Sid = TakeNextSid(policy);
    // Example: "a 1 <- b 2" becomes "b 2 -> a 1".
    if (e->Direction == "<-" && !policy.env.keepBackDirection) {
        std::swap(e->SrcAddr, e->DstAddr);
        std::swap(e->SrcPort, e->DstPort);
        e->Direction = "->";
    }
    policy.PendingComment.clear();
    // Only bold entries are logged, and only when a log is attached; the message names the rule by
    // its Msg.
    if (Bold && policy.env.log)
        policy.env.log->LogEvent((overwrite ? "Updated Rule: " : "Added Rule: ") + e->Msg, 2, "Information",
                                 true);
    return true;
}

// Resets only the fields that come from options that may be missing in the new text. Msg, header,
// Sid, Rev, Priority, Idmef and Comment are kept and are replaced only where the new text sets
// them.
void clearnode(Policy& policy, std::size_t groupIndex, std::size_t entryIndex) {
    if (groupIndex >= policy.Groups.size()) return;
    auto& rules = policy.Groups[groupIndex].Rules;
    if (entryIndex >= rules.size()) return;
    RuleEntry& e = rules[entryIndex];
    e.Classtype.clear();
    e.Options.clear();
    e.References.clear();
    e.Gid = 1; // it lives in Options, which the new text sets again
}

// Options are not written in the order they were read: msg comes first, then the other options,
// references, idmef, classtype, priority, sid and rev. Example: alert tcp any any -> any 80
// (msg:"X"; flow:established; sid:5; rev:2;).
void AppendFormattedRule(const RuleEntry& e, std::string& out) {
    if (e.Msg.empty()) return;
    std::string_view opts = TrimSpacesView(e.Options);
    out.reserve(out.size() + 64 + e.Action.size() + e.Protocol.size() + e.SrcAddr.size() + e.SrcPort.size() +
                e.Direction.size() + e.DstAddr.size() + e.DstPort.size() + e.Msg.size() + opts.size() +
                e.References.size() * 24 + e.Idmef.size() + e.Classtype.size() + e.Priority.size());
    // '#' comes directly before the action, with no space between them.
    if (!e.Enabled) out += '#';
    const std::string* header[] = {&e.Action,    &e.Protocol, &e.SrcAddr, &e.SrcPort,
                                   &e.Direction, &e.DstAddr,  &e.DstPort};
    bool first = true;
    for (const std::string* word : header) {
        // Empty header words are skipped, so no double spaces are written.
        if (word->empty()) continue;
        if (!first) out += ' ';
        out += *word;
        first = false;
    }
    out += " (msg:\"";
    out += e.Msg;
    out += "\"; ";
    if (!opts.empty()) {
        out += opts;
        out += ' ';
    }
    for (const auto& r : e.References) {
        // References with an empty system or id are left out.
        if (TrimSpacesView(r.System).empty() || TrimSpacesView(r.Id).empty()) continue;
        out += "reference:";
        out += r.System;
        out += ',';
        out += r.Id;
        out += "; ";
    }
    auto keyed = [&out](std::string_view key, std::string_view value) {
        out += key;
        out += value;
        out += "; ";
    };
    if (!e.Idmef.empty()) keyed("idmef:", e.Idmef);
    if (!e.Classtype.empty()) keyed("classtype:", e.Classtype);
    if (!e.Priority.empty()) keyed("priority:", e.Priority);
    // 16 characters hold any int32, a sign included. A Sid or Rev of 0 is left out, while negative
    // values are written.
    char num[16];
    if (e.Sid != 0) {
        auto r = std::to_chars(num, num + sizeof num, e.Sid);
        keyed("sid:", std::string_view(num, static_cast<std::size_t>(r.ptr - num)));
    }
    if (e.Rev != 0) {
        auto r = std::to_chars(num, num + sizeof num, e.Rev);
        keyed("rev:", std::string_view(num, static_cast<std::size_t>(r.ptr - num)));
    }
    // The text always ends in the space of a "; ", because Msg is not empty here, so that space
    // becomes the closing ')'.
    out.back() = ')';
}

// Returns empty text for a blank entry.
std::string FormatRule(const RuleEntry& entry) {
    std::string out;
    AppendFormattedRule(entry, out);
    return out;
}

} // namespace bw
