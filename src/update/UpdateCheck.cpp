/*
 * Decides how a rule-set location is checked for a new set, computes MD5 digests, and puts the
 * oinkcode into addresses or masks it out of text. MethodForLocation picks a method from the
 * archive's file name. CheckByChecksum fetches the checksum file through the caller's fetch
 * function, falls back to hashing the whole archive, and compares the digest with the last merged
 * one. Md5 keeps a four-word state, a 64-byte buffer and a byte count: update hands each full
 * buffer to block, and hexDigest pads and finishes, so it must be the last call on an object.
 */
#include "update/UpdateCheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "app/KnownLocations.h"
#include "app/Text.h"

namespace bw {

namespace {

// The short-body rule of the downloads: an answer of 1000 bytes or fewer is not a rule set.
constexpr std::size_t kMinArchiveBytes = 1001;

// Cuts the query or fragment first, then keeps what follows the last slash. For example,
// "a/b/c.tar.gz?x=1" gives "c.tar.gz"; a name with no slash comes back whole.
std::string FileNameOf(const std::string& location) {
    std::string path = location.substr(0, location.find_first_of("?#"));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t Rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

// Matching by file name makes the query string carrying an oinkcode irrelevant.
// "snortrules-snapshot-2983.tar.gz" has all digits between head and tail, so it gets ChecksumFile.
// "snortrules-snapshot-2.3.tar.gz" has a dot there, so it falls through to VersionFile.
NewSetMethod MethodForLocation(const std::string& location) {
    const std::string name = FileNameOf(location);
    if (name == "emerging.rules.tar.gz" || name == "community-rules.tar.gz")
        return NewSetMethod::ChecksumFile;
    constexpr std::string_view head = "snortrules-snapshot-", tail = ".tar.gz";
    if (name.size() > head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
        AllDigits(std::string_view(name).substr(head.size(), name.size() - head.size() - tail.size())))
        return NewSetMethod::ChecksumFile;
    return NewSetMethod::VersionFile;
}

const char* MethodText(NewSetMethod method) {
    switch (method) {
    case NewSetMethod::VersionFile:
        return "ver";
    case NewSetMethod::ChecksumFile:
        return "md5";
    case NewSetMethod::ArchiveChecksum:
        return "archive";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

std::string ChecksumFileLocation(const std::string& archiveLocation) {
    return archiveLocation + ".md5";
}

std::optional<std::string> ParseChecksumFile(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // Fewer than 32 characters after the blanks cannot hold a digest; i never exceeds the size, so
    // the subtraction cannot wrap.
    if (text.size() - i < 32) return std::nullopt;
    std::string digest;
    for (std::size_t k = i; k < i + 32; ++k) {
        if (!IsHex(text[k])) return std::nullopt;
        const char c = text[k];
        digest += c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // A 33rd hex digit means a longer digest of some other kind.
    if (i + 32 < text.size()) {
        // Only a blank or a line end may follow the digest, so the digest may be followed by a
        // file name or stand alone.
        const char next = text[i + 32];
        if (next != ' ' && next != '\t' && next != '\r' && next != '\n') return std::nullopt;
    }
    return digest;
}

Md5::Md5() : m_state{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

// Compresses one 64-byte block into m_state. The 16 message words are read little-endian. Each
// quarter of the 64 steps has its own mixing function f and word order g. The four registers
// rotate each step, and their final values are added onto the state.
void Md5::block(const unsigned char* p) {
    static constexpr std::uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(p[i * 4]) | std::uint32_t(p[i * 4 + 1]) << 8 |
               std::uint32_t(p[i * 4 + 2]) << 16 | std::uint32_t(p[i * 4 + 3]) << 24;
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The shift counts in R lie between 4 and 23, so neither shift in Rotl reaches 32.
        const std::uint32_t next = b + Rotl(a + f + K[i] + m[g], R[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

// m_length counts every byte ever given, including hexDigest's own padding. Bytes collect in
// m_buffer, and each time it fills, block runs and the buffer starts over.
void Md5::update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    m_length += n;
    while (n > 0) {
        const std::size_t take = std::min(n, sizeof m_buffer - m_used);
        std::memcpy(m_buffer + m_used, p, take);
        m_used += take;
        p += take;
        n -= take;
        if (m_used == sizeof m_buffer) {
            block(m_buffer);
            m_used = 0;
        }
    }
}

std::string Md5::hexDigest() {
    // The bit length is taken before padding, because the padding bytes also pass through update.
    // With 55 data bytes, the 0x80 byte makes 56, so no zeros are added, and the length bytes
    // complete one block. With 56 bytes, zeros run to the buffer's end and on to 56 of a second
    // block.
    const std::uint64_t bits = m_length * 8;
    const unsigned char pad = 0x80;
    update(std::string_view(reinterpret_cast<const char*>(&pad), 1));
    const unsigned char zero = 0;
    while (m_used != 56)
        update(std::string_view(reinterpret_cast<const char*>(&zero), 1));
    unsigned char len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = static_cast<unsigned char>(bits >> (8 * i));
    update(std::string_view(reinterpret_cast<const char*>(len), 8));
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Each state word is written low byte first, two hex digits per byte.
    for (std::uint32_t word : m_state)
        for (int i = 0; i < 4; ++i) {
            const unsigned byte = (word >> (8 * i)) & 0xff;
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    return out;
}

std::string Md5Hex(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes);
    return md5.hexDigest();
}

std::optional<std::string> Md5OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Md5 md5;
    char buf[64 * 1024];
    // The last read fails yet may leave a partial count, so gcount is still consumed. The next
    // pass reads nothing and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        md5.update(std::string_view(buf, static_cast<std::size_t>(in.gcount())));
    // bad() marks a read error, as opposed to reaching the end of the file.
    if (in.bad()) return std::nullopt;
    return md5.hexDigest();
}

ChecksumCheck CheckByChecksum(const FetchLocation& fetch, const std::string& archiveLocation,
                              const std::string& lastMerged) {
    ChecksumCheck out;
    // Returns a copy of out with the answer set. An empty lastMerged never equals a 32-digit
    // digest, so it counts as Newer.
    const auto compare = [&](std::string digest) {
        out.answer = digest == lastMerged ? ChecksumCheck::Answer::Same : ChecksumCheck::Answer::Newer;
        out.digest = std::move(digest);
        return out;
    };
    out.method = NewSetMethod::ChecksumFile;
    const HttpResult sum = fetch(ChecksumFileLocation(archiveLocation));
    if (sum.ok)
        if (auto digest = ParseChecksumFile(sum.body)) return compare(*digest);
    // A cancelled fetch stops here with NoAnswer, without fetching the archive.
    if (sum.cancelled) return out;
    out.method = NewSetMethod::ArchiveChecksum;
    HttpResult archive = fetch(archiveLocation);
    // A failed fetch or a body under kMinArchiveBytes leaves NoAnswer, with the method left at
    // ArchiveChecksum.
    if (!archive.ok || archive.body.size() < kMinArchiveBytes) return out;
    ChecksumCheck found = compare(Md5Hex(archive.body));
    // The fetched bytes travel with the result, so the caller can merge them without fetching
    // again.
    found.archive = std::move(archive.body);
    return found;
}

bool NeedsOinkcode(std::string_view location) {
    return location.find(kOinkcodePlaceholder) != std::string_view::npos;
}

std::optional<std::string> WithOinkcode(const std::string& location, const std::string& oinkcode) {
    if (!NeedsOinkcode(location)) return location;
    if (oinkcode.empty()) return std::nullopt;
    std::string out = location;
    // The search resumes after the inserted code, so a code that itself contains the placeholder
    // is not replaced again.
    for (std::size_t at = out.find(kOinkcodePlaceholder); at != std::string::npos;
         at = out.find(kOinkcodePlaceholder, at + oinkcode.size()))
        out.replace(at, kOinkcodePlaceholder.size(), oinkcode);
    return out;
}

std::string MaskOinkcode(std::string text, const std::string& oinkcode) {
    if (!oinkcode.empty())
        for (std::size_t at = text.find(oinkcode); at != std::string::npos;
             at = text.find(oinkcode, at + kMaskedOinkcode.size()))
            text.replace(at, oinkcode.size(), kMaskedOinkcode);
    // A code typed into a location the old way, as its "oinkcode=" parameter.
    static constexpr std::string_view key = "oinkcode=";
    // The search runs on a lowered copy, so "OinkCode=" is found too; its offsets are applied to
    // the original text. For "x?OinkCode=abc&y=1", the value ends at '&' and becomes
    // "x?OinkCode=<oinkcode>&y=1".
    const std::string lower = ToLowerAscii(text);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + key.size())) {
        const std::size_t value = at + key.size();
        const std::size_t end = std::min(text.find_first_of("&#\"' \t\r\n", value), text.size());
        if (end == value || text[value] == '<') continue; // nothing, the placeholder or already masked
        out.append(text, from, value - from);
        out += kMaskedOinkcode;
        from = end;
    }
    // from stays 0 only when no value was replaced, since every replacement sets it past a key.
    if (from == 0) return text;
    out.append(text, from, std::string::npos);
    return out;
}

// Names the location and the two places where the code can be entered, and ends with the address
// to get one.
std::string NoOinkcodeMessage(const std::string& location) {
    return "No oinkcode is set: " + location +
           " needs one. Enter yours in Settings (Version Info) or with \"brackwell-cli settings "
           "oinkcode\"; you can get one for free at " +
           std::string(kSnortWebAddress);
}

} // namespace bw
