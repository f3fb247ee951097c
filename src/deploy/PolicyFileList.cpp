#include "deploy/PolicyFileList.h"

#include <map>

#include "app/TextFile.h"

namespace bw {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        size_t j = line.find(' ', i);
        out.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return out;
}

bool StartsNoCase(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(std::string_view(s).substr(0, prefix.size()), prefix);
}

bool EndsNoCase(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           EqualsNoCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// Resolves a leading "$NAME/" (or "$NAME\") against the variables seen so far.
void ResolveVariable(std::string& entry, const std::map<std::string, std::string>& vars) {
    if (entry.empty() || entry[0] != '$') return;
    char sep = entry.find('/') != std::string::npos ? '/' : '\\';
    size_t cut = entry.find(sep);
    std::string first = entry.substr(0, cut);
    std::string second;
    if (cut != std::string::npos) {
        size_t next = entry.find(sep, cut + 1);
        second = entry.substr(cut + 1, next == std::string::npos ? std::string::npos : next - cut - 1);
    }
    auto it = vars.find(first.substr(1));
    if (it != vars.end()) entry = it->second + sep + second;
}

} // namespace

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
    for (const auto& p : policies)
        if (p.Name == sensor.Policy) policy = &p;
    if (!policy) return out;
    out.found = true;
    size_t cut = policy->Dir.rfind('/');
    if (cut == std::string::npos) cut = policy->Dir.rfind('\\');
    out.confName = cut == std::string::npos ? policy->Dir : policy->Dir.substr(cut + 1);
    out.policyDir = cut == std::string::npos ? std::string() : policy->Dir.substr(0, cut + 1);

    out.entries.push_back(out.confName);
    if (mode == FileListMode::Upload) out.entries.push_back("sid-msg.map");

    std::string text;
    if (ReadWholeFile(out.policyDir + out.confName, text)) {
        std::map<std::string, std::string> vars;
        for (auto& raw : SplitLines(text, true)) {
            std::string line = TrimSpaces(raw);
            if (!line.empty() && line[0] == '#') line = TrimSpaces(std::string_view(line).substr(1));
            auto words = Words(line);
            if (StartsNoCase(line, "var") && words.size() >= 3) {
                std::string value = words[2];
                value.erase(0, value.find_first_not_of(' '));
                vars[words[1]] = value;
            } else if (StartsNoCase(line, "include") &&
                       (EndsNoCase(line, ".rules") || EndsNoCase(line, ".config")) && words.size() >= 2) {
                out.entries.push_back(words[1]);
            }
            ResolveVariable(out.entries.back(), vars);
        }
    }
    if (mode == FileListMode::Upload)
        for (const auto& f : settings.Files)
            out.entries.push_back(f);
    return out;
}

} // namespace bw
