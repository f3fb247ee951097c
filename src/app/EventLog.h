#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/SystemLog.h"

namespace bw {

class Prompter;
struct AppSettings;

// One line of the "Logging" list and of brackwell.log.
struct LogEntry {
    int Icon = 0; // 1 error, 2 information, 3 warning, 4 upload
    std::string Type;
    std::string Date; // mm/dd/yy
    std::string Time; // hh:mm AM/PM
    std::string Source = "Brackwell";
    std::string Description;
    bool operator==(const LogEntry&) const = default;
};

// The program's record of what it did. Levels come from AppSettings (LogLocal, LogNT).
class EventLog {
  public:
    EventLog() = default;
    void attach(const AppSettings* settings, SystemLog* systemLog, Prompter* prompter) {
        m_settings = settings;
        m_systemLog = systemLog;
        m_prompter = prompter;
    }
    // The one logging call. An empty type is a status message only.
    void LogEvent(const std::string& description, int icon, const std::string& type, bool verbose = false);
    void info(const std::string& d, bool verbose = false) { LogEvent(d, 2, "Information", verbose); }
    void warning(const std::string& d, bool verbose = false) { LogEvent(d, 3, "Warning", verbose); }
    void error(const std::string& d, bool verbose = false) { LogEvent(d, 1, "Error", verbose); }
    void upload(const std::string& d, bool verbose = false) { LogEvent(d, 4, "Upload", verbose); }
    void status(const std::string& d) { LogEvent(d, 0, ""); }

    // Registers the system-log source when LogNT > 0.
    void RegisterSource();
    bool OpenLogFile(const std::string& path);
    // Writes the log under a lock on path + ".lock", merged with what the file holds by then: the
    // entries another program added since this one read the file stay, this program's new ones
    // follow them. Afterwards entries() is the file's content.
    bool SaveLogFile(const std::string& path);

    const std::vector<LogEntry>& entries() const { return m_entries; }
    std::vector<LogEntry>& entries() { return m_entries; }
    const std::string& lastStatus() const { return m_status; }

    // The description field of brackwell.log. A description without CR or LF is written as it is.
    // One with a line break (or one that itself starts with the marker \*) is written as \* followed
    // by the text with \\ for a backslash, \r for CR and \n for LF, so every entry stays one line
    // and reads back whole.
    static std::string EncodeDescription(const std::string& description);
    static std::string DecodeDescription(const std::string& field);
    // One line of the file, without its CR LF.
    static std::string FormatLine(const LogEntry& e);
    // The local date and time in the log's two forms.
    static std::pair<std::string, std::string> LocalClock();

    // Sinks for the main window: status-bar text and new list entries.
    std::function<void(const std::string&)> onStatus;
    std::function<void(const LogEntry&)> onEntry;
    // The clock; tests replace it. Returns {date "mm/dd/yy", time "hh:mm AM/PM"}.
    std::function<std::pair<std::string, std::string>()> clock;

  private:
    void showFailure(const SystemLog::Failure& f);

    const AppSettings* m_settings = nullptr;
    SystemLog* m_systemLog = nullptr;
    Prompter* m_prompter = nullptr;
    std::vector<LogEntry> m_entries;
    // How many of the first entries are the file's own (read from it or written to it).
    size_t m_inFile = 0;
    std::string m_status;
};

} // namespace bw
