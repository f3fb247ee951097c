#pragma once
#include <string>
#include <vector>

#include "platform/SettingsStore.h"

namespace bw {

// The per-user settings store as one INI file (Brackwell.ini): one [section] per key group of the
// store, "key=value" lines below it. Section and key names are compared without regard to case and
// keep the spelling of their first write.
//
// Values are single-byte text and may hold any byte (cipher texts do), so the file escapes:
//   "\\" for a backslash, "\xHH" (two hex digits) for every control byte 0x00-0x1F and 0x7F,
//   and "\x20" for a space at the start or end of a value.
// Bytes 0x80-0xFF, "=", "[" and "]" stay as they are in values (the key ends at the first "=");
// section and key names also write "=" and a leading "[", ";" or "#" as "\xHH".
// On reading, a backslash that starts no escape is kept as it stands, spaces and tabs around names
// and around "=" are dropped, a trailing carriage return is dropped (hand-edited CR LF files), lines
// starting with ";" or "#" are comments, and lines that are neither "[section]" nor "key=value"
// are skipped: a truncated or mangled file gives what can be read.
//
// The application name of each call is not part of the file: the file belongs to one application.
// Changes are kept in memory until flush(), which writes the whole file through a temporary file
// and a rename, with mode 0600; the first flush keeps the file it replaces (the settings as they
// were at start) as Brackwell.ini.bak. The destructor flushes pending changes.
class IniSettingsStore : public SettingsStore {
  public:
    explicit IniSettingsStore(std::string path);
    ~IniSettingsStore() override;
    IniSettingsStore(const IniSettingsStore&) = delete;
    IniSettingsStore& operator=(const IniSettingsStore&) = delete;

    std::string read(const std::string& app, const std::string& section, const std::string& key,
                     const std::string& def) override;
    bool exists(const std::string& app, const std::string& section, const std::string& key) override;
    bool write(const std::string& app, const std::string& section, const std::string& key,
               const std::string& value) override;
    bool deleteKey(const std::string& app, const std::string& section, const std::string& key) override;
    bool deleteSection(const std::string& app, const std::string& section) override;
    bool flush() override;

    const std::string& path() const { return m_path; }
    // Empty when the file was read (or did not exist); otherwise why it could not be read.
    const std::string& loadError() const { return m_loadError; }
    const std::string& lastError() const { return m_lastError; }
    bool dirty() const { return m_dirty; }

    // The escaping of the file, exposed for tests and tools.
    static std::string EscapeValue(const std::string& value);
    static std::string UnescapeValue(const std::string& text);
    static std::string EscapeName(const std::string& name);

  private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    void load();
    Section* findSection(const std::string& name);
    std::string serialize() const;

    std::string m_path;
    std::vector<Section> m_sections;
    std::string m_loadError;
    std::string m_lastError;
    bool m_dirty = false;
    // A file that exists but could not be read is kept aside once before it is replaced.
    bool m_keepAside = false;
    bool m_backedUp = false;
};

} // namespace bw
