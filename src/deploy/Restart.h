#pragma once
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

// "Restart Selected Sensors": each position in turn, results applied to the App.
void RestartSensors(App& app, const DeployContext& ctx, const std::vector<size_t>& positions);

} // namespace bw
