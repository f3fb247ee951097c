#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "deploy/DeployContext.h"

namespace bw {

struct DownloadOutcome {
    enum class Result { NotRun, Cancelled, Failed, Completed } result = Result::NotRun;
    size_t position = 0;
    std::string name; // the sensor's Name, to find that the record at position is still the same
    std::string info;
    std::string hostKey;
    std::vector<DeployEvent> events;
};

// "Download Policy from Sensor": fetches the sensor's snort.conf by secure copy, then every file
// it includes, into the policy's folder. May run on a worker thread; cancel is checked before
// each file and progress gets 1-100.
DownloadOutcome DownloadPolicy(const App& app, const DeployContext& ctx, size_t position,
                               const std::atomic<bool>* cancel = nullptr,
                               const std::function<void(int)>& progress = {},
                               const std::function<void(const std::string&)>& onStatus = {});
// The same over copies of the records, for a worker thread: it never reads the App.
DownloadOutcome DownloadPolicy(const std::vector<SensorEntry>& sensors,
                               const std::vector<PolicyEntry>& policies, const AppSettings& settings,
                               const DeployContext& ctx, size_t position,
                               const std::atomic<bool>* cancel = nullptr,
                               const std::function<void(int)>& progress = {},
                               const std::function<void(const std::string&)>& onStatus = {});

// Log entries, then Info, Status "Current" and the host key into the record at the outcome's
// position while that record is still the same sensor. Caller's thread.
void ApplyDownload(App& app, const DownloadOutcome& outcome);

} // namespace bw
