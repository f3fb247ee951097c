#include "snortconf/SnortConfWriter.h"

#include <algorithm>
#include <iterator>

#include "app/TextFile.h"
#include "app/Version.h"
#include "rules/Policy.h"
#include "snortconf/ConfigOptions.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SnortConfig.h"

namespace bw {

namespace {

const char* kDashLine = "#--------------------------------------------------";

struct Layout {
    const Policy& policy;
    WriteContext ctx;
    std::string date;
    std::vector<std::string>& out;
};

void Header(Layout& l) {
    l.out.insert(l.out.end(),
                 {kDashLine,
                  std::string("#   ") + kMakerSiteText + " Snort " + l.policy.SnortVersion + " Ruleset",
                  std::string("#     Brackwell ") + kVersionText, "# Current Database Updated -- " + l.date,
                  kDashLine, "#"});
}

void Variables(Layout& l) {
    l.out.insert(l.out.end(), {"## Variables", "## ---------"});
    for (const SnortVariable& v : l.policy.Config.Variables) {
        std::string name = TrimSpaces(v.Name), value = TrimSpaces(v.Value);
        // A row with neither name nor value says nothing; every other row is kept.
        if (name.empty() && value.empty()) continue;
        std::string line = std::string(v.Enabled ? "" : "#") + "var " + name;
        if (!value.empty()) line += " " + value;
        l.out.push_back(std::move(line));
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
    const auto& lines = l.policy.Config.CustomLines;
    if (std::none_of(lines.begin(), lines.end(), IsDeclarationLine)) return;
    l.out.insert(l.out.end(),
                 {"#", "## Custom Variables and Libraries", "## ------------------------------"});
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(l.out), IsDeclarationLine);
}

void Preprocessors(Layout& l) {
    l.out.insert(l.out.end(), {"#", "## Preprocessor Support", "## --------------------"});
    AppendPreprocessorLines(l.policy.Config, l.ctx, l.out);
}

void Flow(Layout& l) {
    l.out.push_back("#");
    AppendFlowLines(l.policy.Config, l.ctx, l.out);
}

void Outputs(Layout& l) {
    l.out.insert(l.out.end(), {"#", "#", "## Output Modules", "## --------------"});
    AppendOutputLines(l.policy.Config, l.ctx, l.out);
}

void CustomRules(Layout& l) {
    l.out.insert(l.out.end(), {"#", "## Custom Rules", "## ------------"});
    for (const CustomRuleType& rt : l.policy.Config.RuleTypes) {
        if (rt.Name.empty()) continue;
        std::string d = rt.Enabled ? "" : "#";
        l.out.push_back(d + "ruletype " + rt.Name);
        l.out.push_back(d + "{");
        for (const std::string& body : rt.Body)
            if (!TrimSpaces(body).empty()) l.out.push_back(d + " " + body);
        l.out.push_back(d + "}");
    }
}

void CommandLineOptions(Layout& l) {
    const std::string text = Dump_Form(l.policy.Config.Options, l.ctx.eol);
    const std::string trimmed = TrimSpaces(text);
    if (trimmed.empty() || trimmed == "#") return;
    l.out.insert(l.out.end(), {"#", "## Command Line Options", "## --------------------"});
    // The option text is already lines joined by the terminator; keep them as lines here.
    const std::string_view eol = EolText(l.ctx.eol);
    size_t start = 0;
    while (true) {
        size_t e = text.find(eol, start);
        if (e == std::string::npos) {
            l.out.push_back(text.substr(start));
            break;
        }
        l.out.push_back(text.substr(start, e - start));
        start = e + eol.size();
    }
}

void CustomLines(Layout& l) {
    const auto& lines = l.policy.Config.CustomLines;
    auto rest = [](const std::string& c) { return !IsDeclarationLine(c); };
    bool any = false;
    for (const std::string& c : lines)
        if (rest(c) && !TrimSpaces(c).empty()) any = true;
    if (!any) return;
    l.out.insert(l.out.end(), {"#", "## Custom Lines", "## ------------"});
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(l.out), rest);
}

void Includes(Layout& l) {
    const SnortConfig& cfg = l.policy.Config;
    l.out.insert(l.out.end(), {"#", "## Include Files", "## -------------"});
    if (!cfg.Side.Classifications.empty())
        l.out.push_back(std::string(cfg.Side.ClassificationEnabled ? "" : "#") + "include " +
                        IncludeDirPrefix(cfg.Side.ClassificationDir) + "classification.config");
    if (!cfg.Side.ReferenceTypes.empty())
        l.out.push_back(std::string(cfg.Side.ReferenceEnabled ? "" : "#") + "include " +
                        IncludeDirPrefix(cfg.Side.ReferenceDir) + "reference.config");
    l.out.push_back("#");
    for (const RuleGroup& g : l.policy.Groups) {
        if (g.Name.empty()) continue;
        l.out.push_back(std::string(g.Included ? "" : "#") + "include " + g.BaseDir + g.Name + ".rules");
    }
    l.out.push_back("#");
    l.out.push_back(std::string(cfg.Side.ThresholdingEnabled ? "" : "#") + "include threshold.conf");
}

// The layout of snort.conf, top to bottom.
constexpr void (*kSections[])(Layout&) = {Header,  Variables,   CustomDeclarations, Preprocessors, Flow,
                                          Outputs, CustomRules, CommandLineOptions, CustomLines,   Includes};

} // namespace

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
    std::vector<std::string> out;
    Layout layout{policy, WriteContext{policy.SnortVersion, policy.env.settings, policy.eol()}, date, out};
    for (auto section : kSections)
        section(layout);
    return out;
}

bool WriteSnortConf(const Policy& policy, const std::string& path, std::string* error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (const std::tm* t = std::localtime(&now)) local = *t;
    return WriteLinesAtomic(path, BuildSnortConfLines(policy, FormatSaveDate(local)), policy.eol(), error);
}

} // namespace bw
