#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/TextFile.h"

namespace bw {

// 1 when text equals part; otherwise the 1-based position of the first occurrence of part in
// text (case-sensitive), 0 when absent.
std::size_t FindText(std::string_view text, std::string_view part);

// When text ends with a carriage return: remove it and trim spaces. Otherwise unchanged.
std::string TrimCr(std::string_view text);
// The text without one trailing carriage return, if there is one.
std::string DropCr(std::string_view text);
// When text begins with "#": remove that one character and trim spaces. Otherwise unchanged.
std::string StripHash(std::string_view text);
// When text begins with a tab: remove that one character. Otherwise unchanged.
std::string StripTab(std::string_view text);
// StripHash, then StripTab.
std::string StripHashTab(std::string_view text);

// A view for the hot paths: TrimCr without allocating.
std::string_view TrimCrView(std::string_view s);

// Splits at every line feed, keeping a last empty piece after a final line feed: "a\n" gives
// two lines, "" gives none. This is the split the rules-file reader counts lines with.
std::vector<std::string_view> SplitAtLf(std::string_view text);

// The line ending a file's text uses, judged by its first line break; none without one.
inline std::optional<LineEnding> LineEndingOf(std::string_view text) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    return nl > 0 && text[nl - 1] == '\r' ? LineEnding::CRLF : LineEnding::LF;
}

} // namespace bw
