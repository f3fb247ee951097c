#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// The line terminator of every policy file the program writes ("FileFormat" setting).
enum class LineEnding { CRLF, LF };

inline std::string_view EolText(LineEnding e) { return e == LineEnding::LF ? "\n" : "\r\n"; }

// Reads a whole file as single-byte text. False when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Splits at line feeds. With dropCr one trailing carriage return is removed from each line.
// A text that ends in a line feed gives no empty last line; an empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text, bool dropCr);

// Writes data to path through a temporary file beside it and a rename, so the target is either
// the old or the new content. On failure returns false with a reason in error (when given).
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);

// Joins lines, each followed by the terminator, and writes them atomically.
std::string JoinLines(const std::vector<std::string>& lines, LineEnding eol);
bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines, LineEnding eol,
                      std::string* error = nullptr);

// Trims the space character only (tabs are ordinary characters).
std::string TrimSpaces(std::string_view s);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace bw
