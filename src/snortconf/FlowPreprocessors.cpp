/*
 * Reads the flow, flow-portscan and sfportscan preprocessor lines into cfg.Flow and writes them
 * back. kRows maps each line's keyword to its reader. Each reader returns early when KeepsActive
 * says so and lets ResetOnFirst handle the settings. It stores the options it knows through
 * member-pointer tables and keeps every other option, as text, in the settings' Extra list. The
 * writers walk the same tables in order, then append Extra, so unknown options come back after the
 * known ones; nothing is written when no option is set.
 */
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

// The writing order of the flow options; when read, each takes the single next word as its value.
constexpr FlowOption kFlowOptions[] = {
    {"memcap", &FlowTableSettings::Memcap},
    {"rows", &FlowTableSettings::Rows},
    {"stats_interval", &FlowTableSettings::StatsInterval},
    {"hash", &FlowTableSettings::Hash},
};

void ReadFlow(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Flow.Flow.Enabled)) return;
    auto& f = cfg.Flow.Flow;
    ResetOnFirst(f, line);
    auto words = Words(OptionText(line));
    for (size_t i = 0; i < words.size(); ++i) {
        const FlowOption* known = nullptr;
        // A keyword is recognised only when a word follows it: "memcap 10000 rows 4099 foo" sets
        // Memcap and Rows and keeps "foo" in Extra. A trailing "memcap" with nothing after it also
        // goes to Extra.
        if (i + 1 < words.size())
            for (const auto& opt : kFlowOptions)
                if (words[i] == opt.keyword) known = &opt;
        if (known)
            f.*known->field = words[++i];
        else
            f.Extra.push_back(words[i]);
    }
    f.Enabled = line.enabled;
}

void AppendFlow(const FlowTableSettings& f, std::vector<std::string>& out) {
    std::string opts;
    for (const auto& opt : kFlowOptions) {
        std::string v = TrimSpaces(f.*opt.field);
        if (!v.empty()) opts += std::string(" ") + opt.keyword + " " + v;
    }
    for (const auto& word : f.Extra)
        opts += " " + word;
    // Values are trimmed and blank ones skipped. With no option and no extra word, no line is
    // written, even if Enabled is set.
    if (!opts.empty()) out.push_back(Disabled(f.Enabled) + std::string("preprocessor flow:") + opts);
}

// ---- flow-portscan ----

enum class FpKind { Text, Bracketed, Choice };

struct FlowPortscanOption {
    const char* keyword;
    std::string FlowPortscanSettings::*field;
    FpKind kind;
    // The accepted values for a Choice option, empty for the others.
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

// Removes at most one "[" at the front and one "]" at the back, so "[x]" becomes "x"; the writer
// adds the brackets again.
std::string Unbracket(std::string v) {
    if (!v.empty() && v.front() == '[') v.erase(0, 1);
    if (!v.empty() && v.back() == ']') v.pop_back();
    return v;
}

// Returns false for an unknown key, for a tcp-penalties value other than on or off, or for a
// choice SetChoice refuses; the caller then keeps the pair in Extra.
bool ReadFlowPortscanOption(FlowPortscanSettings& fp, const std::string& key, const std::string& value) {
    if (key == "tcp-penalties") {
        if (value != "on" && value != "off") return false;
        fp.TcpPenalties = value == "on";
        return true;
    }
    for (const auto& opt : kFpOptions) {
        if (key != opt.keyword) continue;
        if (opt.kind == FpKind::Bracketed)
            fp.*opt.field = Unbracket(value);
        else if (opt.kind == FpKind::Choice)
            return SetChoice(fp.*opt.field, value, opt.choices);
        else
            fp.*opt.field = value;
        return true;
    }
    return false;
}

void ReadFlowPortscan(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Flow.FlowPortscan.Enabled)) return;
    auto& fp = cfg.Flow.FlowPortscan;
    ResetOnFirst(fp, line);
    // Options are "keyword value" pairs; an unknown pair is kept whole. A commented block joins
    // its lines with the "#" that began each of them.
    std::vector<std::string> words;
    // Dropping the "#" words keeps the pairs aligned: "# server-rows N" reads as the pair
    // server-rows, N.
    for (auto& w : Words(OptionText(line)))
        if (w != "#") words.push_back(std::move(w));
    for (size_t i = 0; i < words.size(); i += 2) {
        // A word left over at the end has no value and is kept alone.
        if (i + 1 == words.size()) {
            fp.Extra.push_back(words[i]);
            break;
        }
        if (!ReadFlowPortscanOption(fp, words[i], words[i + 1]))
            fp.Extra.push_back(words[i] + " " + words[i + 1]);
    }
    fp.Enabled = line.enabled;
}

void AppendFlowPortscan(const FlowPortscanSettings& fp, std::vector<std::string>& out) {
    const std::string prefix = fp.Enabled ? "\t" : "\t#";
    std::vector<std::string> options;
    auto add = [&](const std::string& text) { options.push_back(prefix + " " + text); };
    for (const auto& opt : kFpOptions) {
        // tcp-penalties is written only when on, and goes right before alert-mode whether or not
        // alert-mode has a value; a stored off is not written.
        if (fp.TcpPenalties && opt.field == &FlowPortscanSettings::AlertMode) add("tcp-penalties on");
        const std::string& v = fp.*opt.field;
        // Blank options are skipped. Text and bracketed values are trimmed; choice values are
        // written as stored.
        if (IsBlank(v)) continue;
        if (opt.kind == FpKind::Bracketed)
            add(std::string(opt.keyword) + " [" + TrimSpaces(v) + "]");
        else if (opt.kind == FpKind::Choice)
            add(std::string(opt.keyword) + " " + v);
        else
            add(std::string(opt.keyword) + " " + TrimSpaces(v));
    }
    for (const auto& item : fp.Extra)
        add(item);
    if (options.empty()) return;
    // The header line ends in a backslash, and so does each option line but the last, e.g.
    // "preprocessor flow-portscan: \", "\t server-rows N \", "\t server-memcap M". A disabled
    // block puts "#" after each tab.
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

// Words of the value that match a table entry set its flag, and "all" sets every flag of the
// table. Other words set nothing, and this never clears a flag.
void ReadSfFlags(SfPortscanSettings& sf, std::span<const SfFlag> flags, const std::string& value) {
    for (const auto& word : Split(value, ' '))
        for (const auto& f : flags)
            if (word == f.word || word == "all") sf.*f.field = true;
}

// One option of the sfportscan line: "key { value }", or a bare word.
struct SfOption {
    std::string key;
    std::string value;
    bool braced = false;
    std::string text; // as it stood, trimmed
};

// Scans "key { value }" options left to right. The key runs to a blank or "{"; a brace, after any
// blanks, opens a value that ends at the first "}" or at the end of the text. For "proto { tcp udp
// } memcap { 1000 } detect_ack_scans" this gives proto (tcp udp), memcap (1000) and the bare
// detect_ack_scans.
std::vector<SfOption> SfOptions(std::string_view text) {
    std::vector<SfOption> out;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= text.size()) break;
        const size_t start = i;
        SfOption o;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '{')
            ++i;
        o.key = std::string(text.substr(start, i - start));
        skipBlanks();
        if (i < text.size() && text[i] == '{') {
            const size_t close = text.find('}', i);
            const size_t end = close == std::string_view::npos ? text.size() : close;
            o.value = TrimSpaces(text.substr(i + 1, end - i - 1));
            o.braced = true;
            i = close == std::string_view::npos ? text.size() : close + 1;
        }
        o.text = TrimSpaces(text.substr(start, i - start));
        if (!o.text.empty()) out.push_back(std::move(o));
    }
    return out;
}

void ReadSfPortscan(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Flow.SfPortscan.Enabled)) return;
    auto& sf = cfg.Flow.SfPortscan;
    ResetOnFirst(sf, line);
    // Enabled is set before the options, unlike the other readers. A bare option, or an unknown or
    // refused key, is kept in Extra by its text as it stood.
    sf.Enabled = line.enabled;
    for (const SfOption& o : SfOptions(OptionText(line))) {
        bool known = o.braced;
        if (!known) {
            // A bare word (an option without braces) is not one the model holds.
        } else if (o.key == "proto")
            ReadSfFlags(sf, kSfProtocols, o.value);
        else if (o.key == "scan_type")
            ReadSfFlags(sf, kSfScanTypes, o.value);
        else if (o.key == "sense_level")
            known = SetChoice(sf.SenseLevel, o.value, kSenseLevelChoices);
        else {
            known = false;
            for (const auto& t : kSfTexts)
                if (o.key == t.key) {
                    sf.*t.field = o.value;
                    known = true;
                }
        }
        if (!known) sf.Extra.push_back(o.text);
    }
}

// Gives "key { all } " when every flag of the table is set, nothing when none is, and otherwise
// the set words in table order, e.g. "proto { tcp udp } ". The trailing blank separates it from
// what follows.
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
    // Each set text becomes " key { value }" in kSfTexts order, and the extras follow; no line is
    // written when the whole text is empty.
    for (const auto& t : kSfTexts) {
        // The sense level is a choice and is written as stored; the texts are trimmed.
        std::string v = t.field == &SfPortscanSettings::SenseLevel ? sf.*t.field : TrimSpaces(sf.*t.field);
        if (!IsBlank(v)) text += std::string(" ") + t.key + " { " + v + " }";
    }
    for (const auto& item : sf.Extra)
        text += " " + item;
    if (!text.empty()) out.push_back(Disabled(sf.Enabled) + std::string("preprocessor sfportscan: ") + text);
}

// Maps each preprocessor keyword, colon included, to its reader.
constexpr ModuleReadRow kRows[] = {
    {"flow:", ReadFlow},
    {"flow-portscan:", ReadFlowPortscan},
    {"sfportscan:", ReadSfPortscan},
};

} // namespace

std::span<const ModuleReadRow> FlowReadRows() {
    return kRows;
}

// The lines are written in the order flow, flow-portscan, sfportscan; the WriteContext is not used
// here.
void AppendFlowLines(const SnortConfig& cfg, const WriteContext&, std::vector<std::string>& out) {
    AppendFlow(cfg.Flow.Flow, out);
    AppendFlowPortscan(cfg.Flow.FlowPortscan, out);
    AppendSfPortscan(cfg.Flow.SfPortscan, out);
}

} // namespace bw
