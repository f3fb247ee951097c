#pragma once
#include <string>
#include <vector>

#include "platform/Archive.h"

namespace bw {

// Archive over libarchive. Only regular files are written; a member whose path is absolute or
// has a ".." component, and every link or device member, is refused and listed in `skipped`.
// Files are written with O_NOFOLLOW, so a link already lying in the destination is not followed.
class LibArchive : public Archive {
  public:
    ArchiveResult extract(const std::string& archive, const std::string& destDir,
                          const std::vector<std::string>& patterns) override;
    bool listZip(const std::string& archive, std::vector<std::string>& entries, std::string* error) override;
    // An existing file of the same bare name is left in place (the extraction then fails).
    ArchiveResult extractZipEntry(const std::string& archive, const std::string& entry,
                                  const std::string& destDir) override;

    // "*" matches any run of characters, "/" included; every other character only itself.
    static bool MatchPattern(const std::string& pattern, const std::string& text);
    // The member path as it will be written below the destination ("./" prefixes removed), or
    // empty when it must not be written (absolute, "..", empty).
    static std::string SafeRelativePath(const std::string& member);
};

} // namespace bw
