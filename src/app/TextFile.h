#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// The line terminator of every policy file the program writes ("FileFormat" setting).
enum class LineEnding { CRLF, LF };

inline std::string_view EolText(LineEnding e) {
    return e == LineEnding::LF ? "\n" : "\r\n";
}

// The largest file ReadWholeFile accepts. The largest real policy file (a sid-msg.map) is a few
// megabytes; anything near this is not a policy file.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{256} << 20;

// Reads a whole regular file as single-byte text. A folder, device, FIFO or socket is refused
// without waiting on it, and so is a file above kMaxReadBytes. False with a reason in error
// (when given) when it cannot be read; out is then unchanged.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

// Splits at line feeds. With dropCr one trailing carriage return is removed from each line.
// A text that ends in a line feed gives no empty last line; an empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text, bool dropCr);

struct AtomicWriteOptions {
    // Mode 0600 from the moment the file exists, whatever the replaced file had (secrets).
    bool ownerOnly = false;
    // When set, the file being replaced first gets this second name, as a backup.
    std::string backupPath;
};

// Writes data to path so that the target holds either its old or its new content, even across
// a crash: an exclusive temporary file beside it, all data written and synced, renamed over the
// target, then the folder synced. A symbolic link is followed and its target replaced. A replaced
// file keeps its permission bits. On failure returns false with a reason in error (when given);
// the temporary file is removed and the target left as it was.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);
bool WriteFileAtomic(const std::string& path, std::string_view data, const AtomicWriteOptions& options,
                     std::string* error = nullptr);

// While one of these lives on a thread, WriteFileAtomic on that thread writes each temporary
// file and leaves the rest to commit(): one sync of the file system for all of them, then every
// rename, then one sync per folder. A save of a policy's two hundred files then costs one sync
// instead of two hundred, and its files are replaced together at the end. A batch that is not
// committed removes its temporary files and leaves every target as it was.
class AtomicWriteBatch {
  public:
    AtomicWriteBatch();
    ~AtomicWriteBatch();
    AtomicWriteBatch(const AtomicWriteBatch&) = delete;
    AtomicWriteBatch& operator=(const AtomicWriteBatch&) = delete;
    // Syncs and renames; returns the files that could not be replaced, each with its reason.
    std::vector<std::string> commit();

    struct Pending {
        std::string tmp, target, backup;
    };

  private:
    std::vector<Pending> m_pending;
    AtomicWriteBatch* m_outer;
    friend bool WriteFileAtomic(const std::string&, std::string_view, const AtomicWriteOptions&,
                                std::string*);
};

// Whether the file at path already holds text, apart from the one line of each that starts with
// datePrefix (a "saved on" line). A save then leaves the file as it is, date and all.
bool SameButForDateLine(const std::string& path, std::string_view text, std::string_view datePrefix);

// Joins lines, each followed by the terminator, and writes them atomically.
std::string JoinLines(const std::vector<std::string>& lines, LineEnding eol);
bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines, LineEnding eol,
                      std::string* error = nullptr);

// Trims the space character only (tabs are ordinary characters).
std::string TrimSpaces(std::string_view s);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace bw
