#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace bw {

struct Policy;

// Where the file an include line names is read from.
enum class RulesFileSource {
    Include,  // a name on the sensor: read under its bare name from the policy folder, its
              // directory kept as the group's BaseDir (a Windows local path is read from there)
    LocalPath // a path picked in a file dialog: read as it stands, no BaseDir
};

enum class GroupReadResult {
    Added,         // a new group was appended to Groups
    AlreadyLoaded, // a group of that name exists; nothing changed (the caller tells the user)
    NotRead        // not a .rules name, or the file could not be read; nothing changed
};

// The group name an include names: "$RULE_PATH/web.rules" -> "web"; "" when it names none.
std::string GroupNameOf(std::string_view includeName);

// Reads a rules file into a new group appended to the policy's Groups. included: the include
// line is active. Every line that is not a rule comes back at the next save in its place: it is
// kept as the next rule's Comment, or the group's TrailingComment. Rules keep their own enabled
// states whatever the include's state.
GroupReadResult ReadRulesGroup(Policy& policy, const std::string& includeName, bool included,
                               RulesFileSource source);

// Writes group `index` to PolicyDir/Name.rules (atomically). False with a reason when it failed.
bool WriteGroup(Policy& policy, std::size_t index, std::string* error = nullptr);

} // namespace bw
