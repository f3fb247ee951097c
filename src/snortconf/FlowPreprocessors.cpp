#include "snortconf/FlowPreprocessors.h"

#include "app/TextFile.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SnortConfig.h"

namespace bw {

using namespace modtext;

namespace {

// ---- flow ----

struct FlowOption {
    const char* keyword;
    std::string FlowTableSettings::*field;
};

constexpr FlowOption kFlowOptions[] = {
    {"memcap", &FlowTableSettings::Memcap},
    {"rows", &FlowTableSettings::Rows},
    {"stats_interval", &FlowTableSettings::StatsInterval},
    {"hash", &FlowTableSettings::Hash},
};

void ReadFlow(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Flow.Flow.Enabled)) return;
    auto& f = cfg.Flow.Flow;
    auto words = Split(TrimSpaces(OptionText(line)), ' ');
    for (size_t i = 0; i + 1 < words.size(); ++i)
        for (const auto& opt : kFlowOptions)
            if (words[i] == opt.keyword) f.*opt.field = words[i + 1];
    f.Enabled = line.enabled;
}

void AppendFlow(const FlowTableSettings& f, std::vector<std::string>& out) {
    std::string opts;
    for (const auto& opt : kFlowOptions) {
        std::string v = TrimSpaces(f.*opt.field);
        if (!v.empty()) opts += std::string(" ") + opt.keyword + " " + v;
    }
    if (!opts.empty()) out.push_back(Disabled(f.Enabled) + std::string("preprocessor flow:") + opts);
}

// ---- flow-portscan ----

enum class FpKind { Text, Bracketed, Choice };

struct FlowPortscanOption {
    const char* keyword;
    std::string FlowPortscanSettings::*field;
    FpKind kind;
    std::span<const std::string_view> choices;
};

// In the order the options are written; the switch tcp-penalties, written just before alert-mode,
// is handled on its own.
const FlowPortscanOption kFpOptions[] = {
    {"scoreboard-memcap-talker", &FlowPortscanSettings::ScoreboardMemcapTalker, FpKind::Text, {}},
    {"scoreboard-rows-talker", &FlowPortscanSettings::ScoreboardRowsTalker, FpKind::Text, {}},
    {"scoreboard-rows-scanner", &FlowPortscanSettings::ScoreboardRowsScanner, FpKind::Text, {}},
    {"scoreboard-memcap-scanner", &FlowPortscanSettings::ScoreboardMemcapScanner, FpKind::Text, {}},
    {"scanner-fixed-threshold", &FlowPortscanSettings::ScannerFixedThreshold, FpKind::Text, {}},
    {"scanner-sliding-threshold", &FlowPortscanSettings::ScannerSlidingThreshold, FpKind::Text, {}},
    {"scanner-fixed-window", &FlowPortscanSettings::ScannerFixedWindow, FpKind::Text, {}},
    {"scanner-sliding-window", &FlowPortscanSettings::ScannerSlidingWindow, FpKind::Text, {}},
    {"scanner-sliding-scale-factor", &FlowPortscanSettings::ScannerSlidingScaleFactor, FpKind::Text, {}},
    {"talker-fixed-threshold", &FlowPortscanSettings::TalkerFixedThreshold, FpKind::Text, {}},
    {"talker-sliding-threshold", &FlowPortscanSettings::TalkerSlidingThreshold, FpKind::Text, {}},
    {"talker-fixed-window", &FlowPortscanSettings::TalkerFixedWindow, FpKind::Text, {}},
    {"talker-sliding-window", &FlowPortscanSettings::TalkerSlidingWindow, FpKind::Text, {}},
    {"talker-sliding-scale-factor", &FlowPortscanSettings::TalkerSlidingScaleFactor, FpKind::Text, {}},
    {"server-memcap", &FlowPortscanSettings::ServerMemcap, FpKind::Text, {}},
    {"server-rows", &FlowPortscanSettings::ServerRows, FpKind::Text, {}},
    {"server-watchnet", &FlowPortscanSettings::ServerWatchnet, FpKind::Bracketed, {}},
    {"server-learning-time", &FlowPortscanSettings::ServerLearningTime, FpKind::Text, {}},
    {"server-ignore-limit", &FlowPortscanSettings::ServerIgnoreLimit, FpKind::Text, {}},
    {"server-scanner-limit", &FlowPortscanSettings::ServerScannerLimit, FpKind::Text, {}},
    {"unique-memcap", &FlowPortscanSettings::UniqueMemcap, FpKind::Text, {}},
    {"unique-rows", &FlowPortscanSettings::UniqueRows, FpKind::Text, {}},
    {"src-ignore-net", &FlowPortscanSettings::SrcIgnoreNet, FpKind::Bracketed, {}},
    {"dst-ignore-net", &FlowPortscanSettings::DstIgnoreNet, FpKind::Bracketed, {}},
    {"alert-mode", &FlowPortscanSettings::AlertMode, FpKind::Choice, kFlowAlertModeChoices},
    {"output-mode", &FlowPortscanSettings::OutputMode, FpKind::Choice, kFlowOutputModeChoices},
};

std::string Unbracket(std::string v) {
    if (!v.empty() && v.front() == '[') v.erase(0, 1);
    if (!v.empty() && v.back() == ']') v.pop_back();
    return v;
}

void ReadFlowPortscan(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Flow.FlowPortscan.Enabled)) return;
    auto& fp = cfg.Flow.FlowPortscan;
    auto words = Split(TrimSpaces(OptionText(line)), ' ');
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string& key = words[i];
        const std::string& value = words[i + 1];
        if (key == "tcp-penalties") {
            if (value == "on") fp.TcpPenalties = true;
            continue;
        }
        for (const auto& opt : kFpOptions) {
            if (key != opt.keyword) continue;
            if (opt.kind == FpKind::Bracketed)
                fp.*opt.field = Unbracket(value);
            else if (opt.kind == FpKind::Choice)
                SetChoice(fp.*opt.field, value, opt.choices);
            else
                fp.*opt.field = value;
        }
    }
    fp.Enabled = line.enabled;
}

void AppendFlowPortscan(const FlowPortscanSettings& fp, std::vector<std::string>& out) {
    const std::string prefix = fp.Enabled ? "\t" : "\t#";
    std::vector<std::string> options;
    auto add = [&](const std::string& text) { options.push_back(prefix + " " + text); };
    for (const auto& opt : kFpOptions) {
        if (fp.TcpPenalties && opt.field == &FlowPortscanSettings::AlertMode) add("tcp-penalties on");
        const std::string& v = fp.*opt.field;
        if (IsBlank(v)) continue;
        if (opt.kind == FpKind::Bracketed)
            add(std::string(opt.keyword) + " [" + TrimSpaces(v) + "]");
        else if (opt.kind == FpKind::Choice)
            add(std::string(opt.keyword) + " " + v);
        else
            add(std::string(opt.keyword) + " " + TrimSpaces(v));
    }
    if (options.empty()) return;
    out.push_back(Disabled(fp.Enabled) + std::string("preprocessor flow-portscan: \\"));
    for (size_t i = 0; i < options.size(); ++i)
        out.push_back(options[i] + (i + 1 < options.size() ? " \\" : ""));
}

// ---- sfportscan ----

struct SfFlag {
    const char* word;
    bool SfPortscanSettings::*field;
};

// In the order they are written.
constexpr SfFlag kSfProtocols[] = {
    {"ip_proto", &SfPortscanSettings::ProtoIP},
    {"icmp", &SfPortscanSettings::ProtoICMP},
    {"tcp", &SfPortscanSettings::ProtoTCP},
    {"udp", &SfPortscanSettings::ProtoUDP},
};
constexpr SfFlag kSfScanTypes[] = {
    {"portscan", &SfPortscanSettings::ScanPortscan},
    {"portsweep", &SfPortscanSettings::ScanPortSweep},
    {"decoy_portscan", &SfPortscanSettings::ScanDecoy},
    {"distributed_portscan", &SfPortscanSettings::ScanDistributed},
};

struct SfText {
    const char* key;
    std::string SfPortscanSettings::*field;
};

// In the order they are written.
constexpr SfText kSfTexts[] = {
    {"memcap", &SfPortscanSettings::Memcap},
    {"sense_level", &SfPortscanSettings::SenseLevel},
    {"ignore_scanners", &SfPortscanSettings::IgnoreScanners},
    {"ignore_scanned", &SfPortscanSettings::IgnoreScanned},
    {"logfile", &SfPortscanSettings::Logfile},
    {"watch_ip", &SfPortscanSettings::WatchIp},
};

void ReadSfFlags(SfPortscanSettings& sf, std::span<const SfFlag> flags, const std::string& value) {
    for (const auto& word : Split(value, ' '))
        for (const auto& f : flags)
            if (word == f.word || word == "all") sf.*f.field = true;
}

void ReadSfPortscan(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Flow.SfPortscan.Enabled)) return;
    auto& sf = cfg.Flow.SfPortscan;
    sf.Enabled = line.enabled;
    for (const auto& piece : Split(TrimSpaces(OptionText(line)), '}')) {
        std::string p = TrimSpaces(piece);
        size_t brace = p.find('{');
        if (brace == std::string::npos) continue;
        std::string key = TrimSpaces(p.substr(0, brace));
        std::string value = TrimSpaces(p.substr(brace + 1));
        if (key == "proto")
            ReadSfFlags(sf, kSfProtocols, value);
        else if (key == "scan_type")
            ReadSfFlags(sf, kSfScanTypes, value);
        else if (key == "sense_level")
            SetChoice(sf.SenseLevel, value, kSenseLevelChoices);
        else
            for (const auto& t : kSfTexts)
                if (key == t.key) sf.*t.field = value;
    }
}

std::string SfFlagsText(const SfPortscanSettings& sf, std::span<const SfFlag> flags, const char* key) {
    std::string words;
    bool all = true;
    for (const auto& f : flags) {
        if (sf.*f.field)
            words += std::string(f.word) + " ";
        else
            all = false;
    }
    if (all) return std::string(key) + " { all } ";
    if (words.empty()) return {};
    return std::string(key) + " { " + words + "} ";
}

void AppendSfPortscan(const SfPortscanSettings& sf, std::vector<std::string>& out) {
    std::string text = SfFlagsText(sf, kSfProtocols, "proto") + SfFlagsText(sf, kSfScanTypes, "scan_type");
    for (const auto& t : kSfTexts) {
        // The sense level is a choice and is written as stored; the texts are trimmed.
        std::string v = t.field == &SfPortscanSettings::SenseLevel ? sf.*t.field : TrimSpaces(sf.*t.field);
        if (!IsBlank(v)) text += std::string(" ") + t.key + " { " + v + " }";
    }
    if (!text.empty()) out.push_back(Disabled(sf.Enabled) + std::string("preprocessor sfportscan: ") + text);
}

constexpr ModuleReadRow kRows[] = {
    {"flow:", ReadFlow},
    {"flow-portscan:", ReadFlowPortscan},
    {"sfportscan:", ReadSfPortscan},
};

} // namespace

std::span<const ModuleReadRow> FlowReadRows() {
    return kRows;
}

void AppendFlowLines(const SnortConfig& cfg, const WriteContext&, std::vector<std::string>& out) {
    AppendFlow(cfg.Flow.Flow, out);
    AppendFlowPortscan(cfg.Flow.FlowPortscan, out);
    AppendSfPortscan(cfg.Flow.SfPortscan, out);
}

} // namespace bw
