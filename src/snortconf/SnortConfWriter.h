#pragma once
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct Policy;
struct RuleGroup;
struct SnortConfig;
struct WriteContext;

// Names the program's web site in the header of every file the program writes.
inline constexpr const char* kMakerSiteText = "brackwell.example.org";

// "mmm dd, yyyy h:mm AM/PM", e.g. "Dec 05, 2026 3:07 PM".
std::string FormatSaveDate(const std::tm& t);

// The directory part of a classification.config / reference.config include line: empty for a
// blank or "<Default>" directory, else the directory with its separator ("\" when it holds a
// backslash, else "/") added when missing.
std::string IncludeDirPrefix(const std::string& dir);

// One directive as the model renders it: its key, and its lines joined by "\n".
struct RenderedDirective {
    std::string key;
    std::string text;
};

// Every directive the model renders, in the program's layout order, without headings. Keys tell
// directives apart across a read and a save: "var NAME", "m MODULE" for module lines,
// "config KEYWORD", "include NAME" (rules group or side file), "ruletype NAME", "=TEXT" for a
// custom line.
std::vector<RenderedDirective> RenderDirectives(const SnortConfig& cfg, std::span<const RuleGroup> groups,
                                                const WriteContext& ctx);

// The key of a module line's directive, from its module keyword ("frag2:", "alert_CSV:").
std::string ModuleDirectiveKey(std::string_view keyword);

// Recognises the six header lines the program writes at the top of snort.conf (from lines[i]);
// returns how many there are, or 0.
std::size_t HeaderLinesAt(const std::vector<std::string>& lines, std::size_t i);

// Every line of snort.conf without terminators; date is the text of the "Current Database
// Updated" line. A policy read from a file keeps that file: its lines stand as they were except
// the directives the model now renders differently, which are rewritten in place, dropped or
// added next to their neighbours. Any other policy is laid out in the program's own sections.
std::vector<std::string> BuildSnortConfLines(const Policy& policy, const std::string& date);

// Writes snort.conf at path atomically, lines ended by the policy's line ending, dated now.
// False with a reason when the file could not be written (the old file is then left as it was).
bool WriteSnortConf(const Policy& policy, const std::string& path, std::string* error = nullptr);

} // namespace bw
