#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/QuietPrompter.h"

namespace bw {

class FtpClient;
class Prompter;
class ProcessRunner;
class Resolver;
struct App;

// Where the outside programs of deployment are found and how times are written.
struct DeployOptions {
    // FIXME(low): no setting names these yet; they are found on PATH unless a caller sets them.
    std::string pscp = "pscp";
    std::string plink = "plink";
    std::string terraterm = "terraterm";
    // Folder of the secure-copy setup test file (the per-user data folder).
    std::string workDir;
    // Folder for the short-lived password files; empty for the system temporary folder.
    std::string secretDir;
    // Local time as "mmm dd, yyyy h:mm AM/PM"; tests replace it.
    std::function<std::string()> now;
};

// The services one deployment operation uses. The prompter may be called from a worker thread;
// a GUI prompter forwards such calls to its own thread.
struct DeployContext {
    ProcessRunner* runner = nullptr;
    Prompter* prompter = nullptr;
    Resolver* resolver = nullptr;
    std::unique_ptr<FtpClient> (*makeFtp)() = nullptr;
    DeployOptions options;

    static DeployContext FromApp(const App& app);
    // The attached prompter, or the quiet one.
    Prompter& ask() const { return prompter ? *prompter : DefaultPrompter(); }
};

// A log entry or status message produced off the caller's thread and applied later.
struct DeployEvent {
    std::string text;
    int icon = 0;
    std::string type; // empty: status message only
    bool operator==(const DeployEvent&) const = default;
};

// Collects events; live status messages go to onStatus as well.
struct DeployEvents {
    std::vector<DeployEvent> list;
    std::function<void(const std::string&)> onStatus;
    void log(const std::string& text, int icon, const std::string& type) {
        list.push_back({text, icon, type});
    }
    void status(const std::string& text) {
        list.push_back({text, 0, ""});
        if (onStatus) onStatus(text);
    }
    void info(const std::string& t) { log(t, 2, "Information"); }
    void error(const std::string& t) { log(t, 1, "Error"); }
    void warning(const std::string& t) { log(t, 3, "Warning"); }
    void upload(const std::string& t) { log(t, 4, "Upload"); }
};

// Replays collected events into the App's log (caller's thread).
void ApplyEvents(App& app, const std::vector<DeployEvent>& events);

// "Dec 05, 2026 3:07 PM" for the local time now.
std::string FormatInfoTime();

} // namespace bw
