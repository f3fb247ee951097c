#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"

namespace bw {

// How the program learns that a location has published a rule set it has not merged yet, and how
// the oinkcode reaches the locations that need it.

// Which locations publish a version file (a "SnortVer:" answer at the archive's address with
// ".ver" for its last four characters): every location but the sets published today, which are
// known by their archive's name: "snortrules-snapshot-<digits>.tar.gz" (the snapshots of Snort
// 2.8.6 and later), "emerging.rules.tar.gz" and "community-rules.tar.gz". Those publishers put a
// checksum file "<archive>.md5" beside the archive instead. The program's own site, the historical
// snapshots ("snortrules-snapshot-2.3.tar.gz") and zips keep their version file.
enum class NewSetMethod { VersionFile, ChecksumFile, ArchiveChecksum };
NewSetMethod MethodForLocation(const std::string& location);
// The stored text of a method (PolicyEntry::CheckMethod): "ver", "md5", "archive".
const char* MethodText(NewSetMethod method);

std::string ChecksumFileLocation(const std::string& archiveLocation);

// The digest a checksum file holds, in lower case: 32 hex digits first (blanks before them are
// allowed), followed by nothing or by a blank and a file name. nullopt for anything else, such as
// an HTML page a server answers a missing file with.
std::optional<std::string> ParseChecksumFile(std::string_view text);

// MD5 (RFC 1321), for telling one published archive from the next; not for security.
class Md5 {
  public:
    Md5();
    void update(std::string_view bytes);
    // The digest as 32 lower-case hex digits; the object is spent afterwards.
    std::string hexDigest();

  private:
    void block(const unsigned char* p);
    std::uint32_t m_state[4];
    std::uint64_t m_length = 0;
    unsigned char m_buffer[64];
    std::size_t m_used = 0;
};
std::string Md5Hex(std::string_view bytes);
// nullopt when the file cannot be read.
std::optional<std::string> Md5OfFile(const std::string& path);

// What the checksum comparison found.
struct ChecksumCheck {
    enum class Answer { Newer, Same, NoAnswer };
    Answer answer = Answer::NoAnswer;
    NewSetMethod method = NewSetMethod::ChecksumFile; // the method that gave the answer (or last tried)
    std::string digest;                               // the published or computed digest
    std::string archive; // the archive's bytes, when the method had to fetch them
};
// Fetches the checksum file beside the archive and compares its digest with lastMerged; without
// a readable checksum file, fetches the archive and compares its own MD5. No last digest counts as
// a different one.
using FetchLocation = std::function<HttpResult(const std::string& location)>;
ChecksumCheck CheckByChecksum(const FetchLocation& fetch, const std::string& archiveLocation,
                              const std::string& lastMerged);

// The oinkcode. Stored locations keep the placeholder; it is replaced only in the address that is
// fetched, and every text shown or logged has the code masked.
inline constexpr std::string_view kMaskedOinkcode = "<oinkcode>";
bool NeedsOinkcode(std::string_view location);
// The location to fetch: the placeholder replaced by the code. nullopt when the location needs a
// code and none is set.
std::optional<std::string> WithOinkcode(const std::string& location, const std::string& oinkcode);
// The text with every occurrence of the code, and the value of every "oinkcode=" parameter,
// replaced by "<oinkcode>".
std::string MaskOinkcode(std::string text, const std::string& oinkcode);
// "No oinkcode is set: ..." for a location that needs one.
std::string NoOinkcodeMessage(const std::string& location);

} // namespace bw
