#pragma once
#include <string>

namespace bw {

// Where the program keeps its files on this machine.
//   configDir      BRACKWELL_CONFIG_DIR, else $XDG_CONFIG_HOME/Brackwell, else ~/.config/Brackwell
//   settingsFile   configDir + "/Brackwell.ini"
//   dataDir        BRACKWELL_DATA_DIR, else $XDG_DATA_HOME/brackwell, else ~/.local/share/brackwell
//                  (log file, work folders, downloaded archives, the copy of the Official policy)
//   installDataDir BRACKWELL_INSTALL_DATA, else the data folder fixed at build time (read only)
struct DataPaths {
    std::string configDir;
    std::string settingsFile;
    std::string dataDir;
    std::string installDataDir;

    static DataPaths FromEnvironment();

    // First start: creates dataDir and copies installDataDir/Official into it unless dataDir
    // already holds an Official folder. False with a reason when something could not be made.
    bool PrepareDataDir(std::string* error = nullptr) const;
};

} // namespace bw
