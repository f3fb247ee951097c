#pragma once
#include <string>
#include <vector>

#include "app/KnownLocations.h"
#include "app/TextFile.h"

namespace bw {

// One sensor; kept in section "Sensor<n>".
struct SensorEntry {
    bool Enable = false;
    std::string Dir;
    std::string IDS;
    std::string IP;
    std::string Name;
    std::string Pass; // clear text in memory
    int Port = 0;
    std::string Proto;
    std::string User; // clear text in memory
    std::string Policy;
    std::string Info;
    std::string Status;
    std::string vcpOptions;
    bool Restart = false;
    std::string RestartApp;
    std::string RestartScript;
    // SSH host-key fingerprint accepted for this sensor (key "HostKey"); empty until first contact.
    std::string HostKey;
    // PuTTY private key (.ppk) for secure copy and restart (key "KeyFile"); empty: password or agent.
    std::string KeyFile;
    bool operator==(const SensorEntry&) const = default;
};

// One policy; kept in section "Policy<n>".
struct PolicyEntry {
    std::string Name;
    std::string Dir; // full path of the policy's snort.conf
    std::string IDS;
    std::string Desc;
    float Ver = 0;
    bool Locked = false;
    bool eRules = false;
    bool QuickCheck = true;
    std::string UpdateLoc = "Web";
    std::string UpdatePol = "Default";
    bool NewDisable = false;
    // Rules the rule set no longer ships: disabled by an update (key "DisableRemoved"), or kept
    // as they are and reported.
    bool DisableRemoved = false;
    // How the last check learned whether the location has a new set ("ver", "md5", "archive"; keys
    // "CheckMethod") and the MD5 of the last archive merged by an update (key "LastMD5").
    std::string CheckMethod;
    std::string LastMD5;
    bool operator==(const PolicyEntry&) const = default;
};

struct IdsVersion {
    std::string Name;
    std::string Location;
    bool operator==(const IdsVersion&) const = default;
};

struct UploadScript {
    std::string ScriptName;
    std::string ScriptCmd;
    bool operator==(const UploadScript&) const = default;
};

struct ReferenceType {
    std::string Type;
    std::string URL;
    bool operator==(const ReferenceType&) const = default;
};

inline std::vector<IdsVersion> BuiltInIdsVersions() {
    std::vector<IdsVersion> v;
    for (const auto& k : kBuiltInIdsVersions)
        v.push_back({std::string(k.name),
                     k.location.empty() ? SnapshotLocation(k.snapshot) : std::string(k.location)});
    return v;
}

inline std::vector<ReferenceType> BuiltInReferenceTypes() {
    std::vector<ReferenceType> v;
    for (const auto& k : kBuiltInReferenceTypes)
        v.push_back({std::string(k.type), std::string(k.url)});
    return v;
}

// Height, Left, Top, Width in twips.
struct WindowPlacement {
    double Height = 0, Left = 0, Top = 0, Width = 0;
    bool operator==(const WindowPlacement&) const = default;
};

// The main window's state and placement, and the Policy Editor's last placement, as SaveSettings
// needs them: placements are stored only while the main window is in its normal state.
enum class WindowState { Normal, Minimized, Maximized };
struct WindowSnapshot {
    WindowState state = WindowState::Normal;
    WindowPlacement main;
    WindowPlacement editor;
};

// The program-wide settings (section "Settings").
struct AppSettings {
    WindowPlacement pmSize{3435, 510, 4305, 11040};
    WindowPlacement peSize{0, 0, 0, 0};
    LineEnding FileFormat = LineEnding::LF;

    // Default rule header for new rules.
    std::string Action, Proto, IP1, IP1Port, Direction, IP2, IP2Port;

    std::string DefaultIDS = "Snort 2.3.2";
    // Entries whose name is blank after trimming are holes that every consumer skips.
    std::vector<IdsVersion> IDSVers = BuiltInIdsVersions();
    std::vector<ReferenceType> RefTypes = BuiltInReferenceTypes();

    // Defaults for a new sensor.
    std::string User, Pass, Dir;
    int Port = 22;
    std::string FTPProto = "scp";
    int FTP = 1; // 1: keep sensor passwords in the store

    std::vector<std::string> Files;    // extra upload files (stored from 1)
    std::vector<UploadScript> Scripts; // upload scripts (stored from 1)

    bool SidRev = false;
    bool ToolTips = false;
    bool enIDMEF = false;
    bool MergeClass = true;
    bool chkNewRev = false;
    bool chkMinSystray = false;
    bool chkPolUpdates = true;
    int GroupDetails = 3;
    int LogNT = 0;
    int LogLocal = 1;
    // A download that has not finished after this many seconds is given up, however steadily it
    // trickles.
    int DownloadDeadline = 600;
    // What a rule-set archive may unpack to: in all, per member (megabytes), and as a multiple
    // of the archive's own size.
    int UnpackTotalMB = 512;
    int UnpackMemberMB = 128;
    int UnpackRatio = 200;
    // Seconds an outside program may run before it is ended: a transfer (secure copy, vcp, an
    // upload script) and a restart or Snort test (plink and the like, Snort). 0: no limit.
    int TransferTimeLimit = 600;
    int RestartTimeLimit = 120;
    // Snapshots of its earlier files kept in each policy folder's history; 0: none.
    int HistoryKeep = 10;
    std::string PuttyCLI = "putty -ssh";
    std::string SecureCRTCLI = "SecureCRT";
    std::string TerraTermCLI = "ttssh /ssh";
    std::string VcpCLI = "<dir>/vcp";
    std::string SnortEXELoc;
    std::string AcidURL;
    std::string VcpOptions;
    // Where the version check fetches the program's version file.
    std::string VersionFile = std::string(kMakerVersionFile);

    // Put in place of the oinkcode placeholder of a location at download time only; clear text in
    // memory, kept like the passwords (key "Oinkcode").
    std::string Oinkcode;

    // The key for stored passwords: a setting of the program, not of the store.
    std::string PasswordKey = "Zq8$Lw3^Hn6&Tr1*Vb4(Mx7)Kp2=Ys5%G";

    bool operator==(const AppSettings&) const = default;
};

// The time limit of an outside program from its argument vector: a restart client (plink, the
// terminal client) or Snort gets RestartTimeLimit; secure copy, vcp and upload scripts get
// TransferTimeLimit.
inline int OutsideProgramTimeLimit(const AppSettings& s, const std::vector<std::string>& argv) {
    if (argv.empty()) return 0;
    const std::string& exe = argv[0];
    const std::string name = exe.substr(exe.find_last_of('/') + 1);
    const bool restartOrTest = name == "plink" || name == "terraterm" || name == "snort" ||
                               (!s.SnortEXELoc.empty() && exe == s.SnortEXELoc);
    return restartOrTest ? s.RestartTimeLimit : s.TransferTimeLimit;
}

} // namespace bw
