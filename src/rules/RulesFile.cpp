#include "rules/RulesFile.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RuleHooks.h"
#include "rules/RuleParser.h"
#include "rules/TextHelpers.h"

namespace bw {

namespace {

constexpr std::string_view kCopyrightLine =
    "# Rules in the Snort rule language, Copyright (C) Martin Roesch and the Snort authors; "
    "file laid out by Brackwell";

std::string JoinDir(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// A local path in the Windows form: a drive letter or backslashes.
bool IsWindowsStyle(std::string_view dir) {
    if (dir.find('\\') != std::string_view::npos) return true;
    return dir.size() >= 2 && dir[1] == ':' &&
           ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z'));
}

// The system's general date format as a United States locale shows it: 3/22/2005 10:15:32 PM.
std::string GeneralDateNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                  hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

std::size_t CountOccurrences(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(part); pos != std::string_view::npos;
         pos = text.find(part, pos + part.size()))
        ++n;
    return n;
}

} // namespace

std::string GroupNameOf(std::string_view includeName) {
    std::string_view s = TrimSpacesView(includeName);
    if (std::size_t sep = s.find_last_of("\\/"); sep != std::string_view::npos) s.remove_prefix(sep + 1);
    if (s.size() <= 6) return {};
    return TrimSpaces(s.substr(0, s.size() - 6));
}

namespace {

// Whether a commented line is a rule switched off, rather than prose or a sample: a word, a "("
// and both msg and sid. Truncated samples without a sid ("### alert ... rev:2;)") stay comments.
bool IsCommentedRule(std::string_view t) {
    while (!t.empty() && (t.front() == '#' || t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    if (t.empty() || !((t.front() >= 'a' && t.front() <= 'z') || (t.front() >= 'A' && t.front() <= 'Z')))
        return false;
    std::size_t paren = t.find('(');
    if (paren == std::string_view::npos) return false;
    std::string_view opts = t.substr(paren);
    return opts.find("msg:") != std::string_view::npos && opts.find("sid:") != std::string_view::npos;
}

// The five lines WriteGroup puts on top, recognised so that they are not kept as the first rule's
// comment and written twice. Returns how many lines they take (0 when the file has no such header).
std::size_t OwnHeaderLines(const std::vector<std::string_view>& lines, std::string& modified) {
    if (lines.size() < 5) return 0;
    auto line = [&](std::size_t i) {
        std::string_view l = lines[i];
        if (l.ends_with('\r')) l.remove_suffix(1);
        return l;
    };
    if (line(0) != kCopyrightLine || !line(1).starts_with("#Group   : ") ||
        !line(2).starts_with("#Modified:") || line(3) != "#-----------------------" || line(4) != "#")
        return 0;
    modified = TrimSpaces(line(2).substr(10));
    return 5;
}

} // namespace

GroupReadResult ReadRulesGroup(Policy& policy, const std::string& includeName, bool included,
                               RulesFileSource source) {
    // Directory part and file name. A mixed path (backslashes, then slashes) keeps both parts.
    // Blanks around the name (an include line's trailing blanks) are not part of the file name.
    std::string_view s = TrimSpacesView(includeName);
    std::string dir;
    std::string_view file = s;
    if (std::size_t bs = s.rfind('\\'); bs != std::string_view::npos) {
        dir.assign(s.substr(0, bs + 1));
        file = s.substr(bs + 1);
    }
    if (std::size_t sl = file.rfind('/'); sl != std::string_view::npos) {
        dir.append(file.substr(0, sl + 1));
        file = file.substr(sl + 1);
    }
    const std::string name = GroupNameOf(file);
    if (name.empty()) return GroupReadResult::NotRead;
    if (FindGroup(policy, name) != kNoGroup) return GroupReadResult::AlreadyLoaded;

    // Include lines name paths on the sensor: the local copy lives in the policy directory under
    // its bare name. A path picked in a file dialog is local and is read as it stands; a Windows
    // local path is read from there when that file exists.
    std::string path;
    if (source == RulesFileSource::LocalPath) {
        path = s;
    } else if (!dir.empty() && IsWindowsStyle(dir)) {
        std::string local = dir + std::string(file);
        std::error_code ec;
        path = std::filesystem::is_regular_file(local, ec) ? local : JoinDir(policy.PolicyDir, file);
    } else {
        path = JoinDir(policy.PolicyDir, file);
    }

    std::string text;
    if (!ReadWholeFile(path, text)) return GroupReadResult::NotRead;

    RuleGroup& added = policy.Groups.emplace_back();
    added.Name = name;
    added.BaseDir = source == RulesFileSource::LocalPath ? std::string() : dir;
    added.Included = included;
    const std::size_t gi = policy.Groups.size() - 1;
    Prompter& prompter = policy.env.ask();
    prompter.processEvents();

    // Every rule line holds "msg:", so this bounds the rules without a second model of the file.
    policy.Groups[gi].Rules.reserve(CountOccurrences(text, "msg:"));

    policy.Groups[gi].Eol = LineEndingOf(text);
    std::vector<std::string_view> lines = SplitAtLf(text);
    if (!lines.empty() && lines.back().empty()) lines.pop_back(); // the final line break ends a line
    std::string modified;
    const std::size_t first = OwnHeaderLines(lines, modified);
    policy.Groups[gi].Modified = modified;

    const bool deferOuter = policy.DeferNewSids;
    policy.DeferNewSids = true;
    std::string comment;    // verbatim lines waiting for the next rule
    std::string pending;    // an active rule continued over lines ending in a backslash
    std::string pendingRaw; // its lines as they stand, kept should they not make a rule
    // raw: the line(s) as they stand, kept as a comment should the text not make a rule with a msg
    // (the writer has nothing to write for such an entry).
    auto addRule = [&](std::string& ruleText, std::string_view raw) {
        ResolveRuleVars(policy, ruleText);
        policy.PendingComment.clear();
        auto& rules = policy.Groups[gi].Rules;
        const std::size_t before = rules.size();
        FillRuleArrAt(policy, gi, ruleText, false);
        if (rules.size() > before && rules.back().Msg.empty()) {
            rules.pop_back();
            comment.append(raw);
            if (!raw.ends_with('\n')) comment += '\n';
            return;
        }
        if (rules.size() > before) rules.back().Comment = std::move(comment);
        comment.clear();
    };
    auto flushPending = [&] {
        if (pending.find("msg:") != std::string::npos)
            addRule(pending, pendingRaw);
        else
            comment += pendingRaw;
        pending.clear();
        pendingRaw.clear();
    };
    for (std::size_t n = first; n < lines.size(); ++n) {
        if (!prompter.editorOpen()) break;
        std::string_view raw = lines[n];
        while (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view t = TrimSpacesView(raw);
        const bool continued = !t.empty() && t.back() == '\\';
        if (!pendingRaw.empty()) {
            pendingRaw.append(raw);
            pendingRaw += '\n';
            pending.append(continued ? t.substr(0, t.size() - 1) : t);
            if (!continued) flushPending();
            continue;
        }
        if (continued && t.front() != '#') {
            pending.assign(t.substr(0, t.size() - 1));
            pendingRaw.assign(raw);
            pendingRaw += '\n';
            continue;
        }
        const bool isRule =
            !t.empty() && (t.front() == '#' ? IsCommentedRule(t) : t.find("msg:") != std::string_view::npos);
        if (isRule) {
            std::string ruleText(t);
            addRule(ruleText, raw);
        } else {
            comment.append(raw);
            comment += '\n';
        }
    }
    if (!pendingRaw.empty()) flushPending();
    policy.Groups[gi].TrailingComment = std::move(comment);
    policy.PendingComment.clear();
    policy.DeferNewSids = deferOuter;
    if (!deferOuter) AssignMissingSids(policy);
    return GroupReadResult::Added;
}

bool WriteGroup(Policy& policy, std::size_t index, std::string* error) {
    if (index >= policy.Groups.size()) {
        if (error) *error = "no group " + std::to_string(index);
        return false;
    }
    const RuleGroup& g = policy.Groups[index];
    std::vector<std::string> lines;
    lines.reserve(5 + g.Rules.size() + g.Rules.size() / 4);
    lines.emplace_back(kCopyrightLine);
    lines.push_back("#Group   : " + g.Name);
    lines.push_back("#Modified: " + GeneralDateNow());
    lines.emplace_back("#-----------------------");
    lines.emplace_back("#");
    auto verbatim = [&lines](std::string_view block) {
        std::size_t start = 0;
        while (start < block.size()) {
            std::size_t nl = block.find('\n', start);
            if (nl == std::string_view::npos) nl = block.size();
            lines.emplace_back(block.substr(start, nl - start));
            start = nl + 1;
        }
    };
    for (const RuleEntry& e : g.Rules) {
        verbatim(e.Comment);
        if (!e.Msg.empty()) AppendFormattedRule(e, lines.emplace_back());
    }
    verbatim(g.TrailingComment);
    const std::string path = JoinDir(policy.PolicyDir, g.Name + ".rules");
    const std::string text = JoinLines(lines, g.Eol.value_or(policy.eol()));
    // An unchanged group keeps its file, and with it the date it was last changed.
    if (SameButForDateLine(path, text, "#Modified: ")) return true;
    return WriteFileAtomic(path, text, error);
}

} // namespace bw
