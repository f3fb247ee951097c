#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "deploy/DeployContext.h"

namespace bw {

class FtpClient;

// Which sensors a run serves: the selected rows, every enabled sensor, or every enabled sensor
// whose policy changed since its last upload.
enum class UploadSet { Selected, Enabled, Updated };

// What serving one sensor did; the caller applies it to the App on its own thread.
struct SensorOutcome {
    size_t position = 0;
    bool skipped = false;   // no policy, or no password known and none typed
    bool completed = false; // every file arrived: the sensor becomes "Current"
    std::string info;       // the new Info when completed
    std::string hostKey;    // a host key accepted on first contact
    bool restarted = false;
    std::vector<DeployEvent> events;
};

struct UploadProgress {
    size_t position = 0;
    int percent = 0;
};

// One upload run. The App is copied when the run is made, so step() may run on a worker thread
// while the caller keeps its model; cancel() may be called from any thread.
class UploadRun {
  public:
    UploadRun(const App& app, UploadSet set, std::vector<size_t> selected, DeployContext ctx);
    ~UploadRun();

    // Sensor positions the run will serve, in order.
    const std::vector<size_t>& plan() const { return m_plan; }
    bool done() const { return m_next >= m_plan.size() || m_cancel.load(); }
    // Serves the next sensor of the plan.
    SensorOutcome step();
    void cancel();
    bool cancelRequested() const { return m_cancel.load(); }

    // Progress and status messages as they happen (on the thread running step()).
    std::function<void(const UploadProgress&)> onProgress;
    std::function<void(const std::string&)> onStatus;

  private:
    void serveFtp(const SensorEntry& s, SensorOutcome& out, DeployEvents& ev, std::string& password);
    void serveSecureCopy(const SensorEntry& s, bool vcp, SensorOutcome& out, DeployEvents& ev,
                         std::string& password);
    void serveScript(const SensorEntry& s, SensorOutcome& out, DeployEvents& ev);
    void progress(size_t position, int percent);
    std::string now() const;

    AppSettings m_settings;
    std::vector<SensorEntry> m_sensors;
    std::vector<PolicyEntry> m_policies;
    UploadSet m_set;
    DeployContext m_ctx;
    std::vector<size_t> m_plan;
    size_t m_next = 0;
    std::atomic<bool> m_cancel{false};
    std::mutex m_ftpMutex;
    FtpClient* m_ftp = nullptr; // the session of the sensor being served, for cancel()
};

// Writes an outcome into the App: log entries, Status "Current", Info, host key.
void ApplyOutcome(App& app, const SensorOutcome& outcome);

struct UploadSummary {
    size_t completed = 0, failed = 0;
    bool cancelled = false;
};
// A whole run on the caller's thread (command line, tests).
UploadSummary RunUpload(App& app, UploadSet set, const std::vector<size_t>& selected, DeployContext ctx);

} // namespace bw
