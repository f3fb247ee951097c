#pragma once
#include <string>

namespace bw {

// Where the program keeps its files on this machine.
//   configDir      BRACKWELL_CONFIG_DIR, else $XDG_CONFIG_HOME/Brackwell, else ~/.config/Brackwell
//   settingsFile   configDir + "/Brackwell.ini"
//   dataDir        BRACKWELL_DATA_DIR, else $XDG_DATA_HOME/brackwell, else ~/.local/share/brackwell
//                  (log file, the copy of the Official policy)
//   cacheDir       BRACKWELL_CACHE_DIR, else $XDG_CACHE_HOME/brackwell, else ~/.cache/brackwell
//                  (downloaded archives, unpacked rule sets, work folders)
//   installDataDir BRACKWELL_INSTALL_DATA, else share/brackwell beside the folder of the running
//                  program (read only); a build tree holds the same layout
struct DataPaths {
    std::string configDir;
    std::string settingsFile;
    std::string dataDir;
    std::string cacheDir;
    std::string installDataDir;

    static DataPaths FromEnvironment();

    // The installed data of a program at exePath: its folder's relative data path, so an
    // installed tree can be moved as a whole.
    static std::string InstallDataBeside(const std::string& exePath);

    // First start: creates dataDir and copies installDataDir/Official into it unless dataDir
    // already holds an Official folder. False with a reason when something could not be made.
    bool PrepareDataDir(std::string* error = nullptr) const;
};

} // namespace bw
