#include "snortconf/SnortConfReader.h"

#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RulesFile.h"
#include "snortconf/ConfigOptions.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SideFiles.h"
#include "snortconf/SnortConfig.h"

namespace bw {

std::vector<std::string> SplitAt(std::string_view s, char sep) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            break;
        }
        out.emplace_back(s.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

std::vector<std::string> SplitAtSpaces(std::string_view s) {
    return SplitAt(s, ' ');
}

void ResetSnortConfig(SnortConfig& cfg) {
    cfg = SnortConfig{};
}

namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// One trailing carriage return removed and spaces trimmed; further carriage returns at the end
// (a file saved twice through CR LF conversion) go too, since each would be lost one per save.
std::string CleanLine(std::string_view raw) {
    while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' '))
        raw.remove_suffix(1);
    return TrimSpaces(raw);
}

// http_inspect settings are not modelled: their lines travel verbatim, on or off.
void KeepVerbatim(SnortConfig& cfg, const ModuleLine& line) {
    cfg.CustomLines.push_back(line.enabled ? line.logical : "#" + line.logical);
}

using DispatchTable = std::unordered_map<std::string_view, ModuleReadFn>;

DispatchTable BuildDispatchTable() {
    DispatchTable table;
    auto add = [&](std::span<const ModuleReadRow> rows) {
        for (const ModuleReadRow& r : rows)
            if (r.keyword && r.read) table.emplace(r.keyword, r.read);
    };
    static constexpr ModuleReadRow kOwnRows[] = {{"http_inspect:", &KeepVerbatim},
                                                 {"http_inspect_server:", &KeepVerbatim}};
    add(kOwnRows);
    add(PreprocessorReadRows());
    add(FlowReadRows());
    add(OutputReadRows());
    return table;
}

// A block line with its one leading "#" and the spaces around it removed.
std::string BlockText(std::string_view raw) {
    std::string text = CleanLine(raw);
    if (!text.empty() && text.front() == '#') text = TrimSpaces(std::string_view(text).substr(1));
    return text;
}

// Reads the "ruletype" block starting at lines[i]; returns the index of the last line it consumed.
// The closing "}" is recognised after the "#" and indenting spaces ("# }" closes a commented
// block), the "{" line is skipped only when it holds "{", and an unclosed block keeps every line
// to the end of the file, so no line of the file is swallowed or lost.
size_t ReadRuleTypeBlock(SnortConfig& cfg, const std::vector<std::string>& lines, size_t i,
                         const std::vector<std::string>& tokens, bool enabled) {
    CustomRuleType rt;
    rt.Name = tokens[1];
    rt.Enabled = enabled;
    size_t j = i + 1;
    const bool braceOnLine = tokens.size() > 2 && tokens[2] == "{";
    if (!braceOnLine && j < lines.size() && BlockText(lines[j]) == "{") ++j;
    for (; j < lines.size(); ++j) {
        std::string text = BlockText(lines[j]);
        if (!text.empty() && text.front() == '}') break;
        if (!text.empty() || !rt.Body.empty()) rt.Body.push_back(std::move(text));
    }
    if (!cfg.Options.order) cfg.Options.RuleOrder.push_back(rt.Name);
    cfg.RuleTypes.push_back(std::move(rt));
    return j;
}

// Whether the group an include names (its bare file name without ".rules") is already loaded.
bool HasGroupFor(const Policy& policy, const std::string& include) {
    std::string_view file = include;
    if (size_t sep = file.find_last_of("\\/"); sep != std::string_view::npos) file.remove_prefix(sep + 1);
    if (file.size() <= 6) return false;
    const std::string name = TrimSpaces(file.substr(0, file.size() - 6));
    for (const RuleGroup& g : policy.Groups)
        if (g.Name == name) return true;
    return false;
}

// Step 10: include lines for rules files and side files. Returns true when the line is claimed.
// An active include whose file gave nothing here (not in the policy directory, or unreadable) is
// left unclaimed, so that it stays in snort.conf as it
// stood instead of vanishing on the next save.
bool ReadIncludeLine(Policy& policy, const std::string& logical, const std::vector<std::string>& tokens,
                     bool enabled) {
    if (!StartsWithNoCase(logical, "INCLUDE")) return false;
    const bool extraTokens = tokens.size() > 2;
    SideFiles& side = policy.Config.Side;
    if (EndsWithNoCase(logical, ".RULES")) {
        // An include naming more than one word is not one the model can hold; it stays verbatim.
        if (extraTokens) return false;
        // A second include of a group already read adds nothing and is dropped like the spare
        // copy it is.
        const bool known = HasGroupFor(policy, tokens[1]);
        const size_t before = policy.Groups.size();
        FillGroupArr(policy, tokens[1], enabled ? 1 : 0, 0);
        return policy.Groups.size() > before || known || !enabled;
    }
    if (EndsWithNoCase(logical, "THRESHOLD.CONF")) {
        if (extraTokens) return false;
        side.ThresholdingEnabled = enabled;
        FillThreshold(policy, tokens[1]);
        return true;
    }
    if (EndsWithNoCase(logical, ".CONFIG")) {
        if (extraTokens) return false;
        const size_t classes = side.Classifications.size(), refs = side.ReferenceTypes.size();
        FillClass(policy, tokens[1], "", false);
        if (side.Classifications.size() > classes) side.ClassificationEnabled = enabled;
        if (side.ReferenceTypes.size() > refs) side.ReferenceEnabled = enabled;
        return side.Classifications.size() > classes || side.ReferenceTypes.size() > refs || !enabled;
    }
    return false;
}

} // namespace

bool ReadSnortConfText(Policy& policy, std::string_view text) {
    SnortConfig& cfg = policy.Config;
    Prompter* prompter = policy.env.prompter;
    const DispatchTable dispatch = BuildDispatchTable();

    cfg.RuleTypes.clear();
    policy.VarSubstitutions.clear();
    if (prompter) prompter->processEvents();

    std::vector<std::string> lines = SplitLines(text, false);
    // A line continued past the end of the file is complete there, not lost.
    if (!lines.empty()) {
        std::string last = CleanLine(lines.back());
        if (!last.empty() && last.back() == '\\') lines.emplace_back();
    }
    std::string logical;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (prompter && !prompter->editorOpen()) return false;

        std::string cleaned = CleanLine(lines[i]);
        lines[i] = cleaned;

        if (!logical.empty() && logical.back() == '\\') {
            logical.pop_back();
            std::string_view part = cleaned;
            if (!part.empty() && part.front() == '#') part.remove_prefix(1);
            std::string rest = TrimSpaces(part);
            part = rest;
            if (!part.empty() && part.front() == '\t') part.remove_prefix(1);
            logical += TrimSpaces(part);
        } else {
            logical = cleaned;
        }
        const bool continued = !logical.empty() && logical.back() == '\\';
        // A continuation with nothing after it leaves the joined line ending in a space (or a CR).
        if (!continued) logical = CleanLine(logical);
        bool enabled = true;
        if (!continued && !logical.empty() && logical.front() == '#') {
            enabled = false;
            logical = TrimSpaces(std::string_view(logical).substr(1));
        }
        if (continued) continue;

        const std::vector<std::string> tokens = SplitAtSpaces(logical);

        if (logical.size() >= 4 && ToUpperAscii(logical.substr(0, 4)) == "VAR " &&
            ToLowerAscii(tokens[0]) == "var") {
            SnortVariable v;
            v.Name = tokens[1];
            size_t start = 4 + v.Name.size() + 1;
            if (start < logical.size()) {
                std::string_view value = std::string_view(logical).substr(start);
                while (!value.empty() && value.front() == ' ')
                    value.remove_prefix(1);
                v.Value = value;
            }
            v.Enabled = enabled;
            cfg.Variables.push_back(std::move(v));
            continue;
        }

        if (tokens.size() < 2) continue;

        // A rule type is read as its block alone, whatever its name looks like.
        if (StartsWithNoCase(logical, "RULETYPE")) {
            i = ReadRuleTypeBlock(cfg, lines, i, tokens, enabled);
            logical.clear();
            continue;
        }

        bool claimed = false;
        if (auto it = dispatch.find(tokens[1]); it != dispatch.end()) {
            ModuleLine ml{tokens, cleaned, logical, enabled, policy.PolicyDir};
            it->second(cfg, ml);
            claimed = true;
        }

        if (StartsWithNoCase(logical, "threshold")) {
            ThresholdEntry e;
            if (ParseThresholdFields(TrimSpaces(std::string_view(logical).substr(9)), e)) {
                e.Enabled = enabled;
                cfg.Side.Thresholds.push_back(std::move(e));
                claimed = true;
            }
        } else if (StartsWithNoCase(logical, "suppress")) {
            SuppressEntry e;
            if (ParseSuppressFields(TrimSpaces(std::string_view(logical).substr(8)), e)) {
                e.Enabled = enabled;
                cfg.Side.Suppressions.push_back(std::move(e));
                claimed = true;
            }
        } else if (StartsWithNoCase(logical, "output")) {
            // An output line of a module the model does not know stays verbatim.
            const bool known = ReadOutputLine(cfg, logical, enabled, policy.PolicyDir);
            claimed = claimed || known || !enabled;
        } else if (StartsWithNoCase(logical, "config")) {
            // An option the model cannot hold stays verbatim; a disabled one is dropped.
            if (!enabled || Fill_Form(cfg, logical)) claimed = true;
        }

        if (ReadIncludeLine(policy, logical, tokens, enabled)) claimed = true;

        if (!claimed && enabled && !logical.empty()) cfg.CustomLines.push_back(logical);
    }
    return true;
}

bool ReadSnortConf(Policy& policy, const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text) || text.empty()) {
        if (policy.env.prompter)
            policy.env.prompter->message("Error opening Policy", "ERROR!", MsgIcon::Critical, MsgButtons::OK);
        return false;
    }
    return ReadSnortConfText(policy, text);
}

} // namespace bw
