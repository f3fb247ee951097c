/*
 * Small text helpers for the rules code: a 1-based substring search, trims of one leading or
 * trailing marker character, and a line-feed split. The split returns views into the caller's
 * text, so its pieces live only as long as that text does.
 */
#include "rules/TextHelpers.h"

namespace bw {

std::size_t FindText(std::string_view text, std::string_view part) {
    if (text == part) return 1;
    std::size_t pos = text.find(part);
    return pos == std::string_view::npos ? 0 : pos + 1;
}

// Spaces are trimmed only on the carriage-return path, so "ab " comes back unchanged while "ab \r"
// becomes "ab".
std::string_view TrimCrView(std::string_view s) {
    if (s.empty() || s.back() != '\r') return s;
    return TrimSpacesView(s.substr(0, s.size() - 1));
}

std::string TrimCr(std::string_view text) {
    return std::string(TrimCrView(text));
}

std::string DropCr(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return std::string(text);
}

std::string StripHash(std::string_view text) {
    if (text.empty() || text.front() != '#') return std::string(text);
    return std::string(TrimSpacesView(text.substr(1)));
}

std::string StripTab(std::string_view text) {
    if (!text.empty() && text.front() == '\t') text.remove_prefix(1);
    return std::string(text);
}

std::string StripHashTab(std::string_view text) {
    return StripTab(StripHash(text));
}

std::vector<std::string_view> SplitAtLf(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        // The piece excludes the line feed. A final "\n" leaves start at text.size(), so the next
        // pass pushes an empty last piece.
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

} // namespace bw
