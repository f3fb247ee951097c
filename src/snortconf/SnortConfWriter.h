#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace bw {

struct Policy;

// Names the program's web site in the header of every file the program writes.
inline constexpr const char* kMakerSiteText = "brackwell.example.org";

// "mmm dd, yyyy h:mm AM/PM", e.g. "Dec 05, 2026 3:07 PM".
std::string FormatSaveDate(const std::tm& t);

// The directory part of a classification.config / reference.config include line: empty for a
// blank or "<Default>" directory, else the directory with its separator ("\" when it holds a
// backslash, else "/") added when missing.
std::string IncludeDirPrefix(const std::string& dir);

// Every line of snort.conf in the program's layout, without terminators; date is the text of the
// "Current Database Updated" line.
std::vector<std::string> BuildSnortConfLines(const Policy& policy, const std::string& date);

// Writes snort.conf at path atomically, lines ended by the policy's line ending, dated now.
// False with a reason when the file could not be written (the old file is then left as it was).
bool WriteSnortConf(const Policy& policy, const std::string& path, std::string* error = nullptr);

} // namespace bw
