/*
 * Resolves unknown address variables and classtypes in rule text while a policy is read, and runs
 * the on-demand checks of an open policy. The resolvers look first at the policy's own
 * definitions, then at the remembered answers in VarSubstitutions and ClassSubstitutions, and only
 * then ask through env.prompter, recording the answer so a name is normally asked about once per
 * reading. The checks look only at rules LoadedBySnort accepts and collect errors and warnings
 * into a CheckReport. The duplicate check may renumber rules and advance NextSid. CheckOpenPolicy
 * runs them for app.openPolicy and puts the lines into app.MergeReport.
 */
#include "rules/PolicyCheck.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "app/App.h"
#include "app/EventLog.h"
#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Flowbits.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"

namespace bw {

namespace {

// The name an active "ipvar NAME ..." or "portvar NAME ..." custom line declares, or empty.
// Snort 2.9 policies define their address and port variables this way.
std::string_view DeclaredVarName(std::string_view line) {
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return {};
    std::string_view word = line.substr(0, sp);
    if (!EqualsNoCase(word, "ipvar") && !EqualsNoCase(word, "portvar")) return {};
    // Example: "portvar   HTTP_PORTS [80,8080]" gives the keyword "portvar", the spaces after it
    // are skipped, and "HTTP_PORTS" is returned; when no space follows the name, the whole rest is
    // taken as the name.
    std::string_view rest = line.substr(sp + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return rest.substr(0, rest.find(' '));
}

// Ignores case and counts every var entry, enabled or not, together with the names of ipvar and
// portvar custom lines.
bool HasVariableNoCase(const Policy& policy, std::string_view name) {
    for (const auto& v : policy.Config.Variables)
        if (EqualsNoCase(v.Name, name)) return true;
    for (const auto& line : policy.Config.CustomLines) {
        std::string_view declared = DeclaredVarName(line);
        if (!declared.empty() && EqualsNoCase(declared, name)) return true;
    }
    return false;
}

bool HasClassificationNoCase(const Policy& policy, std::string_view name) {
    for (const auto& c : policy.Config.Side.Classifications)
        if (EqualsNoCase(c.Name, name)) return true;
    return false;
}

// Both are needed: the resolvers dereference env.prompter directly rather than using env.ask(),
// and command-line use clears interactive so unknown names stay untouched.
bool Interactive(const Policy& policy) {
    return policy.env.interactive && policy.env.prompter;
}

// The replacement for one "$V" address word; the word is left alone when nothing is known.
void ResolveVarWord(Policy& policy, std::string& word) {
    // Only words starting with "$" are variables, and "$any" counts as known; definitions are
    // matched ignoring case, remembered substitutions by exact text.
    if (word.empty() || word[0] != '$') return;
    std::string v = word.substr(1);
    if (v == "any") return;
    if (HasVariableNoCase(policy, v)) return;
    // The first remembered answer wins: with the pair (HOMENET, HOME_NET) the word "$HOMENET"
    // becomes "$HOME_NET" and no question is asked.
    for (const auto& [unknown, replacement] : policy.VarSubstitutions) {
        if (unknown == v) {
            word = "$" + replacement;
            return;
        }
    }
    if (!Interactive(policy)) return;

    std::vector<std::string> choices;
    std::unordered_set<std::string> seen;
    for (const auto& var : policy.Config.Variables)
        if (seen.insert(var.Name).second) choices.push_back(var.Name);

    NewVarAnswer answer = policy.env.prompter->askNewVariable(v, choices);
    // The answer is trimmed and a leading "$" dropped; an empty answer records nothing, so the
    // same name is asked about again at the next rule that uses it.
    if (answer.choice == NewVarAnswer::Choice::Change) {
        std::string to = TrimSpaces(answer.changeTo);
        if (!to.empty() && to[0] == '$') to.erase(0, 1); // the list holds names without "$"
        if (!to.empty()) {
            policy.VarSubstitutions.emplace_back(v, to);
            policy.PolicyChanged = true;
        }
    } else if (answer.choice == NewVarAnswer::Choice::Add) {
        policy.Config.Variables.push_back(SnortVariable{v, "any", true});
        if (policy.env.log) policy.env.log->LogEvent("Added Variable:" + v, 2, "Information", true);
        policy.PolicyChanged = true;
    }
    // This holds only after a Change with text in this call, since an earlier answer for the same
    // name would have returned above; Add and any other answer leave the word as it was.
    if (!policy.VarSubstitutions.empty() && policy.VarSubstitutions.back().first == v)
        word = "$" + policy.VarSubstitutions.back().second;
}

} // namespace

// The header is the text before the first "(", split on single spaces and counted from its end:
// "alert tcp $EXTERNAL_NET any -> $HOME_NET 80" has seven words, n is 6, so words 2 and 5, the
// source and destination addresses, are resolved.
void ResolveUnknownVars(Policy& policy, std::string& line) {
    size_t paren = line.find('(');
    std::string_view all(line);
    std::string_view header = paren == std::string::npos ? all : all.substr(0, paren);
    std::string_view tail = paren == std::string::npos ? std::string_view{} : all.substr(paren + 1);

    // Empty words are kept, so that the rebuilt line keeps its own spacing.
    std::vector<std::string> words = Split(TrimSpacesView(header), ' ');
    if (words.size() < 5) return;
    const size_t n = words.size() - 1;
    ResolveVarWord(policy, words[n - 4]);
    ResolveVarWord(policy, words[n - 1]);

    // The line is rebuilt even when no word changed: each word is followed by one space, then "("
    // and the options as they were, so spaces trimmed from the header's ends are not restored.
    std::string rebuilt;
    rebuilt.reserve(line.size() + 16);
    for (const auto& w : words) {
        rebuilt += w;
        rebuilt += ' ';
    }
    rebuilt += '(';
    rebuilt.append(tail);
    line = std::move(rebuilt);
}

// Lookups ignore case: a known value comes back in lower case, e.g. "Trojan-Activity" as
// "trojan-activity", and remembered pairs are compared by their lower-case unknown name.
std::string ResolveUnknownClasstype(Policy& policy, std::string_view value) {
    std::string c = ToLowerAscii(value);
    if (HasClassificationNoCase(policy, c)) return c;
    for (const auto& [unknown, replacement] : policy.ClassSubstitutions)
        if (ToLowerAscii(unknown) == c) return replacement;
    if (!Interactive(policy)) return std::string(value);

    Prompter& prompter = *policy.env.prompter;
    std::vector<std::string> choices;
    {
        std::unordered_set<std::string> seen;
        for (const auto& cl : policy.Config.Side.Classifications)
            if (seen.insert(cl.Name).second) choices.push_back(cl.Name);
        std::sort(choices.begin(), choices.end());
    }
    NewClassAnswer answer = prompter.askNewClass(c, choices);
    switch (answer.choice) {
    // An empty answer records nothing, so empty text is returned, the rule keeps no classtype, and
    // the question comes again at the next rule. Unlike the variable question, a Change does not
    // set PolicyChanged.
    case NewClassAnswer::Choice::Change: {
        std::string to = TrimSpaces(answer.changeTo);
        if (!to.empty()) policy.ClassSubstitutions.emplace_back(c, to);
        break;
    }
    case NewClassAnswer::Choice::Add: {
        ClassificationFields fields;
        fields.name = c;
        // The added entry takes the dialog's fields, whose name may differ from c; the rule itself
        // still gets c through the pair recorded below.
        if (prompter.editClassification(fields, "Add Classification", false)) {
            policy.Config.Side.Classifications.push_back(
                Classification{fields.name, fields.description, fields.priority});
            if (policy.env.log)
                policy.env.log->LogEvent("Added Classification:" + fields.name, 2, "Information");
            policy.PolicyChanged = true;
        }
        // Remembered whether or not the classification was added, so the question is not repeated.
        policy.ClassSubstitutions.emplace_back(c, c);
        break;
    }
    // Remove maps the name to empty text, so this rule and every later one with this classtype
    // store none without asking.
    case NewClassAnswer::Choice::Remove:
        policy.ClassSubstitutions.emplace_back(c, std::string());
        break;
    // A closed question records nothing: this rule gets empty text and the question is asked again
    // next time.
    case NewClassAnswer::Choice::Closed:
        break;
    }
    if (!policy.ClassSubstitutions.empty() && ToLowerAscii(policy.ClassSubstitutions.back().first) == c)
        return policy.ClassSubstitutions.back().second;
    return std::string();
}

std::vector<std::string> CheckReport::lines() const {
    std::vector<std::string> all = errors;
    all.insert(all.end(), warnings.begin(), warnings.end());
    return all;
}

std::string RuleIdText(std::int32_t gid, std::int32_t sid) {
    return gid == 1 ? std::to_string(sid) : std::to_string(gid) + ":" + std::to_string(sid);
}

namespace {

// A rule counts only when its group is included, it is enabled and it has a message; a rule with
// empty Msg is left out of every check here.
bool LoadedBySnort(const RuleGroup& group, const RuleEntry& rule) {
    return group.Included && rule.Enabled && !rule.Msg.empty();
}

} // namespace

// The checks run in a fixed order: includes, duplicates, variables, classtypes, flowbits.
// Duplicates go before the variable and class checks, so when renumbering, their messages already
// name the rules by their new sids.
CheckReport RunPolicyChecks(Policy& policy, const CheckChoice& choice, const CheckStatusFn& status) {
    CheckReport report;
    auto run = [&](bool chosen, CheckKind kind, auto&& body) {
        if (!chosen) return;
        if (status) status(kind, "Checking");
        body();
        if (status) status(kind, "Done");
    };
    if (choice.Includes) CheckIncludes(policy, report.errors);
    run(choice.DupeSids, CheckKind::DupeSids,
        [&] { CheckDuplicateSids(policy, !choice.ReportOnly, report); });
    run(choice.Vars, CheckKind::Vars, [&] { CheckVars(policy, report.errors); });
    run(choice.Class, CheckKind::Class, [&] { CheckClass(policy, report.errors); });
    if (choice.Flowbits)
        for (std::string& line : CheckFlowbits(policy).lines)
            report.warnings.push_back(std::move(line));
    return report;
}

std::vector<std::string> CheckPolicy(Policy& policy, const CheckChoice& choice, const CheckStatusFn& status) {
    return RunPolicyChecks(policy, choice, status).lines();
}

// MergeReport is emptied even when no policy is open, in which case false is returned and no box
// is shown.
bool CheckOpenPolicy(App& app, const CheckChoice& choice, const CheckStatusFn& status) {
    app.MergeReport.clear();
    if (!app.openPolicy) return false;
    CheckStatusFn shown = [&](CheckKind kind, const std::string& text) {
        if (status) status(kind, text);
        app.prompter().processEvents(); // let the labels change
    };
    app.MergeReport = CheckPolicy(*app.openPolicy, choice, shown);
    if (!app.MergeReport.empty()) return true;
    app.prompter().message(kNoErrorsText, kNoErrorsTitle, MsgIcon::Information, MsgButtons::OK);
    return false;
}

// Every rule with a message is collected, loaded or not, with its group and rule index so a new
// sid can be written back into policy.Groups.
void CheckDuplicateSids(Policy& policy, bool renumber, CheckReport& report) {
    struct Holder {
        std::int32_t gid, sid;
        size_t group, rule;
        bool loaded;
    };
    std::vector<Holder> all;
    for (size_t g = 0; g < policy.Groups.size(); ++g) {
        const RuleGroup& group = policy.Groups[g];
        for (size_t r = 0; r < group.Rules.size(); ++r) {
            const RuleEntry& e = group.Rules[r];
            if (!e.Msg.empty()) all.push_back({e.Gid, e.Sid, g, r, LoadedBySnort(group, e)});
        }
    }
    // Equal ids side by side, in group and rule order: the order Snort reads them in.
    std::stable_sort(all.begin(), all.end(), [](const Holder& a, const Holder& b) {
        return a.sid != b.sid ? a.sid < b.sid : a.gid < b.gid;
    });

    // next holds the last sid handed out and each copy takes ++next. Example: NextSid 1000000 and
    // three loaded copies of sid 2001 give the first two 1000001 and 1000002, the last keeps 2001,
    // and NextSid becomes 1000002.
    std::int32_t next = policy.NextSid;
    for (size_t first = 0; first < all.size();) {
        size_t end = first + 1;
        while (end < all.size() && all[end].sid == all[first].sid && all[end].gid == all[first].gid)
            ++end;
        const std::int32_t gid = all[first].gid, sid = all[first].sid;
        const std::string id = RuleIdText(gid, sid);
        std::vector<const Holder*> loaded;
        for (size_t k = first; k < end; ++k)
            if (all[k].loaded) loaded.push_back(&all[k]);
        if (loaded.size() >= 2 && gid == 1) {
            // Snort keeps the last rule it reads with an id, so the earlier ones take new ids.
            for (size_t k = 0; k + 1 < loaded.size(); ++k) {
                ++next;
                report.errors.push_back("Duplicate SID: " + id +
                                        (renumber ? " Setting SID Value to: " : " would set SID Value to: ") +
                                        std::to_string(next));
                if (renumber) policy.Groups[loaded[k]->group].Rules[loaded[k]->rule].Sid = next;
            }
        } else if (loaded.size() >= 2) {
            // A generator raises its own ids: another id would be a rule for an event that never comes.
            report.errors.push_back("Duplicate SID: " + id + " in " + std::to_string(loaded.size()) +
                                    " enabled rules (not renumbered: the generator raises this id)");
        }
        // A run holding copies Snort does not load adds a warning: three copies with one loaded
        // give "in 3 rules, 1 of them enabled"; two loaded and one not give both an error and this
        // warning.
        if (end - first > loaded.size() && end - first >= 2)
            report.warnings.push_back("Warning: Duplicate SID: " + id + " in " + std::to_string(end - first) +
                                      " rules, " + std::to_string(loaded.size()) +
                                      " of them enabled in an included file (not renumbered)");
        first = end;
    }
    // Without renumber the numbers in the messages are those a save would assign, and NextSid
    // stays as it was, so a later run starts from the same number.
    if (renumber) policy.NextSid = next;
}

void RenumberDuplicateSids(Policy& policy, std::vector<std::string>& report) {
    CheckReport found;
    CheckDuplicateSids(policy, true, found);
    for (auto* part : {&found.errors, &found.warnings})
        report.insert(report.end(), part->begin(), part->end());
}

namespace {

// The variables an address or port field names: "$NAME" and "$(NAME)" anywhere in it, so inside
// lists and after "!" too, as Snort expands them. "$(NAME:-default)" needs no definition.
std::vector<std::string_view> NamedVariables(std::string_view field) {
    // Example: "[$HOME_NET,!$(DNS_SERVERS)]" yields HOME_NET and DNS_SERVERS; a "$" followed by no
    // name character is skipped. The views point into field, which must outlive the result.
    std::vector<std::string_view> names;
    auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = field.find('$'); at != std::string_view::npos; at = field.find('$', at + 1)) {
        size_t from = at + 1;
        const bool braced = from < field.size() && field[from] == '(';
        if (braced) ++from;
        size_t to = from;
        while (to < field.size() && isNameChar(field[to]))
            ++to;
        if (to == from) continue;
        if (braced && field.substr(to, 2) == ":-") continue;
        std::string_view name = field.substr(from, to - from);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// Names are matched by exact text, and each distinct name gives at most one message per field.
void CheckVarValue(const std::unordered_set<std::string_view>& names, std::string_view value,
                   const std::string& where, std::vector<std::string>& report) {
    for (std::string_view v : NamedVariables(value))
        if (!names.count(v)) report.push_back("Unknown Variable : " + std::string(v) + where);
}

void CheckClassValue(const std::unordered_set<std::string>& names, const std::string& value,
                     const std::string& id, std::vector<std::string>& report) {
    // Snort reads a rule without classtype, and finds a classtype whatever its case.
    if (value.empty() || names.count(ToLowerAscii(value))) return;
    report.push_back("Unknown Class Type : " + value + " in SID: " + id);
}

// The variables Snort knows: the active var lines and the active ipvar and portvar lines.
std::unordered_set<std::string_view> VariableNames(const Policy& policy) {
    std::unordered_set<std::string_view> names;
    for (const auto& v : policy.Config.Variables)
        if (v.Enabled) names.insert(v.Name);
    for (const auto& line : policy.Config.CustomLines) {
        std::string_view declared = DeclaredVarName(line);
        if (!declared.empty()) names.insert(declared);
    }
    return names;
}

std::unordered_set<std::string> ClassNames(const Policy& policy) {
    std::unordered_set<std::string> names;
    for (const auto& c : policy.Config.Side.Classifications)
        names.insert(ToLowerAscii(c.Name));
    return names;
}

bool IsLocalWindowsPath(const std::string& path) {
    return path.find('\\') != std::string::npos || (path.size() > 1 && path[1] == ':');
}

} // namespace

// snort.conf is read from disk, not from the model, so the check sees the file as it is there; an
// unset or unreadable path gives no messages.
void CheckIncludes(const Policy& policy, std::vector<std::string>& report) {
    std::string conf;
    if (policy.ConfPath.empty() || !ReadWholeFile(policy.ConfPath, conf)) return;
    const std::string dir = DirOfConf(policy.ConfPath);
    const auto variables = VariableNames(policy);
    for (const std::string& raw : SplitLines(conf, true)) {
        const std::string line = TrimSpaces(raw);
        // Only lines starting with "include" in any case and then a space or tab count; a
        // commented-out include starts with "#" after trimming and is skipped.
        if (line.size() < 8 || ToLowerAscii(line.substr(0, 7)) != "include" ||
            (line[7] != ' ' && line[7] != '\t'))
            continue;
        // The path is the first word after the keyword. Example: "include $RULE_PATH/web.rules"
        // checks RULE_PATH as a variable, then looks for dir + "web.rules".
        std::string named = TrimSpaces(line.substr(8));
        const size_t blank = named.find_first_of(" \t");
        if (blank != std::string::npos) named.resize(blank);
        // Snort expands the path before it opens the file.
        CheckVarValue(variables, named, " in include line: " + named, report);
        const size_t slash = named.find_last_of("/\\");
        const std::string bare = slash == std::string::npos ? named : named.substr(slash + 1);
        std::error_code ec;
        // A path ending in a separator has no bare name and is skipped; a filesystem error counts
        // as the file not existing.
        if (bare.empty() || std::filesystem::exists(dir + bare, ec)) continue;
        if (IsLocalWindowsPath(named) && std::filesystem::exists(named, ec)) continue;
        report.push_back("Missing include file: " + named + " (" + dir + bare + " does not exist)");
    }
}

void CheckVars(const Policy& policy, std::vector<std::string>& report) {
    const auto names = VariableNames(policy);
    for (const auto& g : policy.Groups) {
        for (const auto& e : g.Rules) {
            // Snort never reads the others, so an unknown name there does it no harm.
            if (!LoadedBySnort(g, e)) continue;
            const std::string where = " in SID: " + RuleIdText(e.Gid, e.Sid);
            for (const std::string* field : {&e.SrcAddr, &e.SrcPort, &e.DstAddr, &e.DstPort})
                CheckVarValue(names, *field, where, report);
        }
    }
}

void CheckVarItem(const Policy& policy, const std::string& sVal, std::int32_t iSID,
                  std::vector<std::string>& report) {
    CheckVarValue(VariableNames(policy), sVal, " in SID: " + std::to_string(iSID), report);
}

void CheckClass(const Policy& policy, std::vector<std::string>& report) {
    const auto names = ClassNames(policy);
    for (const auto& g : policy.Groups)
        for (const auto& e : g.Rules)
            if (LoadedBySnort(g, e)) CheckClassValue(names, e.Classtype, RuleIdText(e.Gid, e.Sid), report);
}

void CheckClassItem(const Policy& policy, const std::string& sVal, std::int32_t iSID,
                    std::vector<std::string>& report) {
    CheckClassValue(ClassNames(policy), sVal, std::to_string(iSID), report);
}

} // namespace bw
