#pragma once
#include <string>

namespace bw {

// Per-user key/value store addressed by (application, section, key).
// Section and key names are compared without regard to case.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // A key that exists with an empty value reads as "", not as the default.
    virtual std::string read(const std::string& app, const std::string& section, const std::string& key,
                             const std::string& def) = 0;
    virtual bool exists(const std::string& app, const std::string& section, const std::string& key) = 0;
    virtual bool write(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& value) = 0;
    virtual bool deleteKey(const std::string& app, const std::string& section, const std::string& key) = 0;
    virtual bool deleteSection(const std::string& app, const std::string& section) = 0;
    // Writes pending changes to disk; stores that write through may do nothing.
    virtual bool flush() { return true; }
    // The line of the stored file a key was read from, for messages; 0 when unknown.
    virtual int lineOf(const std::string& /*section*/, const std::string& /*key*/) { return 0; }
};

} // namespace bw
