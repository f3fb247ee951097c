#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct Policy;
struct SnortConfig;

// The state a policy's configuration starts from when it is opened: every record at its default,
// the CSV field list filled.
void ResetSnortConfig(SnortConfig& cfg);

// Reads snort.conf at path into policy.Config, loading every included rules file as a group (once
// per file, however often it is included; one message names the files included more than once)
// and the side files it includes. The file's lines are kept in policy.Config.Source, so that a
// save changes only what the model changed. The model should be reset first (ResetSnortConfig).
// When the file cannot be read or is empty, shows "Error opening Policy" / "ERROR!" and returns
// false; also returns false, without a message, when the editor was closed during the read.
bool ReadSnortConf(Policy& policy, const std::string& path);

// The same on text already in memory (no message box for empty text: the caller decides).
bool ReadSnortConfText(Policy& policy, std::string_view text);

} // namespace bw
