#include <gtest/gtest.h>

#include "DeployServers.h"
#include "deploy/Download.h"
#include "deploy/Restart.h"

namespace bw {
namespace {

using test::DeployFixture;

SensorEntry Named(const std::string& name) {
    SensorEntry s;
    s.Name = name;
    s.Status = "Updated";
    return s;
}

// Results made on a worker thread are applied by position, and only while the record there is
// still the sensor they were made for; their log entries are kept either way.
TEST(ApplyResults, OnlyTheSameSensorTakesAResult) {
    struct Case {
        const char* nameNow;
        bool applied;
    } cases[] = {{"alpha", true}, {"bravo", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameNow);
        DeployFixture f;
        f.addSensor(Named(c.nameNow));

        RestartRun restart;
        restart.sensors.push_back({0, "alpha", "ssh-ed25519 255 SHA256:new", true});
        restart.events.push_back({"Ran Restart Script on Sensor: alpha", 2, "Information"});
        ApplyRestarts(f.app, restart);
        EXPECT_EQ(f.app.sensors[0].HostKey, c.applied ? "ssh-ed25519 255 SHA256:new" : "");

        DownloadOutcome download;
        download.result = DownloadOutcome::Result::Completed;
        download.position = 0;
        download.name = "alpha";
        download.info = "Policy Updated Dec 15, 2026 9:30 AM";
        download.events.push_back({"Download Completed from: alpha", 2, "Information"});
        ApplyDownload(f.app, download);
        EXPECT_EQ(f.app.sensors[0].Status, c.applied ? "Current" : "Updated");
        EXPECT_EQ(f.app.sensors[0].Info, c.applied ? download.info : "");
        EXPECT_EQ(f.logTexts(), (std::vector<std::string>{"Information: Ran Restart Script on Sensor: alpha",
                                                          "Information: Download Completed from: alpha"}));
    }
    // A position past the end (rows removed) is ignored.
    DeployFixture f;
    DownloadOutcome gone;
    gone.result = DownloadOutcome::Result::Completed;
    gone.position = 3;
    gone.name = "alpha";
    ApplyDownload(f.app, gone);
    EXPECT_TRUE(f.app.sensors.empty());
}

} // namespace
} // namespace bw
