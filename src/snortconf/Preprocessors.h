#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/Text.h"

namespace bw {

struct ModuleLine;

// The text a settings box shows for "let Snort choose"; such a value is never written.
inline constexpr std::string_view kDefaultValueText = "<default>";

// preprocessor portscan: <ip> <ports> <interval> <logfile>
struct PortscanSettings {
    bool Enabled = false;
    std::string ScanIP;
    std::string ScanPorts;
    std::string ScanInterval;
    std::string ScanLogfile;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const PortscanSettings&) const = default;
};

// The ignore-hosts line shared by portscan and portscan2.
struct PortscanIgnoreSettings {
    bool Enabled = false;
    std::string Hosts;
    bool operator==(const PortscanIgnoreSettings&) const = default;
};

struct Frag2Settings {
    bool Enabled = false;
    std::string Timeout;
    std::string MemCap;
    std::string MinTTL;
    std::string TTLLimit;
    bool DetectStateProblems = false;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const Frag2Settings&) const = default;
};

// The choices of Stream4Settings::KeepStats besides "" (not set).
inline constexpr std::array<std::string_view, 3> kKeepStatsChoices = {"disabled", "binary", "machine"};

// The stream4 line and the stream4_reassemble line.
struct Stream4Settings {
    bool Enabled = false;  // governs both lines
    bool Stateful = false; // written as noinspect when false
    bool DetectScans = false;
    bool DetectStateProblems = false;
    bool DisableEvasionAlerts = false;
    bool MidstreamDropAlerts = false;
    bool EnforceState = false;
    std::string KeepStats; // "", "disabled", "binary" or "machine"
    std::string Timeout = std::string(kDefaultValueText);
    std::string MemCap = std::string(kDefaultValueText);
    std::string TTLLimit = std::string(kDefaultValueText);
    bool ClientReassembly = false;
    bool ServerReassembly = false;
    bool ReassemblyAlerts = false; // written as noalerts when false
    std::string ReassemblyPorts = std::string(kDefaultValueText);
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;           // of the stream4 line
    std::vector<std::string> ReassemblyExtra; // of the stream4_reassemble line
    bool operator==(const Stream4Settings&) const = default;
};

struct TelnetDecodeSettings {
    bool Enabled = false;
    std::string Ports;
    bool operator==(const TelnetDecodeSettings&) const = default;
};

struct RpcDecodeSettings {
    bool Enabled = false;
    std::string Ports; // space-separated port numbers
    bool AlertFragments = false;
    bool NoAlertMultipleRequests = false;
    bool NoAlertLargeFragments = false;
    bool NoAlertIncomplete = false;
    bool operator==(const RpcDecodeSettings&) const = default;
};

struct PerfMonitorSettings {
    bool Enabled = false;
    std::string PacketCount; // pktcnt
    std::string File;
    std::string Time;
    bool Console = false;
    bool Events = false;
    bool Max = false;
    bool Flow = false;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const PerfMonitorSettings&) const = default;
};

struct ConversationSettings {
    bool Enabled = false;
    std::string AllowedIpProtocols; // protocol numbers, space-separated
    std::string Timeout;
    std::string MaxConversations;
    bool AlertOddProtocols = false;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const ConversationSettings&) const = default;
};

struct Portscan2Settings {
    bool Enabled = false;
    std::string ScannersMax;
    std::string TargetsMax;
    std::string TargetLimit;
    std::string PortLimit;
    std::string Timeout;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const Portscan2Settings&) const = default;
};

struct ArpSpoofHost {
    std::string IP;
    std::string MAC;
    bool operator==(const ArpSpoofHost&) const = default;
};

struct ArpSpoofSettings {
    bool Enabled = false;
    bool Unicast = false; // written as -unicast
    std::vector<ArpSpoofHost> Hosts;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const ArpSpoofSettings&) const = default;
};

// The classic preprocessors, one record each (flow-based ones are in FlowPreprocessors.h).
struct PreprocessorSettings {
    PortscanSettings Portscan;
    PortscanIgnoreSettings PortscanIgnore;
    Frag2Settings Frag2;
    Stream4Settings Stream4;
    TelnetDecodeSettings TelnetDecode;
    RpcDecodeSettings RpcDecode;
    PerfMonitorSettings PerfMonitor;
    bool BackOrifice = false;
    std::string BackOrificeOptions; // the bo line's options, kept as they stand
    ConversationSettings Conversation;
    Portscan2Settings Portscan2;
    ArpSpoofSettings ArpSpoof;
    bool operator==(const PreprocessorSettings&) const = default;
};

// Switches portscan2 and, when it goes from off to on, conversation with it (portscan2 needs it).
// Returns true when conversation was switched on by this call, so a page can log that too.
bool SetPortscan2Enabled(PreprocessorSettings& pre, bool on);

// Text helpers shared by the module reading rules and line builders.
namespace modtext {

// Everything after the first colon; "" when there is none.
std::string AfterFirstColon(std::string_view line);
// The options of a module line: everything after the keyword's colon of the logical line. The
// logical line keeps options continued onto further physical lines, and nothing is cut at a later
// colon (Windows paths, MAC addresses, host:port).
std::string OptionText(const ModuleLine& line);
// Token n counted from 1, or nullptr when the line is shorter.
const std::string* TokenAt(const std::vector<std::string>& tokens, size_t n);
// Sets field to the listed form of value when value is one of choices (letter case ignored).
bool SetChoice(std::string& field, std::string_view value, std::span<const std::string_view> choices);
// True for a commented-out line meeting a module that an active line has already switched on. Such
// a line (a sample left in a hand-made file, an old setting) is passed over, so it cannot switch
// the module off or replace its options; files this program writes hold one line per module.
bool KeepsActive(const ModuleLine& line, bool active);
// True when s is empty or holds only spaces.
bool IsBlank(std::string_view s);
// "#" when on is false: the marker of a switched-off setting.
inline const char* Disabled(bool on) {
    return on ? "" : "#";
}

} // namespace modtext

} // namespace bw
