#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "platform/QuietPrompter.h"

namespace bw {

class SettingsStore;
class SystemLog;
class HttpClient;
class FtpClient;
class Archive;
class ProcessRunner;
class Resolver;
class PatternSet;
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
    // The tuning lists' regular expressions; without it the core tries them one by one.
    std::unique_ptr<PatternSet> (*makePatternSet)() = nullptr;
};

// Owns everything the program remembers during a run. Passed by reference; never global.
struct App {
    Platform platform;
    AppSettings settings;
    std::vector<SensorEntry> sensors;
    std::vector<PolicyEntry> policies;
    EventLog log;

    std::string MergeSource;
    // A rule-set archive the update check had to download to know it is newer: its stored
    // location and bytes, handed to the download of the same location that follows (then emptied),
    // so that the set is not fetched twice.
    struct PrefetchedArchive {
        std::string location;
        std::string body;
    } prefetched;
    std::vector<std::string> MergeReport;

    // The policy open in the editor, if any.
    std::shared_ptr<Policy> openPolicy;

    // Per-user data folder (log file, the Official copy).
    std::string dataDir;
    // Per-user cache (downloaded archives, unpacked rule sets, work folders): nothing in it is
    // needed once a run has ended.
    std::string cacheDir;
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

    // The attached prompter, or the quiet one: there is always someone to ask.
    Prompter& prompter() const { return platform.prompter ? *platform.prompter : DefaultPrompter(); }

    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void attachLog() { log.attach(&settings, platform.systemLog, platform.prompter); }
    std::string logFilePath() const { return dataDir + "/brackwell.log"; }
    // An App given no cache (one made by a test or a benchmark) keeps that work in the data folder.
    const std::string& cacheOrDataDir() const { return cacheDir.empty() ? dataDir : cacheDir; }
};

} // namespace bw
