#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Text.h"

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

// ---------------------------------------------------------------- history

// The folder of a policy's snapshots, below the policy folder, and the text file in each.
inline constexpr const char* kHistoryFolder = ".history";
inline constexpr const char* kSnapshotFile = "SNAPSHOT";

// Where a write keeps the files it is about to replace: a new snapshot folder
// root/.history/<UTC time YYYYMMDDTHHMMSSZ[-n]> with the old bytes of each file that changes and
// a SNAPSHOT text file (kind, time, summary, and which files it holds or were new).
struct HistoryTarget {
    std::string root;    // the policy folder; files outside it are not kept
    std::string kind;    // what writes: "save", "update", "merge", "reset", "fill", "tuning", "rollback"
    std::string summary; // one line
    int keep = 10;       // snapshots kept; 0: none is made
};

// While one lives on a thread, each file WriteFileAtomic replaces or creates on that thread is
// first kept in one snapshot (made when the first file changes; a committed batch keeps all of
// its files at once). When the snapshot cannot be written the write fails before its target is
// touched, and so does every later write under the same scope. Once the scope ends with every
// write under it done, the oldest snapshots beyond keep are removed. Scopes nest; the innermost
// one is used.
class HistoryScope {
  public:
    explicit HistoryScope(HistoryTarget target);
    ~HistoryScope();
    HistoryScope(const HistoryScope&) = delete;
    HistoryScope& operator=(const HistoryScope&) = delete;

    // Keeps the current bytes of each path (a missing one is noted as new, so that a rollback
    // removes it) before the caller replaces or removes it. A path kept before is passed over.
    // With durable the copies are synced before it returns.
    bool keep(const std::vector<std::string>& paths, std::string* error = nullptr, bool durable = true);
    // A write under the scope failed: the old snapshots stay.
    void noteFailure() { m_failed = true; }
    // The snapshot's folder name; empty while nothing was kept.
    const std::string& snapshot() const { return m_name; }
    const HistoryTarget& target() const { return m_target; }
    static HistoryScope* current();

  private:
    bool open(std::string* error);
    bool writeSnapshotFile(bool durable, std::string* error);
    HistoryTarget m_target;
    std::string m_root;   // the canonical policy folder
    std::string m_name;   // the snapshot folder's name
    std::string m_time;   // when it was made, ISO 8601
    std::string m_broken; // why the snapshot could not be made
    std::vector<std::string> m_kept, m_new;
    bool m_failed = false, m_changed = false;
    HistoryScope* m_outer;
};

// The snapshot folders of root/.history, newest first (by name: time, then the -n that tells
// apart the snapshots of one second).
std::vector<std::string> SnapshotNames(const std::string& root);
// Removes the oldest snapshots of root/.history beyond keep, never the one named spare.
void PruneHistory(const std::string& root, int keep, const std::string& spare = {});

// While one of these lives on a thread, WriteFileAtomic on that thread writes each temporary
// file and leaves the rest to commit(): one sync of the file system for all of them, then every
// rename, then one sync per folder. A save of a policy's two hundred files then costs one sync
// instead of two hundred, and its files are replaced together at the end. A batch that is not
// committed removes its temporary files and leaves every target as it was.
class AtomicWriteBatch {
  public:
    AtomicWriteBatch();
    // Keeps the files it replaces in a snapshot first (in the scope already open on the thread,
    // when there is one). A snapshot that cannot be written makes commit() replace nothing.
    explicit AtomicWriteBatch(HistoryTarget history);
    ~AtomicWriteBatch();
    AtomicWriteBatch(const AtomicWriteBatch&) = delete;
    AtomicWriteBatch& operator=(const AtomicWriteBatch&) = delete;
    // Syncs and renames; returns the files that could not be replaced, each with its reason.
    // Under a history scope (its own or the thread's) the files are kept in it first.
    std::vector<std::string> commit();

    struct Pending {
        std::string tmp, target, backup;
    };

  private:
    std::vector<Pending> m_pending;
    AtomicWriteBatch* m_outer;
    std::unique_ptr<HistoryScope> m_scope;
    friend struct BatchAccess;
};

// Whether the file at path already holds text, apart from the one line of each that starts with
// datePrefix (a "saved on" line). A save then leaves the file as it is, date and all.
bool SameButForDateLine(const std::string& path, std::string_view text, std::string_view datePrefix);

// Joins lines, each followed by the terminator, and writes them atomically.
std::string JoinLines(const std::vector<std::string>& lines, LineEnding eol);
bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines, LineEnding eol,
                      std::string* error = nullptr);

// A fresh folder of the system's temporary folder, named prefix and a unique tail, removed with
// everything in it when the object goes. path() is empty when it could not be made.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

} // namespace bw
