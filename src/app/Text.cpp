/*
 * Trims, ASCII case folding and splitting for the core's text handling. The trims return views
 * into the caller's text, so a result is valid only as long as that text lives, while the case and
 * split helpers return owned strings. Case folding touches only the letters A–Z and a–z; every
 * other byte, including non-ASCII ones, is compared and copied unchanged.
 */
#include "app/Text.h"

namespace bw {

// When s is empty or made only of chars, find_first_not_of gives npos and the result is an empty
// view; for "  ab" with kSpaces, b is 2 and the result is "ab".
std::string_view TrimLeftView(std::string_view s, std::string_view chars) {
    const std::size_t b = s.find_first_not_of(chars);
    return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string_view TrimRightView(std::string_view s, std::string_view chars) {
    const std::size_t e = s.find_last_not_of(chars);
    // e is the index of the last kept character, so the length is e + 1.
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view TrimView(std::string_view s, std::string_view chars) {
    return TrimRightView(TrimLeftView(s, chars), chars);
}

std::string_view TrimSpacesView(std::string_view s) {
    return TrimView(s, kSpaces);
}

std::string TrimSpaces(std::string_view s) {
    return std::string(TrimView(s, kSpaces));
}

std::string_view TrimBlanksView(std::string_view s) {
    return TrimView(s, kBlanks);
}

std::string TrimBlanks(std::string_view s) {
    return std::string(TrimView(s, kBlanks));
}

// Only the right side also strips '\r', so "\r x\r" becomes "\r x".
std::string_view TrimBlanksCrView(std::string_view s) {
    return TrimRightView(TrimLeftView(s, kBlanks), " \t\r");
}

std::string ToLowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = LowerAscii(c);
    return r;
}

std::string ToUpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = UpperAscii(c);
    return r;
}

// Unequal lengths can never match, so they are rejected before any byte is folded.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// substr(0, npos) takes the rest, so the last piece is pushed before returning; "a,,b," gives "a",
// "", "b", "" and "" gives one empty piece.
std::vector<std::string> Split(std::string_view text, char sep) {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t at = text.find(sep);
        out.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + 1);
    }
}

std::vector<std::string> SplitTrimmed(std::string_view text, char sep) {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t at = text.find(sep);
        out.push_back(TrimSpaces(text.substr(0, at)));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + 1);
    }
}

// Each pass skips a run of separators and then takes the run up to the next one; " a  b " gives
// "a" and "b".
std::vector<std::string> Words(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = text.find_first_not_of(separators, i);
        if (start == std::string_view::npos) return out;
        const std::size_t end = text.find_first_of(separators, start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        i = end;
    }
}

} // namespace bw
