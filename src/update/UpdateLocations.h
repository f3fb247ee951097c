#pragma once
#include <string>

#include "app/KnownLocations.h"

namespace bw {

// The addresses the update room needs besides the snapshot locations of app/KnownLocations.h,
// and the names of the rule-set types.

// The program's own web address and download site (fallback rule set, its version file, the
// Whitehat zip, line 2 of the new-rules report). Under a domain reserved for examples until the
// program has a site of its own.
inline constexpr const char* kProductWebAddress = "https://www.brackwell.example";
inline constexpr const char* kProductDownloadSite = "https://www.brackwell.example";
// The Bleeding Snort publisher.
inline constexpr const char* kBleedingSite = "https://www.bleedingsnort.com";

inline std::string FallbackRuleSetLocation() {
    return std::string(kProductDownloadSite) + "/downloads/snortrules-2.3.zip";
}
inline std::string FallbackVersionLocation() {
    return std::string(kProductDownloadSite) + "/downloads/snortrules.ver";
}
inline std::string BleedingLocation() {
    return std::string(kBleedingSite) + "/bleeding.rules.tar.gz";
}
inline std::string WhitehatLocation() {
    return std::string(kProductDownloadSite) + "/downloads/vision18.rules.zip";
}

// The rule-set types of the merge dialog. The first is the official set (its label names the
// Snort project's domain); the third is reached only by typing it.
inline constexpr const char* kOfficialRuleSetType = "Snort.org Official Ruleset";
inline constexpr const char* kBleedingRuleSetType = "Bleeding Snort Ruleset";
inline constexpr const char* kWhitehatRuleSetType = "Whitehat Ruleset";

} // namespace bw
