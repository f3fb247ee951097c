/*
 * Keeps an INI file in memory as ordered sections of entries. load parses the file once; read,
 * exists, write and the deletes work only on m_sections; and flush writes it back. Each flush
 * takes a lock file, rereads the file and merges in only the keys this program changed or deleted.
 * Two snapshots decide which keys count: m_baseline, the file as last read or written, and m_own,
 * this program's values at that time. Names and values are escaped so any byte string reads back
 * unchanged.
 */
#include "platform/IniSettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "app/TextFile.h"

namespace bw {

namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The settings file holds passwords: owner-only from the moment it exists, in an owner-only folder.
bool WritePrivateFileAtomic(const std::string& path, const std::string& data, bool keepBackup,
                            std::string& error) {
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code ec;
    // Owner-only permissions are set only on a folder this call creates; an existing folder is
    // left as it is.
    if (!target.parent_path().empty() && !fs::exists(target.parent_path(), ec)) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = "cannot create " + target.parent_path().string() + ": " + ec.message();
            return false;
        }
        fs::permissions(target.parent_path(), fs::perms::owner_all, ec);
    }
    AtomicWriteOptions options;
    options.ownerOnly = true;
    // A second name for the file being replaced, so the settings as they were are never lost.
    if (keepBackup) options.backupPath = path + ".bak";
    return WriteFileAtomic(path, data, options, &error);
}

} // namespace

// A backslash is doubled, and control bytes become \xHH, as does a space at either end, which the
// parser's trimming would otherwise drop; " a<tab>b" becomes "\x20a\x09b".
std::string IniSettingsStore::EscapeValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    static const char* hex = "0123456789ABCDEF";
    for (size_t i = 0; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        bool edgeSpace = c == ' ' && (i == 0 || i + 1 == value.size());
        if (c == '\\') {
            out += "\\\\";
        } else if (IsControl(c) || edgeSpace) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Names also escape what would make their line read as something else: "=" anywhere, and a
// leading "[", ";" or "#".
std::string IniSettingsStore::EscapeName(const std::string& name) {
    // Because the value escape runs first, a backslash added here is never doubled; "=" becomes
    // \x3D, so the reader's first "=" is always the separator.
    std::string out = EscapeValue(name);
    std::string safe;
    for (size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        if (c == '=' || (i == 0 && (c == '[' || c == ';' || c == '#'))) {
            static const char* hex = "0123456789ABCDEF";
            safe += "\\x";
            safe += hex[static_cast<unsigned char>(c) >> 4];
            safe += hex[static_cast<unsigned char>(c) & 0xf];
        } else {
            safe += c;
        }
    }
    return safe;
}

// Undoes both escapes; a backslash not followed by "\" or by "x" and two hex digits is kept as it
// stands, so "\q" stays two characters.
std::string IniSettingsStore::UnescapeValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            if (text[i + 1] == 'x' && i + 3 < text.size()) {
                int hi = HexValue(text[i + 2]), lo = HexValue(text[i + 3]);
                if (hi >= 0 && lo >= 0) {
                    out += static_cast<char>(hi * 16 + lo);
                    i += 3;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

IniSettingsStore::IniSettingsStore(std::string path) : m_path(std::move(path)) {
    load();
}

IniSettingsStore::~IniSettingsStore() {
    if (m_dirty) flush();
}

// A missing file is an empty store; an unreadable one is flagged so that flush sets it aside
// rather than overwrite it.
void IniSettingsStore::load() {
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec)) return;
    std::string text, error;
    if (!ReadWholeFile(m_path, text, &error)) {
        m_loadError = error;
        m_keepAside = true;
        return;
    }
    m_sections = Parse(text);
    // Both snapshots start equal to the file, so before any write no key counts as changed.
    m_baseline = m_sections;
    m_own = m_sections;
}

IniSettingsStore::Sections IniSettingsStore::Parse(const std::string& text) {
    Sections sections;
    Section* current = nullptr;
    int number = 0;
    for (const std::string& raw : SplitLines(text, true)) {
        ++number;
        std::string line = TrimBlanks(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // The last "]" closes the header, so a "]" inside the name survives and text after the
            // last one is ignored.
            size_t close = line.rfind(']');
            if (close == std::string::npos || close == 0) {
                // A cut-off header: the keys below it belong to no section we can name.
                current = nullptr;
                continue;
            }
            std::string name = UnescapeValue(TrimBlanks(std::string_view(line).substr(1, close - 1)));
            // Names differing only in case are one section; a repeated header continues the
            // earlier one.
            current = Find(sections, name);
            if (!current) {
                sections.push_back({name, {}});
                current = &sections.back();
            }
            continue;
        }
        size_t eq = line.find('=');
        // Lines before any header, lines without "=" and lines starting with "=" are skipped.
        if (!current || eq == std::string::npos || eq == 0) continue;
        std::string key = UnescapeValue(TrimBlanks(std::string_view(line).substr(0, eq)));
        std::string value = UnescapeValue(TrimBlanks(std::string_view(line).substr(eq + 1)));
        if (key.empty()) continue;
        bool replaced = false;
        // A repeated key, in any case, keeps its first spelling and position but takes the later
        // value and line number.
        for (auto& e : current->entries) {
            if (EqualsNoCase(e.key, key)) {
                e.value = value;
                e.line = number;
                replaced = true;
                break;
            }
        }
        if (!replaced) current->entries.push_back({key, value, number});
    }
    return sections;
}

IniSettingsStore::Section* IniSettingsStore::Find(Sections& sections, const std::string& name) {
    for (auto& s : sections)
        if (EqualsNoCase(s.name, name)) return &s;
    return nullptr;
}

const IniSettingsStore::Entry* IniSettingsStore::Find(const Sections& sections, const std::string& section,
                                                      const std::string& key) {
    for (const auto& s : sections)
        if (EqualsNoCase(s.name, section))
            for (const auto& e : s.entries)
                if (EqualsNoCase(e.key, key)) return &e;
    return nullptr;
}

// 0 when the key is not held.
int IniSettingsStore::lineOf(const std::string& section, const std::string& key) {
    const Entry* e = Find(m_sections, section, key);
    return e ? e->line : 0;
}

void IniSettingsStore::mergeInto(Sections& disk) const {
    // Keys this store wrote or changed: different from what the file held when last read, and
    // from what this program held itself then (a program that writes back every value it holds
    // writes its old copy of a key another program has changed since; that is no change of its).
    for (const auto& s : m_sections) {
        for (const auto& e : s.entries) {
            // If the file had Port=21, this program still holds 21 and another program has since
            // saved 2121, the key is skipped here and the 2121 just read stays.
            const Entry* before = Find(m_baseline, s.name, e.key);
            if (before && before->value == e.value) continue;
            // If another program's 5 was merged over this program's 3 and this program later
            // writes its 3 again, that 3 equals m_own and the file keeps 5.
            const Entry* held = Find(m_own, s.name, e.key);
            if (held && held->value == e.value) continue;
            Section* target = Find(disk, s.name);
            if (!target) {
                disk.push_back({s.name, {}});
                target = &disk.back();
            }
            bool set = false;
            for (auto& d : target->entries)
                if (EqualsNoCase(d.key, e.key)) {
                    d.value = e.value;
                    set = true;
                }
            // A key new to the file goes at the end of its section, with no line number.
            if (!set) target->entries.push_back({e.key, e.value, 0});
        }
    }
    // Keys it deleted (of those it held itself); a section it deleted goes when nobody else has
    // put keys in it.
    for (const auto& s : m_baseline) {
        Section* target = Find(disk, s.name);
        if (!target) continue;
        for (const auto& e : s.entries) {
            // A key counts as deleted only if it was in both snapshots and is gone from
            // m_sections; keys other programs added are left alone.
            if (Find(m_sections, s.name, e.key) || !Find(m_own, s.name, e.key)) continue;
            auto& list = target->entries;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const Entry& d) { return EqualsNoCase(d.key, e.key); }),
                       list.end());
        }
        const bool keptHere = std::any_of(m_sections.begin(), m_sections.end(),
                                          [&](const Section& o) { return EqualsNoCase(o.name, s.name); });
        // The section goes only when this program no longer has it and no entries are left in the
        // file's copy.
        if (!keptHere && target->entries.empty()) {
            const std::string name = s.name;
            disk.erase(std::remove_if(disk.begin(), disk.end(),
                                      [&](const Section& d) { return EqualsNoCase(d.name, name); }),
                       disk.end());
        }
    }
}

// Copies the file to .N+1, where N is the highest of .1 to .1000 present, then removes the older
// numbers so only kNumberedBackups remain. With .1 to .5 present and a limit of 3, the copy goes
// to .6 and .3, .2 and .1 are removed.
void IniSettingsStore::keepNumberedBackup() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(m_path, ec)) return;
    int highest = 0;
    for (int n = 1; n <= 1000; ++n)
        if (fs::exists(m_path + "." + std::to_string(n), ec)) highest = n;
    const std::string next = m_path + "." + std::to_string(highest + 1);
    fs::copy_file(m_path, next, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(next, fs::perms::owner_read | fs::perms::owner_write, ec);
    for (int n = highest + 1 - kNumberedBackups; n >= 1; --n)
        fs::remove(m_path + "." + std::to_string(n), ec);
}

std::string IniSettingsStore::read(const std::string&, const std::string& section, const std::string& key,
                                   const std::string& def) {
    if (Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (EqualsNoCase(e.key, key)) return e.value;
    return def;
}

bool IniSettingsStore::exists(const std::string&, const std::string& section, const std::string& key) {
    if (Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (EqualsNoCase(e.key, key)) return true;
    return false;
}

bool IniSettingsStore::write(const std::string&, const std::string& section, const std::string& key,
                             const std::string& value) {
    // Empty names are refused; an empty key would be skipped when the file is read back.
    if (section.empty() || key.empty()) return false;
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    for (auto& e : s->entries) {
        if (EqualsNoCase(e.key, key)) {
            // Writing an unchanged value leaves the store clean, so flush has nothing to do.
            if (e.value != value) {
                e.value = value;
                m_dirty = true;
            }
            return true;
        }
    }
    s->entries.push_back({key, value});
    m_dirty = true;
    return true;
}

bool IniSettingsStore::deleteKey(const std::string&, const std::string& section, const std::string& key) {
    Section* s = findSection(section);
    // Deleting something that is absent still succeeds and leaves the store clean.
    if (!s) return true;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (EqualsNoCase(it->key, key)) {
            s->entries.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return true;
}

bool IniSettingsStore::deleteSection(const std::string&, const std::string& section) {
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (EqualsNoCase(it->name, section)) {
            m_sections.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return true;
}

std::string IniSettingsStore::Serialize(const Sections& sections) {
    std::string out;
    for (const auto& s : sections) {
        out += '[';
        out += EscapeName(s.name);
        out += "]\n";
        for (const auto& e : s.entries) {
            out += EscapeName(e.key);
            out += '=';
            out += EscapeValue(e.value);
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

bool IniSettingsStore::flush() {
    if (!m_dirty) return true;
    // One writer at a time, and each writes over what the file holds now, not what it held when
    // this program read it.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    const std::string lockPath = m_path + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock file that cannot be opened means the save goes ahead unlocked; flock is retried when
    // a signal interrupts it.
    if (lockFd >= 0)
        while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    // Closing the descriptor releases the lock on every return path below.
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lockFd};

    Sections merged = m_sections;
    std::string now;
    // When the file can be read, the merge starts from its current contents; otherwise m_sections
    // is written as it is.
    if (!m_keepAside && std::filesystem::exists(m_path, ec) && ReadWholeFile(m_path, now)) {
        merged = Parse(now);
        mergeInto(merged);
    }
    if (m_keepAside) {
        // Never silently replace a file we could not read: keep it beside the new one.
        std::filesystem::rename(m_path, m_path + ".unreadable", ec);
        m_keepAside = false;
    }
    // Numbered copies are made on every flush until one succeeds; after that only the file is
    // replaced.
    if (!m_backedUp) keepNumberedBackup();
    std::string error;
    // The file as it was when the program started stays as the backup: a load that stopped early
    // and the saves after it lose nothing for good.
    if (!WritePrivateFileAtomic(m_path, Serialize(merged), !m_backedUp, error)) {
        m_lastError = error;
        return false;
    }
    // Set only on success, so a failed first save makes the backups again next time.
    m_backedUp = true;
    // Reads give the file as merged; this program's own values are kept to tell its later
    // changes from the old copies it writes back.
    m_own = std::move(m_sections);
    m_sections = merged;
    m_baseline = std::move(merged);
    m_lastError.clear();
    m_dirty = false;
    return true;
}

} // namespace bw
