/*
 * Merges a published rule set into a policy's rule groups, matching rules by gid:sid. In editor
 * mode, MergeRules first reads the set's configuration for include and var lines. It then lists
 * the set's .rules files and reads them in parallel. A Merger takes the files in order and checks
 * each rule line against a PolicyRuleIndex built once from the policy, to add, update in place,
 * move, or skip it as current; after the last file it marks rules the set no longer ships. Tuning
 * then runs on the merged policy, and MergeResult's counts, report lines and change set drive the
 * summary, log and editor hooks.
 */
#include "update/MergeEngine.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <thread>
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
#include "update/RuleSetLayout.h"
#include "update/Tuning.h"
#include "update/UpdateLocations.h"

namespace bw {

namespace {

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// A whole number after "key:", blanks around it allowed; 0 when it is not one or out of range.
template <typename T> T NumberAfterColon(std::string_view piece) {
    // Takes everything after the first colon; with no colon, npos + 1 wraps to 0 and the whole
    // piece is parsed. Example: "sid: +2000123" trims to "+2000123" and yields 2000123.
    std::string_view v = TrimSpacesView(piece.substr(piece.find(':') + 1));
    // from_chars accepts no leading plus sign, so it is dropped here first.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Trailing text such as "12abc" fails the end-pointer test, and a long long overflow fails the
    // error code; both give 0.
    if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return 0;
    // A value that fits a long long but not T also gives 0: "sid:3000000000" is 0 for a 32-bit T.
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) return 0;
    return static_cast<T>(n);
}

// The message the parser takes from a rule line's msg option; empty when the line has none, so
// that it would only make a blank entry. A rule replaced in place must carry the new message,
// which the in-place parse does not take.
std::string LineMsg(std::string_view line) {
    // Options begin after the first '('; a line without one has no options and so no message.
    std::size_t paren = line.find('(');
    if (paren == std::string_view::npos) return {};
    std::string_view opts = line.substr(paren + 1);
    std::string_view msg;
    std::size_t start = 0, scan = 0;
    for (;;) {
        std::size_t semi = opts.find(';', scan);
        if (semi == std::string_view::npos) break;
        // The piece runs from start, which stays put over escaped semicolons, so a value holding
        // "\;" is read whole.
        std::string_view piece = TrimSpacesView(opts.substr(start, semi - start));
        scan = semi + 1;
        // A piece ending in a backslash means its semicolon was escaped: the next semicolon is
        // searched for and the piece is extended to it.
        if (!piece.empty() && piece.back() == '\\') continue;
        start = scan;
        std::size_t colon = piece.find(':');
        // Only pieces whose key is msg count; the loop goes on, so when a line has several msg
        // options the last one wins.
        if (colon == std::string_view::npos || TrimSpacesView(piece.substr(0, colon)) != "msg") continue;
        // Drops "msg:" and the next character, and the piece's last character. Example: `msg:"ET
        // FOO"` (12 characters) gives substr(5, 6), which is `ET FOO`.
        std::string_view m = piece.size() > 5 ? piece.substr(5, piece.size() - 6) : std::string_view{};
        // With one blank after the colon, `msg: "X"` gives `"X` above, and this step leaves `X`.
        if (!m.empty() && m.front() == '"') m.remove_prefix(1);
        // A message starting "IDS" is cut to the text between its first and second slash, or to
        // all after the first slash when there is only one: "IDS/web/x" becomes "web".
        if (m.starts_with("IDS")) {
            std::size_t first = m.find('/');
            if (first != std::string_view::npos) {
                std::size_t second = m.find('/', first + 1);
                m = second == std::string_view::npos ? m.substr(first + 1)
                                                     : m.substr(first + 1, second - first - 1);
            }
        }
        msg = m;
    }
    // Copied out because msg points into the caller's line.
    return std::string(msg);
}

std::string LastSeparatorDir(const std::string& path) {
    // The trailing slash is kept, so "a/b/x.conf" gives "a/b/"; a bare file name gives empty text.
    std::size_t p = path.find_last_of('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Parses with the parser's own log entries suppressed (update mode logs no rule).
bool ParseInto(Policy& policy, std::size_t group, std::string_view line, std::optional<std::size_t> index,
               bool logRules) {
    // The log pointer is restored whatever the parse returns, so the suppression lasts only for
    // this call.
    EventLog* saved = policy.env.log;
    if (!logRules) policy.env.log = nullptr;
    bool ok = FillRuleArrAt(policy, group, line, true, index);
    policy.env.log = saved;
    return ok;
}

// The editor-mode handling of "include x.config" and "var" lines of a rule set's configuration.
void MergeConfLine(App& app, Policy& policy, const std::string& line, const std::string& ruleSetDir,
                   const MergeHooks& hooks) {
    // The "include" prefix and ".config" suffix are matched without regard to case.
    if (line.size() >= 7 && ToUpperAscii(line.substr(0, 7)) == "INCLUDE" &&
        ToUpperAscii(line.substr(line.size() - 7)) == ".CONFIG") {
        std::vector<std::string> words;
        std::size_t s = 0;
        // Splits on single blanks, so two blanks in a row give an empty word; "<=" also yields a
        // final empty word after a trailing blank, and the loop ends once s passes the end.
        while (s <= line.size()) {
            std::size_t e = line.find(' ', s);
            if (e == std::string::npos) e = line.size();
            words.push_back(line.substr(s, e - s));
            s = e + 1;
        }
        // "include  x.config" with two blanks has an empty second word and loads nothing.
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
        // A variable the policy already has is left alone; its value is not compared.
        for (const auto& v : policy.Config.Variables)
            if (v.Name == name) return;
        // A "var" line with a name and no blank after it offers an empty value.
        std::string value = sp == std::string::npos ? std::string() : TrimSpaces(rest.substr(sp + 1));
        if (hooks.addVariable) hooks.addVariable(policy, name, value);
    }
}

// A set's retired rules: the Snort snapshots ship them in deleted.rules, Emerging Threats in
// emerging-deleted.rules, most of them commented out.
bool IsRetiredGroup(std::string_view name) {
    // Matched without regard to case: "deleted", "emerging-deleted" and "x_deleted" are all
    // retired.
    const std::string lower = ToLowerAscii(name);
    return lower == "deleted" || lower.ends_with("-deleted") || lower.ends_with("_deleted");
}

// Snort keeps sids 1,000,000 to 1,999,999 of generator 1 for local rules: no published set has
// them, so the set's not holding one says nothing.
bool IsLocalSid(std::int32_t gid, std::int32_t sid) {
    // The upper bound is exclusive: sid 2,000,000 is not local, and gid 3 with any sid is not
    // either.
    return gid == 1 && sid >= 1000000 && sid < 2000000;
}

// One rule line of a set's file, as the merge reads it.
struct SetLine {
    // A view into the owning SetFile's text: once scanned, a file must not be copied or moved, or
    // the views may dangle.
    std::string_view raw;
    // The ids ReadSidRev found on the line; sid 0 when it had none that parsed.
    SidRev id;
};

// One rules file of the set, read whole; its lines point into text.
struct SetFile {
    std::string path, group;
    // Set for files of a retired group; their lines never count as live and never cause a move.
    bool retired = false;
    // False when the file could not be read; such a file is skipped by both the merge and the
    // removal step.
    bool read = false;
    std::string text;
    std::vector<SetLine> lines;
};

// Step 1: the set's rules files, each once, in merge order.
std::vector<SetFile> ListSetFiles(const RuleSetLayout& source) {
    // Files are listed before scanning so the vector never grows after their texts are read.
    std::vector<SetFile> files;
    for (const std::string& path : source.rulesFiles) {
        // A path listed twice keeps only its first place in the order.
        if (std::any_of(files.begin(), files.end(), [&](const SetFile& f) { return f.path == path; }))
            continue;
        // With no slash, npos + 1 is 0 and the whole path is the name.
        std::string name = path.substr(path.find_last_of('/') + 1);
        // Needs at least one character before a case-insensitive ".rules": "a.RULES" gives group
        // "a", ".rules" alone is skipped.
        if (name.size() <= 6 || ToLowerAscii(name.substr(name.size() - 6)) != ".rules") continue;
        SetFile f;
        f.path = path;
        // The group name keeps the file name's case; mergeFile compares it to policy group names
        // exactly.
        f.group = name.substr(0, name.size() - 6);
        f.retired = IsRetiredGroup(f.group);
        files.push_back(std::move(f));
    }
    return files;
}

void ScanSetFile(SetFile& f) {
    // Only this file's members are written, so scanning several files at once needs no lock.
    f.read = ReadWholeFile(f.path, f.text);
    if (!f.read) return;
    for (std::string_view raw : SplitAtLf(f.text)) {
        // Lines are chosen by substring alone: a commented-out rule with sid and msg is kept, '#'
        // included, and later counts as a live id.
        if (raw.empty() || !Contains(raw, "sid:") || !Contains(raw, "msg:")) continue;
        f.lines.push_back({raw, ReadSidRev(raw)});
    }
}

// Reading the files is independent of the policy, so it takes every core; the merge then goes
// through them in order.
void ScanSetFiles(std::vector<SetFile>& files) {
    // hardware_concurrency may return 0, hence the floor of one. Example: 3 files on 8 cores give
    // 3 workers, 2 threads and the caller.
    const std::size_t workers =
        std::min<std::size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency()));
    if (workers <= 1) {
        for (SetFile& f : files)
            ScanSetFile(f);
        return;
    }
    // fetch_add hands out each file index exactly once across all workers.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
            ScanSetFile(files[i]);
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w)
        threads.emplace_back(work);
    // The calling thread works too, so only workers - 1 threads are started.
    work();
    // All threads are joined before returning, so the merge sees every text and line list
    // complete.
    for (std::thread& t : threads)
        t.join();
}

// Steps 2 and 3: finds each set rule in the policy and updates or adds it.
class Merger {
  public:
    // The index is built from the policy here, so rules present before the merge are indexed once;
    // m_matchedElsewhere starts with one flag per existing group.
    Merger(App& app, Policy& policy, const PolicyEntry& entry, MergeMode mode, const MergeHooks& hooks,
           const Tuning& tuning, MergeResult& result)
        : m_app(app), m_policy(policy), m_entry(entry), m_editor(mode == MergeMode::Editor), m_hooks(hooks),
          m_tuning(tuning), m_result(result), m_index(policy),
          m_matchedElsewhere(policy.Groups.size(), false) {}

    void mergeFile(const SetFile& f);
    void markRemoved(const std::vector<SetFile>& files);
    // A rule the user edited here (localmods.conf): the editor asks before the new revision
    // replaces it; an update keeps it and says so.
    bool replaceLocal(PolicyRuleIndex::Place at, const SidRev& id) {
        // The rule at the matched place is the one the new revision would replace; its message
        // names it in the prompt and report.
        const RuleEntry& r = m_policy.Groups[at.group].Rules[at.pos];
        const std::string name = std::to_string(id.gid) + ":" + std::to_string(id.sid) + " \"" + r.Msg + "\"";
        // Only an editor-mode "Yes" lets the replacement go ahead; a "No", or any update-mode
        // merge, keeps the edited rule.
        if (m_editor && m_app.prompter().message(
                            "The rule " + name + " was edited in this policy.\nReplace it with rev " +
                                std::to_string(id.rev) + " of the rule set?",
                            "Locally Edited Rule", MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes)
            return true;
        m_result.report.push_back("Kept    : " + name + " (edited locally; the rule set has rev " +
                                  std::to_string(id.rev) + ")");
        m_app.log.info("Kept locally edited rule " + name + " instead of rev " + std::to_string(id.rev),
                       true);
        // False tells mergeFile to skip the line entirely, counting nothing.
        return false;
    }

  private:
    // Add: no usable rule of the id; Current: skip the line; Update: lower rev in the file's
    // group; Move: lower rev in another live group. The place "at" is only meaningful for Update
    // and Move.
    enum class Kind { Add, Current, Update, Move };
    struct Match {
        Kind kind = Kind::Add;
        PolicyRuleIndex::Place at;
    };
    Match find(const SetFile& f, std::size_t g, const SidRev& id);
    std::size_t makeGroup(const std::string& name);
    // Writes the group header once per file, just before that file's first change line.
    void reportGroup(const SetFile& f, bool& reported) {
        if (reported) return;
        m_result.report.push_back("Group   : " + f.group);
        reported = true;
    }

    App& m_app;
    Policy& m_policy;
    const PolicyEntry& m_entry;
    const bool m_editor;
    const MergeHooks& m_hooks;
    const Tuning& m_tuning;
    MergeResult& m_result;
    // Rules added during the merge are recorded with add(); replaced rules keep their indexed
    // place because they are parsed in place.
    PolicyRuleIndex m_index;
    // Groups of other names in which the set's rules were found: theirs are the set's rules too.
    std::vector<bool> m_matchedElsewhere;
    // Groups this merge created; their rules keep the set's states in update mode.
    std::vector<std::size_t> m_made;
};

// The first rule of the id with a lower rev is the one to replace; without one, a rule of the
// id with an equal or higher rev makes the line current. The group of the file's name is
// searched first; then the rest of the policy, where a match is a rule the set moved (a retired
// rule is never moved into the set's retired rules, nor a live one out of them).
Merger::Match Merger::find(const SetFile& f, std::size_t g, const SidRev& id) {
    // A match starts as Add, so any path that returns early without setting the kind adds the
    // line.
    Match m;
    // Sid 0 means no readable sid; it is never looked up, so such a line is added.
    if (id.sid == 0) return m;
    const std::uint64_t key = RuleKey(id.gid, id.sid);
    bool current = false, elsewhere = false, found = false;
    // First pass looks only at the file's own group; when g is kNoGroup every place counts as
    // elsewhere. Returning false stops the walk.
    m_index.forEach(key, [&](PolicyRuleIndex::Place p) {
        if (p.group != g) {
            elsewhere = true;
            return true;
        }
        // An equal or higher rev only marks the line current; a lower rev later in the walk still
        // wins. Example: rev 5 and rev 3 in the group with set rev 4 update the rev 3 rule.
        if (m_policy.Groups[p.group].Rules[p.pos].Rev >= id.rev) {
            current = true;
            return true;
        }
        m.at = p;
        found = true;
        return false;
    });
    if (found) {
        m.kind = Kind::Update;
        return m;
    }
    if (current) {
        m.kind = Kind::Current;
        return m;
    }
    if (!elsewhere) return m;
    // A retired file never moves a rule out of a live group; the removal step deals with it.
    if (f.retired) {
        // Retired upstream: that is for the removed-rules step to say.
        m.kind = Kind::Current;
        return m;
    }
    bool any = false;
    m_index.forEach(key, [&](PolicyRuleIndex::Place p) {
        // The second pass skips the file's own group and every retired group.
        if (p.group == g || IsRetiredGroup(m_policy.Groups[p.group].Name)) return true;
        any = true;
        // Marked even when the rule there is current, so markRemoved also checks that group for
        // rules the set dropped.
        m_matchedElsewhere[p.group] = true;
        if (m_policy.Groups[p.group].Rules[p.pos].Rev >= id.rev) {
            current = true;
            return true;
        }
        m.at = p;
        found = true;
        return false;
    });
    // Found only in retired groups leaves the kind Add, so the line goes to the file's own group.
    if (found)
        m.kind = Kind::Move;
    else if (any)
        m.kind = Kind::Current;
    return m;
}

std::size_t Merger::makeGroup(const std::string& name) {
    RuleGroup ng;
    ng.Name = name;
    // A new group starts with its include off; MergeRules reports it as needing to be enabled.
    ng.Included = false;
    // Beside the policy's other rules files, named the way their include lines name them.
    if (!m_policy.Groups.empty()) ng.BaseDir = m_policy.Groups.back().BaseDir;
    m_policy.Groups.push_back(std::move(ng));
    // Keeps the flag vector the same length as Groups, so later group indexes stay valid in it.
    m_matchedElsewhere.push_back(false);
    const std::size_t g = m_policy.Groups.size() - 1;
    m_made.push_back(g);
    m_result.newGroups.push_back(name);
    m_app.log.info((m_editor ? "Added Group   : " : "Added Group: ") + name, true);
    if (m_editor && m_hooks.groupAdded) m_hooks.groupAdded(g, name, false);
    return g;
}

void Merger::mergeFile(const SetFile& f) {
    if (!f.read || f.group.empty()) return;
    std::size_t g = kNoGroup;
    // No break: if two groups share the file's name, the last one is used.
    for (std::size_t i = 0; i < m_policy.Groups.size(); ++i)
        if (m_policy.Groups[i].Name == f.group) g = i;
    bool reported = false;
    MergeCounts& counts = m_result.counts;

    // g can stay kNoGroup through the file: a group is made only when the first line needing one
    // is added.
    for (std::size_t n = 0; n < f.lines.size(); ++n) {
        const SetLine& sl = f.lines[n];
        const Match match = find(f, g, sl.id);
        if (match.kind == Kind::Current) continue;
        // A line without a message would only make a blank entry: it is never merged, and
        // leaves the policy's rule of its id untouched.
        std::string newMsg = LineMsg(sl.raw);
        // The message is read before any change, so a line without one touches neither the policy
        // nor the counts.
        if (newMsg.empty()) continue;

        const bool replaces = match.kind == Kind::Update || match.kind == Kind::Move;
        // Only replacements consult the local-edit list; a new rule is added whatever that list
        // holds.
        if (replaces && m_tuning.isLocal(sl.id.gid, sl.id.sid) && !replaceLocal(match.at, sl.id)) continue;
        std::string line(sl.raw);
        bool keptState = false;
        if (replaces) {
            const RuleEntry& old = m_policy.Groups[match.at.group].Rules[match.at.pos];
            keptState = old.Enabled;
            // An updated rule that was disabled stays disabled by commenting out its new text; in
            // the editor, NewDisable disables every updated rule the same way. Moved rules get
            // their state after the parse instead.
            if (match.kind == Kind::Update && (!old.Enabled || (m_editor && m_entry.NewDisable)) &&
                !line.starts_with("#"))
                line.insert(0, "#");
        }
        line = DropCr(TrimSpaces(line));
        // Editor mode only: update mode parses the line as the set wrote it.
        if (m_editor) ResolveRuleVars(m_policy, line);

        // A replacement stays in whichever group held the old rule; an addition goes to the file's
        // group.
        std::size_t target = replaces ? match.at.group : g;
        // g is set too, so the rest of the file's additions reuse the group made here.
        if (target == kNoGroup) target = g = makeGroup(f.group);
        RuleGroup& group = m_policy.Groups[target];

        std::size_t pos;
        RuleChange change;
        change.Kind = match.kind == Kind::Move     ? ChangeKind::Moved
                      : match.kind == Kind::Update ? ChangeKind::Updated
                                                   : ChangeKind::Added;
        change.SetGroup = f.group;
        RuleEntry before;
        if (replaces) {
            pos = match.at.pos;
            RuleEntry& old = group.Rules[pos];
            // Copied before the old entry is cleared, to give the change its old rev, old state
            // and the detection comparison.
            before = old;
            clearnode(m_policy, target, pos);
            // The replacement is the published rule: options the new text no longer sets
            // do not linger, and it carries the new message.
            old.Priority.clear();
            old.Idmef.clear();
            old.Msg = std::move(newMsg);
            // Parses over the same position, so the index entry for this place stays correct.
            ParseInto(m_policy, target, line, pos, m_editor);
            if (match.kind == Kind::Move) {
                // A moved rule keeps the state it had in the policy, whatever the set's line says.
                group.Rules[pos].Enabled = keptState;
                ++counts.moved;
                m_app.log.info("Moved Rule: " + group.Rules[pos].Msg + " (stays in group " + group.Name + ")",
                               true);
            } else {
                ++counts.updated;
            }
        } else {
            // A group holding one entry with an empty message is a blank placeholder; the new rule
            // is taken to be at position 0, not appended.
            const bool fillsBlank = group.Rules.size() == 1 && group.Rules.front().Msg.empty();
            // One growth for the rest of the file instead of one per doubling.
            if (group.Rules.size() == group.Rules.capacity())
                group.Rules.reserve(group.Rules.size() + (f.lines.size() - n));
            // A line the parser rejects is dropped without a count, report line or change.
            if (!ParseInto(m_policy, target, line, std::nullopt, m_editor)) continue;
            pos = fillsBlank ? 0 : group.Rules.size() - 1;
            const RuleEntry& added = group.Rules[pos];
            // Recorded so a later line of the same id in this merge finds it, for example a
            // duplicate in another file.
            m_index.add(added.Gid, added.Sid, {target, pos});
            ++counts.added;
        }
        // In update mode a rule merged into a group whose include is off arrives disabled; a
        // group the merge made keeps the set's states, its include line being off.
        const bool madeHere = std::find(m_made.begin(), m_made.end(), target) != m_made.end();
        // Applies to updates as well as additions, but never to a moved rule, which keeps its own
        // state.
        if (!m_editor && !group.Included && !madeHere && match.kind != Kind::Move)
            group.Rules[pos].Enabled = false;

        const RuleEntry& now = group.Rules[pos];
        change.Gid = now.Gid;
        change.Sid = now.Sid;
        change.Msg = now.Msg;
        change.Classtype = now.Classtype;
        change.Group = group.Name;
        change.NewRev = now.Rev;
        change.Enabled = now.Enabled;
        // Only replacements have a before; added rules carry no old rev or old state.
        if (replaces) {
            change.OldRev = before.Rev;
            change.WasEnabled = before.Enabled;
            change.Detection =
                DetectionChanged(before, now) ? DetectionChange::Changed : DetectionChange::MetadataOnly;
        }
        m_result.changes.add(std::move(change));

        reportGroup(f, reported);
        const char* kind = match.kind == Kind::Move     ? "Moved   : "
                           : match.kind == Kind::Update ? "Updated : "
                                                        : "Added   : ";
        // The report shows the line as merged: trimmed, possibly prefixed with '#' and with
        // variables resolved.
        m_result.report.push_back(kind + line);
    }
}

// Step 4: the rules of the set's groups that the set no longer ships alive.
void Merger::markRemoved(const std::vector<SetFile>& files) {
    std::vector<std::uint64_t> live;
    // Starts from the groups where set rules were found under other names.
    std::vector<bool> counted = m_matchedElsewhere;
    // Extended with false in case any group was appended after the flags were last grown.
    counted.resize(m_policy.Groups.size(), false);
    for (const SetFile& f : files) {
        if (!f.read || f.retired) continue;
        for (const SetLine& sl : f.lines)
            if (sl.id.sid != 0) live.push_back(RuleKey(sl.id.gid, sl.id.sid));
        for (std::size_t i = 0; i < m_policy.Groups.size(); ++i)
            if (m_policy.Groups[i].Name == f.group) counted[i] = true;
    }
    // Sorted so each policy rule's check below is a binary search.
    std::sort(live.begin(), live.end());
    for (std::size_t g = 0; g < m_policy.Groups.size(); ++g) {
        RuleGroup& group = m_policy.Groups[g];
        // Only groups named after a live file or holding matched set rules are checked; retired
        // groups never are.
        if (!counted[g] || IsRetiredGroup(group.Name)) continue;
        bool reported = false;
        int inGroup = 0;
        for (RuleEntry& r : group.Rules) {
            // Skipped: blank placeholders, sid 0, the local sid range and ids the set still ships.
            if (r.Msg.empty() || r.Sid == 0 || IsLocalSid(r.Gid, r.Sid) ||
                std::binary_search(live.begin(), live.end(), RuleKey(r.Gid, r.Sid)))
                continue;
            ++m_result.counts.removed;
            RuleChange change;
            change.Kind = ChangeKind::Removed;
            change.Gid = r.Gid;
            change.Sid = r.Sid;
            change.Msg = r.Msg;
            change.Classtype = r.Classtype;
            change.Group = group.Name;
            change.OldRev = change.NewRev = r.Rev;
            change.WasEnabled = r.Enabled;
            // The change records the state the rule ends with: disabled only when DisableRemoved
            // applies.
            change.Enabled = r.Enabled && !m_entry.DisableRemoved;
            m_result.changes.add(std::move(change));
            // Only enabled rules are disabled and counted; the disabled count makes MergeCounts
            // report a change.
            if (m_entry.DisableRemoved && r.Enabled) {
                r.Enabled = false;
                ++m_result.counts.disabled;
            }
            if (!reported) m_result.report.push_back("Group   : " + group.Name);
            reported = true;
            m_result.report.push_back("Removed : " + FormatRule(r));
            ++inGroup;
        }
        if (inGroup > 0)
            m_app.log.info("Group " + group.Name + ": " + std::to_string(inGroup) +
                               " rules no longer in the rule set" +
                               (m_entry.DisableRemoved ? ", disabled" : ", kept as they are"),
                           true);
    }
}

// Applies the tuning lists and resolves flowbits, recording every rule whose state they change
// into the change set under the tuning kinds, so that the review, the dry run and the exit status
// see it. A modification is reported; the rule's kind stays what the merge made it.
void ApplyTuningAfterMerge(App& app, Policy& policy, const Tuning& tuning, MergeResult& result) {
    TuningOptions options;
    // The platform's pattern-set factory is handed to the tuning code.
    options.patterns = app.platform.makePatternSet;
    const TuningReport report = ApplyTuning(policy, tuning, options);
    for (const TuningProblem& p : report.problems) {
        result.report.push_back("Tuning  : " + p.describe());
        app.log.warning("Tuning of policy " + policy.Name + ": " + p.describe());
    }
    for (const TuningChange& c : report.changes) {
        // A change naming a place outside the policy is dropped, without even a report line.
        if (c.group >= policy.Groups.size() || c.pos >= policy.Groups[c.group].Rules.size()) continue;
        const RuleGroup& group = policy.Groups[c.group];
        const RuleEntry& rule = group.Rules[c.pos];
        result.report.push_back("Tuned   : " + c.describe());
        // A modification keeps only its report line; it adds no change entry.
        if (c.what == TuningChange::What::Modified) continue;
        RuleChange change;
        change.Kind = c.what == TuningChange::What::Disabled         ? ChangeKind::DisabledByTuning
                      : c.what == TuningChange::What::FlowbitEnabled ? ChangeKind::EnabledForFlowbits
                                                                     : ChangeKind::EnabledByTuning;
        change.Gid = rule.Gid;
        change.Sid = rule.Sid;
        change.Msg = rule.Msg;
        change.Classtype = rule.Classtype;
        change.Group = group.Name;
        change.OldRev = change.NewRev = rule.Rev;
        // Inferred from the kind: a rule tuning disabled was enabled before, and one it enabled
        // was not.
        change.WasEnabled = c.what == TuningChange::What::Disabled;
        change.Enabled = rule.Enabled;
        result.changes.add(std::move(change));
    }
    if (!report.changes.empty()) policy.PolicyChanged = true;
}

} // namespace

std::string MergeSummary(const MergeCounts& c) {
    // Example: added 12, updated 0, moved 2, removed 5, disabled 5 gives "Added 12 New Rules,
    // Updated 0 Rules, Moved 2 Rules, 5 Rules Removed Upstream (5 Disabled)"; only removals give
    // "No new rules found, 5 Rules Removed Upstream".
    std::string s = c.added > 0 || c.updated > 0 || c.moved > 0
                        ? "Added " + std::to_string(c.added) + " New Rules, Updated " +
                              std::to_string(c.updated) + " Rules"
                        : "No new rules found";
    if (c.moved > 0) s += ", Moved " + std::to_string(c.moved) + " Rules";
    if (c.removed > 0) {
        s += ", " + std::to_string(c.removed) + " Rules Removed Upstream";
        if (c.disabled > 0) s += " (" + std::to_string(c.disabled) + " Disabled)";
    }
    return s;
}

SidRev ReadSidRev(std::string_view line) {
    SidRev r;
    std::size_t start = 0;
    // "<=" lets the last piece, with no semicolon after it, be read; start then passes the end.
    while (start <= line.size()) {
        std::size_t end = line.find(';', start);
        if (end == std::string_view::npos) end = line.size();
        std::string_view piece = line.substr(start, end - start);
        start = end + 1;
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        // Keys are matched in lower case at the start of a ';'-separated piece only, and a
        // repeated key keeps its last value. Example: "alert ... (msg:"x"; sid:2000123; rev:4;)"
        // gives sid 2000123, rev 4, gid 1.
        if (piece.starts_with("sid:"))
            r.sid = NumberAfterColon<std::int32_t>(piece);
        else if (piece.starts_with("rev:"))
            r.rev = NumberAfterColon<std::int32_t>(piece);
        else if (piece.starts_with("gid:"))
            r.gid = NumberAfterColon<std::int32_t>(piece);
    }
    return r;
}

PolicyRuleIndex::PolicyRuleIndex(const Policy& policy) {
    std::size_t n = 0;
    for (const RuleGroup& g : policy.Groups)
        n += g.Rules.size();
    // Counted first so the vector is allocated once.
    m_sorted.reserve(n);
    for (std::size_t g = 0; g < policy.Groups.size(); ++g) {
        const auto& rules = policy.Groups[g].Rules;
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (!rules[i].Msg.empty())
                m_sorted.push_back({RuleKey(rules[i].Gid, rules[i].Sid), std::uint32_t(g), std::uint32_t(i)});
    }
    // The defaulted ordering sorts by key, then group, then position: rules of one id come in
    // policy order.
    std::sort(m_sorted.begin(), m_sorted.end());
}

// Collects every place forEach visits, sorted ones first, then appended ones.
std::vector<PolicyRuleIndex::Place> PolicyRuleIndex::find(std::int32_t gid, std::int32_t sid) const {
    std::vector<Place> out;
    forEach(RuleKey(gid, sid), [&](Place p) {
        out.push_back(p);
        return true;
    });
    return out;
}

void PolicyRuleIndex::add(std::int32_t gid, std::int32_t sid, Place at) {
    // Appended entries sit in a side map so the sorted vector never needs re-sorting; forEach
    // visits them after the sorted ones, in the order they were added.
    m_appended[RuleKey(gid, sid)].push_back(at);
}

MergeResult MergeRules(App& app, Policy& policy, const PolicyEntry& entry, MergeMode mode,
                       const RuleSetLayout& source, const MergeHooks& hooks) {
    const bool editor = mode == MergeMode::Editor;
    MergeResult result;
    // Only the editor clears app.MergeReport; update mode leaves it as it was.
    if (editor) {
        app.log.info("Starting Merge of Snort Ruleset", true);
        app.MergeReport.clear();
    }
    // Update mode never reads the set's configuration, so it adds no variables and loads no
    // classes.
    if (editor && !source.confPath.empty()) {
        std::string text;
        if (ReadWholeFile(source.confPath, text)) {
            const std::string ruleSetDir = LastSeparatorDir(source.confPath);
            for (const auto& raw : SplitLines(text, false)) {
                std::string line = TrimSpaces(DropCr(raw));
                // A commented-out include or var line is uncommented first, so it is still
                // handled.
                if (line.starts_with("#")) line = TrimSpaces(std::string_view(line).substr(1));
                MergeConfLine(app, policy, line, ruleSetDir, hooks);
            }
        }
    }

    std::vector<SetFile> files = ListSetFiles(source);
    ScanSetFiles(files);
    Tuning fromFolder;
    // The hook's lists take precedence; with neither a hook nor a policy folder, a
    // default-constructed Tuning is used.
    if (!hooks.tuning && !policy.PolicyDir.empty()) fromFolder = LoadTuning(policy.PolicyDir);
    const Tuning& tuning = hooks.tuning ? *hooks.tuning : fromFolder;
    {
        // The Merger holds references to result and tuning, so it is kept to this block where both
        // are alive.
        Merger merger(app, policy, entry, mode, hooks, tuning, result);
        for (const SetFile& f : files) {
            // Runs before each file, so the cancel check below is made between files and never
            // inside one.
            app.prompter().processEvents();
            if (hooks.cancelled && hooks.cancelled()) {
                result.cancelled = true;
                break;
            }
            merger.mergeFile(f);
        }
        // A cancelled merge skips the removal step and, below, the tuning step; the rules already
        // merged stay.
        if (!result.cancelled) merger.markRemoved(files);
    }
    // The policy's tuning, then the flowbits the enabled rules need, after the new rules arrived.
    if (!result.cancelled) ApplyTuningAfterMerge(app, policy, tuning, result);
    // Listed even when cancelled, since groups already made stay in the policy.
    for (const std::string& name : result.newGroups)
        result.report.push_back("New group: " + name +
                                " (added with its include line commented out: not loaded until enabled)");

    const MergeCounts& counts = result.counts;
    // Set before the cancel return, so a partial merge still marks the policy changed.
    if (counts.changed()) policy.PolicyChanged = true;
    if (result.cancelled) return result;
    const std::string summary = MergeSummary(counts);
    if (editor) {
        app.MergeReport = result.report;
        app.log.info(summary, true);
        // Removals with DisableRemoved off change nothing, but still open the report; only real
        // changes rebuild the tree.
        if (counts.changed() || counts.removed > 0) {
            if (hooks.showReport) hooks.showReport(summary);
            if (counts.changed() && hooks.rebuildTree) hooks.rebuildTree();
        } else {
            app.prompter().message(summary, "Merge Rules", MsgIcon::None, MsgButtons::OK);
        }
    } else {
        for (const std::string& name : result.newGroups)
            app.log.info("Group " + name +
                         " is new in the rule set: added disabled, its include line "
                         "commented out in snort.conf");
        app.log.info(summary);
        app.log.status(summary);
    }
    return result;
}

MergeCounts MergeRuleSet(App& app, Policy& policy, const PolicyEntry& entry, MergeMode mode,
                         const MergeHooks& hooks) {
    // The editor flag and eRules are passed on to DescribeRuleSet to pick the set's files.
    const RuleSetLayout layout = DescribeRuleSet(app.MergeSource, mode == MergeMode::Editor, entry.eRules);
    return MergeRules(app, policy, entry, mode, layout, hooks).counts;
}

bool MergeRule(App& app, Policy& policy, const std::string& line, std::size_t targetGroup) {
    if (targetGroup >= policy.Groups.size()) return false;
    auto note = [&app](const std::string& report, const std::string& logText) {
        app.MergeReport.push_back(report);
        app.log.info(logText, true);
    };
    // A "##" line only stores its text as the policy's pending comment.
    if (line.starts_with("##")) {
        policy.PendingComment = TrimSpaces(std::string_view(line).substr(2));
        return true;
    }
    // An empty line is reported as skipped, with nothing after the dash.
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
            // The index moves on only when no rule is erased, since erasing shifts the next rule
            // into position i. Every group is scanned.
            for (std::size_t i = 0; i < group.Rules.size();) {
                const RuleEntry& r = group.Rules[i];
                if (r.Sid != sr.sid || r.Gid != sr.gid) {
                    ++i;
                    continue;
                }
                const std::string quoted = "\"" + r.Msg + "\"";
                // An equal or higher rev marks the line current; a lower one is erased from
                // whichever group holds it.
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
    const std::string text = DropCr(TrimSpaces(line));
    // Appended to the target group; the parse result is not checked, and the line is reported as
    // added either way.
    FillRuleArrAt(policy, targetGroup, text, true);
    note("Added - " + text, "Added - " + text);
    policy.PolicyChanged = true;
    return true;
}

std::string MergeReportFileName(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // localtime_r fills tm from the local time zone.
    localtime_r(&t, &tm);
    char buf[40];
    // The name holds month, day and four-digit year; it fits the 40-byte buffer with room to
    // spare.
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
    // Turns the 24-hour clock into 12-hour: hour 0 is 12 AM, hour 13 is 1 PM.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s %02d, %04d %d:%02d %s", kMonths[tm.tm_mon], tm.tm_mday,
                  tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");

    // "Version: 1.6.0 Build(61)" gives 1.6.
    std::string version = kVersionText;
    // Drops everything up to the first blank.
    version = version.substr(version.find(' ') + 1);
    std::size_t dot = version.find('.');
    std::size_t dot2 = version.find('.', dot + 1);
    // Cut at the second dot or the first blank, whichever comes first; min handles either being
    // npos.
    std::string majorMinor = version.substr(0, std::min(dot2, version.find(' ')));

    // A header line of '#' followed by 50 dashes frames the report's title block.
    const std::string dashes = "#" + std::string(50, '-');
    std::vector<std::string> lines = {
        dashes,
        std::string("#   ") + kProductWebAddress + " Snort  Ruleset",
        "#   Brackwell Version: " + majorMinor + " Build(" + std::to_string(kBuildNumber) + ")",
        std::string("#    New Rules on -- ") + stamp,
        dashes,
    };
    // Report lines that are blank or only spaces are left out.
    for (const auto& l : app.MergeReport)
        if (!TrimSpaces(l).empty()) lines.push_back(l);
    // With no directory, the bare file name is used.
    std::string path = dir.empty() ? MergeReportFileName(when) : dir + "/" + MergeReportFileName(when);
    // On failure the path is withheld; error carries the reason when given.
    if (!WriteLinesAtomic(path, lines, app.settings.FileFormat, error)) return {};
    return path;
}

} // namespace bw
