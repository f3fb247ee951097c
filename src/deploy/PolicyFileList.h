#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "app/AppSettings.h"

namespace bw {

// A file that a policy names.
struct NamedFile {
    std::string entry; // as named, a leading "$VAR" resolved: "../rules/web.rules", "unicode.map"
    std::string name;  // the bare name, which is also the name of its copy in the policy folder
    // An include of a ".rules" or ".config" file: listed whether or not the policy folder has it.
    bool rulesOrConfigInclude = false;
};

// Every file a policy's snort.conf names, in the order of its lines:
// - every include line, active or commented out with one "#": its second word;
// - every word of a preprocessor, config, output, dynamic library or attribute_table line (active
//   or commented, continued lines joined) whose bare name is a regular file in policyDir, such as
//   unicode.map, workstation.list or the reputation preprocessor's white and black lists;
// - gen-msg.map when policyDir holds it: no snort.conf line names it, but the readers of the
//   sensor's alerts look for it beside sid-msg.map.
// Words are separated by blanks. "var" lines (commented ones too) define the variables that a
// leading "$NAME" or "$(NAME)" is resolved against. Names other than .rules/.config includes are
// given once and only when their local copy is a regular file.
std::vector<NamedFile> PolicyNamedFiles(std::string_view confText, const std::string& policyDir);

enum class FileListMode { Upload, Download };

// The files that make up a sensor's policy on the wire.
struct PolicyFiles {
    std::vector<std::string> entries; // file names, possibly with a path on the sensor
    std::string policyDir;            // local folder, "/"-terminated
    std::string confName;             // file name of the policy's snort.conf
    bool found = false;               // a policy of the sensor's name exists
};

// snort.conf first, then (upload) sid-msg.map and the other files of PolicyNamedFiles that are
// named without a folder (so that FTP sends them into snort.conf's folder), every included
// .rules/.config file (commented includes too), then (upload) the remaining named files and the
// extra "Files", each of these only when no entry of its name is listed yet. An upload leaves out
// every entry whose local copy is not a regular file (a folder or a FIFO), which no transfer could
// send. Whatever cannot be read leaves the list as far as it got.
PolicyFiles PolicyFileList(const SensorEntry& sensor, const std::vector<PolicyEntry>& policies,
                           const AppSettings& settings, FileListMode mode);

// The name part of an entry (after its last "/") and its directory part ("" or "a/b/").
std::string EntryName(const std::string& entry);
std::string EntryDir(const std::string& entry);

} // namespace bw
