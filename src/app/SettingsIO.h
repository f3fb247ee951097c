#pragma once
#include <string>
#include <vector>

#include "app/App.h"

namespace bw {

// The application name every settings-store call uses.
inline constexpr const char* kSettingsApp = "Brackwell";
inline constexpr const char* kSettingsSection = "Settings";

// A stored value that could not be converted; it reads as its built-in default.
struct SettingsProblem {
    std::string where; // "Section/Key"
    int line = 0;      // in the settings file, 0 when the store cannot tell
    std::string value;
    bool operator==(const SettingsProblem&) const = default;
};

struct SettingsLoadResult {
    // False when a stored value could not be converted (each one is in problems; every other
    // key is read) or there was no store.
    bool complete = true;
    std::vector<SettingsProblem> problems;
    bool locationsMigrated = false;
};

// "Settings/Port (line 12): \"21x\"", one problem a line.
std::string DescribeSettingsProblems(const std::vector<SettingsProblem>& problems);

// Fills app.settings, app.sensors and app.policies from app.platform.store. Puts the
// "Update location changed" notice and the "Check for Updates" first-run question through
// app.platform.prompter (no prompter: no questions, the option stays clear), and tells of values
// that could not be read; such a file is marked in app.settingsIncomplete.
// A window that shows the "Events" tab removes it when settings.AcidURL is empty.
SettingsLoadResult GetSettings(App& app);

// Writes everything back and flushes the store. The placements are stored only when mainState is
// Normal; otherwise the stored "pmSize" and "peSize" stay. Every single write or delete is tried on
// its own; false when any of them (or the flush) failed. A settings file that was not read
// completely is written over only once the user has agreed (asked at the first save; a No, or no
// prompter, writes nothing and gives false).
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
