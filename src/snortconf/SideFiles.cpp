/*
 * Reads and writes the side files kept beside snort.conf: classification.config, reference.config,
 * threshold.conf and workstation.list. On reading, FillClass and FillThreshold find the file, skip
 * the program's six-line headers and parse each line into the policy's SideFiles lists. Lines they
 * cannot parse are stored as KeptLine records that carry the number of entries read before them,
 * so the writers can put them back in the same place. FirstRead records each of the policy's own
 * files, so a file included twice is read only once. Each writer builds a header, formats the
 * entries, places the kept lines among them and writes the file atomically, using the line ending
 * found on reading or else the policy's.
 */
#include "snortconf/SideFiles.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "app/EventLog.h"
#include "app/TextFile.h"
#include "app/Version.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/TextHelpers.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"

namespace bw {

namespace {

// Splits at the commas that stand outside brackets, so an ip list stays one part.
std::vector<std::string> SplitFields(std::string_view s) {
    std::vector<std::string> out;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || (s[i] == ',' && depth == 0)) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        } else if (s[i] == '[') {
            ++depth;
        } else if (s[i] == ']' && depth > 0) {
            --depth;
        }
    }
    return out;
}

// Reads "key value, key value, ..." into the named fields. False when a part is empty, names a
// key not in fields or one already seen, or has a value the entry could not write back as read
// (more than one word, except for a bracketed list).
bool ReadFields(const std::string& rest, std::initializer_list<std::pair<const char*, std::string*>> fields) {
    for (const std::string& raw : SplitFields(rest)) {
        const std::string part = TrimSpaces(raw);
        // Each part must be a key, a space and a value; a bare "count" fails here.
        const size_t space = part.find(' ');
        if (space == std::string::npos) return false;
        const std::string key = part.substr(0, space);
        const std::string value = TrimSpaces(std::string_view(part).substr(space + 1));
        // A bracketed list may contain spaces, so "ip [a, b]" is accepted while "count 1 2" is
        // not.
        const bool list = value.size() >= 2 && value.front() == '[' && value.back() == ']';
        if (value.empty() || (!list && value.find(' ') != std::string::npos)) return false;
        std::string* field = nullptr;
        for (const auto& [name, target] : fields)
            if (key == name) field = target;
        // Every target starts empty in the callers' fresh entries, so a target that is already
        // filled means the key is repeated.
        if (!field || !field->empty()) return false;
        *field = value;
    }
    return true;
}

// Only one trailing carriage return is removed.
std::string_view DropCrEnd(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
}

// With no folder, the bare file name is returned and resolves against the working directory.
std::string JoinPath(const std::string& dir, const std::string& file) {
    if (dir.empty()) return file;
    return (std::filesystem::path(dir) / file).string();
}

// The value is trimmed first, so a field holding only spaces counts as the default folder.
bool IsDefaultDir(const std::string& dirField) {
    std::string t = TrimSpaces(dirField);
    return t.empty() || t == kDefaultDir;
}

// Reads a side file's lines, one carriage return dropped from each; false (nothing to read) when
// it is missing, unreadable, empty or not text.
bool ReadSideLines(const std::string& path, std::vector<std::string>& lines,
                   std::optional<LineEnding>* eol = nullptr) {
    std::string text;
    // A NUL byte marks the file as not text; an empty file is treated as missing.
    if (!ReadWholeFile(path, text) || text.empty() || text.find('\0') != std::string::npos) return false;
    lines = SplitLines(text, true);
    if (eol) *eol = LineEndingOf(text);
    return true;
}

// The first line after the program's headers at the top of a file.
size_t FirstLineAfterHeaders(const std::vector<std::string>& lines) {
    size_t at = 0;
    // Each header takes six lines (see IsSideFileHeaderAt), so several stacked headers are all
    // skipped.
    while (IsSideFileHeaderAt(lines, at))
        at += 6;
    return at;
}

// Records a file as read into the policy; false when it had been read already.
bool FirstRead(SideFiles& side, const std::string& path) {
    std::error_code ec;
    // Canonical form makes one file reached by different spellings count only once; if that fails,
    // the path as given is the key.
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec) key = path;
    auto& paths = side.Read.Paths;
    if (std::find(paths.begin(), paths.end(), key) != paths.end()) return false;
    paths.push_back(std::move(key));
    return true;
}

// Whether a threshold.conf's kept lines are only the two headings of the program's own layout,
// in their places: "# Thresholding:" before its thresholds, "# Suppression:" after them and
// before its suppressions.
bool IsOwnThresholdLayout(const std::vector<KeptLine>& kept, size_t firstThreshold, size_t firstSuppress,
                          size_t thresholdsEnd) {
    // No kept lines at all also matches the layout the writer produces.
    if (kept.empty()) return true;
    // For a file read into empty lists, with the heading, 2 thresholds, the second heading and 1
    // suppression, this expects {"# Thresholding:",0,0} and {"# Suppression:",2,0}; those headings
    // are dropped because WriteThresholdConf writes them itself.
    return kept.size() == 2 && kept[0] == KeptLine{"# Thresholding:", firstThreshold, firstSuppress} &&
           kept[1] == KeptLine{"# Suppression:", thresholdsEnd, firstSuppress};
}

// Entries with the kept lines among them: each kept line after as many entries as stood before it
// (fewer when entries were deleted since), the rest after the last kept line.
void AppendWithKeptLines(std::vector<std::string>& out, const std::vector<std::string>& entries,
                         const std::vector<KeptLine>& kept) {
    // With entries A B C and a kept line whose Entries is 1, the output is A, the kept line, B, C;
    // min stops an Entries count that is now too large from reading past the end.
    size_t next = 0;
    for (const KeptLine& k : kept) {
        for (; next < std::min(k.Entries, entries.size()); ++next)
            out.push_back(entries[next]);
        out.push_back(k.Text);
    }
    for (; next < entries.size(); ++next)
        out.push_back(entries[next]);
}

// Names are compared without case, and the first one wins; later duplicates are dropped without a
// prompt.
void AddClassification(Policy& policy, const Classification& c, bool mergePrompt) {
    auto& list = policy.Config.Side.Classifications;
    for (const Classification& known : list)
        if (EqualsNoCase(known.Name, c.Name)) return;
    if (!mergePrompt) {
        list.push_back(c);
        return;
    }
    ClassificationFields fields{c.Name, c.Description, c.Priority};
    // With a merge prompt the user can edit the fields or cancel; cancelling drops the
    // classification.
    if (!policy.env.ask().editClassification(fields, "Add Classification", true)) return;
    list.push_back({fields.name, fields.description, fields.priority});
    if (policy.env.log) policy.env.log->info("Added Classification:" + fields.name);
}

} // namespace

bool ParseThresholdFields(const std::string& rest, ThresholdEntry& out) {
    ThresholdEntry e;
    // ReadFields accepts any subset of these keys, so the completeness check follows below.
    if (!ReadFields(rest, {{"gen_id", &e.gen_id},
                           {"sig_id", &e.sig_id},
                           {"type", &e.type},
                           {"track", &e.track},
                           {"count", &e.count},
                           {"seconds", &e.seconds}}))
        return false;
    // All six fields are required, because FormatThresholdLine always writes every one of them.
    if (e.gen_id.empty() || e.sig_id.empty() || e.type.empty() || e.track.empty() || e.count.empty() ||
        e.seconds.empty())
        return false;
    // out is left untouched on any failure.
    out = std::move(e);
    return true;
}

bool ParseSuppressFields(const std::string& rest, SuppressEntry& out) {
    SuppressEntry e;
    if (!ReadFields(rest, {{"gen_id", &e.gen_id}, {"sig_id", &e.sig_id}, {"track", &e.track}, {"ip", &e.ip}}))
        return false;
    // track and ip are optional; FormatSuppressLine writes them only when they are set.
    if (e.gen_id.empty() || e.sig_id.empty()) return false;
    out = std::move(e);
    return true;
}

bool ReadThresholdLine(SideFiles& side, const std::string& line) {
    std::string text = TrimSpaces(DropCrEnd(line));
    // A leading '#' marks a switched-off entry, not a comment, as long as the rest parses.
    bool enabled = true;
    if (!text.empty() && text.front() == '#') {
        enabled = false;
        text = TrimSpaces(std::string_view(text).substr(1));
    }
    // The keyword is matched without case and needs no separator after it. "# Thresholding:"
    // matches too, but its rest "ing:" fails to parse, so that heading becomes a kept line.
    if (text.size() >= 9 && ToLowerAscii(text.substr(0, 9)) == "threshold") {
        ThresholdEntry e;
        if (!ParseThresholdFields(TrimSpaces(std::string_view(text).substr(9)), e)) return false;
        e.Enabled = enabled;
        side.Thresholds.push_back(std::move(e));
        return true;
    }
    // The same applies to "# Suppression:", whose rest "ion:" fails to parse.
    if (text.size() >= 8 && ToLowerAscii(text.substr(0, 8)) == "suppress") {
        SuppressEntry e;
        if (!ParseSuppressFields(TrimSpaces(std::string_view(text).substr(8)), e)) return false;
        e.Enabled = enabled;
        side.Suppressions.push_back(std::move(e));
        return true;
    }
    // Any other line returns false, and the caller keeps it as text.
    return false;
}

std::string FormatThresholdLine(const ThresholdEntry& e) {
    // A switched-off entry is written with '#' and no space; ReadThresholdLine trims after the
    // '#', so the line reads back the same.
    return std::string(e.Enabled ? "" : "#") + "threshold gen_id " + e.gen_id + ", sig_id " + e.sig_id +
           ", type " + e.type + ", track " + e.track + ", count " + e.count + ", seconds " + e.seconds;
}

std::string FormatSuppressLine(const SuppressEntry& e) {
    std::string line =
        std::string(e.Enabled ? "" : "#") + "suppress gen_id " + e.gen_id + ", sig_id " + e.sig_id;
    if (!e.track.empty()) line += ", track " + e.track;
    if (!e.ip.empty()) line += ", ip " + e.ip;
    return line;
}

bool ParseClassificationLine(const std::string& line, Classification& out) {
    // The first 21 characters must be exactly the keyword, so a commented or indented line is
    // rejected and kept as text.
    if (TrimSpaces(std::string_view(line).substr(0, 21)) != "config classification") return false;
    size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    std::vector<std::string> parts = Split(DropCrEnd(std::string_view(line).substr(colon + 1)), ',');
    // Exactly three comma-separated parts are required, so a description containing a comma is
    // rejected.
    if (parts.size() != 3) return false;
    out = {TrimSpaces(parts[0]), TrimSpaces(parts[1]), TrimSpaces(parts[2])};
    return true;
}

std::string FormatClassificationLine(const Classification& c) {
    // The trailing space after the priority is removed again by the trimming on reading.
    return "config classification: " + c.Name + "," + c.Description + "," + c.Priority + " ";
}

bool ParseReferenceLine(const std::string& line, ReferenceType& out) {
    if (TrimSpaces(std::string_view(line).substr(0, 16)) != "config reference") return false;
    std::vector<std::string> tokens = Split(TrimSpaces(DropCrEnd(line)), ' ');
    if (tokens.size() < 4) return false;
    out = {tokens[2], std::string(DropCrEnd(tokens.back()))};
    return true;
}

std::string FormatReferenceLine(const ReferenceType& r) {
    return "config reference: " + r.Type + " " + r.URL;
}

void SplitIncludeName(const std::string& name, std::string& dir, std::string& file) {
    // A backslash is searched for first, so a '/' after the last backslash does not split.
    // "C:\snort\etc\classification.config" gives the folder "C:\snort\etc\" with its separator and
    // the file "classification.config".
    size_t sep = name.rfind('\\');
    if (sep == std::string::npos) sep = name.rfind('/');
    if (sep == std::string::npos) {
        dir.clear();
        file = name;
        return;
    }
    dir = name.substr(0, sep + 1);
    file = name.substr(sep + 1);
}

std::string LocateSideFile(const std::string& policyDir, const std::string& dir, const std::string& file) {
    // A folder containing '/' always resolves to the policy folder; only a backslash folder is
    // tried as a local path, joined by plain concatenation because it already ends with its
    // separator.
    if (TrimSpaces(dir).empty() || dir.find('/') != std::string::npos) return JoinPath(policyDir, file);
    std::string local = dir + file;
    std::error_code ec;
    if (std::filesystem::is_regular_file(local, ec)) return local;
    return JoinPath(policyDir, file);
}

void FillClass(Policy& policy, const std::string& fileName, const std::string& dir, bool mergePrompt) {
    std::string foundDir, file;
    SplitIncludeName(fileName, foundDir, file);
    if (!foundDir.empty()) {
        // One function reads both files; "reference" in the name decides which folder field
        // records where the file came from.
        if (fileName.find("reference") != std::string::npos)
            policy.Config.Side.ReferenceDir = foundDir;
        else
            policy.Config.Side.ClassificationDir = foundDir;
    }
    // A directory handed in (a downloaded rule set's folder) is a local folder.
    std::string path = !foundDir.empty()         ? LocateSideFile(policy.PolicyDir, foundDir, file)
                       : TrimSpaces(dir).empty() ? JoinPath(policy.PolicyDir, file)
                                                 : JoinPath(dir, file);
    // Only the policy's own files keep their other lines; a rule set's comments are not the policy's.
    const bool ownFile = TrimSpaces(dir).empty();
    SideFiles& side = policy.Config.Side;
    const bool references = file.find("reference") != std::string::npos;
    std::optional<LineEnding> eol;
    std::vector<std::string> lines;
    // A missing file leaves the policy unchanged.
    if (!ReadSideLines(path, lines, &eol)) return;
    // Only the policy's own files are registered by FirstRead, so a rule set's file is read again
    // on each call.
    if (ownFile && !FirstRead(side, path)) return;
    std::optional<LineEnding>& fileEol = references ? side.Read.ReferenceEol : side.Read.ClassificationEol;
    // The line ending of the first file read is kept; later reads do not replace it.
    if (ownFile && !fileEol) fileEol = eol;
    for (size_t i = FirstLineAfterHeaders(lines); i < lines.size(); ++i) {
        const std::string& line = lines[i];
        Classification c;
        ReferenceType r;
        // Each line is tried as a classification and then as a reference, whatever the file; a
        // kept line's position is the number of entries collected so far.
        if (ParseClassificationLine(line, c))
            AddClassification(policy, c, mergePrompt);
        else if (ParseReferenceLine(line, r))
            side.ReferenceTypes.push_back(std::move(r));
        else if (ownFile && references)
            side.ReferenceLines.push_back({line, side.ReferenceTypes.size(), 0});
        else if (ownFile)
            side.ClassificationLines.push_back({line, side.Classifications.size(), 0});
    }
}

void FillThreshold(Policy& policy, const std::string& fileName) {
    std::string dir, file;
    SplitIncludeName(fileName, dir, file);
    const std::string path = LocateSideFile(policy.PolicyDir, dir, file);
    SideFiles& side = policy.Config.Side;
    std::vector<std::string> lines;
    std::optional<LineEnding> eol;
    // FirstRead runs only after a successful read, so a file that was missing can still be read
    // later.
    if (!ReadSideLines(path, lines, &eol) || !FirstRead(side, path)) return;
    if (!side.Read.ThresholdEol) side.Read.ThresholdEol = eol;
    // Positions are counted from the lists' sizes before this file, because earlier files may
    // already have added entries.
    const size_t firstThreshold = side.Thresholds.size(), firstSuppress = side.Suppressions.size();
    std::vector<KeptLine> kept;
    for (size_t i = FirstLineAfterHeaders(lines); i < lines.size(); ++i)
        if (!ReadThresholdLine(side, lines[i]))
            kept.push_back({lines[i], side.Thresholds.size(), side.Suppressions.size()});
    // The program's own two headings are not kept, because the writer puts them back itself when
    // no kept lines exist.
    if (!IsOwnThresholdLayout(kept, firstThreshold, firstSuppress, side.Thresholds.size()))
        side.ThresholdLines.insert(side.ThresholdLines.end(), kept.begin(), kept.end());
}

void ReadWorkstationList(std::vector<std::string>& list, const std::string& policyDir) {
    std::vector<std::string> lines;
    // A file with fewer than three lines is treated as empty.
    if (!ReadSideLines(JoinPath(policyDir, "workstation.list"), lines) || lines.size() < 3) return;
    for (const std::string& line : lines) {
        std::string trimmed = TrimSpaces(line);
        // Blank and '#' lines, header lines included, are never taken as hosts.
        if (trimmed.empty() || trimmed.front() == '#') continue;
        // The name is compared untrimmed, except for the carriage return, and is added only if
        // that exact text is not listed yet.
        std::string name(DropCrEnd(line));
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
    }
}

std::string SideFilePathByDir(const std::string& policyDir, const std::string& dirField,
                              const std::string& file) {
    // dirField is not blank past this test, so back() below always has a character.
    if (IsDefaultDir(dirField) || dirField.find('/') != std::string::npos) return JoinPath(policyDir, file);
    // A Windows-style local path is written where such a file was read from; with none there the
    // file goes beside snort.conf rather than to a new name made of backslashes.
    std::string path = dirField;
    if (path.back() != '\\') path += '\\';
    path += file;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    return JoinPath(policyDir, file);
}

std::vector<std::string> SideFileHeader(const std::string& snortVersion, const std::string& titleLine,
                                        bool workstation) {
    // The workstation list's dash line is one longer; IsSideFileHeaderAt accepts both lengths, 51
    // or 52 characters with the '#'.
    std::string dashes = "#" + std::string(workstation ? 51 : 50, '-');
    return {dashes,
            std::string("#  ") + kMakerSiteText + " Snort " + snortVersion + " Ruleset",
            std::string("#  Brackwell ") + kVersionText,
            titleLine,
            dashes,
            "#"};
}

bool IsSideFileHeaderAt(const std::vector<std::string>& lines, size_t at) {
    // The check covers only the header's shape: its title line may be any '#' line and its version
    // text anything, so headers written with any title are skipped alike.
    if (at + 6 > lines.size()) return false;
    const std::string& dashes = lines[at];
    const bool dashLine = (dashes.size() == 51 || dashes.size() == 52) && dashes[0] == '#' &&
                          dashes.find_first_not_of('-', 1) == std::string::npos;
    return dashLine && lines[at + 4] == dashes && lines[at + 1].starts_with("#  ") &&
           lines[at + 1].ends_with(" Ruleset") && lines[at + 2].starts_with("#  Brackwell ") &&
           lines[at + 3].starts_with("#") && lines[at + 5] == "#";
}

bool WriteClassificationConfig(const Policy& policy, std::string* error) {
    const SideFiles& side = policy.Config.Side;
    // An empty list writes nothing and leaves any existing file as it is.
    if (side.Classifications.empty()) return true;
    std::vector<std::string> lines =
        SideFileHeader(policy.SnortVersion, "#           Classification Config", false);
    std::vector<std::string> entries;
    for (const Classification& c : side.Classifications)
        entries.push_back(FormatClassificationLine(c));
    AppendWithKeptLines(lines, entries, side.ClassificationLines);
    return WriteLinesAtomic(
        SideFilePathByDir(policy.PolicyDir, side.ClassificationDir, "classification.config"), lines,
        side.Read.ClassificationEol.value_or(policy.eol()), error);
}

bool WriteReferenceConfig(const Policy& policy, std::string* error) {
    const SideFiles& side = policy.Config.Side;
    if (side.ReferenceTypes.empty()) return true;
    std::vector<std::string> lines =
        SideFileHeader(policy.SnortVersion, "#           Reference Config", false);
    std::vector<std::string> entries;
    for (const ReferenceType& r : side.ReferenceTypes)
        entries.push_back(FormatReferenceLine(r));
    AppendWithKeptLines(lines, entries, side.ReferenceLines);
    return WriteLinesAtomic(SideFilePathByDir(policy.PolicyDir, side.ReferenceDir, "reference.config"), lines,
                            side.Read.ReferenceEol.value_or(policy.eol()), error);
}

bool WriteThresholdConf(const Policy& policy, std::string* error) {
    const SideFiles& side = policy.Config.Side;
    std::vector<std::string> lines =
        SideFileHeader(policy.SnortVersion, "#           Threshold Config", false);
    // t and s only move forward, so each entry is written once even when kept lines give positions
    // out of order.
    size_t t = 0, s = 0;
    auto thresholdsUpTo = [&](size_t end) {
        for (; t < std::min(end, side.Thresholds.size()); ++t)
            lines.push_back(FormatThresholdLine(side.Thresholds[t]));
    };
    auto suppressionsUpTo = [&](size_t end) {
        for (; s < std::min(end, side.Suppressions.size()); ++s)
            lines.push_back(FormatSuppressLine(side.Suppressions[s]));
    };
    // With no kept lines, the two headings are written around the entries, which is the layout
    // IsOwnThresholdLayout recognises on reading.
    if (side.ThresholdLines.empty()) lines.push_back("# Thresholding:");
    for (const KeptLine& k : side.ThresholdLines) {
        // Each kept line follows as many thresholds and suppressions as stood before it when it
        // was read.
        thresholdsUpTo(k.Entries);
        suppressionsUpTo(k.Suppressions);
        lines.push_back(k.Text);
    }
    // All remaining entries follow the last kept line; unlike the other writers, this file is
    // written even when there are no entries.
    thresholdsUpTo(side.Thresholds.size());
    if (side.ThresholdLines.empty()) lines.push_back("# Suppression:");
    suppressionsUpTo(side.Suppressions.size());
    return WriteLinesAtomic(SideFilePathByDir(policy.PolicyDir, side.ClassificationDir, "threshold.conf"),
                            lines, side.Read.ThresholdEol.value_or(policy.eol()), error);
}

bool WriteWorkstationList(const Policy& policy, const std::vector<std::string>& hosts, std::string* error) {
    if (hosts.empty()) return true;
    std::vector<std::string> lines =
        SideFileHeader(policy.SnortVersion, "#          SMB Workstation List", true);
    for (const std::string& h : hosts)
        if (!h.empty() && h != kWorkstationPlaceholder) lines.push_back(h);
    return WriteLinesAtomic(JoinPath(policy.PolicyDir, "workstation.list"), lines, policy.eol(), error);
}

bool WriteSideFiles(const Policy& policy, std::string* error) {
    bool ok = true;
    std::string reasons;
    // Every file is attempted even after a failure, and each failure's reason is added to the list
    // with "; " between reasons.
    auto step = [&](bool done, const std::string& why) {
        if (done) return;
        ok = false;
        if (!reasons.empty()) reasons += "; ";
        reasons += why;
    };
    std::string why;
    bool done = WriteClassificationConfig(policy, &why);
    step(done, why);
    done = WriteReferenceConfig(policy, &why);
    step(done, why);
    done = WriteThresholdConf(policy, &why);
    step(done, why);
    done = WriteWorkstationList(policy, policy.Config.Out.Smb.Workstations, &why);
    step(done, why);
    // error is set only when some write failed.
    if (!ok && error) *error = reasons;
    return ok;
}

} // namespace bw
