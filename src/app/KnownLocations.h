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

// The snapshot location for a rule-set version text ("2.0", "2.1", "2.2", "2.3", "CURRENT").
inline std::string SnapshotLocation(std::string_view version) {
    return std::string(kSnapshotBase) + "snortrules-snapshot-" + std::string(version) + ".tar.gz";
}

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

// The IDS versions of an empty store: name and the snapshot version text of its location.
struct KnownIdsVersion {
    std::string_view name;
    std::string_view snapshot;
};
inline constexpr KnownIdsVersion kBuiltInIdsVersions[] = {
    {"Snort 2.1.2", "2.1"},
    {"Snort 2.1.3", "2.1"},
    {"Snort 2.2.0", "2.2"},
    {"Snort 2.3.2", "2.3"},
};

} // namespace bw
