#pragma once
#include <string>
#include <string_view>
#include <vector>

// The text helpers of the core: trims, ASCII case, and splits. Prefixes and suffixes use the
// standard starts_with / ends_with; only the case-blind forms live here.
namespace bw {

// The character sets the trims and Words take.
inline constexpr std::string_view kSpaces = " ";
inline constexpr std::string_view kBlanks = " \t";
inline constexpr std::string_view kWhite = " \t\r\n";

// s without the characters of chars at its start, at its end, or at both.
std::string_view TrimLeftView(std::string_view s, std::string_view chars);
std::string_view TrimRightView(std::string_view s, std::string_view chars);
std::string_view TrimView(std::string_view s, std::string_view chars);

// Trims the space character only (tabs are ordinary characters).
std::string_view TrimSpacesView(std::string_view s);
std::string TrimSpaces(std::string_view s);
// Trims spaces and tabs.
std::string_view TrimBlanksView(std::string_view s);
std::string TrimBlanks(std::string_view s);
// Trims spaces and tabs, and at the end carriage returns as well: a piece of a line that still
// has its CR (a leading CR is text).
std::string_view TrimBlanksCrView(std::string_view s);

inline char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

// Splits at every sep, keeping empty pieces: two separators in a row give an empty piece, a
// trailing one an empty last piece, and an empty text one empty piece.
std::vector<std::string> Split(std::string_view text, char sep);
// Split, each piece with its spaces trimmed; empty pieces are kept.
std::vector<std::string> SplitTrimmed(std::string_view text, char sep);
// The runs of text between separators; no empty pieces, none at all for a text of separators.
std::vector<std::string> Words(std::string_view text, std::string_view separators = kSpaces);

} // namespace bw
