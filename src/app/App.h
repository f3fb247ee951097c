#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/EventLog.h"

namespace bw {

class Prompter;
class SettingsStore;
class SystemLog;
class HttpClient;
class FtpClient;
class Archive;
class ProcessRunner;
class Resolver;
struct Policy;

// The services the core is handed; owned elsewhere (main, or a test).
struct Platform {
    Prompter* prompter = nullptr;
    SettingsStore* store = nullptr;
    SystemLog* systemLog = nullptr;
    HttpClient* http = nullptr;
    Archive* archive = nullptr;
    ProcessRunner* processes = nullptr;
    Resolver* resolver = nullptr;
    // FTP sessions are made per transfer.
    std::unique_ptr<FtpClient> (*makeFtp)() = nullptr;
};

// Owns everything the program remembers during a run. Passed by reference; never global.
struct App {
    Platform platform;
    AppSettings settings;
    std::vector<SensorEntry> sensors;
    std::vector<PolicyEntry> policies;
    EventLog log;

    std::string MergeSource;
    std::vector<std::string> MergeReport;

    // The policy open in the editor, if any.
    std::shared_ptr<Policy> openPolicy;

    // Per-user data folder (log file, work folders, downloaded archives, the Official copy).
    std::string dataDir;
    // Installed read-only data (the Official example policy, help pages, bleeding-import.conf).
    std::string installDataDir;

    // Set by the main window so that SaveSettings called from anywhere stores the window
    // placement; without it the placements in settings are stored as they are.
    std::function<WindowSnapshot()> windowSnapshot;

    // Set by GetSettings when the settings file held values that could not be read: defaults
    // stand in for them, so the file is not written over until the user agrees.
    // The question is put once a run; a No keeps the file for the rest of it.
    bool settingsIncomplete = false;
    bool settingsOverwriteAsked = false;
    bool settingsOverwriteAgreed = false;

    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void attachLog() { log.attach(&settings, platform.systemLog, platform.prompter); }
    std::string logFilePath() const { return dataDir + "/brackwell.log"; }
};

} // namespace bw
