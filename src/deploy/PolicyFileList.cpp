/*
 * Works out which files make up a sensor's policy by reading its snort.conf. PolicyNamedFiles
 * scans the text line by line, joining backslash-continued lines and treating lines commented with
 * a single "#" like active ones. It records var definitions, keeps include targets, and keeps
 * existing local files named on option lines. PolicyFileList finds the sensor's policy by name,
 * splits its Dir into folder and conf name, reads the conf and orders the named files into a
 * transfer list. For uploads it also adds sid-msg.map and the settings' extra Files, and drops
 * entries whose local copy is not a regular file.
 */
#include "deploy/PolicyFileList.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "app/TextFile.h"

namespace bw {

namespace {

// Splits on either "/" or "\", unlike EntryName, which splits on "/" only.
std::string BareName(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Resolves a leading "$NAME" or "$(NAME)" against the variables seen so far; the rest of the
// name, separator included, follows the value.
std::string Resolve(const std::string& entry, const std::map<std::string, std::string>& vars) {
    // Only a leading "$" is resolved; an unknown variable, or "$(" without ")", leaves the entry
    // unchanged. With RULE_PATH set to "../rules", "$RULE_PATH/web.rules" takes the name up to the
    // "/" and gives "../rules/web.rules".
    if (entry.empty() || entry[0] != '$') return entry;
    std::string name;
    size_t rest = 0;
    if (entry.size() > 1 && entry[1] == '(') {
        size_t close = entry.find(')');
        if (close == std::string::npos) return entry;
        name = entry.substr(2, close - 2);
        rest = close + 1;
    } else {
        // With no separator, find_first_of returns npos, and min turns it into the size, so the
        // whole remainder is the variable name.
        rest = std::min(entry.find_first_of("/\\"), entry.size());
        name = entry.substr(1, rest - 1);
    }
    auto it = vars.find(name);
    return it == vars.end() ? entry : it->second + entry.substr(rest);
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Lines whose words may name a file the sensor reads.
bool NamesFilesInOptions(const std::string& keyword) {
    const std::string k = ToLowerAscii(keyword);
    // The "dynamic" prefix must be followed by more characters, so "dynamic" alone does not match.
    return k == "preprocessor" || k == "config" || k == "output" || k == "attribute_table" ||
           (k.size() > 7 && k.starts_with("dynamic"));
}

} // namespace

std::vector<NamedFile> PolicyNamedFiles(std::string_view confText, const std::string& policyDir) {
    std::string dir = policyDir;
    // Ensures the folder ends in "/" before bare names are appended for the existence check.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::vector<NamedFile> out;
    std::set<std::string> given; // bare names of the files listed only when they exist
    std::map<std::string, std::string> vars;
    auto addExisting = [&](const std::string& entry) {
        const std::string name = BareName(entry);
        // Skips empty names, names still holding "$" because their variable was unknown, and bare
        // names already given.
        if (name.empty() || name.find('$') != std::string::npos || given.count(name)) return;
        if (!IsRegularFile(dir + name)) return;
        given.insert(name);
        out.push_back({entry, name, false});
    };

    std::string logical;
    for (const std::string& raw : SplitLines(confText, true)) {
        std::string_view text = TrimView(raw, " \t\r");
        // Commented-out lines count like active ones.
        if (!text.empty() && text.front() == '#') text = TrimView(text.substr(1), " \t\r");
        logical += text;
        // A trailing backslash is replaced by a space, and the next line is appended before the
        // joined line is split.
        if (!logical.empty() && logical.back() == '\\') {
            logical.pop_back();
            logical += ' ';
            continue;
        }
        const std::vector<std::string> words = Words(logical, " \t");
        const std::string line = std::move(logical);
        logical.clear();
        // Lines with fewer than two words cannot name a variable value or a file.
        if (words.size() < 2) continue;
        if (EqualsNoCase(words[0], "var")) {
            // A var line without a value is ignored; a later definition replaces an earlier one
            // and affects only the lines after it.
            if (words.size() >= 3) vars[words[1]] = words[2];
        } else if (EqualsNoCase(words[0], "include")) {
            const std::string entry = Resolve(words[1], vars);
            // The extension test uses the unresolved word, and these includes are added without
            // the duplicate check that addExisting applies.
            if (EndsWithNoCase(words[1], ".rules") || EndsWithNoCase(words[1], ".config"))
                out.push_back({entry, BareName(entry), true});
            else
                addExisting(entry);
        } else if (NamesFilesInOptions(words[0])) {
            // The whole line is split, punctuation included, so the keyword and option names are
            // tried too, but only words that are existing regular files survive.
            for (const std::string& word : Words(line, " \t,;{}[]\""))
                addExisting(Resolve(word, vars));
        }
    }
    addExisting("gen-msg.map");
    return out;
}

std::string EntryName(const std::string& entry) {
    size_t p = entry.rfind('/');
    return p == std::string::npos ? entry : entry.substr(p + 1);
}

std::string EntryDir(const std::string& entry) {
    size_t p = entry.rfind('/');
    return p == std::string::npos ? std::string() : entry.substr(0, p + 1);
}

PolicyFiles PolicyFileList(const SensorEntry& sensor, const std::vector<PolicyEntry>& policies,
                           const AppSettings& settings, FileListMode mode) {
    PolicyFiles out;
    const PolicyEntry* policy = nullptr;
    // When several policies share the sensor's policy name, the last one wins.
    for (const auto& p : policies)
        if (p.Name == sensor.Policy) policy = &p;
    if (!policy) return out;
    out.found = true;
    size_t cut = policy->Dir.rfind('/');
    // A backslash is used only when Dir has no "/": "C:\pol\snort.conf" gives confName
    // "snort.conf" and policyDir "C:\pol\".
    if (cut == std::string::npos) cut = policy->Dir.rfind('\\');
    out.confName = cut == std::string::npos ? policy->Dir : policy->Dir.substr(cut + 1);
    out.policyDir = cut == std::string::npos ? std::string() : policy->Dir.substr(0, cut + 1);

    const bool upload = mode == FileListMode::Upload;
    out.entries.push_back(out.confName);
    if (upload) out.entries.push_back("sid-msg.map");

    auto listed = [&](const std::string& name) {
        return std::any_of(out.entries.begin(), out.entries.end(),
                           [&](const std::string& e) { return EntryName(e) == name; });
    };
    std::string text;
    // An unreadable conf leaves only snort.conf, plus sid-msg.map for an upload, before the extra
    // Files.
    if (ReadWholeFile(out.policyDir + out.confName, text)) {
        const std::vector<NamedFile> named = PolicyNamedFiles(text, out.policyDir);
        // Files named without a folder are read from snort.conf's folder: they go first, before
        // a path entry moves an FTP upload into another folder.
        if (upload)
            for (const NamedFile& f : named)
                if (!f.rulesOrConfigInclude && EntryDir(f.entry).empty() && !listed(f.name))
                    out.entries.push_back(f.entry);
        for (const NamedFile& f : named)
            if (f.rulesOrConfigInclude) out.entries.push_back(f.entry);
        if (upload)
            for (const NamedFile& f : named)
                if (!f.rulesOrConfigInclude && !listed(f.name)) out.entries.push_back(f.entry);
    }
    if (upload) {
        // Extra Files are matched against the list by bare name, so one already named by the conf
        // is not added twice.
        for (const auto& f : settings.Files)
            if (!listed(EntryName(f))) out.entries.push_back(f);
        // A transfer would wait on a FIFO forever.
        std::erase_if(out.entries, [&](const std::string& e) {
            const std::string local = out.policyDir + EntryName(e);
            std::error_code ec;
            return !e.empty() && std::filesystem::exists(local, ec) && !IsRegularFile(local);
        });
    }
    return out;
}

} // namespace bw
