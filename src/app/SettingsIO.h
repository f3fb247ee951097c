#pragma once
#include <string>

#include "app/App.h"

namespace bw {

// The application name every settings-store call uses.
inline constexpr const char* kSettingsApp = "Brackwell";
inline constexpr const char* kSettingsSection = "Settings";

struct SettingsLoadResult {
    // False when a stored value could not be converted: loading ended at that key and every later
    // key kept its built-in default.
    bool complete = true;
    std::string stoppedAt; // "Section/Key" of that value
    bool locationsMigrated = false;
};

// Fills app.settings, app.sensors and app.policies from app.platform.store. Puts the
// "Update location changed" notice and the "Check for Updates" first-run question through
// app.platform.prompter (no prompter: no questions, the option stays clear).
// A window that shows the "Events" tab removes it when settings.AcidURL is empty.
SettingsLoadResult GetSettings(App& app);

// Writes everything back and flushes the store. The placements are stored only when mainState is
// Normal; otherwise the stored "pmSize" and "peSize" stay. Every single write or delete is tried on
// its own; false when any of them (or the flush) failed.
bool SaveSettings(App& app, WindowState mainState, const WindowPlacement& mainPlacement,
                  const WindowPlacement& editorPlacement);
// The same with app.windowSnapshot when the main window set one, else with the placements held in
// app.settings.
bool SaveSettings(App& app);

// Makes the policy list hold exactly the built-in "Official" policy (app.dataDir + "/Official/snort.conf").
void AddDefaultPolicy(App& app);

// Shortest decimal text of a single-precision number ("0", "2.3").
std::string SingleText(float v);

} // namespace bw
