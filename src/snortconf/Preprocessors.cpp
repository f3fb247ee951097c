/*
 * Reads snort.conf preprocessor lines for portscan, frag2, stream4, telnet_decode, rpc_decode,
 * perfmonitor, bo, conversation, portscan2 and arpspoof into PreprocessorSettings, and writes them
 * back as lines. kRows maps each keyword to a reader. Where a module appears both bare and with a
 * colon, the colon reader calls the bare reader first and then parses the comma- or
 * space-separated options. Every reader first tests KeepsActive against the module's current
 * enabled state. Options the model does not know are kept in Extra lists and written after the
 * known ones. AppendPreprocessorLines writes the modules in a fixed order.
 */
#include "snortconf/Preprocessors.h"

#include "app/TextFile.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SnortConfig.h"

namespace bw {

using namespace modtext;

// Switching portscan2 from off to on also switches conversation on, and only then is true returned
// so the caller can report it. Example: off to on with conversation off returns true; on to on, or
// any switch off, returns false.
bool SetPortscan2Enabled(PreprocessorSettings& pre, bool on) {
    bool wasOn = pre.Portscan2.Enabled;
    pre.Portscan2.Enabled = on;
    if (on && !wasOn && !pre.Conversation.Enabled) {
        pre.Conversation.Enabled = true;
        return true;
    }
    return false;
}

namespace {

std::string Options(const ModuleLine& line) {
    return TrimSpaces(OptionText(line));
}

// The comma-separated items of a module's options, each trimmed.
std::vector<std::string> Items(const ModuleLine& line) {
    std::vector<std::string> items;
    std::string text = Options(line);
    // Empty text returns no items without being split.
    if (text.empty()) return items;
    for (auto& item : Split(text, ','))
        items.push_back(TrimSpaces(item));
    return items;
}

// A null value leaves the field's current text in place.
void SetIf(std::string& field, const std::string* value) {
    if (value) field = *value;
}

const std::string* Second(const std::vector<std::string>& words) {
    return TokenAt(words, 2);
}

// Keeps the value's own text; blank and "<default>" mean "not set" for the writer.
bool IsBlankOrDefault(const std::string& v) {
    return IsBlank(v) || v == kDefaultValueText;
}

void ReadPortscan(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Portscan.Enabled)) return;
    auto& ps = cfg.Pre.Portscan;
    ResetOnFirst(ps, line);
    // Fields are read by TokenAt positions 3 to 6 in order: network, ports, interval and log file.
    // A missing position leaves its field unchanged.
    SetIf(ps.ScanIP, TokenAt(line.tokens, 3));
    SetIf(ps.ScanPorts, TokenAt(line.tokens, 4));
    SetIf(ps.ScanInterval, TokenAt(line.tokens, 5));
    SetIf(ps.ScanLogfile, TokenAt(line.tokens, 6));
    // Tokens of line.tokens from index 6 onward are kept in Extra, and empty tokens from doubled
    // spaces are skipped.
    for (size_t i = 6; i < line.tokens.size(); ++i)
        if (!line.tokens[i].empty()) ps.Extra.push_back(line.tokens[i]);
    ps.Enabled = line.enabled;
}

void ReadIgnoreHosts(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.PortscanIgnore.Enabled)) return;
    ResetOnFirst(cfg.Pre.PortscanIgnore, line);
    // The host text after leading spaces is kept as one string. Both ignorehosts keywords fill the
    // same settings.
    cfg.Pre.PortscanIgnore.Hosts = std::string(TrimLeftView(OptionText(line), kSpaces));
    cfg.Pre.PortscanIgnore.Enabled = line.enabled;
}

void ReadFrag2Bare(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Frag2.Enabled)) return;
    ResetOnFirst(cfg.Pre.Frag2, line);
    cfg.Pre.Frag2.Enabled = line.enabled;
}

// Sets a "keyword value" option; false when the item has no value, so it is kept as it stands.
bool SetSecond(std::string& field, const std::vector<std::string>& words) {
    const std::string* value = Second(words);
    if (!value) return false;
    field = *value;
    return true;
}

void ReadFrag2(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Frag2.Enabled)) return;
    // ReadFrag2Bare applies the reset and the enabled state before any option is read.
    ReadFrag2Bare(cfg, line);
    auto& f = cfg.Pre.Frag2;
    for (const auto& item : Items(line)) {
        if (item.empty()) continue;
        auto words = Split(item, ' ');
        // Keys are matched after lowercasing, while values and Extra keep the item's own case.
        std::string key = ToLowerAscii(words[0]);
        bool known = true;
        if (key == "memcap")
            known = SetSecond(f.MemCap, words);
        else if (key == "timeout")
            known = SetSecond(f.Timeout, words);
        else if (key == "ttl_limit")
            known = SetSecond(f.TTLLimit, words);
        else if (key == "min_ttl")
            known = SetSecond(f.MinTTL, words);
        else if (key == "detect_state_problems" && words.size() == 1)
            f.DetectStateProblems = true;
        else
            known = false;
        // Unknown keys, and known keys with no value such as a lone "memcap", are kept verbatim.
        if (!known) f.Extra.push_back(item);
    }
}

void ReadStream4Bare(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Stream4.Enabled)) return;
    ResetOnFirst(cfg.Pre.Stream4, line);
    cfg.Pre.Stream4.Enabled = line.enabled;
    // Stateful starts true for every stream4 line; only a noinspect option clears it.
    cfg.Pre.Stream4.Stateful = true;
}

void ReadStream4(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Stream4.Enabled)) return;
    ReadStream4Bare(cfg, line);
    auto& s = cfg.Pre.Stream4;
    for (const auto& raw : Items(line)) {
        if (raw.empty()) continue;
        // Items are compared lowercased. Values are split again from raw so they keep their case,
        // and Extra stores the raw item.
        std::string item = ToLowerAscii(raw);
        auto words = Split(item, ' ');
        bool known = true;
        if (item == "noinspect")
            s.Stateful = false;
        else if (words[0] == "keepstats")
            known = words.size() == 2 && SetChoice(s.KeepStats, words[1], kKeepStatsChoices);
        else if (item == "detect_scans")
            s.DetectScans = true;
        else if (item == "detect_state_problems")
            s.DetectStateProblems = true;
        else if (item == "disable_evasion_alerts")
            s.DisableEvasionAlerts = true;
        else if (item == "midstream_drop_alerts")
            s.MidstreamDropAlerts = true;
        else if (item == "enforce_state")
            s.EnforceState = true;
        else if (words[0] == "timeout")
            known = SetSecond(s.Timeout, Split(raw, ' '));
        else if (words[0] == "memcap")
            known = SetSecond(s.MemCap, Split(raw, ' '));
        else if (words[0] == "ttl_limit")
            known = SetSecond(s.TTLLimit, Split(raw, ' '));
        else
            known = false;
        if (!known) s.Extra.push_back(raw);
    }
}

void ReadReassembleBare(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Stream4.Enabled)) return;
    ResetOnFirst(cfg.Pre.Stream4, line);
    auto& s = cfg.Pre.Stream4;
    // A bare stream4_reassemble line means both directions with alerts, and the options below
    // narrow that.
    s.ClientReassembly = s.ServerReassembly = s.ReassemblyAlerts = true;
}

void ReadReassemble(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Stream4.Enabled)) return;
    ReadReassembleBare(cfg, line);
    auto& s = cfg.Pre.Stream4;
    for (const auto& raw : Items(line)) {
        if (raw.empty()) continue;
        std::string item = ToLowerAscii(raw);
        // Later items win: "clientonly, both" ends with both directions on.
        if (item == "both")
            s.ClientReassembly = s.ServerReassembly = true;
        else if (item == "clientonly") {
            s.ClientReassembly = true;
            s.ServerReassembly = false;
        } else if (item == "serveronly") {
            s.ClientReassembly = false;
            s.ServerReassembly = true;
        } else if (item == "noalerts")
            s.ReassemblyAlerts = false;
        else if (item.starts_with("ports ") && !IsBlank(item.substr(6)))
            s.ReassemblyPorts = TrimSpaces(item.substr(6));
        else
            s.ReassemblyExtra.push_back(raw);
    }
}

void ReadTelnetBare(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.TelnetDecode.Enabled)) return;
    ResetOnFirst(cfg.Pre.TelnetDecode, line);
    cfg.Pre.TelnetDecode.Enabled = line.enabled;
}

void ReadTelnet(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.TelnetDecode.Enabled)) return;
    ReadTelnetBare(cfg, line);
    // The whole trimmed option text is the port list.
    cfg.Pre.TelnetDecode.Ports = Options(line);
}

void ReadRpcDecode(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.RpcDecode.Enabled)) return;
    auto& r = cfg.Pre.RpcDecode;
    ResetOnFirst(r, line);
    // Flags are matched lowercased. Any other word is appended to Ports after a space, so port
    // numbers and unknown words share that field.
    for (const auto& word : Words(Options(line))) {
        std::string key = ToLowerAscii(word);
        if (key == "alert_fragments")
            r.AlertFragments = true;
        else if (key == "no_alert_multiple_requests")
            r.NoAlertMultipleRequests = true;
        else if (key == "no_alert_large_fragments")
            r.NoAlertLargeFragments = true;
        else if (key == "no_alert_incomplete")
            r.NoAlertIncomplete = true;
        else
            r.Ports += (r.Ports.empty() ? "" : " ") + word;
    }
    r.Enabled = line.enabled;
}

void ReadPerfMonitor(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.PerfMonitor.Enabled)) return;
    auto& p = cfg.Pre.PerfMonitor;
    ResetOnFirst(p, line);
    auto words = Words(Options(line));
    // file, pktcnt and time take the next word only when one exists, so a trailing "file" goes to
    // Extra. Example: "time 60 file /tmp/p flow" sets Time "60", File "/tmp/p" and Flow.
    for (size_t i = 0; i < words.size(); ++i) {
        std::string key = ToLowerAscii(words[i]);
        const bool hasNext = i + 1 < words.size();
        if (key == "flow")
            p.Flow = true;
        else if (key == "events")
            p.Events = true;
        else if (key == "max")
            p.Max = true;
        else if (key == "console")
            p.Console = true;
        else if (hasNext && key == "file")
            p.File = words[++i];
        else if (hasNext && key == "pktcnt")
            p.PacketCount = words[++i];
        else if (hasNext && key == "time")
            p.Time = words[++i];
        else
            p.Extra.push_back(words[i]);
    }
    p.Enabled = line.enabled;
}

void ReadBackOrifice(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.BackOrifice)) return;
    // Options are cleared only on the first line and replaced only by non-empty text, so a later
    // bare "bo" keeps earlier options.
    if (line.first) cfg.Pre.BackOrificeOptions.clear();
    cfg.Pre.BackOrifice = line.enabled;
    if (std::string options = Options(line); !options.empty()) cfg.Pre.BackOrificeOptions = options;
}

void ReadConversationBare(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Conversation.Enabled)) return;
    ResetOnFirst(cfg.Pre.Conversation, line);
    cfg.Pre.Conversation.Enabled = line.enabled;
}

void ReadConversation(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Conversation.Enabled)) return;
    ReadConversationBare(cfg, line);
    auto& c = cfg.Pre.Conversation;
    for (const auto& item : Items(line)) {
        if (item.empty()) continue;
        auto words = Split(item, ' ');
        std::string key = ToLowerAscii(words[0]);
        bool known = true;
        // allowed_ip_protocols keeps everything after the keyword: "allowed_ip_protocols 1 6 17"
        // gives "1 6 17".
        if (key == "allowed_ip_protocols")
            c.AllowedIpProtocols = TrimSpaces(item.substr(key.size()));
        else if (key == "timeout")
            known = SetSecond(c.Timeout, words);
        else if (key == "max_conversations")
            known = SetSecond(c.MaxConversations, words);
        else if (key == "alert_odd_protocols" && words.size() == 1)
            c.AlertOddProtocols = true;
        else
            known = false;
        if (!known) c.Extra.push_back(item);
    }
}

void ReadPortscan2Bare(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Portscan2.Enabled)) return;
    ResetOnFirst(cfg.Pre.Portscan2, line);
    // Enabling goes through SetPortscan2Enabled, so a line that turns portscan2 on can also turn
    // conversation on.
    SetPortscan2Enabled(cfg.Pre, line.enabled);
}

void ReadPortscan2(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.Portscan2.Enabled)) return;
    ReadPortscan2Bare(cfg, line);
    auto& p = cfg.Pre.Portscan2;
    for (const auto& item : Items(line)) {
        if (item.empty()) continue;
        auto words = Split(item, ' ');
        std::string key = ToLowerAscii(words[0]);
        // known starts false here, so an unlisted key falls through to Extra without a final else.
        bool known = false;
        if (key == "scanners_max")
            known = SetSecond(p.ScannersMax, words);
        else if (key == "targets_max")
            known = SetSecond(p.TargetsMax, words);
        else if (key == "target_limit")
            known = SetSecond(p.TargetLimit, words);
        else if (key == "port_limit")
            known = SetSecond(p.PortLimit, words);
        else if (key == "timeout")
            known = SetSecond(p.Timeout, words);
        if (!known) p.Extra.push_back(item);
    }
}

void ReadArpSpoofBare(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.ArpSpoof.Enabled)) return;
    ResetOnFirst(cfg.Pre.ArpSpoof, line);
    cfg.Pre.ArpSpoof.Enabled = line.enabled;
}

void ReadArpSpoof(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.ArpSpoof.Enabled)) return;
    ReadArpSpoofBare(cfg, line);
    for (const auto& word : Words(Options(line))) {
        // Only the exact, case-sensitive "-unicast" is recognised; every other word goes to Extra.
        if (word == "-unicast")
            cfg.Pre.ArpSpoof.Unicast = true;
        else
            cfg.Pre.ArpSpoof.Extra.push_back(word);
    }
}

void ReadArpSpoofHost(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Pre.ArpSpoof.Enabled)) return;
    ResetOnFirst(cfg.Pre.ArpSpoof, line);
    auto words = Words(Options(line));
    // An empty host line adds nothing, and a host given with one word gets an empty MAC. This
    // reader does not set Enabled.
    if (words.empty()) return;
    cfg.Pre.ArpSpoof.Hosts.push_back({words[0], words.size() > 1 ? words[1] : std::string()});
}

// Both "bo" and "bo:" use ReadBackOrifice, and both ignorehosts keywords use ReadIgnoreHosts. The
// other bare keywords map to their modules' bare readers.
constexpr ModuleReadRow kRows[] = {
    {"portscan:", ReadPortscan},
    {"portscan-ignorehosts:", ReadIgnoreHosts},
    {"portscan2-ignorehosts:", ReadIgnoreHosts},
    {"portscan2", ReadPortscan2Bare},
    {"portscan2:", ReadPortscan2},
    {"frag2", ReadFrag2Bare},
    {"frag2:", ReadFrag2},
    {"stream4", ReadStream4Bare},
    {"stream4:", ReadStream4},
    {"stream4_reassemble", ReadReassembleBare, "stream4"},
    {"stream4_reassemble:", ReadReassemble, "stream4"},
    {"telnet_decode", ReadTelnetBare},
    {"telnet_decode:", ReadTelnet},
    {"rpc_decode:", ReadRpcDecode},
    {"perfmonitor:", ReadPerfMonitor},
    {"conversation", ReadConversationBare},
    {"conversation:", ReadConversation},
    {"arpspoof", ReadArpSpoofBare},
    {"arpspoof:", ReadArpSpoof},
    {"arpspoof_detect_host:", ReadArpSpoofHost, "arpspoof"},
    {"bo", ReadBackOrifice},
    {"bo:", ReadBackOrifice},
};

// Adds " keyword value" when the value is set.
void AddValue(OptionList& list, const char* keyword, const std::string& value) {
    if (!IsBlankOrDefault(value)) list.add(keyword, value);
}

void AddExtra(OptionList& list, const std::vector<std::string>& extra) {
    for (const auto& item : extra)
        list.add(item);
}

// " word" for each option of a space-separated list.
std::string SpacedExtra(const std::vector<std::string>& extra) {
    // Example: {"a", "b"} gives " a b", and an empty list gives "".
    std::string text;
    for (const auto& word : extra)
        text += " " + word;
    return text;
}

void AppendPortscan(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& ps = pre.Portscan;
    // No line is written without a network. Fields are joined with single spaces in positional
    // order, so an empty middle field leaves a double space.
    if (ps.ScanIP.empty()) return;
    out.push_back(Disabled(ps.Enabled) + std::string("preprocessor portscan: ") + ps.ScanIP + " " +
                  ps.ScanPorts + " " + ps.ScanInterval + " " + ps.ScanLogfile + SpacedExtra(ps.Extra));
}

void AppendIgnoreHosts(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& ig = pre.PortscanIgnore;
    if (ig.Hosts.empty()) return;
    // The keyword depends on whether portscan2 is enabled, not on which keyword was read.
    const char* keyword = pre.Portscan2.Enabled ? "preprocessor portscan2-ignorehosts: "
                                                : "preprocessor portscan-ignorehosts: ";
    out.push_back(Disabled(ig.Enabled) + std::string(keyword) + ig.Hosts);
}

void AppendFrag2(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& f = pre.Frag2;
    // Frag2 is left out only when it is disabled and both timeout and memcap still hold the
    // default text. In every other case a line is written.
    if (!f.Enabled && f.Timeout == kDefaultValueText && f.MemCap == kDefaultValueText) return;
    OptionList list(Disabled(f.Enabled) + std::string("preprocessor frag2:"));
    AddValue(list, "timeout", f.Timeout);
    AddValue(list, "memcap", f.MemCap);
    AddValue(list, "min_ttl", f.MinTTL);
    AddValue(list, "ttl_limit", f.TTLLimit);
    if (f.DetectStateProblems) list.add("detect_state_problems");
    AddExtra(list, f.Extra);
    out.push_back(list.finish());
}

void AppendStream4(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& s = pre.Stream4;
    // Both stream4 lines share one prefix from Stream4.Enabled and are always written.
    std::string d = Disabled(s.Enabled);
    OptionList main(d + "preprocessor stream4:");
    if (s.DetectScans) main.add("detect_scans");
    if (s.MidstreamDropAlerts) main.add("midstream_drop_alerts");
    if (s.EnforceState) main.add("enforce_state");
    if (s.DetectStateProblems) main.add("detect_state_problems");
    if (s.DisableEvasionAlerts) main.add("disable_evasion_alerts");
    if (!s.Stateful) main.add("noinspect");
    // An empty or "disabled" keepstats writes nothing.
    if (!s.KeepStats.empty() && s.KeepStats != "disabled") main.add("keepstats", s.KeepStats);
    AddValue(main, "timeout", s.Timeout);
    AddValue(main, "memcap", s.MemCap);
    AddValue(main, "ttl_limit", s.TTLLimit);
    AddExtra(main, s.Extra);
    out.push_back(main.finish());

    OptionList re(d + "preprocessor stream4_reassemble:");
    // No direction word is written when both directions are on or both are off. A reassemble line
    // without one reads back as both on.
    if (s.ClientReassembly && !s.ServerReassembly) re.add("clientonly");
    if (!s.ClientReassembly && s.ServerReassembly) re.add("serveronly");
    if (!s.ReassemblyAlerts) re.add("noalerts");
    AddValue(re, "ports", s.ReassemblyPorts);
    AddExtra(re, s.ReassemblyExtra);
    out.push_back(re.finish());
}

void AppendTelnet(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& t = pre.TelnetDecode;
    // Written only when enabled, with no disabled prefix. Empty ports give the bare form.
    if (!t.Enabled) return;
    std::string ports = TrimSpaces(t.Ports);
    out.push_back(ports.empty() ? "preprocessor telnet_decode" : "preprocessor telnet_decode: " + ports);
}

void AppendRpcDecode(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& r = pre.RpcDecode;
    // Without ports nothing is written. The flags follow the ports in fixed order.
    if (r.Ports.empty()) return;
    std::string line = Disabled(r.Enabled) + std::string("preprocessor rpc_decode: ") + r.Ports;
    if (r.AlertFragments) line += " alert_fragments";
    if (r.NoAlertMultipleRequests) line += " no_alert_multiple_requests";
    if (r.NoAlertLargeFragments) line += " no_alert_large_fragments";
    if (r.NoAlertIncomplete) line += " no_alert_incomplete";
    out.push_back(std::move(line));
}

void AppendPerfMonitor(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& p = pre.PerfMonitor;
    std::string opts;
    // Values are trimmed, and blank ones are left out.
    auto value = [&](const char* keyword, const std::string& v) {
        std::string t = TrimSpaces(v);
        if (!t.empty()) opts += std::string(" ") + keyword + " " + t;
    };
    value("pktcnt", p.PacketCount);
    value("file", p.File);
    value("time", p.Time);
    if (p.Console) opts += " console";
    if (p.Events) opts += " events";
    if (p.Max) opts += " max";
    if (p.Flow) opts += " flow";
    opts += SpacedExtra(p.Extra);
    // With no option at all nothing is written, even when the module is enabled.
    if (opts.empty()) return;
    out.push_back(Disabled(p.Enabled) + std::string("preprocessor perfmonitor:") + opts);
}

void AppendBackOrifice(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    // Written only when on, with no disabled prefix; the bare form is used when the options are
    // blank.
    if (!pre.BackOrifice) return;
    const std::string options = TrimSpaces(pre.BackOrificeOptions);
    out.push_back(options.empty() ? "preprocessor bo" : "preprocessor bo: " + options);
}

void AppendConversation(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& c = pre.Conversation;
    // The conversation line is always written, carrying the Disabled prefix for its state, even
    // with no options.
    OptionList list(Disabled(c.Enabled) + std::string("preprocessor conversation:"));
    auto value = [&](const char* keyword, const std::string& v) {
        std::string t = TrimSpaces(v);
        if (!t.empty()) list.add(keyword, t);
    };
    value("allowed_ip_protocols", c.AllowedIpProtocols);
    value("timeout", c.Timeout);
    value("max_conversations", c.MaxConversations);
    if (c.AlertOddProtocols) list.add("alert_odd_protocols");
    AddExtra(list, c.Extra);
    out.push_back(list.finish());
}

void AppendPortscan2(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& p = pre.Portscan2;
    OptionList list(Disabled(p.Enabled) + std::string("preprocessor portscan2:"));
    auto value = [&](const char* keyword, const std::string& v) {
        std::string t = TrimSpaces(v);
        if (!t.empty()) list.add(keyword, t);
    };
    value("scanners_max", p.ScannersMax);
    value("targets_max", p.TargetsMax);
    value("target_limit", p.TargetLimit);
    value("port_limit", p.PortLimit);
    value("timeout", p.Timeout);
    AddExtra(list, p.Extra);
    out.push_back(list.finish());
}

void AppendArpSpoof(const PreprocessorSettings& pre, std::vector<std::string>& out) {
    const auto& a = pre.ArpSpoof;
    // Nothing is written when no host, flag, option or enabled state is set. Host lines follow the
    // main line, share its prefix, and are written as "IP MAC".
    if (a.Hosts.empty() && !a.Enabled && !a.Unicast && a.Extra.empty()) return;
    std::string d = Disabled(a.Enabled);
    std::string options = (a.Unicast ? " -unicast" : "") + SpacedExtra(a.Extra);
    // The colon is added only when there are options: "preprocessor arpspoof: -unicast" versus
    // "preprocessor arpspoof".
    out.push_back(d + "preprocessor arpspoof" + (options.empty() ? "" : ":" + options));
    for (const auto& h : a.Hosts)
        out.push_back(d + "preprocessor arpspoof_detect_host: " + h.IP + " " + h.MAC);
}

} // namespace

// The span covers the static kRows table, so it stays valid for later calls.
std::span<const ModuleReadRow> PreprocessorReadRows() {
    return kRows;
}

// Modules are written in this fixed order, from portscan to arpspoof, each helper deciding whether
// its module produces a line.
void AppendPreprocessorLines(const SnortConfig& cfg, const WriteContext&, std::vector<std::string>& out) {
    const auto& pre = cfg.Pre;
    AppendPortscan(pre, out);
    AppendIgnoreHosts(pre, out);
    AppendFrag2(pre, out);
    AppendStream4(pre, out);
    AppendTelnet(pre, out);
    AppendRpcDecode(pre, out);
    AppendPerfMonitor(pre, out);
    AppendBackOrifice(pre, out);
    AppendConversation(pre, out);
    AppendPortscan2(pre, out);
    AppendArpSpoof(pre, out);
}

} // namespace bw
