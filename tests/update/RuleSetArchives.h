#pragma once
#include <string>
#include <vector>

#include "UpdateTestSupport.h"

namespace bw::test {

// Rule-set archives in the layouts the rule-set publishers use, built from ../shared/testdata
// into a test's own folder.
enum class ArchiveFormat { TarGz, Tgz, Zip };

// ".tar.gz", ".tgz" or ".zip".
const char* ArchiveExtension(ArchiveFormat format);
// "tar.gz", "tgz", "zip": for test names.
const char* ArchiveFormatName(ArchiveFormat format);

// The members of each layout, for tests that change a few before writing them.
//  2.9 snapshot: etc/ of snort-2.9.7.0-dist (snort.conf and its side files), preproc_rules/ of the
//    same, rules/ holding kravietz's GPL files of the names its snort.conf includes (attack-
//    responses, backdoor, dns, experimental, ftp, local, web-cgi) with empty white_list.rules and
//    black_list.rules, and so_rules/ with one stub file and a precompiled folder.
//  2.3-era snapshot: rules/ of snort-2.3.3 with its etc/ files beside them (rules/snort.conf).
//  Emerging Threats: rules/ with six emerging-*.rules of kravietz (emerging-deleted.rules among
//    them), emerging.conf, classification.config, reference.config, a sid-msg.map of those
//    files' sids and the licence files.
//  Community: community-rules/ of community-rules-2022-03-02 as released.
//  No rules: a snort.conf, a readme and a map, no .rules file anywhere.
std::vector<ArchiveMember> Snapshot29Members();
std::vector<ArchiveMember> Snapshot23Members();
std::vector<ArchiveMember> EmergingThreatsMembers();
std::vector<ArchiveMember> CommunityMembers();
std::vector<ArchiveMember> NoRulesMembers();

// Writes members as dir/name + extension and returns the archive's path.
std::string WriteRuleSetArchive(const std::string& dir, const std::string& name,
                                const std::vector<ArchiveMember>& members, ArchiveFormat format);

// Each writes its layout into dir ("snapshot-2.9", "snapshot-2.3", "emerging", "community",
// "no-rules" + extension) and returns the archive's path.
std::string BuildSnapshot29(const std::string& dir, ArchiveFormat format);
std::string BuildSnapshot23(const std::string& dir, ArchiveFormat format);
std::string BuildEmergingThreats(const std::string& dir, ArchiveFormat format);
std::string BuildCommunity(const std::string& dir, ArchiveFormat format);
std::string BuildNoRules(const std::string& dir, ArchiveFormat format);

// The rules files of Snapshot29Members' rules/ folder (bare names), and the Emerging Threats ones.
const std::vector<std::string>& Snapshot29RulesNames();
const std::vector<std::string>& EmergingThreatsRulesNames();

} // namespace bw::test
