/*
 * Reads whole regular files under a size limit, splits and joins lines, and replaces files by
 * writing a uniquely named temporary file beside the target, syncing it and renaming it over the
 * target. While an AtomicWriteBatch is active on the thread, WriteOne only closes and queues each
 * temporary file, and commit later does a single file-system sync before doing every rename. A
 * HistoryScope active on the thread keeps the old bytes of each file under the root's history
 * folder before any rename replaces it, and it prunes old snapshots when it is destroyed. Both
 * batches and scopes form per-thread stacks through thread-local pointers, so they must be
 * destroyed in reverse order of creation.
 */
#include "app/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// The standard library has no exclusive create and no sync to disk; the few POSIX calls below
// are what makes a save survive a crash.

namespace bw {

namespace {

std::string Reason(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

// A null error pointer means the caller does not want the message.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Owns one descriptor; after close() the stored -1 keeps the destructor from closing it a second
// time.
class Fd {
  public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now, reporting the result (a delayed write error shows up here).
    int close() {
        int r = ::close(m_fd);
        m_fd = -1;
        return r;
    }

  private:
    int m_fd;
};

// write may accept only part of the data, so the loop continues until all of it is written; EINTR
// is retried, and a zero-byte write is reported as EIO so the caller still has an errno to show.
bool WriteAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Builds 16 hex digits from one 64-bit random value, lowest nibble first. The temporary file sits
// in the target's own folder so the later rename stays on one file system; "/a/b.conf" becomes
// "/a/b.conf.bwtmp-" followed by those digits.
std::string TempName(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string suffix;
    for (std::uint64_t v = rng(), i = 0; i < 16; ++i, v >>= 4)
        suffix += hex[v & 0xf];
    return (target.parent_path() / (target.filename().string() + ".bwtmp-" + suffix)).string();
}

} // namespace

// out is assigned only on success, so a failed read leaves the caller's string unchanged.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error) {
    // Non-blocking, so that opening a FIFO with no writer returns at once instead of waiting.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        SetError(error, Reason("cannot open", path, errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        SetError(error, Reason("cannot read", path, errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(error, "cannot read " + path + ": not a regular file");
        return false;
    }
    auto tooLarge = [&] {
        SetError(error,
                 "cannot read " + path + ": larger than " + std::to_string(kMaxReadBytes >> 20) + " MB");
        return false;
    };
    // The size is checked before reserving, so an oversized file allocates nothing.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) return tooLarge();
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetError(error, Reason("cannot read", path, errno));
            return false;
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (text.size() + static_cast<size_t>(n) > kMaxReadBytes) return tooLarge();
        text.append(buf, static_cast<size_t>(n));
    }
    out = std::move(text);
    return true;
}

// Text ending in '\n' gives no empty last line, and empty text gives no lines; with dropCr,
// "a\r\nb\n" gives "a" and "b", and only one CR before each break is removed.
std::vector<std::string> SplitLines(std::string_view text, bool dropCr) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        size_t len = end - start;
        if (dropCr && len > 0 && text[start + len - 1] == '\r') --len;
        lines.emplace_back(text.substr(start, len));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error) {
    return WriteFileAtomic(path, data, AtomicWriteOptions{}, error);
}

// Lets WriteOne queue a finished temporary file into a batch's pending list.
struct BatchAccess {
    static void add(AtomicWriteBatch& batch, AtomicWriteBatch::Pending p) {
        batch.m_pending.push_back(std::move(p));
    }
};

namespace {
// These point to the innermost batch and the innermost history scope of this thread; each
// constructor saves the old value in m_outer and the matching destructor restores it.
thread_local AtomicWriteBatch* t_batch = nullptr;
thread_local HistoryScope* t_history = nullptr;

bool WriteOne(const std::string& path, std::string_view data, const AtomicWriteOptions& options,
              std::string* error);

// An empty folder means the current one. A folder that cannot be opened, or a file system that
// rejects syncing folders (EINVAL, ENOTSUP), counts as success.
bool SyncFolder(const std::filesystem::path& folder) {
    std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dirFd.get() < 0 || ::fsync(dirFd.get()) == 0 || errno == EINVAL || errno == ENOTSUP;
}
} // namespace

AtomicWriteBatch::AtomicWriteBatch() : m_outer(t_batch) {
    t_batch = this;
}

// A scope is created only when none is active, so an enclosing scope's snapshot collects this
// batch's files as well.
AtomicWriteBatch::AtomicWriteBatch(HistoryTarget history) : m_outer(t_batch) {
    t_batch = this;
    if (!HistoryScope::current()) m_scope = std::make_unique<HistoryScope>(std::move(history));
}

// Pending entries still present here were never committed: their temporary files are removed and
// the targets stay untouched.
AtomicWriteBatch::~AtomicWriteBatch() {
    for (const Pending& p : m_pending)
        ::unlink(p.tmp.c_str());
    t_batch = m_outer;
}

std::vector<std::string> AtomicWriteBatch::commit() {
    t_batch = m_outer;
    // Emptying m_pending keeps the destructor from unlinking temporary files that commit has
    // already renamed.
    std::vector<Pending> pending = std::move(m_pending);
    m_pending.clear();
    std::vector<std::string> failed;
    if (pending.empty()) return failed;
    HistoryScope* history = m_scope ? m_scope.get() : HistoryScope::current();
    if (history) {
        std::vector<std::string> targets;
        for (const Pending& p : pending)
            targets.push_back(p.target);
        std::string error;
        // The copies are made durable by the one sync below, before any target is replaced.
        if (!history->keep(targets, &error, false)) {
            for (const Pending& p : pending)
                ::unlink(p.tmp.c_str());
            history->noteFailure();
            failed.push_back(std::move(error));
            return failed;
        }
    }
    {
        // One sync of the file system holding the temporary files stands for a sync of each.
        Fd any(::open(pending.front().tmp.c_str(), O_RDONLY | O_CLOEXEC));
        // A failed sync also discards the whole batch, so up to this point the batch either
        // replaces everything or nothing.
        if (any.get() < 0 || ::syncfs(any.get()) != 0) {
            for (const Pending& p : pending)
                ::unlink(p.tmp.c_str());
            failed.push_back(Reason("cannot write", pending.front().tmp, errno));
            return failed;
        }
    }
    std::vector<std::filesystem::path> folders;
    for (const Pending& p : pending) {
        // The backup is a hard link to the old target made just before the rename; if linking
        // fails, there is simply no backup.
        if (!p.backup.empty()) {
            ::unlink(p.backup.c_str());
            (void)::link(p.target.c_str(), p.backup.c_str());
        }
        // From here on each file is handled on its own: a failed rename is reported and the
        // remaining files are still replaced.
        if (::rename(p.tmp.c_str(), p.target.c_str()) != 0) {
            failed.push_back(Reason("cannot replace", p.target, errno));
            ::unlink(p.tmp.c_str());
            continue;
        }
        // Each folder is recorded once, so it is synced only once however many of its files were
        // replaced.
        std::filesystem::path folder = std::filesystem::path(p.target).parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (const auto& folder : folders)
        if (!SyncFolder(folder))
            failed.push_back(Reason("replaced, but could not flush the folder", folder.string(), errno));
    if (history && !failed.empty()) history->noteFailure();
    return failed;
}

// Any failure is also reported to the active history scope before the message is handed back.
bool WriteFileAtomic(const std::string& path, std::string_view data, const AtomicWriteOptions& options,
                     std::string* error) {
    std::string reason;
    if (WriteOne(path, data, options, &reason)) return true;
    if (HistoryScope* history = HistoryScope::current()) history->noteFailure();
    SetError(error, std::move(reason));
    return false;
}

namespace {

bool WriteOne(const std::string& path, std::string_view data, const AtomicWriteOptions& options,
              std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // Replacing a link would turn it into a file of its own; the file it points at is meant.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    // A path such as "dir/" has no file name to write to.
    if (target.filename().empty()) {
        SetError(error, "cannot write " + path + ": no file name");
        return false;
    }
    const std::string targetText = target.string();
    struct stat old {};
    // Only an existing regular file counts as replaced: only such a file passes on its
    // permissions, gets a backup, and is checked for identical content.
    const bool replacing = ::stat(targetText.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // A file that already holds exactly this is left alone: nothing to replace, nothing to sync.
    if (replacing && !options.ownerOnly && options.backupPath.empty() &&
        static_cast<std::uint64_t>(old.st_size) == data.size()) {
        std::string current;
        if (ReadWholeFile(targetText, current) && current == data) return true;
    }

    std::string tmp;
    int raw = -1;
    // O_EXCL never reuses an existing file; only a name collision (EEXIST) leads to another try,
    // up to 16 names.
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        tmp = TempName(target);
        raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                     options.ownerOnly ? 0600 : 0666);
        if (raw < 0 && errno != EEXIST) break;
    }
    if (raw < 0) {
        SetError(error, Reason("cannot create", tmp, errno));
        return false;
    }
    Fd fd(raw);
    // Closes the descriptor and removes the temporary file so a failed write leaves nothing
    // behind; the errno argument is read before the lambda runs.
    auto fail = [&](const std::string& what, const std::string& file, int err) {
        SetError(error, Reason(what, file, err));
        if (fd.get() >= 0) fd.close();
        ::unlink(tmp.c_str());
        return false;
    };
    // fchmod sets the bits exactly, without the umask that applied at open: 0600 for owner-only
    // files, otherwise the replaced file's permission bits.
    if (options.ownerOnly)
        ::fchmod(fd.get(), 0600);
    else if (replacing)
        ::fchmod(fd.get(), old.st_mode & 07777);
    if (!WriteAll(fd.get(), data)) return fail("cannot write", tmp, errno);
    // Inside a batch the file is only closed, not synced, because commit's single syncfs covers
    // it; the backup path is queued only for a replaced file.
    if (t_batch) {
        if (fd.close() != 0) return fail("cannot write", tmp, errno);
        BatchAccess::add(*t_batch, {tmp, targetText, replacing ? options.backupPath : std::string()});
        return true;
    }
    if (::fsync(fd.get()) != 0) return fail("cannot write", tmp, errno);
    if (fd.close() != 0) return fail("cannot write", tmp, errno);
    // The history copy is taken while the old file is still at its name, since it is linked or
    // read from there; if it fails, the target is not replaced.
    if (HistoryScope* history = HistoryScope::current()) {
        std::string why;
        if (!history->keep({targetText}, &why)) {
            ::unlink(tmp.c_str());
            SetError(error, why);
            return false;
        }
    }
    if (!options.backupPath.empty() && replacing) {
        // Without hard links (or without an old file) there is simply no backup.
        ::unlink(options.backupPath.c_str());
        (void)::link(targetText.c_str(), options.backupPath.c_str());
    }
    // rename swaps the whole file in one step, so readers see either the old content or the new,
    // never a mix.
    if (::rename(tmp.c_str(), targetText.c_str()) != 0) return fail("cannot replace", targetText, errno);

    // The rename is durable only once the folder's entry is on disk.
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened is tolerated; a failed sync after the rename reports an error
    // even though the file was replaced.
    if (dirFd.get() >= 0 && ::fsync(dirFd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        SetError(error, Reason("replaced, but could not flush the folder of", targetText, errno));
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- history

namespace {

// A file of the snapshot itself, written in place: the snapshot folder is new, and nothing
// reads it before the policy's files are replaced.
bool WriteHistoryFile(const std::string& path, std::string_view data, mode_t mode, bool durable,
                      std::string* error) {
    // O_TRUNC lets the snapshot file be rewritten in place at every keep call.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode));
    if (fd.get() < 0) {
        SetError(error, Reason("cannot create", path, errno));
        return false;
    }
    if (!WriteAll(fd.get(), data) || (durable && ::fsync(fd.get()) != 0) || fd.close() != 0) {
        SetError(error, Reason("cannot write", path, errno));
        return false;
    }
    return true;
}

// "20261215T234727Z" and "20261215T234727Z-3": the time, and the number after it (0 without).
bool SplitSnapshotName(const std::string& name, std::string& time, long& n) {
    // Accepts a 16-character stamp with digits everywhere except 'T' at index 8 and 'Z' at index
    // 15. An optional "-digits" suffix is allowed, limited to 9 digits so n cannot overflow; a
    // suffix of "-12" gives n = 12, while a bare "-" is rejected.
    if (name.size() < 16 || name[8] != 'T' || name[15] != 'Z') return false;
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && (name[i] < '0' || name[i] > '9')) return false;
    time = name.substr(0, 16);
    n = 0;
    if (name.size() == 16) return true;
    if (name[16] != '-' || name.size() == 17 || name.size() > 26) return false;
    for (std::size_t i = 17; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        n = n * 10 + (name[i] - '0');
    }
    return true;
}

std::string SnapshotLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += ": ";
    // One line each: a summary with line breaks would end the field early.
    for (char c : value)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    return line;
}

} // namespace

// The root is made absolute, resolved and normalized, and trailing slashes are removed except for
// "/", so that keep's lexically_relative compares like with like. The snapshot folder itself is
// only created later, by open.
HistoryScope::HistoryScope(HistoryTarget target) : m_target(std::move(target)), m_outer(t_history) {
    std::error_code ec;
    namespace fs = std::filesystem;
    // Without a folder there is no history (and no guessing at the working folder).
    if (!m_target.root.empty()) {
        fs::path root = fs::weakly_canonical(fs::absolute(m_target.root, ec), ec);
        m_root = root.lexically_normal().string();
        while (m_root.size() > 1 && m_root.back() == '/')
            m_root.pop_back();
    }
    t_history = this;
}

// Pruning runs only after a change that never failed, and it spares this scope's own snapshot.
HistoryScope::~HistoryScope() {
    t_history = m_outer;
    if (m_changed && !m_failed && !m_root.empty()) PruneHistory(m_root, m_target.keep, m_name);
}

HistoryScope* HistoryScope::current() {
    return t_history;
}

// Creates the history folder if needed, then a snapshot folder named after the current UTC second.
// If "…Z" and "…Z-2" already exist for that second, first becomes 3 and "…Z-3" is created; up to
// 1000 names are tried because mkdir fails on an existing name.
bool HistoryScope::open(std::string* error) {
    namespace fs = std::filesystem;
    const std::string folder = m_root + "/" + kHistoryFolder;
    auto broken = [&](const std::string& why) {
        m_broken = "cannot keep the policy's history in " + folder + ": " + why;
        SetError(error, m_broken);
        return false;
    };
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return broken(std::strerror(errno));
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return broken(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return broken("not a folder");

    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32], iso[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // Later snapshots of the same second get higher numbers, also after older ones were pruned,
    // so that the names keep their order. The folder is made exclusively: two writers in one
    // second get two snapshots.
    long first = 0;
    for (const std::string& name : SnapshotNames(m_root)) {
        std::string time;
        long n = 0;
        if (SplitSnapshotName(name, time, n) && time == stamp) first = std::max(first, n + 1);
    }
    for (long n = first; n < first + 1000; ++n) {
        std::string name = stamp;
        if (n > 0) name += "-" + std::to_string(n);
        if (::mkdir((folder + "/" + name).c_str(), 0777) == 0) {
            m_name = std::move(name);
            m_time = iso;
            return true;
        }
        if (errno != EEXIST) return broken(std::strerror(errno));
    }
    return broken("too many snapshots in one second");
}

// The whole list of kept and new files so far is rewritten each time, so the file always describes
// the snapshot completely. When durable is set, the file and both folder levels are synced.
bool HistoryScope::writeSnapshotFile(bool durable, std::string* error) {
    std::string text = SnapshotLine("kind", m_target.kind) + SnapshotLine("time", m_time) +
                       SnapshotLine("summary", m_target.summary);
    for (const std::string& f : m_kept)
        text += SnapshotLine("file", f);
    for (const std::string& f : m_new)
        text += SnapshotLine("new", f);
    const std::string dir = m_root + "/" + kHistoryFolder + "/" + m_name;
    if (!WriteHistoryFile(dir + "/" + kSnapshotFile, text, 0666, durable, error)) return false;
    if (durable && (!SyncFolder(dir) || !SyncFolder(m_root + "/" + kHistoryFolder))) {
        SetError(error, Reason("cannot write", dir, errno));
        return false;
    }
    return true;
}

// Without a root this does nothing. With keep ≤ 0 nothing is copied, but a change still sets
// m_changed, so the destructor's prune then removes every existing snapshot.
bool HistoryScope::keep(const std::vector<std::string>& paths, std::string* error, bool durable) {
    namespace fs = std::filesystem;
    if (m_root.empty()) return true;
    if (m_target.keep <= 0) {
        m_changed = m_changed || !paths.empty();
        return true;
    }
    // Once keeping has failed, every later call fails with the same message, so no further file is
    // replaced without its copy.
    if (!m_broken.empty()) {
        SetError(error, m_broken);
        return false;
    }
    std::error_code ec;
    bool added = false;
    for (const std::string& path : paths) {
        // Each path is resolved the same way as the root so the relative path is meaningful; paths
        // outside the root start with "..".
        const fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec).lexically_normal();
        const fs::path rel = full.lexically_relative(m_root);
        const std::string relText = rel.generic_string();
        // Only the policy's own files, and never the history itself.
        if (rel.empty() || relText == "." || relText.starts_with("..") || *rel.begin() == kHistoryFolder)
            continue;
        // A file already listed is skipped, so the snapshot keeps the version from before the
        // scope's first change.
        if (std::find(m_kept.begin(), m_kept.end(), relText) != m_kept.end() ||
            std::find(m_new.begin(), m_new.end(), relText) != m_new.end())
            continue;
        struct stat st {};
        const bool exists = ::stat(full.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) continue; // a folder or device is not replaced by a write
        // The snapshot folder is created only for the first file that qualifies, so a scope with
        // nothing to keep leaves no snapshot.
        if (m_name.empty() && !open(error)) return false;
        added = true;
        // A file that does not exist yet is recorded as "new": the snapshot lists it but has no
        // bytes to keep.
        if (!exists) {
            m_new.push_back(relText);
            continue;
        }
        // The copy mirrors the file's path relative to the root inside the snapshot folder.
        const fs::path copy = fs::path(m_root) / kHistoryFolder / m_name / rel;
        std::string bytes, why;
        fs::create_directories(copy.parent_path(), ec);
        // Every caller replaces or removes the file right after (a rename puts a new file in its
        // place), so a second name for the old file keeps its bytes without copying them: later
        // writes, in place or not, reach the new file only. A copy where links do not work.
        if (::link(full.c_str(), copy.c_str()) == 0) {
            m_kept.push_back(relText);
            continue;
        }
        // The fallback copy keeps the original permission bits; if it fails, the scope is marked
        // broken.
        if (!ReadWholeFile(full.string(), bytes, &why) ||
            !WriteHistoryFile(copy.string(), bytes, st.st_mode & 07777, durable, &why)) {
            m_broken = "cannot keep the policy's history in " + m_root + "/" + kHistoryFolder + ": " + why;
            SetError(error, m_broken);
            return false;
        }
        m_kept.push_back(relText);
    }
    if (!added) return true;
    m_changed = true;
    if (std::string why; !writeSnapshotFile(durable, &why)) {
        m_broken = "cannot keep the policy's history in " + m_root + "/" + kHistoryFolder + ": " + why;
        SetError(error, m_broken);
        return false;
    }
    return true;
}

// Newest first: the fixed-width digit stamps sort chronologically as text, and ties are ordered by
// the number, highest first. Entries that do not match the name pattern are ignored, and a missing
// folder gives an empty list.
std::vector<std::string> SnapshotNames(const std::string& root) {
    namespace fs = std::filesystem;
    struct Named {
        std::string name, time;
        long n;
    };
    std::vector<Named> found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(fs::path(root) / kHistoryFolder, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        Named e{it->path().filename().string(), {}, 0};
        if (it->is_directory(ec) && SplitSnapshotName(e.name, e.time, e.n)) found.push_back(std::move(e));
    }
    std::sort(found.begin(), found.end(),
              [](const Named& a, const Named& b) { return a.time != b.time ? a.time > b.time : a.n > b.n; });
    std::vector<std::string> names;
    for (Named& e : found)
        names.push_back(std::move(e.name));
    return names;
}

// Keeps the newest keep snapshots, counting spare as one of them wherever it falls; with keep 3
// and a spare, the spare and the two newest others stay and every other snapshot is removed.
void PruneHistory(const std::string& root, int keep, const std::string& spare) {
    namespace fs = std::filesystem;
    std::size_t left = keep > 0 ? static_cast<std::size_t>(keep) : 0;
    if (!spare.empty() && left > 0) --left;
    std::error_code ec;
    for (const std::string& name : SnapshotNames(root)) {
        if (name == spare) continue;
        if (left > 0) {
            --left;
            continue;
        }
        fs::remove_all(fs::path(root) / kHistoryFolder / name, ec);
    }
}

// An unreadable old file counts as different. Otherwise only the first line starting with
// datePrefix, at the start of the text or after a newline, is ignored.
bool SameButForDateLine(const std::string& path, std::string_view text, std::string_view datePrefix) {
    std::string old;
    if (!ReadWholeFile(path, old)) return false;
    // The text before the date line and the text after it; the whole text when there is none.
    auto withoutDate = [datePrefix](std::string_view t) {
        std::size_t at = 0;
        if (!t.starts_with(datePrefix)) {
            at = t.find(std::string("\n").append(datePrefix));
            if (at == std::string_view::npos) return std::pair{t, std::string_view{}};
            ++at;
        }
        const std::size_t end = t.find('\n', at);
        return std::pair{t.substr(0, at), end == std::string_view::npos ? std::string_view{} : t.substr(end)};
    };
    return withoutDate(old) == withoutDate(text);
}

// Every line, including the last one, gets a terminator; the exact size is reserved first so the
// string grows only once.
std::string JoinLines(const std::vector<std::string>& lines, LineEnding eol) {
    std::string_view term = EolText(eol);
    size_t total = 0;
    for (const auto& l : lines)
        total += l.size() + term.size();
    std::string out;
    out.reserve(total);
    for (const auto& l : lines) {
        out += l;
        out += term;
    }
    return out;
}

// Writes with the default options, so permissions are copied from the replaced file and no backup
// is made.
bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines, LineEnding eol,
                      std::string* error) {
    return WriteFileAtomic(path, JoinLines(lines, eol), error);
}

// mkdtemp replaces the XXXXXX with a unique suffix and creates the folder; on failure m_path stays
// empty.
ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code ec;
    std::string path = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
    if (!ec && ::mkdtemp(path.data())) m_path = std::move(path);
}

// Removes the folder together with everything in it; errors are ignored.
ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

} // namespace bw
