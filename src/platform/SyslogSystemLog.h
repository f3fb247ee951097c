#pragma once
#include <functional>
#include <string>

#include "platform/SystemLog.h"

namespace bw {

// The operating system's event log as syslog(3): ident "Brackwell", facility LOG_USER.
class SyslogSystemLog : public SystemLog {
  public:
    // Receives (priority, text) in place of syslog(3); tests install one.
    using Writer = std::function<void(int priority, const std::string& text)>;

    SyslogSystemLog() = default;
    explicit SyslogSystemLog(Writer writer) : m_writer(std::move(writer)) {}
    ~SyslogSystemLog() override;

    bool registerSource(const std::string& source, Failure* failure) override;
    bool writeEvent(const std::string& source, SystemLogType type, unsigned eventId, const std::string& text,
                    Failure* failure) override;

    // Error -> LOG_ERR, Warning -> LOG_WARNING, Information -> LOG_INFO, anything else -> LOG_NOTICE.
    static int PriorityFor(SystemLogType type);

  private:
    Writer m_writer;
    bool m_open = false;
};

} // namespace bw
