#include "rules/PolicyCheck.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/App.h"
#include "app/EventLog.h"
#include "app/TextFile.h"
#include "platform/Prompter.h"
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
    std::string_view rest = line.substr(sp + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return rest.substr(0, rest.find(' '));
}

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

bool Interactive(const Policy& policy) {
    return policy.env.interactive && policy.env.prompter;
}

// The replacement for one "$V" address word; the word is left alone when nothing is known.
void ResolveVarWord(Policy& policy, std::string& word) {
    if (word.empty() || word[0] != '$') return;
    std::string v = word.substr(1);
    if (v == "any") return;
    if (HasVariableNoCase(policy, v)) return;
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
    if (!policy.VarSubstitutions.empty() && policy.VarSubstitutions.back().first == v)
        word = "$" + policy.VarSubstitutions.back().second;
}

std::vector<std::string_view> SplitSingleSpaces(std::string_view s) {
    std::vector<std::string_view> words;
    size_t start = 0;
    while (true) {
        size_t sp = s.find(' ', start);
        if (sp == std::string_view::npos) {
            words.push_back(s.substr(start));
            break;
        }
        words.push_back(s.substr(start, sp - start));
        start = sp + 1;
    }
    return words;
}

std::string_view TrimView(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

} // namespace

void ResolveUnknownVars(Policy& policy, std::string& line) {
    size_t paren = line.find('(');
    std::string_view all(line);
    std::string_view header = paren == std::string::npos ? all : all.substr(0, paren);
    std::string_view tail = paren == std::string::npos ? std::string_view{} : all.substr(paren + 1);

    auto views = SplitSingleSpaces(TrimView(header));
    if (views.size() < 5) return;
    std::vector<std::string> words(views.begin(), views.end());
    const size_t n = words.size() - 1;
    ResolveVarWord(policy, words[n - 4]);
    ResolveVarWord(policy, words[n - 1]);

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
    case NewClassAnswer::Choice::Change: {
        std::string to = TrimSpaces(answer.changeTo);
        if (!to.empty()) policy.ClassSubstitutions.emplace_back(c, to);
        break;
    }
    case NewClassAnswer::Choice::Add: {
        ClassificationFields fields;
        fields.name = c;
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
    case NewClassAnswer::Choice::Remove:
        policy.ClassSubstitutions.emplace_back(c, std::string());
        break;
    case NewClassAnswer::Choice::Closed:
        break;
    }
    if (!policy.ClassSubstitutions.empty() && ToLowerAscii(policy.ClassSubstitutions.back().first) == c)
        return policy.ClassSubstitutions.back().second;
    return std::string();
}

std::vector<std::string> CheckPolicy(Policy& policy, const CheckChoice& choice, const CheckStatusFn& status) {
    std::vector<std::string> report;
    auto run = [&](bool chosen, CheckKind kind, auto&& body) {
        if (!chosen) return;
        if (status) status(kind, "Checking");
        body();
        if (status) status(kind, "Done");
    };
    if (choice.Includes) CheckIncludes(policy, report);
    run(choice.DupeSids, CheckKind::DupeSids, [&] {
        const size_t from = report.size();
        SortSids(policy, "CheckPolicy", &report);
        policy.SidList.clear();
        if (choice.ReportOnly)
            for (size_t i = from; i < report.size(); ++i) {
                const std::string setting = " Setting SID Value to: ";
                const size_t at = report[i].find(setting);
                if (at != std::string::npos)
                    report[i].replace(at, setting.size(), " would set SID Value to: ");
            }
    });
    run(choice.Vars, CheckKind::Vars, [&] { CheckVars(policy, report); });
    run(choice.Class, CheckKind::Class, [&] { CheckClass(policy, report); });
    return report;
}

bool CheckOpenPolicy(App& app, const CheckChoice& choice, const CheckStatusFn& status) {
    app.MergeReport.clear();
    if (!app.openPolicy) return false;
    CheckStatusFn shown = [&](CheckKind kind, const std::string& text) {
        if (status) status(kind, text);
        if (app.platform.prompter) app.platform.prompter->processEvents(); // let the labels change
    };
    app.MergeReport = CheckPolicy(*app.openPolicy, choice, shown);
    if (!app.MergeReport.empty()) return true;
    if (app.platform.prompter)
        app.platform.prompter->message(kNoErrorsText, kNoErrorsTitle, MsgIcon::Information, MsgButtons::OK);
    return false;
}

void RenumberDuplicateSids(Policy& policy, std::vector<std::string>& report) {
    auto& list = policy.SidList;
    if (list.size() < 2) return;

    // Where the rules of each duplicated SID stand, in group and rule order, so that "the first
    // rule with this SID" is found without walking the whole policy for every duplicate.
    std::unordered_map<std::int32_t, std::deque<std::pair<size_t, size_t>>> holders;
    for (size_t k = 1; k < list.size(); ++k)
        if (list[k].Sid == list[k - 1].Sid) holders.try_emplace(list[k].Sid);
    if (holders.empty()) return;
    for (size_t g = 0; g < policy.Groups.size(); ++g) {
        const auto& rules = policy.Groups[g].Rules;
        for (size_t r = 0; r < rules.size(); ++r) {
            auto it = holders.find(rules[r].Sid);
            if (it != holders.end()) it->second.emplace_back(g, r);
        }
    }

    auto firstRuleWith = [&](std::int32_t sid) -> RuleEntry* {
        auto it = holders.find(sid);
        if (it != holders.end()) {
            auto& q = it->second;
            while (!q.empty()) {
                auto [g, r] = q.front();
                RuleEntry& e = policy.Groups[g].Rules[r];
                if (e.Sid == sid) return &e;
                q.pop_front();
            }
        }
        // A SID that was not a duplicate when the list was built (one handed out just now).
        for (auto& g : policy.Groups)
            for (auto& e : g.Rules)
                if (e.Sid == sid) return &e;
        return nullptr;
    };

    for (size_t k = 1; k < list.size(); ++k) {
        if (list[k].Sid != list[k - 1].Sid) continue;
        const std::int32_t d = list[k].Sid;
        policy.NextSid += 1;
        report.push_back("Duplicate SID: " + std::to_string(d) +
                         " Setting SID Value to: " + std::to_string(policy.NextSid));
        if (RuleEntry* e = firstRuleWith(d)) e->Sid = policy.NextSid;
        list[k].Sid = policy.NextSid;
    }
}

namespace {

void CheckVarValue(const std::unordered_set<std::string_view>& names, const std::string& sVal,
                   std::int32_t iSID, std::vector<std::string>& report) {
    if (sVal.empty() || sVal[0] != '$') return;
    std::string_view v = std::string_view(sVal).substr(1);
    if (names.count(v)) return;
    report.push_back("Unknown Variable : " + std::string(v) + " in SID: " + std::to_string(iSID));
}

void CheckClassValue(const std::unordered_set<std::string_view>& names, const std::string& sVal,
                     std::int32_t iSID, std::vector<std::string>& report) {
    if (names.count(sVal)) return;
    report.push_back("Unknown Class Type : " + sVal + " in SID: " + std::to_string(iSID));
}

std::unordered_set<std::string_view> VariableNames(const Policy& policy) {
    std::unordered_set<std::string_view> names;
    for (const auto& v : policy.Config.Variables)
        names.insert(v.Name);
    for (const auto& line : policy.Config.CustomLines) {
        std::string_view declared = DeclaredVarName(line);
        if (!declared.empty()) names.insert(declared);
    }
    return names;
}

std::unordered_set<std::string_view> ClassNames(const Policy& policy) {
    std::unordered_set<std::string_view> names;
    for (const auto& c : policy.Config.Side.Classifications)
        names.insert(c.Name);
    return names;
}

} // namespace

void CheckIncludes(const Policy& policy, std::vector<std::string>& report) {
    std::string conf;
    if (policy.ConfPath.empty() || !ReadWholeFile(policy.ConfPath, conf)) return;
    const std::string dir = DirOfConf(policy.ConfPath);
    for (const std::string& raw : SplitLines(conf, true)) {
        const std::string line = TrimSpaces(raw);
        if (line.size() < 8 || ToLowerAscii(line.substr(0, 7)) != "include" ||
            (line[7] != ' ' && line[7] != '\t'))
            continue;
        std::string named = TrimSpaces(line.substr(8));
        const size_t blank = named.find_first_of(" \t");
        if (blank != std::string::npos) named.resize(blank);
        const size_t slash = named.find_last_of("/\\");
        const std::string bare = slash == std::string::npos ? named : named.substr(slash + 1);
        std::error_code ec;
        if (bare.empty() || std::filesystem::exists(dir + bare, ec)) continue;
        report.push_back("Missing include file: " + named + " (" + dir + bare + " does not exist)");
    }
}

void CheckVars(const Policy& policy, std::vector<std::string>& report) {
    const auto names = VariableNames(policy);
    for (const auto& g : policy.Groups) {
        for (const auto& e : g.Rules) {
            if (e.Msg.empty()) continue;
            CheckVarValue(names, e.SrcAddr, e.Sid, report);
            CheckVarValue(names, e.SrcPort, e.Sid, report);
            CheckVarValue(names, e.DstAddr, e.Sid, report);
            CheckVarValue(names, e.DstPort, e.Sid, report);
        }
    }
}

void CheckVarItem(const Policy& policy, const std::string& sVal, std::int32_t iSID,
                  std::vector<std::string>& report) {
    CheckVarValue(VariableNames(policy), sVal, iSID, report);
}

void CheckClass(const Policy& policy, std::vector<std::string>& report) {
    const auto names = ClassNames(policy);
    for (const auto& g : policy.Groups)
        for (const auto& e : g.Rules)
            if (!e.Msg.empty()) CheckClassValue(names, e.Classtype, e.Sid, report);
}

void CheckClassItem(const Policy& policy, const std::string& sVal, std::int32_t iSID,
                    std::vector<std::string>& report) {
    CheckClassValue(ClassNames(policy), sVal, iSID, report);
}

} // namespace bw
