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
// were at start) as Brackwell.ini.bak and as the next numbered backup (Brackwell.ini.1, .2, ...;
// the newest kNumberedBackups are kept). The destructor flushes pending changes.
//
// Other programs (the window program and the command line) may write the same file. flush() takes
// an exclusive lock on Brackwell.ini.lock, reads the file again and applies only this store's own
// changes since it was read (written keys win, deleted keys go); every other key stays as the file
// has it. Reads then give the merged file. A value written back unchanged from this program's own
// copy is no change, even where another program has changed the key since: a program that saves
// every value it holds does not undo the other's changes.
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
    int lineOf(const std::string& section, const std::string& key) override;

    static constexpr int kNumberedBackups = 9;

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
        int line = 0; // in the file as read, 0 for a key written since
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    using Sections = std::vector<Section>;
    void load();
    static Sections Parse(const std::string& text);
    static Section* Find(Sections& sections, const std::string& name);
    static const Entry* Find(const Sections& sections, const std::string& section, const std::string& key);
    Section* findSection(const std::string& name) { return Find(m_sections, name); }
    // Applies the changes from m_baseline to m_sections onto disk.
    void mergeInto(Sections& disk) const;
    void keepNumberedBackup();
    static std::string Serialize(const Sections& sections);

    std::string m_path;
    std::vector<Section> m_sections;
    // The file's content as last read or written, against which this store's changes are told.
    Sections m_baseline;
    // This program's own values at that time (before the merge of the last flush).
    Sections m_own;
    std::string m_loadError;
    std::string m_lastError;
    bool m_dirty = false;
    // A file that exists but could not be read is kept aside once before it is replaced.
    bool m_keepAside = false;
    bool m_backedUp = false;
};

} // namespace bw
