#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// The flow: line (the flow table shared by the flow-based preprocessors).
struct FlowTableSettings {
    bool Enabled = false;
    std::string Memcap;
    std::string Rows;
    std::string StatsInterval;
    std::string Hash;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const FlowTableSettings&) const = default;
};

inline constexpr std::array<std::string_view, 2> kFlowAlertModeChoices = {"once", "all"};
inline constexpr std::array<std::string_view, 2> kFlowOutputModeChoices = {"msg", "pktkludge"};

// The flow-portscan entry; fields in the order the writer emits them.
struct FlowPortscanSettings {
    bool Enabled = false;
    std::string ScoreboardMemcapTalker;
    std::string ScoreboardRowsTalker;
    std::string ScoreboardRowsScanner;
    std::string ScoreboardMemcapScanner;
    std::string ScannerFixedThreshold;
    std::string ScannerSlidingThreshold;
    std::string ScannerFixedWindow;
    std::string ScannerSlidingWindow;
    std::string ScannerSlidingScaleFactor;
    std::string TalkerFixedThreshold;
    std::string TalkerSlidingThreshold;
    std::string TalkerFixedWindow;
    std::string TalkerSlidingWindow;
    std::string TalkerSlidingScaleFactor;
    std::string ServerMemcap;
    std::string ServerRows;
    std::string ServerWatchnet; // stored without its brackets
    std::string ServerLearningTime;
    std::string ServerIgnoreLimit;
    std::string ServerScannerLimit;
    std::string UniqueMemcap;
    std::string UniqueRows;
    std::string SrcIgnoreNet; // stored without its brackets
    std::string DstIgnoreNet; // stored without its brackets
    bool TcpPenalties = false;
    std::string AlertMode;  // "", "once" or "all"
    std::string OutputMode; // "", "msg" or "pktkludge"
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const FlowPortscanSettings&) const = default;
};

inline constexpr std::array<std::string_view, 3> kSenseLevelChoices = {"low", "medium", "high"};

struct SfPortscanSettings {
    bool Enabled = false;
    bool ProtoTCP = false;
    bool ProtoUDP = false;
    bool ProtoICMP = false;
    bool ProtoIP = false;
    bool ScanPortscan = false;
    bool ScanPortSweep = false;
    bool ScanDecoy = false;
    bool ScanDistributed = false;
    std::string SenseLevel; // "", "low", "medium" or "high"
    std::string Memcap;
    std::string Logfile;
    std::string WatchIp;
    std::string IgnoreScanners;
    std::string IgnoreScanned;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const SfPortscanSettings&) const = default;
};

// The flow-based preprocessors: flow, flow-portscan, sfportscan.
struct FlowSettings {
    FlowTableSettings Flow;
    FlowPortscanSettings FlowPortscan;
    SfPortscanSettings SfPortscan;
    bool operator==(const FlowSettings&) const = default;
};

} // namespace bw
