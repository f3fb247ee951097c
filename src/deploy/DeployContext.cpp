/*
 * Fills a DeployContext from the App's platform services and data folder, replays collected
 * deployment events into the App's log, and formats the current local time for a sensor's Info
 * text.
 */
#include "deploy/DeployContext.h"

#include <cstdio>
#include <ctime>

#include "app/App.h"

namespace bw {

DeployContext DeployContext::FromApp(const App& app) {
    DeployContext c;
    c.runner = app.platform.processes;
    c.prompter = app.platform.prompter;
    c.resolver = app.platform.resolver;
    c.makeFtp = app.platform.makeFtp;
    // Only workDir is taken from the App; options.now stays empty, so callers fall back to
    // FormatInfoTime.
    c.options.workDir = app.dataDir;
    return c;
}

void ApplyEvents(App& app, const std::vector<DeployEvent>& events) {
    for (const auto& e : events)
        app.log.LogEvent(e.text, e.icon, e.type);
}

std::string FormatInfoTime() {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Converts the 0-23 hour to a 12-hour clock: 0 gives 12 AM, 12 gives 12 PM, 13 gives 1 PM.
    int h = tm.tm_hour % 12;
    if (h == 0) h = 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %02d, %d %d:%02d %s", kMonths[tm.tm_mon % 12], tm.tm_mday,
                  tm.tm_year + 1900, h, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

} // namespace bw
