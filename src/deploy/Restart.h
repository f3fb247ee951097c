#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "deploy/DeployContext.h"

namespace bw {

struct RestartOutcome {
    bool ran = false;    // the restart command ran and reported success
    std::string hostKey; // a key accepted on first contact, to store in the record
    std::vector<DeployEvent> events;
};

// Runs the sensor's restart script through plink; its output is appended to restart.log on the
// sensor. Uses the password of the upload just made (or the caller's), else asks.
RestartOutcome RestartSensor(const DeployContext& ctx, const SensorEntry& sensor,
                             const std::string& enteredPassword, DeployEvents* live = nullptr);

// What restarting one sensor of a run did, for the record at position named name.
struct RestartResult {
    size_t position = 0;
    std::string name;
    std::string hostKey;
    bool ran = false;
};
struct RestartRun {
    std::vector<RestartResult> sensors;
    std::vector<DeployEvent> events; // ends with "Done Restarting Sensors"
};

// "Restart Selected Sensors" over copies of the sensor records, so it may run on a worker thread;
// status messages go to onStatus as they happen.
RestartRun RestartSensors(const std::vector<SensorEntry>& sensors, const DeployContext& ctx,
                          const std::vector<size_t>& positions,
                          const std::function<void(const std::string&)>& onStatus = {});

// Log entries, and each accepted host key into the record at its position while that record is
// still the same sensor (the list may have changed while the run went on). Caller's thread.
void ApplyRestarts(App& app, const RestartRun& run);

// The whole command on the caller's thread.
void RestartSensors(App& app, const DeployContext& ctx, const std::vector<size_t>& positions);

} // namespace bw
