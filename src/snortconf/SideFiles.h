#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/TextFile.h"

namespace bw {

struct Policy;

// One alert classification of classification.config.
struct Classification {
    std::string Name;
    std::string Description;
    std::string Priority;
    bool operator==(const Classification&) const = default;
};

// One "threshold" line; every field is kept as read.
struct ThresholdEntry {
    std::string gen_id;
    std::string sig_id;
    std::string type;
    std::string track;
    std::string count;
    std::string seconds;
    bool Enabled = true;
    bool operator==(const ThresholdEntry&) const = default;
};

// One "suppress" line; track and ip may be empty.
struct SuppressEntry {
    std::string gen_id;
    std::string sig_id;
    std::string track;
    std::string ip;
    bool Enabled = true;
    bool operator==(const SuppressEntry&) const = default;
};

inline constexpr const char* kDefaultDir = "<Default>";

// A line of classification.config, reference.config or threshold.conf that the model does not
// hold (a comment, a blank line, an event_filter or rate_filter line). It is kept as it stood and
// written back after as many entries as stood before it when it was read.
struct KeptLine {
    std::string Text;
    size_t Entries = 0;      // entries of the file's list before it: classifications, reference
                             // types or (threshold.conf) thresholds
    size_t Suppressions = 0; // threshold.conf only: suppress entries before it
    bool operator==(const KeptLine&) const = default;
};

// How the side files were read into a model: which files, so that a file named by two include
// lines (one commented, one active) is read once, and the line ending of each, which it is
// written with again (a file not read takes the policy's). It records how the model was filled,
// not what it holds, so it takes no part in comparisons.
struct SideFilesRead {
    std::vector<std::string> Paths;
    std::optional<LineEnding> ClassificationEol, ReferenceEol, ThresholdEol;
    bool operator==(const SideFilesRead&) const { return true; }
};

// The content of classification.config, reference.config and threshold.conf.
struct SideFiles {
    std::vector<Classification> Classifications;
    std::vector<ReferenceType> ReferenceTypes;
    std::string ClassificationDir = kDefaultDir; // classification.config and threshold.conf on the sensor
    std::string ReferenceDir = kDefaultDir;      // reference.config on the sensor
    bool ThresholdingEnabled = false;
    // Whether the classification.config / reference.config include line is active; one read
    // commented out is written back commented out.
    bool ClassificationEnabled = true;
    bool ReferenceEnabled = true;
    std::vector<ThresholdEntry> Thresholds;
    std::vector<SuppressEntry> Suppressions;
    std::vector<KeptLine> ClassificationLines;
    std::vector<KeptLine> ReferenceLines;
    // Empty for a file in the program's own layout ("# Thresholding:", the thresholds,
    // "# Suppression:", the suppressions), which is then written in that layout again.
    std::vector<KeptLine> ThresholdLines;
    SideFilesRead Read;
    bool operator==(const SideFiles&) const = default;
};

// --- line rules (also used for threshold/suppress lines inside snort.conf) ---

// Parses the text after the keyword ("gen_id 1, sig_id 2, ..."). Keys are matched in lower case
// only. Returns true when all six threshold keys (or gen_id and sig_id for suppress) have values
// and the line holds nothing the entry cannot give back: no other key, no key twice, no value of
// more than one word except a bracketed ip list ("ip [10.1.1.0/24, 10.2.2.0/24]").
bool ParseThresholdFields(const std::string& rest, ThresholdEntry& out);
bool ParseSuppressFields(const std::string& rest, SuppressEntry& out);

// A whole line, "#" allowed in front (the entry is then disabled). Appends a complete entry to
// the lists and returns true; any other line leaves them unchanged and returns false.
bool ReadThresholdLine(SideFiles& side, const std::string& line);

std::string FormatThresholdLine(const ThresholdEntry& e);
std::string FormatSuppressLine(const SuppressEntry& e);

// "config classification: name,description,priority" -> false unless exactly three parts.
// Everything after the keyword's colon is taken, so a description holding a colon survives.
bool ParseClassificationLine(const std::string& line, Classification& out);
std::string FormatClassificationLine(const Classification& c);
// "config reference: type url": type is the third space-separated token, URL the last one.
bool ParseReferenceLine(const std::string& line, ReferenceType& out);
std::string FormatReferenceLine(const ReferenceType& r);

// --- reading the files named by include lines ---

// Splits an include name at its last backslash (or, with none, its last slash): dir keeps the
// separator. No separator gives an empty dir.
void SplitIncludeName(const std::string& name, std::string& dir, std::string& file);

// The local file an include name stands for: the bare name in the policy directory when the
// directory is blank or a sensor path (holds "/"); otherwise a local Windows-style path, used
// when that file exists, else the bare name in the policy directory.
std::string LocateSideFile(const std::string& policyDir, const std::string& dir, const std::string& file);

// Reads classification.config or reference.config entries. dir is a local folder that holds a
// name without a directory part (a downloaded rule set's folder; blank for include lines, which
// read from the policy directory). With mergePrompt every new classification goes
// through the classification editor of the policy's prompter instead of being added directly.
// For an include line (blank dir) the file's other lines are kept, and a file already read into
// the policy is not read again. A classification whose name is known is not added twice.
void FillClass(Policy& policy, const std::string& fileName, const std::string& dir, bool mergePrompt);

// Reads threshold and suppress entries from a threshold.conf named by an include line, keeping
// its other lines; a file already read into the policy is not read again.
void FillThreshold(Policy& policy, const std::string& fileName);

// Adds the host names of PolicyDir/workstation.list to list (names already there are skipped).
// A file of fewer than three lines adds nothing.
void ReadWorkstationList(std::vector<std::string>& list, const std::string& policyDir);

// --- writing ---

// Where a file located "by" a directory field is written: the policy directory when the field is
// blank, "<Default>" or a sensor path; otherwise the local Windows-style path (directory,
// backslash, name) when that file exists, as it does when the file was read from there, else the
// policy directory.
std::string SideFilePathByDir(const std::string& policyDir, const std::string& dirField,
                              const std::string& file);

// The six header lines shared by the side files. title e.g. "Classification Config".
std::vector<std::string> SideFileHeader(const std::string& snortVersion, const std::string& titleLine,
                                        bool workstation);
// Whether lines[at] starts such a header (of any version and title); the reader skips it, so
// that each save writes one header of its own instead of adding another.
bool IsSideFileHeaderAt(const std::vector<std::string>& lines, size_t at);

// Each writer returns true when the file was written or its condition says it is not written;
// false with a reason when writing failed.
bool WriteClassificationConfig(const Policy& policy, std::string* error = nullptr);
bool WriteReferenceConfig(const Policy& policy, std::string* error = nullptr);
bool WriteThresholdConf(const Policy& policy, std::string* error = nullptr);
bool WriteWorkstationList(const Policy& policy, const std::vector<std::string>& hosts,
                          std::string* error = nullptr);

// The four writers in the save order (classification, reference, threshold, workstation). Every
// file is attempted; false when any failed, with the reasons joined in error.
bool WriteSideFiles(const Policy& policy, std::string* error = nullptr);

} // namespace bw
