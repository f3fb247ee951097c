#include "snortconf/SideFiles.h"

#include <algorithm>
#include <filesystem>

#include "app/EventLog.h"
#include "app/TextFile.h"
#include "app/Version.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"

namespace bw {

namespace {

std::vector<std::string> SplitAtCommas(std::string_view s) {
    return SplitAt(s, ',');
}

// Walks "key value, key value, ...": each comma-separated part, trimmed, split at spaces; the
// second word is the value of the key named by the first.
template <typename SetFn> void ForEachKeyValue(const std::string& rest, SetFn set) {
    for (const std::string& part : SplitAtCommas(rest)) {
        std::vector<std::string> words = SplitAtSpaces(TrimSpaces(part));
        if (words.size() >= 2) set(words[0], words[1]);
    }
}

std::string_view DropCrEnd(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
}

std::string JoinPath(const std::string& dir, const std::string& file) {
    if (dir.empty()) return file;
    return (std::filesystem::path(dir) / file).string();
}

bool IsDefaultDir(const std::string& dirField) {
    std::string t = TrimSpaces(dirField);
    return t.empty() || t == kDefaultDir;
}

// Reads a side file's lines; false (nothing to read) when it is missing, unreadable or empty.
bool ReadSideLines(const std::string& path, std::vector<std::string>& lines) {
    std::string text;
    if (!ReadWholeFile(path, text) || text.empty()) return false;
    lines = SplitLines(text, false);
    return true;
}

void AddClassification(Policy& policy, const Classification& c, bool mergePrompt) {
    auto& list = policy.Config.Side.Classifications;
    for (const Classification& known : list)
        if (EqualsNoCase(known.Name, c.Name)) return;
    if (!mergePrompt) {
        list.push_back(c);
        return;
    }
    if (!policy.env.prompter) return;
    ClassificationFields fields{c.Name, c.Description, c.Priority};
    if (!policy.env.prompter->editClassification(fields, "Add Classification", true)) return;
    list.push_back({fields.name, fields.description, fields.priority});
    if (policy.env.log) policy.env.log->info("Added Classification:" + fields.name);
}

} // namespace

bool ParseThresholdFields(const std::string& rest, ThresholdEntry& out) {
    ThresholdEntry e;
    ForEachKeyValue(rest, [&](const std::string& k, const std::string& v) {
        if (k == "gen_id")
            e.gen_id = v;
        else if (k == "sig_id")
            e.sig_id = v;
        else if (k == "type")
            e.type = v;
        else if (k == "track")
            e.track = v;
        else if (k == "count")
            e.count = v;
        else if (k == "seconds")
            e.seconds = v;
    });
    if (e.gen_id.empty() || e.sig_id.empty() || e.type.empty() || e.track.empty() || e.count.empty() ||
        e.seconds.empty())
        return false;
    out = std::move(e);
    return true;
}

bool ParseSuppressFields(const std::string& rest, SuppressEntry& out) {
    SuppressEntry e;
    ForEachKeyValue(rest, [&](const std::string& k, const std::string& v) {
        if (k == "gen_id")
            e.gen_id = v;
        else if (k == "sig_id")
            e.sig_id = v;
        else if (k == "track")
            e.track = v;
        else if (k == "ip")
            e.ip = v;
    });
    if (e.gen_id.empty() || e.sig_id.empty()) return false;
    out = std::move(e);
    return true;
}

bool ReadThresholdLine(SideFiles& side, const std::string& line) {
    std::string text = TrimSpaces(DropCrEnd(line));
    bool enabled = true;
    if (!text.empty() && text.front() == '#') {
        enabled = false;
        text = TrimSpaces(std::string_view(text).substr(1));
    }
    if (text.size() >= 9 && ToLowerAscii(text.substr(0, 9)) == "threshold") {
        ThresholdEntry e;
        if (!ParseThresholdFields(TrimSpaces(std::string_view(text).substr(9)), e)) return false;
        e.Enabled = enabled;
        side.Thresholds.push_back(std::move(e));
        return true;
    }
    if (text.size() >= 8 && ToLowerAscii(text.substr(0, 8)) == "suppress") {
        SuppressEntry e;
        if (!ParseSuppressFields(TrimSpaces(std::string_view(text).substr(8)), e)) return false;
        e.Enabled = enabled;
        side.Suppressions.push_back(std::move(e));
        return true;
    }
    return false;
}

std::string FormatThresholdLine(const ThresholdEntry& e) {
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
    if (TrimSpaces(std::string_view(line).substr(0, 21)) != "config classification") return false;
    size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    std::vector<std::string> parts = SplitAtCommas(DropCrEnd(std::string_view(line).substr(colon + 1)));
    if (parts.size() != 3) return false;
    out = {TrimSpaces(parts[0]), TrimSpaces(parts[1]), TrimSpaces(parts[2])};
    return true;
}

std::string FormatClassificationLine(const Classification& c) {
    return "config classification: " + c.Name + "," + c.Description + "," + c.Priority + " ";
}

bool ParseReferenceLine(const std::string& line, ReferenceType& out) {
    if (TrimSpaces(std::string_view(line).substr(0, 16)) != "config reference") return false;
    std::vector<std::string> tokens = SplitAtSpaces(TrimSpaces(DropCrEnd(line)));
    if (tokens.size() < 4) return false;
    out = {tokens[2], std::string(DropCrEnd(tokens.back()))};
    return true;
}

std::string FormatReferenceLine(const ReferenceType& r) {
    return "config reference: " + r.Type + " " + r.URL;
}

void SplitIncludeName(const std::string& name, std::string& dir, std::string& file) {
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
        if (fileName.find("reference") != std::string::npos)
            policy.Config.Side.ReferenceDir = foundDir;
        else
            policy.Config.Side.ClassificationDir = foundDir;
    }
    // A directory handed in (a downloaded rule set's folder) is a local folder.
    std::string path = !foundDir.empty()         ? LocateSideFile(policy.PolicyDir, foundDir, file)
                       : TrimSpaces(dir).empty() ? JoinPath(policy.PolicyDir, file)
                                                 : JoinPath(dir, file);
    std::vector<std::string> lines;
    if (!ReadSideLines(path, lines)) return;
    for (const std::string& line : lines) {
        Classification c;
        ReferenceType r;
        if (ParseClassificationLine(line, c))
            AddClassification(policy, c, mergePrompt);
        else if (ParseReferenceLine(line, r))
            policy.Config.Side.ReferenceTypes.push_back(std::move(r));
    }
}

void FillThreshold(Policy& policy, const std::string& fileName) {
    std::string dir, file;
    SplitIncludeName(fileName, dir, file);
    std::vector<std::string> lines;
    if (!ReadSideLines(LocateSideFile(policy.PolicyDir, dir, file), lines)) return;
    for (const std::string& line : lines)
        ReadThresholdLine(policy.Config.Side, line);
}

void ReadWorkstationList(std::vector<std::string>& list, const std::string& policyDir) {
    std::vector<std::string> lines;
    if (!ReadSideLines(JoinPath(policyDir, "workstation.list"), lines) || lines.size() < 3) return;
    for (const std::string& line : lines) {
        std::string trimmed = TrimSpaces(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        std::string name(DropCrEnd(line));
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
    }
}

std::string SideFilePathByDir(const std::string& policyDir, const std::string& dirField,
                              const std::string& file) {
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
    std::string dashes = "#" + std::string(workstation ? 51 : 50, '-');
    return {dashes,
            std::string("#  ") + kMakerSiteText + " Snort " + snortVersion + " Ruleset",
            std::string("#  Brackwell ") + kVersionText,
            titleLine,
            dashes,
            "#"};
}

bool WriteClassificationConfig(const Policy& policy, std::string* error) {
    const SideFiles& side = policy.Config.Side;
    if (side.Classifications.empty()) return true;
    std::vector<std::string> lines =
        SideFileHeader(policy.SnortVersion, "#           Classification Config", false);
    for (const Classification& c : side.Classifications)
        lines.push_back(FormatClassificationLine(c));
    return WriteLinesAtomic(
        SideFilePathByDir(policy.PolicyDir, side.ClassificationDir, "classification.config"), lines,
        policy.eol(), error);
}

bool WriteReferenceConfig(const Policy& policy, std::string* error) {
    const SideFiles& side = policy.Config.Side;
    if (side.ReferenceTypes.empty()) return true;
    std::vector<std::string> lines =
        SideFileHeader(policy.SnortVersion, "#           Reference Config", false);
    for (const ReferenceType& r : side.ReferenceTypes)
        lines.push_back(FormatReferenceLine(r));
    return WriteLinesAtomic(SideFilePathByDir(policy.PolicyDir, side.ReferenceDir, "reference.config"), lines,
                            policy.eol(), error);
}

bool WriteThresholdConf(const Policy& policy, std::string* error) {
    const SideFiles& side = policy.Config.Side;
    std::vector<std::string> lines =
        SideFileHeader(policy.SnortVersion, "#           Threshold Config", false);
    lines.push_back("# Thresholding:");
    for (const ThresholdEntry& e : side.Thresholds)
        lines.push_back(FormatThresholdLine(e));
    lines.push_back("# Suppression:");
    for (const SuppressEntry& e : side.Suppressions)
        lines.push_back(FormatSuppressLine(e));
    return WriteLinesAtomic(SideFilePathByDir(policy.PolicyDir, side.ClassificationDir, "threshold.conf"),
                            lines, policy.eol(), error);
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
    if (!ok && error) *error = reasons;
    return ok;
}

} // namespace bw
