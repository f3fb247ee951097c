#include "platform/IniSettingsStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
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

std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

// Writes the whole file beside the target and renames it over, owner-only from the start.
bool WritePrivateFileAtomic(const std::string& path, const std::string& data, bool keepBackup,
                            std::string& error) {
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code ec;
    if (!target.parent_path().empty() && !fs::exists(target.parent_path(), ec)) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = "cannot create " + target.parent_path().string() + ": " + ec.message();
            return false;
        }
        fs::permissions(target.parent_path(), fs::perms::owner_all, ec);
    }
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string tmp = path + ".tmp" + std::to_string(rng() % 1000000000ULL);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write " + tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (keepBackup) {
        // A second name for the file being replaced, so the settings file itself is never missing.
        // Without hard links (or without an old file) there is simply no backup.
        const std::string backup = path + ".bak";
        ::unlink(backup.c_str());
        (void)::link(path.c_str(), backup.c_str());
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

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

void IniSettingsStore::load() {
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec)) return;
    std::string text;
    if (!ReadWholeFile(m_path, text)) {
        m_loadError = "cannot read " + m_path + ": " + std::strerror(errno);
        m_keepAside = true;
        return;
    }
    Section* current = nullptr;
    for (const std::string& raw : SplitLines(text, true)) {
        std::string line = TrimBlanks(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string::npos || close == 0) {
                // A cut-off header: the keys below it belong to no section we can name.
                current = nullptr;
                continue;
            }
            std::string name = UnescapeValue(TrimBlanks(std::string_view(line).substr(1, close - 1)));
            current = findSection(name);
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        size_t eq = line.find('=');
        if (!current || eq == std::string::npos || eq == 0) continue;
        std::string key = UnescapeValue(TrimBlanks(std::string_view(line).substr(0, eq)));
        std::string value = UnescapeValue(TrimBlanks(std::string_view(line).substr(eq + 1)));
        if (key.empty()) continue;
        bool replaced = false;
        for (auto& e : current->entries) {
            if (EqualsNoCase(e.key, key)) {
                e.value = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) current->entries.push_back({key, value});
    }
}

IniSettingsStore::Section* IniSettingsStore::findSection(const std::string& name) {
    for (auto& s : m_sections)
        if (EqualsNoCase(s.name, name)) return &s;
    return nullptr;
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
    if (section.empty() || key.empty()) return false;
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    for (auto& e : s->entries) {
        if (EqualsNoCase(e.key, key)) {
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

std::string IniSettingsStore::serialize() const {
    std::string out;
    for (const auto& s : m_sections) {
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
    if (m_keepAside) {
        // Never silently replace a file we could not read: keep it beside the new one.
        std::error_code ec;
        std::filesystem::rename(m_path, m_path + ".unreadable", ec);
        m_keepAside = false;
    }
    std::string error;
    // The file as it was when the program started stays as the backup: a load that stopped early
    // and the saves after it lose nothing for good.
    if (!WritePrivateFileAtomic(m_path, serialize(), !m_backedUp, error)) {
        m_lastError = error;
        return false;
    }
    m_backedUp = true;
    m_lastError.clear();
    m_dirty = false;
    return true;
}

} // namespace bw
