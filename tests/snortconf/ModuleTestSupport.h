#pragma once
// Feeds snort.conf lines straight to the module reading rules and collects the module lines the
// builders write, without the whole snort.conf reader and writer.
#include <set>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/TextFile.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SnortConfig.h"

namespace bw::test {

// Joins physical lines into logical lines as snort.conf is read (trailing "\" continues a line;
// a continuation loses one leading "#" and one leading tab) and hands each complete logical line
// to the dispatch rows of every module group (telling each module its first active line) and,
// for "output" lines, to ReadOutputLine.
// Returns what ReadOutputLine said for the last output line (true when there was none).
inline bool FeedLines(SnortConfig& cfg, const std::vector<std::string>& physical,
                      const std::string& policyDir = {}) {
    bool lastOutputKnown = true;
    std::set<std::string> activeModules;
    std::string logical;
    for (const auto& raw : physical) {
        std::string cleaned = raw;
        if (!cleaned.empty() && cleaned.back() == '\r') cleaned.pop_back();
        cleaned = TrimSpaces(cleaned);
        if (!logical.empty() && logical.back() == '\\') {
            logical.pop_back();
            std::string part = cleaned;
            if (!part.empty() && part.front() == '#') part = TrimSpaces(part.substr(1));
            if (!part.empty() && part.front() == '\t') part.erase(0, 1);
            logical += TrimSpaces(part);
        } else {
            logical = cleaned;
        }
        if (!logical.empty() && logical.back() == '\\') continue;
        bool enabled = true;
        if (!logical.empty() && logical.front() == '#') {
            enabled = false;
            logical = TrimSpaces(logical.substr(1));
        }
        std::vector<std::string> tokens;
        size_t start = 0;
        for (size_t sp; (sp = logical.find(' ', start)) != std::string::npos; start = sp + 1)
            tokens.push_back(logical.substr(start, sp - start));
        tokens.push_back(logical.substr(start));
        if (tokens.size() < 2) continue;
        for (auto rows : {PreprocessorReadRows(), FlowReadRows(), OutputReadRows()})
            for (const auto& row : rows)
                if (tokens[1] == row.keyword) {
                    const bool first = enabled && activeModules.insert(ModuleOf(row)).second;
                    ModuleLine line{tokens, cleaned, logical, enabled, policyDir, first};
                    row.read(cfg, line);
                }
        if (ToLowerAscii(logical.substr(0, 6)) == "output")
            lastOutputKnown = ReadOutputLine(cfg, logical, enabled, policyDir);
    }
    return lastOutputKnown;
}

inline SnortConfig ReadLines(const std::vector<std::string>& physical, const std::string& policyDir = {}) {
    SnortConfig cfg;
    FeedLines(cfg, physical, policyDir);
    return cfg;
}

inline std::vector<std::string> WriteLines(LineBuilderFn builder, const SnortConfig& cfg,
                                           bool enIdmef = false) {
    AppSettings settings;
    settings.enIDMEF = enIdmef;
    WriteContext ctx;
    ctx.snortVersion = "2.3.3";
    ctx.settings = &settings;
    std::vector<std::string> out;
    builder(cfg, ctx, out);
    return out;
}

// The written lines whose module keyword (second word, "#" ignored) is one of keywords.
inline std::vector<std::string> LinesOf(const std::vector<std::string>& lines,
                                        const std::vector<std::string>& keywords) {
    std::vector<std::string> picked;
    for (const auto& l : lines) {
        std::string body = !l.empty() && l[0] == '#' ? l.substr(1) : l;
        size_t sp = body.find(' ');
        if (sp == std::string::npos) continue;
        std::string word = body.substr(sp + 1, body.find(' ', sp + 1) - sp - 1);
        if (!word.empty() && word.back() == ':') word.pop_back();
        for (const auto& k : keywords)
            if (word == k) picked.push_back(l);
    }
    return picked;
}

} // namespace bw::test
