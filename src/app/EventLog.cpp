/*
 * Keeps the program's event record. LogEvent sends a call with an empty type to the status sink
 * only; any other call goes to the in-memory list and the system log, as LogLocal and LogNT allow.
 * The log file holds one comma-separated line per entry, with its description encoded so it fits
 * on that line. OpenLogFile puts earlier runs' entries ahead of this run's, and m_inFile counts
 * how many leading entries belong to the file. SaveLogFile relies on that count to merge with
 * whatever the file holds by the time it writes.
 */
#include "app/EventLog.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "app/AppSettings.h"
#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "platform/QuietPrompter.h"
#include "platform/SystemLog.h"

namespace bw {

namespace {

constexpr const char* kSource = "Brackwell";
constexpr unsigned kEventId = 0x60000001;
constexpr std::string_view kMarker = "\\*";

// Any other type, "Upload" included, is reported to the system log as Success.
SystemLogType SystemTypeFor(const std::string& type) {
    if (type == "Information") return SystemLogType::Information;
    if (type == "Warning") return SystemLogType::Warning;
    if (type == "Error") return SystemLogType::Error;
    return SystemLogType::Success;
}

// Keeps the last two digits and pads to two places: 5 gives "05", and a tm_year of 124 gives "24".
std::string Two(int v) {
    std::string s = std::to_string(v % 100);
    return s.size() < 2 ? "0" + s : s;
}

} // namespace

std::pair<std::string, std::string> EventLog::LocalClock() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Hour 0 shows as 12 and hour 13 as 1; tm_hour decides AM or PM.
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    return {Two(tm.tm_mon + 1) + "/" + Two(tm.tm_mday) + "/" + Two(tm.tm_year),
            Two(hour12) + ":" + Two(tm.tm_min) + (tm.tm_hour < 12 ? " AM" : " PM")};
}

std::string EventLog::EncodeDescription(const std::string& d) {
    // A plain description that began with the marker would be decoded wrongly on reading, so it is
    // escaped too.
    bool plain = d.find_first_of("\r\n") == std::string::npos && d.compare(0, kMarker.size(), kMarker) != 0;
    if (plain) return d;
    std::string out(kMarker);
    for (char c : d) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string EventLog::DecodeDescription(const std::string& field) {
    if (field.compare(0, kMarker.size(), kMarker) != 0) return field;
    std::string out;
    for (size_t i = kMarker.size(); i < field.size(); ++i) {
        char c = field[i];
        // A backslash followed by anything else, or standing last, is kept as it is.
        if (c == '\\' && i + 1 < field.size()) {
            char n = field[i + 1];
            if (n == '\\' || n == 'r' || n == 'n') {
                out += n == '\\' ? '\\' : n == 'r' ? '\r' : '\n';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string EventLog::FormatLine(const LogEntry& e) {
    return std::to_string(e.Icon) + "," + e.Type + "," + e.Date + "," + e.Time + "," + e.Source + "," +
           EncodeDescription(e.Description);
}

void EventLog::LogEvent(const std::string& description, int icon, const std::string& type, bool verbose) {
    if (type.empty()) {
        m_status = description;
        // Only one trailing CR is dropped from the status text.
        if (!m_status.empty() && m_status.back() == '\r') m_status.pop_back();
        if (onStatus) onStatus(m_status);
        return;
    }
    // Before attach, the defaults apply (LogLocal 1, LogNT 0): non-verbose entries reach the list
    // only.
    const AppSettings defaults;
    const AppSettings& st = m_settings ? *m_settings : defaults;
    // The caller is never disturbed by a failing sink.
    try {
        // LogLocal 0 keeps nothing, 1 keeps non-verbose entries, and 2 or more keeps verbose ones
        // too.
        if (st.LogLocal > 0 && (!verbose || st.LogLocal > 1)) {
            LogEntry e;
            e.Icon = icon;
            e.Type = type;
            std::tie(e.Date, e.Time) = clock ? clock() : LocalClock();
            e.Source = kSource;
            e.Description = description;
            m_entries.push_back(e);
            if (onEntry) onEntry(m_entries.back());
        }
        // Only LogNT of exactly 1 writes to the system log, and never for verbose entries.
        if (st.LogNT == 1 && !verbose && m_systemLog) {
            SystemLog::Failure f;
            if (!m_systemLog->writeEvent(kSource, SystemTypeFor(type), kEventId, description, &f))
                showFailure(f);
        }
    } catch (...) {
    }
}

void EventLog::showFailure(const SystemLog::Failure& f) {
    Prompter& p = m_prompter ? *m_prompter : DefaultPrompter();
    p.message("Error #" + std::to_string(f.number) + ", " + f.description + " from the object, " +
                  f.component,
              kSource, MsgIcon::Exclamation, MsgButtons::OK);
}

void EventLog::RegisterSource() {
    if (!m_settings || m_settings->LogNT <= 0 || !m_systemLog) return;
    SystemLog::Failure f;
    if (!m_systemLog->registerSource(kSource, &f)) showFailure(f);
}

// The entries of a log file's text; false when a line does not start with an icon number (the
// entries before it are kept).
static bool ParseLogText(const std::string& text, std::vector<LogEntry>& read) {
    // The file's lines end in CR LF; splitting at LF and dropping the CR also reads a file that
    // was saved with bare line feeds.
    for (const std::string& line : SplitLines(text, true)) {
        if (TrimSpaces(line).empty()) continue;
        // The sixth field takes the rest of the line, so commas inside a description survive.
        // Fields past the line's last comma stay empty.
        std::string fields[6];
        size_t start = 0;
        for (int f = 0; f < 6; ++f) {
            if (start > line.size()) break;
            size_t comma = f == 5 ? std::string::npos : line.find(',', start);
            if (comma == std::string::npos) {
                fields[f] = line.substr(start);
                start = line.size() + 1;
            } else {
                fields[f] = line.substr(start, comma - start);
                start = comma + 1;
            }
        }
        std::string first = TrimSpaces(fields[0]);
        if (first.empty()) continue;
        char* end = nullptr;
        double icon = std::strtod(first.c_str(), &end);
        // Whole or fractional numbers are accepted: 2.7 becomes 2 and -0.5 becomes -1 through
        // floor.
        if (end == first.c_str() || *end != '\0' || !std::isfinite(icon) || std::fabs(icon) > 1e9)
            return false;
        LogEntry e;
        e.Icon = static_cast<int>(std::floor(icon));
        e.Type = fields[1];
        e.Date = fields[2];
        e.Time = fields[3];
        e.Source = fields[4];
        e.Description = EventLog::DecodeDescription(fields[5]);
        read.push_back(std::move(e));
    }
    return true;
}

bool EventLog::OpenLogFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        // A missing file is made empty; an unreadable one is left alone.
        std::error_code ec;
        // A file that exists but cannot be read gives false and is not replaced.
        if (std::filesystem::exists(path, ec)) return false;
        m_inFile = 0;
        return WriteFileAtomic(path, "");
    }
    std::vector<LogEntry> read;
    const bool ok = ParseLogText(text, read);
    // The file holds the earlier runs; entries made before it was read follow them.
    m_entries.insert(m_entries.begin(), read.begin(), read.end());
    // Only the file's entries count as saved; entries made before opening remain new.
    m_inFile = read.size();
    return ok;
}

bool EventLog::SaveLogFile(const std::string& path) {
    // Another program may have added entries since this one read the file: under the lock, the
    // file as it is now gets this program's new entries after its own. A list that was cleared
    // or cut here replaces the file.
    const int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If the lock file cannot be opened, the save goes ahead without a lock. An interrupted flock
    // is retried.
    if (lockFd >= 0)
        while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    std::vector<LogEntry> merged;
    std::string text;
    // Example: m_inFile 10, 13 entries here, and 15 in the file now gives 15 + 3 = 18. Fewer
    // entries than m_inFile, or a file that cannot be read or parsed, makes this list the file's
    // content.
    if (m_entries.size() >= m_inFile && ReadWholeFile(path, text) && ParseLogText(text, merged))
        merged.insert(merged.end(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_inFile),
                      m_entries.end());
    else
        merged = m_entries;
    std::vector<std::string> lines;
    lines.reserve(merged.size());
    for (const auto& e : merged)
        lines.push_back(FormatLine(e));
    const bool ok = WriteLinesAtomic(path, lines, LineEnding::CRLF);
    // After a failed write both the list and m_inFile are unchanged, so the next save merges the
    // same new entries again.
    if (ok) {
        m_entries = std::move(merged);
        m_inFile = m_entries.size();
    }
    if (lockFd >= 0) ::close(lockFd);
    return ok;
}

} // namespace bw
