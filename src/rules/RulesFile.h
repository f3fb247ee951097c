#pragma once
#include <cstddef>
#include <string>

namespace bw {

struct Policy;

// Reads a rules file into a new group appended to the policy's Groups.
// strGroup: the file name as in the include line, or a full path; tmpchk: 1 when the include is
// active; chkDir: -1 to drop the directory part instead of keeping it as the group's BaseDir.
void FillGroupArr(Policy& policy, const std::string& strGroup, int tmpchk, int chkDir);

// Writes group `index` to PolicyDir/Name.rules (atomically). False with a reason when it failed.
bool WriteGroup(Policy& policy, std::size_t index, std::string* error = nullptr);

} // namespace bw
