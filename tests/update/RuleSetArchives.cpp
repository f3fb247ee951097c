/*
 * Builds rule-set archives for the update tests out of the shared test data. Each *Members
 * function assembles a list of path-and-content members in one publisher layout.
 * WriteRuleSetArchive writes such a list as a zip or a gzip-compressed tar into a chosen folder,
 * and each Build* function joins the two under a fixed base name. Tests that need a variation can
 * take a member list, change it and write it themselves. The format decides only the extension and
 * the writer, so TarGz and Tgz produce the same kind of file under different extensions.
 */
#include "RuleSetArchives.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace bw::test {

namespace {

// Resolves a path relative to the test data folder: Data("x/y") gives TestDataDir() + "/x/y".
std::string Data(const std::string& rel) {
    return TestDataDir() + "/" + rel;
}

// Appends one member named name whose content is the whole file at source, read at call time.
void AddFile(std::vector<ArchiveMember>& out, const std::string& name, const std::string& source) {
    out.push_back({name, ReadFile(source)});
}

// The sids of the rule lines (active or commented) of a rules file.
void CollectSids(const std::string& text, std::set<std::string>& sids) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A line counts only when it holds both "sid:" and "msg:". The sid is the text from just
        // after the first "sid:" up to the next ';', or to the end of the line when no ';'
        // follows: "(msg:\"x\"; sid:2001; rev:1;)" yields "2001". Spaces after the colon are kept,
        // so "sid: 5;" yields " 5".
        const std::size_t at = line.find("sid:");
        if (at == std::string::npos || line.find("msg:") == std::string::npos) continue;
        std::size_t end = line.find(';', at);
        sids.insert(line.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4));
    }
}

} // namespace

// Maps each format to its extension; the trailing return gives "" for a value outside the three
// enumerators.
const char* ArchiveExtension(ArchiveFormat format) {
    switch (format) {
    case ArchiveFormat::TarGz:
        return ".tar.gz";
    case ArchiveFormat::Tgz:
        return ".tgz";
    case ArchiveFormat::Zip:
        return ".zip";
    }
    return "";
}

const char* ArchiveFormatName(ArchiveFormat format) {
    // Skips the leading dot of the extension, so ".tar.gz" becomes "tar.gz".
    return ArchiveExtension(format) + 1;
}

// Built once on first call and returned by reference, so every caller shares one list.
const std::vector<std::string>& Snapshot29RulesNames() {
    static const std::vector<std::string> names{"attack-responses.rules", "backdoor.rules", "dns.rules",
                                                "experimental.rules",     "ftp.rules",      "local.rules",
                                                "web-cgi.rules"};
    return names;
}

// Same once-built sharing; these six are the files EmergingThreatsMembers copies and scans for
// sids.
const std::vector<std::string>& EmergingThreatsRulesNames() {
    static const std::vector<std::string> names{"emerging-attack_response.rules",
                                                "emerging-deleted.rules",
                                                "emerging-dns.rules",
                                                "emerging-ftp.rules",
                                                "emerging-smtp.rules",
                                                "emerging-worm.rules"};
    return names;
}

std::vector<ArchiveMember> Snapshot29Members() {
    std::vector<ArchiveMember> out;
    // The etc and preproc_rules members keep their own folder names as prefixes, while the rules
    // files come from a separate data set.
    const std::string dist = Data("snort-2.9.7.0-dist");
    for (const char* sub : {"etc", "preproc_rules"})
        for (auto& m : MembersFromDir(dist + "/" + sub, std::string(sub) + "/"))
            out.push_back(std::move(m));
    for (const std::string& name : Snapshot29RulesNames())
        AddFile(out, "rules/" + name, Data("snort-2.9.6-kravietz-et-2017/rules/" + name));
    // The reputation preprocessor's lists live beside the rules, named like rules files.
    out.push_back({"rules/white_list.rules", ""});
    out.push_back({"rules/black_list.rules", ""});
    // Stubs of precompiled rules repeat the names of text rules files.
    out.push_back({"so_rules/bad-traffic.rules",
                   "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"BAD-TRAFFIC stub\"; "
                   "metadata:engine shared, soid 3|13308; sid:13308; gid:3; rev:4;)\n"});
    // A four-byte binary member in the precompiled folder, so the layout holds a non-text file
    // beside the stub.
    out.push_back({"so_rules/precompiled/Debian-6-0/x86-64/2.9.7.0/bad-traffic.so", std::string("\x7f"
                                                                                                "ELF",
                                                                                                4)});
    return out;
}

std::vector<ArchiveMember> Snapshot23Members() {
    std::vector<ArchiveMember> out;
    const std::string dist = Data("snort-2.3.3");
    for (auto& m : MembersFromDir(dist + "/rules", "rules/"))
        out.push_back(std::move(m));
    // The etc files get the same "rules/" prefix as the rules, so configuration and rules share
    // one folder; a name present in both source folders would appear twice.
    for (auto& m : MembersFromDir(dist + "/etc", "rules/"))
        out.push_back(std::move(m));
    return out;
}

std::vector<ArchiveMember> EmergingThreatsMembers() {
    std::vector<ArchiveMember> out;
    const std::string set = Data("snort-2.9.6-kravietz-et-2017");
    std::set<std::string> sids;
    // Sids are gathered from each rules file right after it is added, by reading the member just
    // pushed.
    for (const std::string& name : EmergingThreatsRulesNames()) {
        AddFile(out, "rules/" + name, set + "/rules/" + name);
        CollectSids(out.back().data, sids);
    }
    for (const char* name : {"emerging.conf", "BSD-License.txt", "LICENSE"})
        AddFile(out, std::string("rules/") + name, set + "/rules/" + name);
    for (const char* name : {"classification.config", "reference.config"})
        AddFile(out, std::string("rules/") + name, set + "/" + name);
    std::istringstream map(ReadFile(set + "/sid-msg.map"));
    std::string line, kept;
    // Keeps only map lines whose text before the first " ||" is a gathered sid: "2001 || msg" is
    // kept when a rules file had sid:2001. Lines without " ||" are dropped, and each kept line
    // gets a newline.
    while (std::getline(map, line)) {
        const std::size_t bar = line.find(" ||");
        if (bar != std::string::npos && sids.count(line.substr(0, bar))) kept += line + "\n";
    }
    // The filtered map is written even when it is empty because no line matched.
    out.push_back({"rules/sid-msg.map", kept});
    return out;
}

std::vector<ArchiveMember> CommunityMembers() {
    return MembersFromDir(Data("community-rules-2022-03-02/community-rules"), "community-rules/");
}

std::vector<ArchiveMember> NoRulesMembers() {
    std::vector<ArchiveMember> out;
    // Configuration and a readme but no .rules member, for tests of an archive without rules.
    AddFile(out, "etc/snort.conf", Data("snort-2.9.7.0-dist/etc/snort.conf"));
    AddFile(out, "etc/classification.config", Data("snort-2.9.7.0-dist/etc/classification.config"));
    out.push_back({"doc/README", "Nothing to see here.\n"});
    return out;
}

std::string WriteRuleSetArchive(const std::string& dir, const std::string& name,
                                const std::vector<ArchiveMember>& members, ArchiveFormat format) {
    // create_directories also succeeds when dir already exists, so repeated builds into one folder
    // work.
    fs::create_directories(dir);
    const std::string path = (fs::path(dir) / (name + ArchiveExtension(format))).string();
    // Only Zip uses the zip writer; TarGz and Tgz both go to WriteTarGz. Example: dir "/t", name
    // "emerging", Tgz gives "/t/emerging.tgz".
    if (format == ArchiveFormat::Zip)
        WriteZip(path, members);
    else
        WriteTarGz(path, members);
    return path;
}

std::string BuildSnapshot29(const std::string& dir, ArchiveFormat format) {
    // Writes snapshot-2.9 plus the format's extension, e.g. snapshot-2.9.zip for Zip; the builders
    // below follow the same pattern with their own base names.
    return WriteRuleSetArchive(dir, "snapshot-2.9", Snapshot29Members(), format);
}
std::string BuildSnapshot23(const std::string& dir, ArchiveFormat format) {
    return WriteRuleSetArchive(dir, "snapshot-2.3", Snapshot23Members(), format);
}
std::string BuildEmergingThreats(const std::string& dir, ArchiveFormat format) {
    return WriteRuleSetArchive(dir, "emerging", EmergingThreatsMembers(), format);
}
std::string BuildCommunity(const std::string& dir, ArchiveFormat format) {
    return WriteRuleSetArchive(dir, "community", CommunityMembers(), format);
}
std::string BuildNoRules(const std::string& dir, ArchiveFormat format) {
    return WriteRuleSetArchive(dir, "no-rules", NoRulesMembers(), format);
}

} // namespace bw::test
