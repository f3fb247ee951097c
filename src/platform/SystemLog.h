#pragma once
#include <string>

namespace bw {

enum class SystemLogType { Success = 0, Error = 1, Warning = 2, Information = 4 };

// Stands for the operating system's event log.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    // On failure returns false and fills error (number, description, component) for the warning box.
    struct Failure {
        int number = 0;
        std::string description;
        std::string component;
    };
    virtual bool registerSource(const std::string& source, Failure* failure) = 0;
    virtual bool writeEvent(const std::string& source, SystemLogType type, unsigned eventId,
                            const std::string& text, Failure* failure) = 0;
};

} // namespace bw
