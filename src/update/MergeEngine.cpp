#include "update/MergeEngine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <unordered_map>

#include "app/App.h"
#include "app/TextFile.h"
#include "app/Version.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RuleHooks.h"
#include "rules/RuleParser.h"
#include "rules/TextHelpers.h"
#include "snortconf/SideFiles.h"
#include "update/UpdateLocations.h"

namespace bw {

namespace {

bool StartsWith(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}
bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

std::string DropOneCr(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return std::string(s);
}

// A whole number after "key:", blanks around it allowed; 0 when it is not one or out of range.
template <typename T> T NumberAfterColon(std::string_view piece) {
    std::string_view v = piece.substr(piece.find(':') + 1);
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return 0;
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) return 0;
    return static_cast<T>(n);
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The message the parser takes from a rule line's msg option; empty when the line has none, so
// that it would only make a blank entry. A rule replaced in place must carry the new message,
// which the in-place parse does not take.
std::string LineMsg(std::string_view line) {
    std::size_t paren = line.find('(');
    if (paren == std::string_view::npos) return {};
    std::string_view opts = line.substr(paren + 1);
    std::string_view msg;
    std::size_t start = 0, scan = 0;
    for (;;) {
        std::size_t semi = opts.find(';', scan);
        if (semi == std::string_view::npos) break;
        std::string_view piece = TrimView(opts.substr(start, semi - start));
        scan = semi + 1;
        if (!piece.empty() && piece.back() == '\\') continue;
        start = scan;
        std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos || TrimView(piece.substr(0, colon)) != "msg") continue;
        std::string_view m = piece.size() > 5 ? piece.substr(5, piece.size() - 6) : std::string_view{};
        if (!m.empty() && m.front() == '"') m.remove_prefix(1);
        if (StartsWith(m, "IDS")) {
            std::size_t first = m.find('/');
            if (first != std::string_view::npos) {
                std::size_t second = m.find('/', first + 1);
                m = second == std::string_view::npos ? m.substr(first + 1)
                                                     : m.substr(first + 1, second - first - 1);
            }
        }
        msg = m;
    }
    return std::string(msg);
}

// The positions of a group's rules by sid, in group order: the same answers as scanning the
// group from first to last. The rules the group holds when the merge starts are a sorted list;
// rules the merge appends come after all of them, so they are searched second.
class SidIndex {
  public:
    explicit SidIndex(const RuleGroup& g) {
        m_sorted.reserve(g.Rules.size());
        for (std::size_t i = 0; i < g.Rules.size(); ++i)
            m_sorted.emplace_back(g.Rules[i].Sid, i);
        std::sort(m_sorted.begin(), m_sorted.end());
    }
    struct Match {
        bool current = false;
        std::size_t update = kNone;
    };
    static constexpr std::size_t kNone = std::size_t(-1);
    // The first rule of the sid with a lower rev is the one to replace; without one, a rule of
    // the sid with an equal or higher rev makes the line current.
    Match find(const RuleGroup& g, std::int32_t sid, std::int32_t rev) const {
        Match m;
        if (sid == 0) return m;
        auto visit = [&](std::size_t pos) {
            if (g.Rules[pos].Rev >= rev) {
                m.current = true;
                return false;
            }
            m = {false, pos};
            return true;
        };
        auto lo =
            std::lower_bound(m_sorted.begin(), m_sorted.end(), std::pair<std::int32_t, std::size_t>(sid, 0));
        for (; lo != m_sorted.end() && lo->first == sid; ++lo)
            if (visit(lo->second)) return m;
        if (auto it = m_appended.find(sid); it != m_appended.end())
            for (std::size_t pos : it->second)
                if (visit(pos)) return m;
        return m;
    }
    void add(std::int32_t sid, std::size_t pos) { m_appended[sid].push_back(pos); }
    // The lone blank entry a first rule takes the place of.
    void removeFirst() {
        std::erase_if(m_sorted, [](const auto& e) { return e.second == 0; });
    }

  private:
    std::vector<std::pair<std::int32_t, std::size_t>> m_sorted;
    std::unordered_map<std::int32_t, std::vector<std::size_t>> m_appended;
};

std::string LastSeparatorDir(const std::string& path) {
    std::size_t p = path.find_last_of('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Parses with the parser's own log entries suppressed (update mode logs no rule).
bool ParseInto(Policy& policy, std::size_t group, std::string_view line, std::string_view index,
               bool logRules) {
    EventLog* saved = policy.env.log;
    if (!logRules) policy.env.log = nullptr;
    bool ok = FillRuleArrAt(policy, group, line, true, index);
    policy.env.log = saved;
    return ok;
}

// The editor-mode handling of "include x.config" and "var" lines of a rule set's configuration.
void MergeConfLine(App& app, Policy& policy, const std::string& line, const std::string& ruleSetDir,
                   const MergeHooks& hooks) {
    if (line.size() >= 7 && ToUpperAscii(line.substr(0, 7)) == "INCLUDE" &&
        ToUpperAscii(line.substr(line.size() - 7)) == ".CONFIG") {
        std::vector<std::string> words;
        std::size_t s = 0;
        while (s <= line.size()) {
            std::size_t e = line.find(' ', s);
            if (e == std::string::npos) e = line.size();
            words.push_back(line.substr(s, e - s));
            s = e + 1;
        }
        if (words.size() >= 2 && !words[1].empty())
            FillClass(policy, words[1], ruleSetDir, app.settings.MergeClass);
        return;
    }
    if (line.size() >= 4 && ToLowerAscii(line.substr(0, 4)) == "var ") {
        // The name is the second blank-separated piece; two blanks after "var" leave none.
        std::string rest = line.substr(4);
        std::size_t sp = rest.find(' ');
        std::string name = rest.substr(0, sp);
        if (name.empty()) return;
        for (const auto& v : policy.Config.Variables)
            if (v.Name == name) return;
        std::string value = sp == std::string::npos ? std::string() : TrimSpaces(rest.substr(sp + 1));
        if (hooks.addVariable) hooks.addVariable(policy, name, value);
    }
}

} // namespace

std::string MergeSummary(const MergeCounts& c) {
    if (!c.changed()) return "No new rules found";
    return "Added " + std::to_string(c.added) + " New Rules, Updated " + std::to_string(c.updated) + " Rules";
}

SidRev ReadSidRev(std::string_view line) {
    SidRev r;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(';', start);
        if (end == std::string_view::npos) end = line.size();
        std::string_view piece = line.substr(start, end - start);
        start = end + 1;
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        if (StartsWith(piece, "sid:"))
            r.sid = NumberAfterColon<std::int32_t>(piece);
        else if (StartsWith(piece, "rev:"))
            r.rev = NumberAfterColon<std::int32_t>(piece);
    }
    return r;
}

std::vector<std::string> MergeRulesFileList(const std::vector<std::string>& confLines, MergeMode mode,
                                            bool eRules) {
    std::vector<std::string> names;
    for (const auto& raw : confLines) {
        std::string line = TrimSpaces(DropOneCr(raw));
        // Commented-out include lines count like active ones.
        if (StartsWith(line, "#")) line = TrimSpaces(std::string_view(line).substr(1));
        if (line.size() < 13 || ToUpperAscii(line.substr(0, 7)) != "INCLUDE" ||
            ToUpperAscii(line.substr(line.size() - 6)) != ".RULES")
            continue;
        if (mode == MergeMode::Editor && !eRules && line.size() >= 18 &&
            ToLowerAscii(line.substr(line.size() - 18)) == "experimental.rules")
            continue;
        std::string name = TrimSpaces(std::string_view(line).substr(7, line.size() - 13));
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

MergeCounts MergeRuleSet(App& app, Policy& policy, const PolicyEntry& entry, MergeMode mode,
                         const MergeHooks& hooks, SidLookup lookup) {
    const bool editor = mode == MergeMode::Editor;
    const std::string source = app.MergeSource;
    const std::string ruleSetDir = LastSeparatorDir(source);
    if (editor) {
        app.log.info("Starting Merge of Snort Ruleset", true);
        app.MergeReport.clear();
    }

    // Step 1: the rules files to merge.
    std::vector<std::string> files;
    if (EndsWith(source, ".conf")) {
        std::string text;
        if (ReadWholeFile(source, text)) {
            std::vector<std::string> lines = SplitLines(text, false);
            files = MergeRulesFileList(lines, mode, entry.eRules);
            if (editor) {
                for (const auto& raw : lines) {
                    std::string line = TrimSpaces(DropOneCr(raw));
                    if (StartsWith(line, "#")) line = TrimSpaces(std::string_view(line).substr(1));
                    MergeConfLine(app, policy, line, ruleSetDir, hooks);
                }
            }
        }
    } else {
        std::string bare = source.substr(ruleSetDir.size());
        if (bare.size() > 6) files.push_back(bare.substr(0, bare.size() - 6));
    }

    // Steps 2 and 3: each rules file, each line.
    MergeCounts counts;
    std::unordered_map<std::size_t, SidIndex> indexes;
    for (std::string name : files) {
        if (app.platform.prompter) app.platform.prompter->processEvents();
        std::size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        std::string text;
        if (name.empty() || !ReadWholeFile(ruleSetDir + name + ".rules", text)) continue;

        std::size_t g = kNoGroup;
        for (std::size_t i = 0; i < policy.Groups.size(); ++i)
            if (policy.Groups[i].Name == name) g = i;
        bool reported = false;

        for (std::string_view raw : SplitAtLf(text)) {
            if (raw.empty() || !Contains(raw, "sid:") || !Contains(raw, "msg:")) continue;
            const SidRev sr = ReadSidRev(raw);

            SidIndex::Match match;
            if (g != kNoGroup && lookup == SidLookup::LinearScan) {
                const auto& rules = policy.Groups[g].Rules;
                for (std::size_t i = 0; sr.sid != 0 && i < rules.size(); ++i) {
                    if (rules[i].Sid != sr.sid) continue;
                    if (rules[i].Rev >= sr.rev) {
                        match.current = true;
                    } else {
                        match = {false, i};
                        break;
                    }
                }
            } else if (g != kNoGroup) {
                auto it = indexes.find(g);
                if (it == indexes.end()) it = indexes.emplace(g, SidIndex(policy.Groups[g])).first;
                match = it->second.find(policy.Groups[g], sr.sid, sr.rev);
            }
            if (match.current) continue;
            // A line without a message would only make a blank entry: it is never merged, and
            // leaves the policy's rule of its sid untouched.
            std::string newMsg = LineMsg(raw);
            if (newMsg.empty()) continue;

            std::string line(raw);
            if (match.update != SidIndex::kNone) {
                const RuleEntry& old = policy.Groups[g].Rules[match.update];
                if ((!old.Enabled || (editor && entry.NewDisable)) && !StartsWith(line, "#"))
                    line.insert(0, "#");
            }
            line = DropOneCr(TrimSpaces(line));
            if (editor) ResolveRuleVars(policy, line);

            if (g == kNoGroup) {
                // The group is made when its first rule arrives, so a file with nothing to merge
                // leaves the policy as it was.
                RuleGroup ng;
                ng.Name = name;
                ng.Included = false;
                policy.Groups.push_back(std::move(ng));
                g = policy.Groups.size() - 1;
                app.log.info((editor ? "Added Group   : " : "Added Group: ") + name, true);
                if (editor && hooks.groupAdded) hooks.groupAdded(g, name, false);
            }
            RuleGroup& group = policy.Groups[g];
            SidIndex* index = nullptr;
            if (lookup == SidLookup::Indexed) {
                auto it = indexes.find(g);
                if (it == indexes.end()) it = indexes.emplace(g, SidIndex(group)).first;
                index = &it->second;
            }

            std::size_t pos;
            if (match.update != SidIndex::kNone) {
                pos = match.update;
                RuleEntry& old = group.Rules[pos];
                clearnode(policy, g, pos);
                // The replacement is the published rule: options the new text no longer sets
                // do not linger, and it carries the new message.
                old.Priority.clear();
                old.Idmef.clear();
                old.Msg = std::move(newMsg);
                ParseInto(policy, g, line, std::to_string(pos), editor);
                ++counts.updated;
            } else {
                const bool fillsBlank = group.Rules.size() == 1 && group.Rules.front().Msg.empty();
                if (fillsBlank && index) index->removeFirst();
                if (!ParseInto(policy, g, line, "", editor)) continue;
                pos = fillsBlank ? 0 : group.Rules.size() - 1;
                if (index) index->add(group.Rules[pos].Sid, pos);
                ++counts.added;
            }
            if (!editor && !group.Included) group.Rules[pos].Enabled = false;

            if (editor) {
                if (!reported) {
                    app.MergeReport.push_back("Group   : " + name);
                    reported = true;
                }
                app.MergeReport.push_back((match.update != SidIndex::kNone ? "Updated : " : "Added   : ") +
                                          line);
            }
        }
    }

    // Step 4: the outcome.
    const std::string summary = MergeSummary(counts);
    if (counts.changed()) policy.PolicyChanged = true;
    if (editor) {
        if (counts.changed()) {
            app.log.info(summary, true);
            if (hooks.showReport) hooks.showReport(summary);
            if (hooks.rebuildTree) hooks.rebuildTree();
        } else {
            app.log.info(summary, true);
            if (app.platform.prompter)
                app.platform.prompter->message(summary, "Merge Rules", MsgIcon::None, MsgButtons::OK);
        }
    } else {
        app.log.info(summary);
        app.log.status(summary);
    }
    return counts;
}

bool MergeRule(App& app, Policy& policy, const std::string& line, std::size_t targetGroup) {
    if (targetGroup >= policy.Groups.size()) return false;
    auto note = [&app](const std::string& report, const std::string& logText) {
        app.MergeReport.push_back(report);
        app.log.info(logText, true);
    };
    if (StartsWith(line, "##")) {
        policy.PendingComment = TrimSpaces(std::string_view(line).substr(2));
        return true;
    }
    if (line.empty()) {
        note("Skipped - " + line, "Skipped - " + line);
        return true;
    }
    // A line that cannot become a rule leaves the policy's rule of its sid where it is.
    if (LineMsg(line).empty()) return true;
    const SidRev sr = ReadSidRev(line);
    bool current = false;
    if (sr.sid != 0) {
        for (auto& group : policy.Groups) {
            for (std::size_t i = 0; i < group.Rules.size();) {
                const RuleEntry& r = group.Rules[i];
                if (r.Sid != sr.sid) {
                    ++i;
                    continue;
                }
                const std::string quoted = "\"" + r.Msg + "\"";
                if (r.Rev >= sr.rev) {
                    note("Found Rule " + quoted + " in group " + group.Name,
                         "Found Rule " + quoted + " in group " + group.Name);
                    current = true;
                    ++i;
                } else {
                    note("Removed Old rule " + quoted + " in group " + group.Name,
                         "Removed Old rule " + quoted + " in group: " + group.Name);
                    group.Rules.erase(group.Rules.begin() + std::ptrdiff_t(i));
                }
            }
        }
    }
    if (current) return true;
    const std::string text = DropOneCr(TrimSpaces(line));
    FillRuleArrAt(policy, targetGroup, text, true, "");
    note("Added - " + text, "Added - " + text);
    policy.PolicyChanged = true;
    return true;
}

std::string MergeReportFileName(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "SnortRules.New.%m.%d.%Y.txt", &tm);
    return buf;
}

std::string SaveMergeReport(const App& app, const std::string& dir,
                            std::chrono::system_clock::time_point when, std::string* error) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s %02d, %04d %d:%02d %s", kMonths[tm.tm_mon], tm.tm_mday,
                  tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");

    // "Version: 1.6.0 Build(61)" gives 1.6.
    std::string version = kVersionText;
    version = version.substr(version.find(' ') + 1);
    std::size_t dot = version.find('.');
    std::size_t dot2 = version.find('.', dot + 1);
    std::string majorMinor = version.substr(0, std::min(dot2, version.find(' ')));

    const std::string dashes = "#" + std::string(50, '-');
    std::vector<std::string> lines = {
        dashes,
        std::string("#   ") + kProductWebAddress + " Snort  Ruleset",
        "#   Brackwell Version: " + majorMinor + " Build(" + std::to_string(kBuildNumber) + ")",
        std::string("#    New Rules on -- ") + stamp,
        dashes,
    };
    for (const auto& l : app.MergeReport)
        if (!TrimSpaces(l).empty()) lines.push_back(l);
    std::string path = dir.empty() ? MergeReportFileName(when) : dir + "/" + MergeReportFileName(when);
    if (!WriteLinesAtomic(path, lines, app.settings.FileFormat, error)) return {};
    return path;
}

} // namespace bw
