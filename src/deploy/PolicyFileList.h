#pragma once
#include <string>
#include <vector>

#include "app/AppSettings.h"

namespace bw {

enum class FileListMode { Upload, Download };

// The files that make up a sensor's policy on the wire.
struct PolicyFiles {
    std::vector<std::string> entries; // file names, possibly with a path on the sensor
    std::string policyDir;            // local folder, "/"-terminated
    std::string confName;             // file name of the policy's snort.conf
    bool found = false;               // a policy of the sensor's name exists
};

// snort.conf first, then (upload) sid-msg.map, every included .rules/.config file (commented
// includes too, $VAR prefixes resolved), then (upload) the extra "Files". Whatever cannot be
// read leaves the list as far as it got.
PolicyFiles PolicyFileList(const SensorEntry& sensor, const std::vector<PolicyEntry>& policies,
                           const AppSettings& settings, FileListMode mode);

// The name part of an entry (after its last "/") and its directory part ("" or "a/b/").
std::string EntryName(const std::string& entry);
std::string EntryDir(const std::string& entry);

} // namespace bw
