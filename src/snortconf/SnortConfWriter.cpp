#include "snortconf/SnortConfWriter.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

#include "app/TextFile.h"
#include "app/Version.h"
#include "rules/Policy.h"
#include "snortconf/ConfigOptions.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SnortConfig.h"

namespace bw {

namespace {

const char* kDashLine = "#--------------------------------------------------";

// Where the sections put what they render: the program's own layout, headings and all, or the
// keyed directives alone (for writing over the file a policy was read from).
class Emitter {
  public:
    explicit Emitter(std::vector<std::string>& lines) : m_lines(&lines) {}
    explicit Emitter(std::vector<RenderedDirective>& directives) : m_directives(&directives) {}

    void heading(std::initializer_list<const char*> lines) {
        if (m_lines) m_lines->insert(m_lines->end(), lines.begin(), lines.end());
    }

    void directive(std::string key, std::vector<std::string> lines) {
        if (m_lines) {
            m_lines->insert(m_lines->end(), std::make_move_iterator(lines.begin()),
                            std::make_move_iterator(lines.end()));
            return;
        }
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\n" : "") + lines[i];
        m_directives->push_back({std::move(key), std::move(text)});
    }

    void directive(std::string key, std::string line) {
        if (m_lines)
            m_lines->push_back(std::move(line));
        else
            m_directives->push_back({std::move(key), std::move(line)});
    }

    // The lines of the module line builders: a line ending in "\" goes on with the next one, and
    // a line of nothing but "#" is layout, not a directive.
    void moduleLines(const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view body = lines[i];
            while (!body.empty() && (body.front() == '#' || body.front() == ' '))
                body.remove_prefix(1);
            if (body.empty()) {
                if (m_lines) m_lines->push_back(lines[i]);
                continue;
            }
            size_t end = i;
            while (end + 1 < lines.size() && !lines[end].empty() && lines[end].back() == '\\')
                ++end;
            const size_t sp = body.find(' ');
            const std::string_view keyword = sp == std::string_view::npos
                                                 ? std::string_view()
                                                 : body.substr(sp + 1, body.find(' ', sp + 1) - sp - 1);
            directive(ModuleDirectiveKey(keyword),
                      std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                               lines.begin() + static_cast<std::ptrdiff_t>(end + 1)));
            i = end;
        }
    }

  private:
    std::vector<std::string>* m_lines = nullptr;
    std::vector<RenderedDirective>* m_directives = nullptr;
};

struct Layout {
    const SnortConfig& cfg;
    std::span<const RuleGroup> groups;
    const WriteContext& ctx;
    Emitter& out;
};

void Variables(Layout& l) {
    l.out.heading({"## Variables", "## ---------"});
    for (const SnortVariable& v : l.cfg.Variables) {
        std::string name = TrimSpaces(v.Name), value = TrimSpaces(v.Value);
        // A row with neither name nor value says nothing; every other row is kept.
        if (name.empty() && value.empty()) continue;
        std::string line = std::string(v.Enabled ? "" : "#") + "var " + name;
        if (!value.empty()) line += " " + value;
        l.out.directive("var " + name, std::move(line));
    }
}

// Custom lines that declare what later lines use: ipvar and portvar variables and the dynamic
// engine, preprocessor and detection libraries. Snort needs them before the preprocessor and
// output lines that name their variables or load from their libraries.
bool IsDeclarationLine(const std::string& line) {
    std::string_view first = line;
    first = first.substr(0, first.find(' '));
    const std::string word = ToLowerAscii(std::string(first));
    return word == "ipvar" || word == "portvar" || (word.size() > 7 && word.starts_with("dynamic"));
}

void CustomDeclarations(Layout& l) {
    const auto& lines = l.cfg.CustomLines;
    if (std::none_of(lines.begin(), lines.end(), IsDeclarationLine)) return;
    l.out.heading({"#", "## Custom Variables and Libraries", "## ------------------------------"});
    for (const std::string& c : lines)
        if (IsDeclarationLine(c)) l.out.directive("=" + c, c);
}

void Preprocessors(Layout& l) {
    l.out.heading({"#", "## Preprocessor Support", "## --------------------"});
    std::vector<std::string> lines;
    AppendPreprocessorLines(l.cfg, l.ctx, lines);
    l.out.moduleLines(lines);
}

void Flow(Layout& l) {
    l.out.heading({"#"});
    std::vector<std::string> lines;
    AppendFlowLines(l.cfg, l.ctx, lines);
    l.out.moduleLines(lines);
}

void Outputs(Layout& l) {
    l.out.heading({"#", "#", "## Output Modules", "## --------------"});
    std::vector<std::string> lines;
    AppendOutputLines(l.cfg, l.ctx, lines);
    l.out.moduleLines(lines);
}

void CustomRules(Layout& l) {
    l.out.heading({"#", "## Custom Rules", "## ------------"});
    for (const CustomRuleType& rt : l.cfg.RuleTypes) {
        if (rt.Name.empty()) continue;
        std::string d = rt.Enabled ? "" : "#";
        std::vector<std::string> lines{d + "ruletype " + rt.Name, d + "{"};
        for (const std::string& body : rt.Body)
            if (!TrimSpaces(body).empty()) lines.push_back(d + " " + body);
        lines.push_back(d + "}");
        l.out.directive("ruletype " + rt.Name, std::move(lines));
    }
}

void CommandLineOptions(Layout& l) {
    const ConfigOptions& o = l.cfg.Options;
    const auto rows = ConfigOptionRows();
    if (std::none_of(rows.begin(), rows.end(), [&](const ConfigOptionRow& r) { return OptionIsSet(o, r); }))
        return;
    // The heading and the "#" line that opens the option text of Dump_Form.
    l.out.heading({"#", "## Command Line Options", "## --------------------", "#"});
    for (const ConfigOptionRow& row : rows)
        if (OptionIsSet(o, row)) l.out.directive("config " + ModuleKey(row.keyword), OptionLine(o, row));
}

void CustomLines(Layout& l) {
    const auto& lines = l.cfg.CustomLines;
    bool any = false;
    for (const std::string& c : lines)
        if (!IsDeclarationLine(c) && !TrimSpaces(c).empty()) any = true;
    if (!any) return;
    l.out.heading({"#", "## Custom Lines", "## ------------"});
    for (const std::string& c : lines)
        if (!IsDeclarationLine(c)) l.out.directive("=" + c, c);
}

void Includes(Layout& l) {
    const SideFiles& side = l.cfg.Side;
    l.out.heading({"#", "## Include Files", "## -------------"});
    if (!side.Classifications.empty())
        l.out.directive("include classification.config",
                        std::string(side.ClassificationEnabled ? "" : "#") + "include " +
                            IncludeDirPrefix(side.ClassificationDir) + "classification.config");
    if (!side.ReferenceTypes.empty())
        l.out.directive("include reference.config", std::string(side.ReferenceEnabled ? "" : "#") +
                                                        "include " + IncludeDirPrefix(side.ReferenceDir) +
                                                        "reference.config");
    l.out.heading({"#"});
    for (const RuleGroup& g : l.groups) {
        if (g.Name.empty()) continue;
        l.out.directive("include " + g.Name,
                        std::string(g.Included ? "" : "#") + "include " + g.BaseDir + g.Name + ".rules");
    }
    l.out.heading({"#"});
    l.out.directive("include threshold.conf",
                    std::string(side.ThresholdingEnabled ? "" : "#") + "include threshold.conf");
}

// The layout of snort.conf below the header, top to bottom.
constexpr void (*kSections[])(Layout&) = {Variables,   CustomDeclarations, Preprocessors, Flow,    Outputs,
                                          CustomRules, CommandLineOptions, CustomLines,   Includes};

void Render(const SnortConfig& cfg, std::span<const RuleGroup> groups, const WriteContext& ctx,
            Emitter& out) {
    Layout layout{cfg, groups, ctx, out};
    for (auto section : kSections)
        section(layout);
}

std::vector<std::string> Header(const Policy& policy, const std::string& date) {
    return {kDashLine,
            std::string("#   ") + kMakerSiteText + " Snort " + policy.SnortVersion + " Ruleset",
            std::string("#     Brackwell ") + kVersionText,
            "# Current Database Updated -- " + date,
            kDashLine,
            "#"};
}

void AppendDirectiveText(std::vector<std::string>& out, std::string_view text) {
    while (true) {
        const size_t nl = text.find('\n');
        out.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) return;
        text.remove_prefix(nl + 1);
    }
}

bool IsCommented(std::string_view text) {
    return !text.empty() && text.front() == '#';
}

// The keys whose order against the others changed since reading: of the keys in the file, in the
// layout order now, those outside a longest run whose order then rose.
std::unordered_set<std::string_view>
MovedKeys(const ConfSource& src, const std::vector<RenderedDirective>& now,
          const std::unordered_map<std::string_view, std::vector<size_t>>& inFile) {
    std::vector<std::pair<size_t, std::string_view>> seq; // rank then, key
    std::unordered_map<std::string_view, size_t> seen;    // directives of the key so far
    for (const RenderedDirective& d : now) {
        const size_t n = seen[d.key]++;
        if (!inFile.count(d.key)) continue;
        if (auto r = src.rank.find(d.key); r != src.rank.end() && n < r->second.size())
            seq.emplace_back(r->second[n], d.key);
    }
    // Longest increasing run of ranks, by patience sorting.
    std::vector<size_t> tails, parent(seq.size(), static_cast<size_t>(-1));
    for (size_t i = 0; i < seq.size(); ++i) {
        auto pos = std::lower_bound(tails.begin(), tails.end(), seq[i].first,
                                    [&](size_t t, size_t rank) { return seq[t].first < rank; });
        if (pos != tails.begin()) parent[i] = *(pos - 1);
        if (pos == tails.end())
            tails.push_back(i);
        else
            *pos = i;
    }
    std::vector<bool> kept(seq.size(), false);
    for (size_t i = tails.empty() ? static_cast<size_t>(-1) : tails.back(); i != static_cast<size_t>(-1);
         i = parent[i])
        kept[i] = true;
    std::unordered_set<std::string_view> moved;
    for (size_t i = 0; i < seq.size(); ++i)
        if (!kept[i]) moved.insert(seq[i].second);
    return moved;
}

// Writes the file a policy was read from with the model's directives over it. A directive the
// model renders as it did right after reading keeps its lines as they stand; one it renders
// differently is rewritten in its place, one it no longer renders goes, and one the file did not
// hold goes after the place of the directive before it in the layout order.
void WriteOverSource(const ConfSource& src, const std::vector<RenderedDirective>& now,
                     std::vector<std::string>& out) {
    constexpr size_t kNone = static_cast<size_t>(-1);
    const size_t unitCount = src.units.size();

    std::unordered_map<std::string_view, std::vector<size_t>> occurrences; // key -> units
    for (size_t u = 0; u < unitCount; ++u)
        if (!src.units[u].key.empty()) occurrences[src.units[u].key].push_back(u);
    std::unordered_map<std::string_view, std::vector<size_t>> rendered; // key -> directives
    for (size_t i = 0; i < now.size(); ++i)
        rendered[now[i].key].push_back(i);

    static const std::vector<std::string> kNothing;
    auto baselineOf = [&](std::string_view key) -> const std::vector<std::string>& {
        auto it = src.baseline.find(std::string(key));
        return it == src.baseline.end() ? kNothing : it->second;
    };
    static const std::vector<size_t> kNoIndex;
    auto renderedOf = [&](std::string_view key) -> const std::vector<size_t>& {
        auto it = rendered.find(key);
        return it == rendered.end() ? kNoIndex : it->second;
    };

    enum class Fate { Keep, Replace, Drop };
    std::vector<Fate> fate(unitCount, Fate::Keep);
    std::vector<const std::string*> replacement(unitCount, nullptr);
    // slot s: after unit s - 1, or right after the header for 0.
    std::vector<size_t> slot(now.size(), kNone);
    std::vector<size_t> paired(unitCount, kNone); // the directive written at a unit
    std::vector<size_t> insertAt(now.size(), kNone);
    std::vector<bool> insert(now.size(), false);

    const std::unordered_set<std::string_view> moved = MovedKeys(src, now, occurrences);
    for (const auto& [key, units] : occurrences) {
        const std::vector<std::string>& before = baselineOf(key);
        const std::vector<size_t>& idx = renderedOf(key);
        const bool isMoved = moved.count(key) > 0;
        const bool unchanged = !isMoved && idx.size() == before.size() &&
                               std::equal(idx.begin(), idx.end(), before.begin(),
                                          [&](size_t i, const std::string& b) { return now[i].text == b; });
        if (unchanged) {
            // The file's active lines of the key, in order, are its active directives.
            size_t k = 0;
            for (size_t i : idx) {
                if (IsCommented(now[i].text)) continue;
                slot[i] = units[std::min(k, units.size() - 1)] + 1;
                if (k < units.size()) paired[units[k]] = i;
                ++k;
            }
            continue;
        }
        // A commented directive rendered as before stands in the file as a comment already.
        std::unordered_map<std::string_view, int> comments;
        std::vector<const std::string*> active;
        for (const std::string& b : before) {
            if (IsCommented(b))
                ++comments[b];
            else
                active.push_back(&b);
        }
        std::vector<size_t> live;
        for (size_t i : idx) {
            auto c = comments.find(now[i].text);
            if (c != comments.end() && c->second > 0) {
                --c->second;
                continue;
            }
            live.push_back(i);
        }
        if (isMoved) {
            for (size_t u : units)
                fate[u] = Fate::Drop;
            for (size_t i : live)
                insert[i] = true;
            continue;
        }
        for (size_t k = 0; k < units.size(); ++k) {
            if (k >= live.size()) {
                fate[units[k]] = Fate::Drop;
                continue;
            }
            const std::string& text = now[live[k]].text;
            if (k >= active.size() || *active[k] != text) {
                fate[units[k]] = Fate::Replace;
                replacement[units[k]] = &text;
            }
            slot[live[k]] = units[k] + 1;
            paired[units[k]] = live[k];
        }
        for (size_t k = units.size(); k < live.size(); ++k) {
            insert[live[k]] = true;
            insertAt[live[k]] = units.back() + 1;
        }
    }
    for (const auto& [key, idx] : rendered) {
        if (occurrences.count(key)) continue;
        // Rendered as right after reading without a line of its own: the file never held it as an
        // active line (defaults, commented samples), and it stays out.
        std::unordered_map<std::string_view, int> before;
        for (const std::string& b : baselineOf(key))
            ++before[b];
        for (size_t i : idx) {
            auto b = before.find(now[i].text);
            if (b != before.end() && b->second > 0)
                --b->second;
            else
                insert[i] = true;
        }
    }

    std::vector<std::vector<const std::string*>> after(unitCount + 1);
    size_t lastPlaced = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        if (insert[i]) {
            slot[i] = insertAt[i] != kNone ? insertAt[i] : lastPlaced;
            after[slot[i]].push_back(&now[i].text);
        }
        if (slot[i] != kNone) lastPlaced = slot[i];
    }

    auto emitAfter = [&](size_t s) {
        for (const std::string* text : after[s])
            AppendDirectiveText(out, *text);
    };
    emitAfter(0);
    for (size_t u = 0; u < unitCount; ++u) {
        const ConfSource::Unit& unit = src.units[u];
        // Whatever followed a directive left continued at the end of the file would join it: it is
        // written complete, or, when the model does not write it, the new lines go before it.
        if (unit.open && fate[u] == Fate::Keep && !after[u + 1].empty()) {
            if (paired[u] != kNone) {
                fate[u] = Fate::Replace;
                replacement[u] = &now[paired[u]].text;
            } else {
                emitAfter(u + 1);
                after[u + 1].clear();
            }
        }
        if (!unit.header) {
            if (fate[u] == Fate::Keep)
                out.insert(out.end(), src.lines.begin() + static_cast<std::ptrdiff_t>(unit.first),
                           src.lines.begin() + static_cast<std::ptrdiff_t>(unit.last));
            else if (fate[u] == Fate::Replace)
                AppendDirectiveText(out, *replacement[u]);
        }
        emitAfter(u + 1);
    }
}

} // namespace

std::string ModuleDirectiveKey(std::string_view keyword) {
    return "m " + ModuleKey(keyword);
}

std::vector<RenderedDirective> RenderDirectives(const SnortConfig& cfg, std::span<const RuleGroup> groups,
                                                const WriteContext& ctx) {
    std::vector<RenderedDirective> out;
    Emitter emitter(out);
    Render(cfg, groups, ctx, emitter);
    return out;
}

std::size_t HeaderLinesAt(const std::vector<std::string>& lines, std::size_t i) {
    if (i + 5 > lines.size()) return 0;
    auto at = [&](size_t k) { return TrimSpaces(lines[i + k]); };
    const std::string site = at(1);
    if (at(0) != kDashLine || at(4) != kDashLine || !site.starts_with("#   ") ||
        !site.ends_with(" Ruleset") || site.find(" Snort ") == std::string::npos ||
        !at(2).starts_with("#     Brackwell ") || !at(3).starts_with("# Current Database Updated -- "))
        return 0;
    return i + 5 < lines.size() && at(5) == "#" ? 6 : 5;
}

std::string FormatSaveDate(const std::tm& t) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    return std::string(kMonths[(t.tm_mon % 12 + 12) % 12]) + " " + two(t.tm_mday) + ", " +
           std::to_string(t.tm_year + 1900) + " " + std::to_string(hour12) + ":" + two(t.tm_min) +
           (t.tm_hour < 12 ? " AM" : " PM");
}

std::string IncludeDirPrefix(const std::string& dir) {
    std::string t = TrimSpaces(dir);
    if (t.empty() || t == "<Default>") return {};
    char sep = dir.find('\\') != std::string::npos ? '\\' : '/';
    std::string prefix = dir;
    if (prefix.back() != sep) prefix += sep;
    return prefix;
}

std::vector<std::string> BuildSnortConfLines(const Policy& policy, const std::string& date) {
    const WriteContext ctx{policy.SnortVersion, policy.env.settings, policy.eol()};
    std::vector<std::string> out = Header(policy, date);
    const ConfSource& source = policy.Config.Source;
    if (source.empty()) {
        Emitter emitter(out);
        Render(policy.Config, policy.Groups, ctx, emitter);
    } else {
        WriteOverSource(source, RenderDirectives(policy.Config, policy.Groups, ctx), out);
    }
    return out;
}

bool WriteSnortConf(const Policy& policy, const std::string& path, std::string* error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string text = JoinLines(BuildSnortConfLines(policy, FormatSaveDate(local)), policy.eol());
    // Saved again without a change, snort.conf keeps its bytes, date line included.
    if (SameButForDateLine(path, text, "# Current Database Updated -- ")) return true;
    return WriteFileAtomic(path, text, error);
}

} // namespace bw
