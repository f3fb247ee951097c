/*
 * Unpacks tar archives (plain, compressed, or gzip inflated here) and zip archives into a folder
 * through libarchive, and lists or extracts single zip entries. extract sniffs the gzip magic:
 * gzip files are inflated by a GzipSource whose Read callback feeds a tar-only reader, and other
 * files go through OpenReader. Each wanted regular member is written by WriteEntryData, which
 * charges one shared Budget so that both the per-member and the total size limits hold. After the
 * walk the gzip stream is drained so its last trailer is checked, and a damaged stream removes
 * every file already extracted.
 */
#include "platform/LibArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace bw {

namespace {

// Frees the reader with archive_read_free, which also closes it, whenever a Reader is reset or
// leaves scope.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

// Gives the fallback when libarchive has no message or an empty one.
std::string ArchiveError(archive* a, const std::string& fallback) {
    const char* e = archive_error_string(a);
    return e && *e ? e : fallback;
}

// Any adds tar, gnutar and every compression filter to zip; Zip reads only unfiltered zip.
enum class Kind { Any, Zip };

// An open reader for the archive, or null with the reason in error.
Reader OpenReader(const std::string& path, Kind kind, std::string& error) {
    Reader a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (kind == Kind::Any) {
        archive_read_support_filter_all(a.get());
        archive_read_support_format_tar(a.get());
        archive_read_support_format_gnutar(a.get());
    }
    // Reads in 64 KiB blocks; the message is taken before reset because it lives in the reader,
    // and the caller then gets a null Reader.
    if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        error = ArchiveError(a.get(), "cannot open " + path);
        a.reset();
    }
    return a;
}

// ReadFailed means the archive stream itself broke, so no later member can be read; WriteFailed
// concerns only the target file.
enum class WriteOutcome { Written, WriteFailed, ReadFailed, TooLarge };

// Counts what an extraction writes against its limits.
struct Budget {
    // A zero limit means no cap, since each check tests the limit before comparing.
    ArchiveLimits limits;
    // Bytes counted across every member of one extraction, holes included.
    std::uint64_t total = 0;
};

// Writes the current entry's data to path. The file is created anew (an existing one is
// replaced only when `replace`); a partial file is removed when anything fails. The size is
// checked as the data arrives: a member's header may claim any size.
WriteOutcome WriteEntryData(archive* a, const fs::path& path, bool replace, Budget& budget,
                            std::string& error) {
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, so a link already
    // in the folder is not written through; without `replace`, O_EXCL refuses any existing file.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        error = path.string() + ": " + std::strerror(errno);
        return WriteOutcome::WriteFailed;
    }
    WriteOutcome outcome = WriteOutcome::Written;
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    // End of the last block written, which is also the file's current length and position.
    la_int64_t written = 0;
    for (;;) {
        int r = archive_read_data_block(a, &buf, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        // ARCHIVE_WARN still delivers data; only worse codes stop.
        if (r < ARCHIVE_WARN) {
            error = ArchiveError(a, "damaged archive");
            outcome = WriteOutcome::ReadFailed;
            break;
        }
        const std::uint64_t end = std::uint64_t(offset) + size;
        // Only growth is charged: blocks at offset 0 size 100, then offset 4096 size 100 give end
        // 4196 and grown 4096 at the second, counting the hole; a block rewriting earlier bytes
        // charges 0.
        const std::uint64_t grown = end > std::uint64_t(written) ? end - std::uint64_t(written) : 0;
        // Checked before the block is written, so no file on disk passes memberBytes.
        if (budget.limits.memberBytes && end > budget.limits.memberBytes) {
            error = path.filename().string() + " unpacks to more than " +
                    std::to_string(budget.limits.memberBytes) + " bytes";
            outcome = WriteOutcome::TooLarge;
            break;
        }
        if (budget.limits.totalBytes && budget.total + grown > budget.limits.totalBytes) {
            error = "the archive unpacks to more than " + std::to_string(budget.limits.totalBytes) + " bytes";
            outcome = WriteOutcome::TooLarge;
            break;
        }
        budget.total += grown;
        // A seek is needed only after a hole; the skipped range reads back as zeros.
        if (offset != written && ::lseek(fd, offset, SEEK_SET) < 0) {
            error = path.string() + ": " + std::strerror(errno);
            outcome = WriteOutcome::WriteFailed;
            break;
        }
        const char* p = static_cast<const char*>(buf);
        size_t left = size;
        // Retries short writes and EINTR; the inner break leaves only this loop, so the outcome
        // check below ends the outer one.
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = path.string() + ": " + std::strerror(errno);
                outcome = WriteOutcome::WriteFailed;
                break;
            }
            p += n;
            left -= size_t(n);
        }
        if (outcome != WriteOutcome::Written) break;
        written = offset + la_int64_t(size);
    }
    // A sparse member may end in a hole.
    if (outcome == WriteOutcome::Written && ::ftruncate(fd, written) != 0) {
        error = path.string() + ": " + std::strerror(errno);
        outcome = WriteOutcome::WriteFailed;
    }
    // A deferred write error may surface only at close; an earlier error message is kept.
    if (::close(fd) != 0 && outcome == WriteOutcome::Written) {
        error = path.string() + ": " + std::strerror(errno);
        outcome = WriteOutcome::WriteFailed;
    }
    // Removes the partial file, including one it replaced, which O_TRUNC has already emptied.
    if (outcome != WriteOutcome::Written) {
        std::error_code ec;
        fs::remove(path, ec);
    }
    return outcome;
}

// libarchive does not check the gzip trailer, so a damaged stream can inflate into plausible
// members. The stream is therefore inflated here, by zlib, which checks the CRC and length of
// every gzip member, and the tar reader is fed what comes out: one pass over the archive.
class GzipSource {
  public:
    // Window bits 15 + 16 make zlib accept only a gzip wrapper.
    explicit GzipSource(int fd) : m_fd(fd), m_in(64 * 1024), m_out(64 * 1024) {
        m_ready = inflateInit2(&m_zs, 15 + 16) == Z_OK;
        if (!m_ready) m_error = "cannot start inflating";
    }
    // The descriptor is owned from construction and closed even when inflateInit2 failed.
    ~GzipSource() {
        if (m_ready) inflateEnd(&m_zs);
        ::close(m_fd);
    }
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    // libarchive's read callback: self is the GzipSource given to archive_read_open; a negative
    // return with the error set makes libarchive report it, and 0 means the end.
    static la_ssize_t Read(archive* a, void* self, const void** buf) {
        auto* src = static_cast<GzipSource*>(self);
        const la_ssize_t n = src->next(buf);
        if (n < 0) archive_set_error(a, EIO, "%s", src->m_error.c_str());
        return n;
    }

    // Inflates what the tar reader left unread, so that the last trailer is checked too.
    bool drain() {
        const void* buf = nullptr;
        la_ssize_t n;
        while ((n = next(&buf)) > 0) {
        }
        // True only when the stream ended intact; on failure the reason is in m_error.
        return n == 0;
    }
    const std::string& error() const { return m_error; }

  private:
    // The next run of inflated bytes: its length, 0 at the intact end, -1 when damaged.
    la_ssize_t next(const void** buf) {
        if (!m_ready) return -1;
        for (;;) {
            // Refills only when input is used up and the file has not ended; a zero-byte read sets
            // m_inputEnd and leaves avail_in at 0.
            if (m_zs.avail_in == 0 && !m_inputEnd) {
                ssize_t got;
                do {
                    got = ::read(m_fd, m_in.data(), m_in.size());
                } while (got < 0 && errno == EINTR);
                if (got < 0) {
                    m_error = std::strerror(errno);
                    return -1;
                }
                if (got == 0) m_inputEnd = true;
                m_zs.next_in = m_in.data();
                m_zs.avail_in = uInt(got);
            }
            // After a member's trailer, the end of the file is the intact end; an empty buffer
            // with more file left loops back to read.
            if (m_memberEnded) {
                if (m_zs.avail_in == 0 && m_inputEnd) return 0;
                if (m_zs.avail_in == 0) continue;
                // Another gzip member follows; anything else after the last one is ignored, as
                // gzip itself does with trailing zeros.
                if (m_zs.next_in[0] != 0x1f) return 0;
                // inflateReset starts the next member while keeping the unread input in next_in
                // and avail_in.
                if (inflateReset(&m_zs) != Z_OK) {
                    m_error = "cannot inflate the next gzip member";
                    return -1;
                }
                m_memberEnded = false;
            }
            // The run handed out last time is overwritten, as libarchive is done with a block once
            // it asks for the next.
            m_zs.next_out = m_out.data();
            m_zs.avail_out = uInt(m_out.size());
            // Z_BUF_ERROR only means no progress with the current buffers; the loop reads more
            // input.
            const int r = inflate(&m_zs, Z_NO_FLUSH);
            const std::size_t produced = m_out.size() - m_zs.avail_out;
            if (r == Z_STREAM_END) {
                m_memberEnded = true;
            } else if (r != Z_OK && r != Z_BUF_ERROR) {
                m_error = std::string("damaged gzip stream: ") + (m_zs.msg ? m_zs.msg : "inflate failed");
                return -1;
            } else if (produced == 0 && m_zs.avail_in == 0 && m_inputEnd) {
                m_error = "the gzip stream is truncated";
                return -1;
            }
            // Output that comes with Z_STREAM_END is returned now; the next member starts on the
            // following call.
            if (produced > 0) {
                *buf = m_out.data();
                return la_ssize_t(produced);
            }
        }
    }

    int m_fd;
    z_stream m_zs{};
    bool m_ready = false;
    bool m_inputEnd = false;
    // Set when inflate reached a member's trailer, whose CRC and length zlib has checked.
    bool m_memberEnded = false;
    std::vector<unsigned char> m_in, m_out;
    std::string m_error;
};

// Any open or read failure gives false, leaving the normal reader to report the problem.
bool StartsWithGzipMagic(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char magic[2] = {0, 0};
    const bool gz = ::read(fd, magic, 2) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    ::close(fd);
    return gz;
}

bool IsRegularFile(archive_entry* e) {
    return archive_entry_filetype(e) == AE_IFREG;
}

// "a/b/" gives an empty name, which callers reject.
std::string BareName(const std::string& name) {
    size_t p = name.find_last_of("/\\");
    return p == std::string::npos ? name : name.substr(p + 1);
}

} // namespace

// Only "*" is special and it also matches "/"; every other character must match exactly, case
// counting. With "a*c" against "abcbc", the first "c" leaves "bc" over, so the star takes one more
// character at a time until the last "c" matches.
bool LibArchive::MatchPattern(const std::string& pattern, const std::string& text) {
    // Iterative glob with backtracking to the last "*".
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the text.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// An empty result means the name is refused: "./a//b\c" gives "a/b/c", while "a/../b", "/a" and
// "C:x" give "".
std::string LibArchive::SafeRelativePath(const std::string& member) {
    if (member.empty() || member[0] == '/' || member[0] == '\\') return {};
    // A drive letter would be an absolute path on the systems the archives come from.
    if (member.size() >= 2 && member[1] == ':') return {};
    std::string out;
    size_t i = 0;
    // The `<=` also handles the part after the last separator; i = j + 1 past the end stops the
    // loop.
    while (i <= member.size()) {
        size_t j = member.find_first_of("/\\", i);
        if (j == std::string::npos) j = member.size();
        std::string part = member.substr(i, j - i);
        if (part == "..") return {};
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        i = j + 1;
    }
    return out;
}

ArchiveResult LibArchive::extract(const std::string& archivePath, const std::string& destDir,
                                  const std::vector<std::string>& patterns) {
    ArchiveResult result;
    // Declared before the reader, so the reader is freed before the source it reads from.
    std::unique_ptr<GzipSource> gzip;
    Reader a;
    if (StartsWithGzipMagic(archivePath)) {
        const int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            result.error = "cannot open " + archivePath;
            return result;
        }
        gzip = std::make_unique<GzipSource>(fd);
        a.reset(archive_read_new());
        archive_read_support_format_tar(a.get());
        archive_read_support_format_gnutar(a.get());
        // No close callback: the fd is closed by GzipSource when gzip is destroyed.
        if (archive_read_open(a.get(), gzip.get(), nullptr, GzipSource::Read, nullptr) != ARCHIVE_OK) {
            result.error = ArchiveError(a.get(), "cannot open " + archivePath);
            return result;
        }
    } else {
        a = OpenReader(archivePath, Kind::Any, result.error);
        if (!a) return result;
    }
    // Patterns match the full member path as stored; none means every member.
    auto wanted = [&patterns](const std::string& member) {
        if (patterns.empty()) return true;
        for (const std::string& p : patterns)
            if (MatchPattern(p, member)) return true;
        return false;
    };
    const fs::path dest(destDir);
    // One Budget for the whole run, so totalBytes caps the sum of all members.
    Budget budget{limits};
    bool ok = true;
    for (;;) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            result.error = ArchiveError(a.get(), "damaged archive");
            ok = false;
            break;
        }
        const char* raw = archive_entry_pathname(e);
        const std::string member = raw ? raw : "";
        if (!wanted(member)) continue;
        // Folders are created only as parents of files, so empty folders are not recreated.
        if (archive_entry_filetype(e) == AE_IFDIR) continue; // folders come with their files
        const std::string rel = SafeRelativePath(member);
        // Symbolic links, devices and hard-link entries, which tar may mark as regular files with
        // a link target, are reported as skipped.
        if (rel.empty() || !IsRegularFile(e) || archive_entry_hardlink(e)) {
            result.skipped.push_back(member);
            continue;
        }
        const fs::path target = dest / rel;
        std::error_code ec;
        // On failure the member's data stays unread; libarchive skips it at the next header, and
        // result.ok ends false because an error is recorded.
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            if (result.error.empty()) result.error = target.parent_path().string() + ": " + ec.message();
            continue;
        }
        std::string err;
        const WriteOutcome w = WriteEntryData(a.get(), target, true, budget, err);
        // Updated after every member, so it shows partial progress after a failure too.
        result.bytesWritten = budget.total;
        if (w == WriteOutcome::Written) {
            result.extracted.push_back(rel);
            continue;
        }
        if (w == WriteOutcome::TooLarge) {
            result.limitExceeded = true;
            result.error = err;
            ok = false;
            break;
        }
        // A failed file write keeps going with the next member; only the first message is kept.
        if (result.error.empty()) result.error = err;
        // A damaged stream cannot be read any further.
        if (w == WriteOutcome::ReadFailed) {
            ok = false;
            break;
        }
    }
    // The tar reader stops at the end-of-archive blocks and may leave the rest of the gzip stream
    // unread, so its trailer is checked here.
    if (ok && gzip && !gzip->drain()) {
        result.error = gzip->error();
        ok = false;
    }
    // m_error is set by any failure inside next, including one met during the walk, which the tar
    // reader saw only as EIO.
    if (gzip && !gzip->error().empty()) {
        // What came out of a damaged stream is not the archive's content.
        if (result.error.empty() || result.error.find("gzip") == std::string::npos)
            result.error = gzip->error();
        // Every extracted file is removed, since its content may come from damaged data.
        for (const std::string& rel : result.extracted) {
            std::error_code ec;
            fs::remove(dest / rel, ec);
        }
        result.extracted.clear();
    }
    result.ok = ok && result.error.empty();
    return result;
}

bool LibArchive::listZip(const std::string& archivePath, std::vector<std::string>& entries,
                         std::string* error) {
    // Cleared first; on failure it keeps the names read before the damage.
    entries.clear();
    std::string why;
    Reader a = OpenReader(archivePath, Kind::Zip, why);
    if (!a) {
        if (error) *error = why;
        return false;
    }
    for (;;) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) return true;
        if (r < ARCHIVE_WARN) {
            if (error) *error = ArchiveError(a.get(), "damaged archive");
            return false;
        }
        const char* name = archive_entry_pathname(e);
        entries.push_back(name ? name : "");
        archive_read_data_skip(a.get());
    }
}

// Matches the stored name exactly and writes only the first match under its bare name in destDir,
// without its folders; an existing file there makes the write fail.
ArchiveResult LibArchive::extractZipEntry(const std::string& archivePath, const std::string& entry,
                                          const std::string& destDir) {
    ArchiveResult result;
    Reader a = OpenReader(archivePath, Kind::Zip, result.error);
    if (!a) return result;
    for (;;) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            result.error = ArchiveError(a.get(), "damaged archive");
            return result;
        }
        const char* raw = archive_entry_pathname(e);
        if (!raw || entry != raw) {
            archive_read_data_skip(a.get());
            continue;
        }
        const std::string bare = BareName(entry);
        // Rejects names that would not land as a file inside destDir.
        if (bare.empty() || bare == "." || bare == ".." || !IsRegularFile(e)) {
            result.skipped.push_back(entry);
            return result;
        }
        const fs::path target = fs::path(destDir) / bare;
        std::string err;
        Budget budget{limits};
        const WriteOutcome w = WriteEntryData(a.get(), target, false, budget, err);
        result.bytesWritten = budget.total;
        if (w != WriteOutcome::Written) {
            result.limitExceeded = w == WriteOutcome::TooLarge;
            result.error = err;
            return result;
        }
        result.extracted.push_back(bare);
        result.ok = true;
        return result;
    }
    // Reached only when no member's name equals entry.
    result.error = "no entry " + entry + " in " + archivePath;
    return result;
}

} // namespace bw
