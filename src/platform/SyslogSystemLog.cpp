#include "platform/SyslogSystemLog.h"

#include <syslog.h>

namespace bw {

namespace {
// openlog keeps the pointer, so the ident must live as long as the program.
constexpr const char* kIdent = "Brackwell";
} // namespace

SyslogSystemLog::~SyslogSystemLog() {
    if (m_open && !m_writer) closelog();
}

int SyslogSystemLog::PriorityFor(SystemLogType type) {
    switch (type) {
    case SystemLogType::Error:
        return LOG_ERR;
    case SystemLogType::Warning:
        return LOG_WARNING;
    case SystemLogType::Information:
        return LOG_INFO;
    default:
        return LOG_NOTICE;
    }
}

bool SyslogSystemLog::registerSource(const std::string&, Failure*) {
    if (!m_open && !m_writer) openlog(kIdent, LOG_PID, LOG_USER);
    m_open = true;
    return true;
}

bool SyslogSystemLog::writeEvent(const std::string&, SystemLogType type, unsigned, const std::string& text,
                                 Failure*) {
    if (!m_open) registerSource(kIdent, nullptr);
    int priority = PriorityFor(type);
    if (m_writer) {
        m_writer(priority | LOG_USER, text);
        return true;
    }
    // The text is an argument, never the format.
    syslog(priority | LOG_USER, "%s", text.c_str());
    return true;
}

} // namespace bw
