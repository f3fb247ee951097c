#include "snortconf/SnortConfReader.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RulesFile.h"
#include "snortconf/ConfigOptions.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SideFiles.h"
#include "snortconf/SnortConfWriter.h"
#include "snortconf/SnortConfig.h"

namespace bw {

void ResetSnortConfig(SnortConfig& cfg) {
    cfg = SnortConfig{};
}

namespace {

// One trailing carriage return removed and spaces trimmed; further carriage returns at the end
// (a file saved twice through CR LF conversion) go too, since each would be lost one per save.
std::string CleanLine(std::string_view raw) {
    while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' '))
        raw.remove_suffix(1);
    return TrimSpaces(raw);
}

// A physical line as it is written back: without its line end (any carriage returns before it).
std::string_view WithoutLineEnd(std::string_view raw) {
    while (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    return raw;
}

// ---- the file as units ----

// One unit of snort.conf as the reader sees it.
struct Piece {
    enum class Kind { Line, Header, RuleType };
    Kind kind = Kind::Line;
    size_t first = 0, last = 0; // physical lines [first, last)
    std::string logical;        // Line: the logical line, its "#" removed when disabled
    std::string cleaned;        // Line: the cleaned last physical line
    bool enabled = true;
    bool open = false;       // Line: still continued at the end of the file
    CustomRuleType ruleType; // RuleType
};

// "ruletype NAME" or "ruletype NAME {", the line that opens a rule type block.
bool IsRuleTypeLine(std::string_view text, std::vector<std::string>* wordsOut = nullptr) {
    if (!StartsWithNoCase(text, "ruletype")) return false;
    std::vector<std::string> words = Words(text);
    if (words.size() < 2 || words.size() > 3 || !EqualsNoCase(words[0], "ruletype")) return false;
    if (words.size() == 3 && words[2] != "{") return false;
    if (wordsOut) *wordsOut = std::move(words);
    return true;
}

// A rule type block starting at line i: the ruletype line, its "{" (on that line or the next),
// the body and a line beginning with "}". A commented block is commented throughout; in an active
// block a commented line stays a commented body line. A block that does not close before the next
// ruletype line, an active line inside a commented block or the end of the file is no block.
bool RuleTypeAt(const std::vector<std::string>& cleaned, size_t i, Piece& piece) {
    const bool enabled = cleaned[i].empty() || cleaned[i].front() != '#';
    std::string_view text = cleaned[i];
    if (!enabled) text.remove_prefix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (text.empty() || text.back() == '\\') return false;
    std::vector<std::string> words;
    if (!IsRuleTypeLine(text, &words)) return false;

    // Puts the text of block line k in out; false for a line a commented block cannot hold.
    auto blockText = [&](size_t k, std::string& out) {
        std::string_view c = cleaned[k];
        if (enabled || c.empty()) {
            out = std::string(c);
            return true;
        }
        if (c.front() != '#') return false;
        out = TrimSpaces(c.substr(1));
        return true;
    };
    size_t k = i + 1;
    std::string line;
    if (words.size() == 2) {
        if (k >= cleaned.size() || !blockText(k, line) || line != "{") return false;
        ++k;
    }
    CustomRuleType rt;
    rt.Name = words[1];
    rt.Enabled = enabled;
    for (; k < cleaned.size(); ++k) {
        if (!blockText(k, line)) return false;
        if (!line.empty() && line.front() == '}') break;
        const std::string inner = !line.empty() && line.front() == '#' ? TrimSpaces(line.substr(1)) : line;
        if (IsRuleTypeLine(inner)) return false;
        if (!line.empty() || !rt.Body.empty()) rt.Body.push_back(line);
    }
    if (k >= cleaned.size()) return false;
    piece.kind = Piece::Kind::RuleType;
    piece.first = i;
    piece.last = k + 1;
    piece.enabled = enabled;
    piece.ruleType = std::move(rt);
    return true;
}

// A line whose first character after blanks and tabs is "#", as Snort tells a comment.
bool IsCommentLine(std::string_view cleaned) {
    const size_t first = cleaned.find_first_not_of(" \t");
    return first != std::string_view::npos && cleaned[first] == '#';
}

// Splits the file into units: the program's header, rule type blocks and logical lines.
std::vector<Piece> ScanPieces(const std::vector<std::string>& raw, const std::vector<std::string>& cleaned) {
    std::vector<Piece> pieces;
    pieces.reserve(cleaned.size());
    const size_t n = cleaned.size();
    size_t i = 0;
    while (i < n) {
        Piece piece;
        if (size_t header = HeaderLinesAt(raw, i)) {
            piece.kind = Piece::Kind::Header;
            piece.first = i;
            piece.last = i + header;
            i += header;
            pieces.push_back(std::move(piece));
            continue;
        }
        if (RuleTypeAt(cleaned, i, piece)) {
            i = piece.last;
            pieces.push_back(std::move(piece));
            continue;
        }
        piece.first = i;
        std::string logical = cleaned[i];
        const bool active = logical.empty() || logical.front() != '#';
        ++i;
        while (!logical.empty() && logical.back() == '\\' && i < n) {
            const std::string& next = cleaned[i];
            // As Snort reads the file, a comment never joins an active directive (it is skipped
            // and the directive goes on after it) and an active line never joins a comment.
            if (IsCommentLine(next) != !active) {
                if (!active) break;
                ++i;
                continue;
            }
            ++i;
            logical.pop_back();
            std::string_view part = next;
            if (!part.empty() && part.front() == '#') part.remove_prefix(1);
            std::string rest = TrimSpaces(part);
            part = rest;
            if (!part.empty() && part.front() == '\t') part.remove_prefix(1);
            logical += TrimSpaces(part);
        }
        // A line continued past the end of the file (or into an active line, for a comment) is
        // complete there.
        if (!logical.empty() && logical.back() == '\\') {
            piece.open = i == n;
            // All of them: a setting ending in one would join the next line wherever it is written.
            while (!logical.empty() && logical.back() == '\\')
                logical.pop_back();
        }
        logical = CleanLine(logical);
        if (!logical.empty() && logical.front() == '#') {
            piece.enabled = false;
            logical = TrimSpaces(std::string_view(logical).substr(1));
        }
        piece.last = i;
        piece.logical = std::move(logical);
        piece.cleaned = cleaned[i - 1];
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// ---- include lines ----

enum class IncludeKind { None, Rules, Threshold, Config };

struct IncludeLine {
    IncludeKind kind = IncludeKind::None;
    std::string target; // the file as the line names it
    std::string name;   // the rules group, or the side file's bare name in lower case
};

// An include of a rules file or a side file. A commented include may carry any number of "#"
// ("##include" is how Emerging Threats policies switch a file off).
IncludeLine IncludeOf(const Piece& piece) {
    std::string_view text = piece.logical;
    if (!piece.enabled)
        while (!text.empty() && (text.front() == '#' || text.front() == ' '))
            text.remove_prefix(1);
    IncludeLine inc;
    if (!StartsWithNoCase(text, "INCLUDE")) return inc;
    const std::vector<std::string> tokens = Split(text, ' ');
    // An include naming more than one word is not one the model can hold; it stays verbatim.
    if (tokens.size() != 2) return inc;
    inc.target = tokens[1];
    if (EndsWithNoCase(text, ".RULES")) {
        inc.name = GroupNameOf(inc.target);
        if (!inc.name.empty()) inc.kind = IncludeKind::Rules;
        return inc;
    }
    std::string dir, file;
    SplitIncludeName(inc.target, dir, file);
    inc.name = ToLowerAscii(TrimSpaces(file));
    if (EndsWithNoCase(text, "THRESHOLD.CONF"))
        inc.kind = IncludeKind::Threshold;
    else if (EndsWithNoCase(text, ".CONFIG"))
        inc.kind = IncludeKind::Config;
    return inc;
}

// Where the includes of one file stand: it is read once, from its first active include (or its
// first include when all are commented), and is active when any include of it is.
struct IncludedFile {
    size_t readAt = 0;
    bool active = false;
    int activeCount = 0;
    bool loaded = false;
    std::string role; // of a side file: the key of the include the writer renders for it
};

using IncludeMap = std::unordered_map<std::string, IncludedFile>;

void PlanIncludes(const std::vector<Piece>& pieces, const std::vector<IncludeLine>& includes,
                  IncludeMap& rules, IncludeMap& side) {
    for (size_t p = 0; p < pieces.size(); ++p) {
        const IncludeLine& inc = includes[p];
        if (inc.kind == IncludeKind::None) continue;
        IncludeMap& map = inc.kind == IncludeKind::Rules ? rules : side;
        auto [it, fresh] = map.try_emplace(inc.name);
        IncludedFile& f = it->second;
        if (fresh) f.readAt = p;
        if (pieces[p].enabled) {
            if (!f.active) f.readAt = p;
            f.active = true;
            ++f.activeCount;
        }
    }
}

// ---- reading ----

struct DispatchEntry {
    ModuleReadFn read;
    std::string module;
};

using DispatchTable = std::unordered_map<std::string_view, DispatchEntry>;

// http_inspect settings are not modelled: their lines travel verbatim, on or off.
void KeepVerbatim(SnortConfig& cfg, const ModuleLine& line) {
    cfg.CustomLines.push_back(line.enabled ? line.logical : "#" + line.logical);
}

const DispatchTable& Dispatch() {
    static const DispatchTable table = [] {
        DispatchTable t;
        auto add = [&](std::span<const ModuleReadRow> rows) {
            for (const ModuleReadRow& r : rows)
                if (r.keyword && r.read) t.emplace(r.keyword, DispatchEntry{r.read, ModuleOf(r)});
        };
        static constexpr ModuleReadRow kOwnRows[] = {{"http_inspect:", &KeepVerbatim},
                                                     {"http_inspect_server:", &KeepVerbatim}};
        add(kOwnRows);
        add(PreprocessorReadRows());
        add(FlowReadRows());
        add(OutputReadRows());
        return t;
    }();
    return table;
}

// What the rules-file reader added to the model on its own (variables and classifications the
// user defined when asked about unknown ones): not part of the file, so not part of its baseline.
struct AddedWhileReading {
    std::vector<std::pair<size_t, size_t>> variables; // [from, to) of Variables
    std::vector<std::pair<size_t, size_t>> classifications;
};

class ConfReader {
  public:
    explicit ConfReader(Policy& policy) : m_policy(policy), m_cfg(policy.Config) {}

    bool read(std::string_view text);

  private:
    void readLine(const Piece& piece, const IncludeLine& inc, size_t index, std::string& key);
    bool readInclude(const Piece& piece, const IncludeLine& inc, size_t index, std::string& key);
    void readRuleType(const Piece& piece, std::string& key);
    void reportRepeatedIncludes();
    void recordBaseline(ConfSource& source);

    Policy& m_policy;
    SnortConfig& m_cfg;
    IncludeMap m_rules, m_side;
    std::vector<std::string> m_rulesOrder; // group names in the order first met
    std::unordered_set<std::string> m_activeModules;
    AddedWhileReading m_added;
};

void ConfReader::readRuleType(const Piece& piece, std::string& key) {
    if (!m_cfg.Options.order) m_cfg.Options.RuleOrder.push_back(piece.ruleType.Name);
    m_cfg.RuleTypes.push_back(piece.ruleType);
    if (piece.enabled) key = "ruletype " + piece.ruleType.Name;
}

// Include lines of rules files and side files. Returns true when the line is claimed; an active
// include whose file gave nothing (not in the policy directory, or unreadable) is left unclaimed,
// so that it stays in snort.conf as it stood.
bool ConfReader::readInclude(const Piece& piece, const IncludeLine& inc, size_t index, std::string& key) {
    SideFiles& side = m_cfg.Side;
    if (inc.kind == IncludeKind::Rules) {
        IncludedFile& f = m_rules[inc.name];
        if (f.readAt == index) {
            const size_t vars = m_cfg.Variables.size(), classes = side.Classifications.size();
            f.loaded = ReadRulesGroup(m_policy, inc.target, f.active, RulesFileSource::Include) !=
                       GroupReadResult::NotRead;
            if (m_cfg.Variables.size() > vars) m_added.variables.emplace_back(vars, m_cfg.Variables.size());
            if (side.Classifications.size() > classes)
                m_added.classifications.emplace_back(classes, side.Classifications.size());
            if (f.loaded) m_rulesOrder.push_back(inc.name);
        }
        if (!piece.enabled) return true;
        if (!f.loaded) return false;
        key = "include " + inc.name;
        return true;
    }
    IncludedFile& f = m_side[inc.name];
    if (f.readAt == index) {
        if (inc.kind == IncludeKind::Threshold) {
            side.ThresholdingEnabled = f.active;
            FillThreshold(m_policy, inc.target);
            f.role = "include threshold.conf";
        } else {
            const size_t classes = side.Classifications.size(), refs = side.ReferenceTypes.size();
            FillClass(m_policy, inc.target, "", false);
            if (side.Classifications.size() > classes) {
                side.ClassificationEnabled = f.active;
                f.role = "include classification.config";
            }
            if (side.ReferenceTypes.size() > refs) {
                side.ReferenceEnabled = f.active;
                if (f.role.empty()) f.role = "include reference.config";
            }
        }
    }
    if (!piece.enabled) return true;
    if (f.role.empty()) return false;
    key = f.role;
    return true;
}

void ConfReader::readLine(const Piece& piece, const IncludeLine& inc, size_t index, std::string& key) {
    const std::string& logical = piece.logical;
    const bool enabled = piece.enabled;
    const std::vector<std::string> tokens = Split(logical, ' ');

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
        if (enabled) key = "var " + TrimSpaces(v.Name);
        m_cfg.Variables.push_back(std::move(v));
        return;
    }

    // Blank lines, lone words and lone "#" are not directives; an include is read even when
    // commented with more "#" than one.
    if (tokens.size() < 2 && inc.kind == IncludeKind::None) return;

    bool claimed = false;
    const DispatchTable& dispatch = Dispatch();
    if (auto it = tokens.size() < 2 ? dispatch.end() : dispatch.find(tokens[1]); it != dispatch.end()) {
        const bool first = enabled && m_activeModules.insert(it->second.module).second;
        ModuleLine ml{tokens, piece.cleaned, logical, enabled, m_policy.PolicyDir, first};
        it->second.read(m_cfg, ml);
        claimed = true;
        key = ModuleDirectiveKey(tokens[1]);
    }

    if (StartsWithNoCase(logical, "output")) {
        // An output line of a module the model does not know stays verbatim.
        const bool known = ReadOutputLine(m_cfg, logical, enabled, m_policy.PolicyDir);
        if (known && key.empty()) key = ModuleDirectiveKey(tokens[1]);
        claimed = claimed || known || !enabled;
    } else if (StartsWithNoCase(logical, "config")) {
        // An option the model cannot hold stays verbatim; a disabled one is a comment.
        if (!enabled) {
            claimed = true;
        } else if (Fill_Form(m_cfg, logical)) {
            claimed = true;
            key = "config " + ModuleKey(tokens[1]);
        }
    }
    // Threshold and suppress lines in snort.conf stay there as they stand: threshold.conf holds
    // the entries the Thresholding page edits, and one entry in both files would be a duplicate
    // Snort refuses.

    if (inc.kind != IncludeKind::None && readInclude(piece, inc, index, key)) claimed = true;

    if (!claimed && enabled && !logical.empty()) {
        m_cfg.CustomLines.push_back(logical);
        key.clear();
    }
}

void ConfReader::reportRepeatedIncludes() {
    std::string names;
    for (const std::string& name : m_rulesOrder)
        if (m_rules[name].activeCount > 1) names += (names.empty() ? "" : ", ") + name;
    if (names.empty()) return;
    m_policy.env.ask().message(
        "These rules files are included more than once in snort.conf and are read once: " + names,
        "Group Already Exists", MsgIcon::Exclamation, MsgButtons::OK);
}

void ConfReader::recordBaseline(ConfSource& source) {
    SnortConfig asRead = m_cfg;
    auto eraseRanges = [](auto& list, const std::vector<std::pair<size_t, size_t>>& ranges) {
        for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
            if (r->second <= list.size())
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(r->first),
                           list.begin() + static_cast<std::ptrdiff_t>(r->second));
    };
    eraseRanges(asRead.Variables, m_added.variables);
    eraseRanges(asRead.Side.Classifications, m_added.classifications);
    const WriteContext ctx{m_policy.SnortVersion, m_policy.env.settings, m_policy.eol()};
    std::vector<RenderedDirective> rendered = RenderDirectives(asRead, m_policy.Groups, ctx);
    for (size_t i = 0; i < rendered.size(); ++i) {
        source.rank[rendered[i].key].push_back(i);
        source.baseline[rendered[i].key].push_back(std::move(rendered[i].text));
    }
}

bool ConfReader::read(std::string_view text) {
    Prompter& prompter = m_policy.env.ask();
    m_cfg.RuleTypes.clear();
    m_cfg.Source = ConfSource{};
    m_policy.VarSubstitutions.clear();
    prompter.processEvents();

    ConfSource source;
    source.fromFile = true;
    source.lines = SplitLines(text, false);
    std::vector<std::string> cleaned;
    cleaned.reserve(source.lines.size());
    for (std::string& raw : source.lines) {
        raw.resize(WithoutLineEnd(raw).size());
        cleaned.push_back(CleanLine(raw));
    }
    const std::vector<Piece> pieces = ScanPieces(source.lines, cleaned);
    std::vector<IncludeLine> includes;
    includes.reserve(pieces.size());
    source.units.reserve(pieces.size());
    for (const Piece& piece : pieces)
        includes.push_back(piece.kind == Piece::Kind::Line ? IncludeOf(piece) : IncludeLine{});
    PlanIncludes(pieces, includes, m_rules, m_side);

    for (size_t p = 0; p < pieces.size(); ++p) {
        if (!prompter.editorOpen()) return false;
        const Piece& piece = pieces[p];
        ConfSource::Unit unit{piece.first, piece.last, {}, piece.kind == Piece::Kind::Header, piece.open};
        const size_t customBefore = m_cfg.CustomLines.size();
        if (piece.kind == Piece::Kind::RuleType)
            readRuleType(piece, unit.key);
        else if (piece.kind == Piece::Kind::Line)
            readLine(piece, includes[p], p, unit.key);
        // A commented directive is a comment to the writer; a line kept as a custom line is told
        // apart by its text.
        if (!piece.enabled)
            unit.key.clear();
        else if (m_cfg.CustomLines.size() > customBefore)
            unit.key = "=" + m_cfg.CustomLines.back();
        source.units.push_back(std::move(unit));
    }
    reportRepeatedIncludes();
    recordBaseline(source);
    m_cfg.Source = std::move(source);
    return true;
}

} // namespace

bool ReadSnortConfText(Policy& policy, std::string_view text) {
    return ConfReader(policy).read(text);
}

bool ReadSnortConf(Policy& policy, const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text) || text.empty()) {
        policy.env.ask().message("Error opening Policy", "ERROR!", MsgIcon::Critical, MsgButtons::OK);
        return false;
    }
    return ReadSnortConfText(policy, text);
}

} // namespace bw
