#include "update/RuleSetLayout.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "app/TextFile.h"

namespace fs = std::filesystem;

namespace bw {

namespace {

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool IsDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string Absolute(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return (ec ? p : a).lexically_normal().string();
}

bool IsReputationList(const fs::path& p) {
    const std::string name = p.filename().string();
    return EqualsNoCase(name, "white_list.rules") || EqualsNoCase(name, "black_list.rules");
}

// The .rules files directly in dir, by name (the reputation lists only when lists is set).
std::vector<fs::path> RulesFilesIn(const fs::path& dir, bool lists = false) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (EndsWithNoCase(it->path().filename().string(), ".rules") && IsFile(it->path()) &&
            IsReputationList(it->path()) == lists)
            out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

bool HasFileStarting(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
    for (const fs::path& p : RulesFilesIn(dir)) {
        const std::string name = ToLowerAscii(p.filename().string());
        if (name.compare(0, prefix.size(), prefix) == 0 && EndsWithNoCase(name, suffix)) return true;
    }
    return false;
}

// Replaces $NAME, $(NAME) and ${NAME} by the value of a var line read so far; unknown names stay.
std::string ExpandVars(const std::string& text, const std::map<std::string, std::string>& vars) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '$') {
            out += text[i++];
            continue;
        }
        std::size_t start = i + 1, end = start;
        char close = 0;
        if (start < text.size() && (text[start] == '(' || text[start] == '{')) {
            close = text[start] == '(' ? ')' : '}';
            ++start;
            end = start;
        }
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        const std::string name = text.substr(start, end - start);
        const bool closed = !close || (end < text.size() && text[end] == close);
        auto it = vars.find(name);
        if (name.empty() || !closed || it == vars.end()) {
            out += text[i++];
            continue;
        }
        out += it->second;
        i = end + (close ? 1 : 0);
    }
    return out;
}

// One include line of a conf: the target as written (variables expanded where known) and the
// variable it starts with, if any.
struct IncludeTarget {
    std::string expanded;
    std::string firstVar;
};

// The .rules targets of a conf's include lines, active or commented, in their order.
std::vector<IncludeTarget> ConfRulesIncludes(const std::string& confPath) {
    std::vector<IncludeTarget> out;
    std::string text;
    if (!ReadWholeFile(confPath, text)) return out;
    std::map<std::string, std::string> vars;
    for (const std::string& raw : SplitLines(text, true)) {
        std::string line = TrimSpaces(raw);
        const bool active = line.empty() || line[0] != '#';
        // Commented-out include lines count like active ones ("#include", "## include").
        while (!line.empty() && line[0] == '#')
            line = TrimSpaces(std::string_view(line).substr(1));
        std::size_t sp = line.find_first_of(" \t");
        if (sp == std::string::npos) continue;
        const std::string keyword = ToLowerAscii(line.substr(0, sp));
        std::string rest = TrimSpaces(std::string_view(line).substr(sp + 1));
        if (active && keyword == "var") {
            std::size_t gap = rest.find_first_of(" \t");
            if (gap != std::string::npos)
                vars[rest.substr(0, gap)] =
                    ExpandVars(TrimSpaces(std::string_view(rest).substr(gap + 1)), vars);
            continue;
        }
        if (keyword != "include" || !EndsWithNoCase(rest, ".rules")) continue;
        IncludeTarget t;
        if (!rest.empty() && rest[0] == '$') {
            std::size_t b = 1;
            if (b < rest.size() && (rest[b] == '(' || rest[b] == '{')) ++b;
            std::size_t e = b;
            while (e < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[e])) || rest[e] == '_'))
                ++e;
            t.firstVar = rest.substr(b, e - b);
        }
        t.expanded = ExpandVars(rest, vars);
        out.push_back(std::move(t));
    }
    return out;
}

std::string BareName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsExperimental(const fs::path& p) {
    return EqualsNoCase(p.filename().string(), "experimental.rules");
}

// True when p lies in a folder of precompiled-rule stubs: they need the sensor's shared objects,
// and their names repeat those of the text rules files.
bool InSoRulesFolder(const fs::path& p) {
    return EqualsNoCase(p.parent_path().filename().string(), "so_rules");
}

// The conf of a plain folder: snort.conf, else the first other .conf whose include lines name
// rules files (a set may ship its list under a name of its own).
fs::path FolderConf(const std::vector<fs::path>& folders) {
    for (const fs::path& d : folders)
        if (IsFile(d / "snort.conf")) return d / "snort.conf";
    for (const fs::path& d : folders) {
        std::vector<fs::path> confs;
        std::error_code ec;
        for (auto it = fs::directory_iterator(d, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (EndsWithNoCase(it->path().filename().string(), ".conf") && IsFile(it->path()))
                confs.push_back(it->path());
        std::sort(confs.begin(), confs.end());
        for (const fs::path& conf : confs)
            if (!ConfRulesIncludes(conf.string()).empty()) return conf;
    }
    return {};
}

struct Candidate {
    RuleSetLayout::Kind kind = RuleSetLayout::Kind::None;
    fs::path conf;                 // empty when the set has none
    std::vector<fs::path> folders; // where its rules files lie, in lookup order
};

// Which published layout the folder holds, by what lies where.
Candidate Detect(const fs::path& root) {
    using K = RuleSetLayout::Kind;
    Candidate c;
    const fs::path rules = root / "rules", preproc = root / "preproc_rules", etc = root / "etc";
    const fs::path community = root / "community-rules";
    auto addIfDir = [&c](const fs::path& d) {
        if (IsDir(d)) c.folders.push_back(d);
    };
    if (IsFile(etc / "snort.conf")) {
        c.kind = K::Snapshot29;
        c.conf = etc / "snort.conf";
        addIfDir(rules);
        addIfDir(preproc);
        addIfDir(etc);
    } else if (IsFile(rules / "snort.conf")) {
        c.kind = K::Snapshot23;
        c.conf = rules / "snort.conf";
        addIfDir(rules);
    } else if (IsDir(community) && !RulesFilesIn(community).empty()) {
        c.kind = K::Community;
        if (IsFile(community / "snort.conf")) c.conf = community / "snort.conf";
        addIfDir(community);
    } else if (IsFile(root / "community.rules")) {
        c.kind = K::Community;
        if (IsFile(root / "snort.conf")) c.conf = root / "snort.conf";
        addIfDir(root);
    } else if (HasFileStarting(rules, "emerging", ".rules") || HasFileStarting(root, "emerging", ".rules")) {
        c.kind = K::EmergingThreats;
        const fs::path dir = HasFileStarting(rules, "emerging", ".rules") ? rules : root;
        for (const fs::path& conf : {dir / "emerging.conf", root / "emerging.conf"})
            if (c.conf.empty() && IsFile(conf)) c.conf = conf;
        addIfDir(dir);
    } else {
        c.kind = K::Folder;
        addIfDir(root);
        addIfDir(rules);
        addIfDir(preproc);
        c.conf = FolderConf(c.folders);
    }
    return c;
}

// An unpacked archive often wraps its content in one folder of its own name.
fs::path Unwrap(fs::path root) {
    for (int depth = 0; depth < 4; ++depth) {
        std::error_code ec;
        fs::path only;
        int entries = 0;
        for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            ++entries;
            only = it->path();
        }
        if (entries != 1 || !IsDir(only)) break;
        // A lone known folder is the layout itself.
        const std::string name = ToLowerAscii(only.filename().string());
        if (name == "rules" || name == "community-rules" || name == "etc") break;
        root = only;
    }
    return root;
}

// The side files, looked for beside the conf first, then in the set's folders, then at the root.
void FindSideFiles(RuleSetLayout& out, const fs::path& conf, const std::vector<fs::path>& folders,
                   const fs::path& root) {
    std::vector<fs::path> places;
    if (!conf.empty()) places.push_back(conf.parent_path());
    places.insert(places.end(), folders.begin(), folders.end());
    places.push_back(root);
    auto find = [&places](const char* name) {
        for (const fs::path& d : places)
            if (IsFile(d / name)) return Absolute(d / name);
        return std::string();
    };
    out.classificationConfig = find("classification.config");
    out.referenceConfig = find("reference.config");
    out.thresholdConf = find("threshold.conf");
    out.sidMsgMap = find("sid-msg.map");
    out.genMsgMap = find("gen-msg.map");
    out.unicodeMap = find("unicode.map");
    std::set<std::string> names;
    for (const fs::path& d : places)
        for (const fs::path& p : RulesFilesIn(d, true))
            if (names.insert(p.filename().string()).second) out.listFiles.push_back(Absolute(p));
}

// The rules files of a set: those its conf names, when present, then (withOthers) every other
// rules file of its folders. One file per group name; the first of a name wins.
std::vector<std::string> CollectRulesFiles(const fs::path& conf, const std::vector<fs::path>& folders,
                                           bool withOthers, bool skipExperimental) {
    std::vector<std::string> out;
    std::set<std::string> groups;
    std::map<std::string, fs::path> byName;
    for (const fs::path& d : folders)
        for (const fs::path& p : RulesFilesIn(d))
            byName.emplace(p.filename().string(), p);
    auto add = [&](const fs::path& p) {
        if ((skipExperimental && IsExperimental(p)) || IsReputationList(p)) return;
        const std::string group = p.filename().string();
        if (!groups.insert(group).second) return;
        out.push_back(Absolute(p));
    };
    if (!conf.empty()) {
        const fs::path confDir = conf.parent_path();
        for (const IncludeTarget& t : ConfRulesIncludes(conf.string())) {
            if (t.firstVar == "SO_RULE_PATH") continue;
            // A relative path is the set's own; an absolute one names the sensor (/etc/snort/rules),
            // never this machine, so it and an unknown variable find the file of that bare name in
            // the set, when it ships one.
            const fs::path p = (confDir / fs::path(t.expanded)).lexically_normal();
            if (fs::path(t.expanded).is_relative() && IsFile(p) && !InSoRulesFolder(p)) {
                add(p);
                continue;
            }
            auto it = byName.find(BareName(t.expanded));
            if (it != byName.end()) add(it->second);
        }
    }
    if (withOthers)
        for (const fs::path& d : folders)
            for (const fs::path& p : RulesFilesIn(d))
                add(p);
    return out;
}

std::string LookedFor(const std::string& where) {
    return "No rules were found in " + where +
           ". Looked for etc/snort.conf with rules/ and preproc_rules/ (Snort 2.9 snapshot), "
           "rules/snort.conf (2.3-era snapshot), rules/emerging-*.rules (Emerging Threats), "
           "community-rules/*.rules (community rules), and .rules files in the folder itself or "
           "its rules/ folder.";
}

} // namespace

const std::vector<std::string>& RuleSetMemberPatterns() {
    static const std::vector<std::string> patterns{"*.rules",     "*.con*",    "*.map*",   "*.list*",
                                                   "*generators", "*License*", "*LICENSE*"};
    return patterns;
}

const char* RuleSetKindName(RuleSetLayout::Kind kind) {
    using K = RuleSetLayout::Kind;
    switch (kind) {
    case K::Snapshot29:
        return "Snort 2.9 snapshot";
    case K::Snapshot23:
        return "Snort 2.3 snapshot";
    case K::EmergingThreats:
        return "Emerging Threats rule set";
    case K::Community:
        return "community rule set";
    case K::Folder:
        return "folder of rules files";
    case K::ConfFile:
        return "configuration file";
    case K::RulesFile:
        return "rules file";
    case K::None:
        break;
    }
    return "no rule set";
}

RuleSetLayout DescribeRuleSet(const std::string& path, bool editorMode, bool eRules) {
    using K = RuleSetLayout::Kind;
    RuleSetLayout out;
    const bool skipExperimental = editorMode && !eRules;
    const fs::path given(Absolute(path));
    out.root = given.string();
    if (IsFile(given)) {
        const std::string name = given.filename().string();
        if (EndsWithNoCase(name, ".rules")) {
            out.kind = K::RulesFile;
            out.rulesFiles.push_back(given.string());
            return out;
        }
        if (!EndsWithNoCase(name, ".conf")) {
            out.error = given.string() + " is neither a .rules nor a .conf file.";
            return out;
        }
        // A conf given by name decides alone which files are merged.
        out.confPath = given.string();
        const std::vector<fs::path> folders{given.parent_path(), given.parent_path().parent_path() / "rules"};
        out.rulesFiles = CollectRulesFiles(given, folders, false, skipExperimental);
        FindSideFiles(out, given, {}, given.parent_path());
        if (out.rulesFiles.empty()) {
            out.error =
                "No rules file named by the include lines of " + given.string() + " was found beside it.";
            return out;
        }
        out.kind = K::ConfFile;
        return out;
    }
    if (!IsDir(given)) {
        out.error = given.string() + " does not exist.";
        return out;
    }
    const fs::path root = Unwrap(given);
    out.root = root.string();
    const Candidate c = Detect(root);
    out.confPath = c.conf.empty() ? std::string() : Absolute(c.conf);
    out.rulesFiles = CollectRulesFiles(c.conf, c.folders, true, skipExperimental);
    FindSideFiles(out, c.conf, c.folders, root);
    if (out.rulesFiles.empty()) {
        out.error = LookedFor(given.string());
        return out;
    }
    out.kind = c.kind;
    return out;
}

} // namespace bw
