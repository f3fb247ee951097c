#pragma once
#include <string>
#include <string_view>

namespace bw {

// The public addresses the program knows without being told. One place, so that the settings,
// the update room and the windows agree.

// The Snort project's web address (shown where the user is sent for an oinkcode).
inline constexpr std::string_view kSnortWebAddress = "https://www.snort.org";

// The rule download endpoint; "<oinkcode here>" stays literally in stored locations until the
// user puts an oinkcode in its place.
inline constexpr std::string_view kSnapshotBase =
    "https://www.snort.org/pub-bin/oinkmaster.cgi/<oinkcode here>/";
inline constexpr std::string_view kOinkcodePlaceholder = "<oinkcode here>";

// The snapshot location for a rule-set version text: dotted for the old sets ("2.0" ... "2.3",
// "CURRENT"), digits for Snort 2.8.6 and later ("29200", see SnapshotDigits).
inline std::string SnapshotLocation(std::string_view version) {
    return std::string(kSnapshotBase) + "snortrules-snapshot-" + std::string(version) + ".tar.gz";
}

// The version text of a snapshot for Snort 2.8.6 and later: the digits of every part, with a "0"
// for a missing fourth part, as the endpoint names them ("2.9.20" -> "29200", "2.9.8.3" -> "2983",
// "2.9.11.1" -> "29111"). Empty when the version is not three or four numbers.
inline std::string SnapshotDigits(std::string_view version) {
    std::string digits;
    int parts = 0;
    bool partEmpty = true;
    for (char c : version) {
        if (c == '.') {
            if (partEmpty) return {};
            ++parts;
            partEmpty = true;
        } else if (c >= '0' && c <= '9') {
            digits += c;
            partEmpty = false;
        } else {
            return {};
        }
    }
    if (partEmpty) return {};
    ++parts;
    if (parts == 3) return digits + "0";
    return parts == 4 ? digits : std::string();
}

// The two open sets published beside the snapshots; neither needs an oinkcode.
inline constexpr std::string_view kEmergingThreatsOpen29 =
    "https://rules.emergingthreats.net/open/snort-2.9.0/emerging.rules.tar.gz";
inline constexpr std::string_view kCommunityRules =
    "https://www.snort.org/downloads/community/community-rules.tar.gz";

// The program's own version file on the maker's site. Its host lies under a domain reserved for
// examples until a real site exists; the address is a setting ("VersionFile") with this default.
inline constexpr std::string_view kMakerVersionFile = "http://www.example.com/downloads/brackwell.ver";

// Scheme and host (exactly 21 characters) of the maker's former download site. Stored update
// locations that begin with it are moved to the snapshot locations at start-up. The host lies under
// a domain reserved for examples, so it never names a real site.
inline constexpr std::string_view kFormerDownloadPrefix = "http://dl.example.com";
static_assert(kFormerDownloadPrefix.size() == 21);

// The reference types of an empty store: keyword and the base address the reference id is appended to.
struct KnownReferenceType {
    std::string_view type;
    std::string_view url;
};
inline constexpr KnownReferenceType kBuiltInReferenceTypes[] = {
    {"bugtraq", "http://www.securityfocus.com/bid/"},
    {"cve", "http://cve.mitre.org/cgi-bin/cvename.cgi?name="},
    {"arachnids", "http://www.whitehats.com/info/IDS"},
    {"mcafee", "http://vil.nai.com/vil/dispVirus.asp?virus_k="},
    {"nessus", "http://cgi.nessus.org/plugins/dump.php3?id="},
    {"url", "http://"},
};

// The IDS versions of an empty store: name and either the snapshot version text of its location
// or a whole location. New rows go at the end: a settings file remembers how many of these it has
// seen and gains only the later ones (the name ends in the Snort version, which the files' header
// lines show).
struct KnownIdsVersion {
    std::string_view name;
    std::string_view snapshot;
    std::string_view location = {};
};
inline constexpr KnownIdsVersion kBuiltInIdsVersions[] = {
    {"Snort 2.1.2", "2.1"},
    {"Snort 2.1.3", "2.1"},
    {"Snort 2.2.0", "2.2"},
    {"Snort 2.3.2", "2.3"},
    {"Snort 2.9.20", "29200"},
    {"Emerging Threats Open for Snort 2.9", "", kEmergingThreatsOpen29},
    {"Community Rules for Snort 2.9", "", kCommunityRules},
};
// How many rows of the table the settings files written before it grew knew.
inline constexpr int kFirstBuiltInIdsVersions = 4;

} // namespace bw
