#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bw {

// What one extraction may write; 0 is no limit. A member or an extraction that would go beyond
// its limit is stopped, its partial file removed, and the result says limitExceeded.
struct ArchiveLimits {
    std::uint64_t memberBytes = 0;
    std::uint64_t totalBytes = 0;
};

struct ArchiveResult {
    bool ok = false;
    bool limitExceeded = false;
    std::uint64_t bytesWritten = 0;
    std::string error;
    std::vector<std::string> extracted; // paths written, relative to the destination
    std::vector<std::string> skipped;   // members refused (absolute path or ".." component)
};

class Archive {
  public:
    virtual ~Archive() = default;
    // Applies to every later extraction.
    ArchiveLimits limits;
    // Extracts, in one pass, the members of a .tar.gz (.tgz), .tar or .zip archive whose path
    // matches any of the patterns (every member when there are none) below destDir, keeping their
    // paths. The kind is found from the content, not the name. A gzip stream is checked to its
    // trailer (CRC and length of every member); a damaged one fails and leaves nothing extracted.
    // In a pattern "*" matches any run of characters, "/" included.
    virtual ArchiveResult extract(const std::string& archive, const std::string& destDir,
                                  const std::vector<std::string>& patterns) = 0;
    ArchiveResult extractTarGz(const std::string& archive, const std::string& destDir,
                               const std::string& pattern) {
        return extract(archive, destDir, {pattern});
    }
    // Lists the entries of a zip archive (full entry names as stored).
    virtual bool listZip(const std::string& archive, std::vector<std::string>& entries,
                         std::string* error) = 0;
    // Extracts one zip entry flat into destDir under its bare name.
    virtual ArchiveResult extractZipEntry(const std::string& archive, const std::string& entry,
                                          const std::string& destDir) = 0;
};

} // namespace bw
