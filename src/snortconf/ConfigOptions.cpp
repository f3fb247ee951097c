/*
 * Maps a policy's config lines to ConfigOptions and back through one table, kRows, whose order is
 * the writing order. Fill_Form splits an enabled line at spaces, finds the row by its second token
 * and stores the value through the row's member pointer. It returns false whenever the line could
 * not be given back as read, so that line stays a custom line. OptionIsSet and OptionLine read the
 * same rows, and Dump_Form strings the set ones together. Checksum modes have their own word
 * table, shared by reader and writer.
 */
#include "snortconf/ConfigOptions.h"

#include <array>

#include "app/Text.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfig.h"

namespace bw {

namespace {

using K = ConfigOptionRow::Kind;
using O = ConfigOptions;

// Each row gives the keyword, how it is read and written, and one member pointer (value for Value,
// SearchMethod and Memcap, flag for the rest). It also says whether "set" is judged after
// trimming, and names the page control and caption.
constexpr ConfigOptionRow kRows[] = {
    {"alertfile:", K::Value, &O::alertfile, nullptr, false, "txtAlertFile", "Alert output file:"},
    {"decode_arp", K::Flag, nullptr, &O::decode_arp, false, "chka", "(-a) Display Arp Packets"},
    {"dump_chars_only", K::Flag, nullptr, &O::dump_chars_only, false, "chkC",
     "(-C) Print Payload Characters"},
    {"dump_payload", K::Flag, nullptr, &O::dump_payload, false, "chkdp", "(-d) Dump Payload"},
    {"decode_data_link", K::Flag, nullptr, &O::decode_data_link, false, "chke", "(-e) Decode Data Link"},
    {"bpf_file:", K::Value, &O::bpf_file, nullptr, true, "txtf", "(-F) Read BPF filters from file"},
    {"set_gid:", K::Value, &O::set_gid, nullptr, true, "txtg", "(-g) Run snort as gid:"},
    {"daemon", K::Flag, nullptr, &O::daemon, false, "chkDe", "(-D) Daemon Mode"},
    {"reference_net:", K::Value, &O::reference_net, nullptr, true, "txth", "(-h) Home network"},
    {"interface:", K::Value, &O::interface, nullptr, true, "txti", "(-i) Interface:"},
    {"alert_with_interface_name", K::Flag, nullptr, &O::alert_with_interface_name, false, "chki",
     "(-I) Add Inteface name to alert Output"},
    {"disable_decode_alerts", K::Flag, nullptr, &O::disable_decode_alerts, false, "chkDisableDecodeAlerts",
     "Disable decode alerts"},
    {"logdir:", K::Value, &O::logdir, nullptr, true, "txtl", "(-l) Log Directory:"},
    {"umask:", K::Value, &O::umask, nullptr, true, "txtmu", "(-m) set umask:"},
    {"pkt_count:", K::Value, &O::pkt_count, nullptr, true, "txtn", "(-n) Exit after receiving packets:"},
    {"nolog", K::Flag, nullptr, &O::nolog, false, "chkN", "(-N) Disable Packet Logging"},
    {"obfuscate", K::Flag, nullptr, &O::obfuscate, false, "chkob", "(-O) Obfuscate logged IPs"},
    {"no_promisc", K::Flag, nullptr, &O::no_promisc, false, "chkp", "(-p) Disable promiscuous mode sniffing"},
    {"snaplen:", K::Value, &O::snaplen, nullptr, true, "txtp", "(-P) Snap Length:"},
    {"quiet", K::Flag, nullptr, &O::quiet, false, "chkq", "(-q) Quiet mode"},
    {"read_bin_file:", K::Value, &O::read_bin_file, nullptr, true, "txtr", "(-r) Read tcpdump file:"},
    {"set_uid:", K::Value, &O::set_uid, nullptr, true, "txtu", "(-u) Set snort uid as:"},
    {"utc", K::Flag, nullptr, &O::utc, false, "chku", "(-U) UTC for timestamps"},
    {"verbose", K::Flag, nullptr, &O::verbose, false, "chkv", "(-v) Verbose"},
    {"dump_payload_verbose", K::Flag, nullptr, &O::dump_payload_verbose, false, "chkX",
     "(-X) Dump payload verbose"},
    {"show_year", K::Flag, nullptr, &O::show_year, false, "chky", "(-y) Include year in timestamps"},
    {"order:", K::Order, nullptr, &O::order, false, "chkRuleOrder", "Rule Order"},
    {"disable_tcpopt_experimental_alerts", K::Flag, nullptr, &O::disable_tcpopt_experimental_alerts, false,
     "chkTcpoptExperimentalAlerts", "Disable tcpopt Experimental Alerts"},
    {"disable_tcpopt_obsolete_alerts", K::Flag, nullptr, &O::disable_tcpopt_obsolete_alerts, false,
     "chktcpoptObsoleteAlerts", "Disable tcpopt Obsolete Alerts"},
    {"disable_ttcp_alerts", K::Flag, nullptr, &O::disable_ttcp_alerts, false, "chktcpoptTTCPAlerts",
     "Disable tcpopt ttcp Alerts"},
    {"disable_tcpopt_alerts", K::Flag, nullptr, &O::disable_tcpopt_alerts, false, "chktcpoptAlerts",
     "Disable tcpopt Alerts"},
    {"disable_ipopt_alerts", K::Flag, nullptr, &O::disable_ipopt_alerts, false, "chkipoptAlerts",
     "Disable ipopt Alerts"},
    {"detection:", K::SearchMethod, &O::search_method, nullptr, false, "cmbSearchMethod",
     "Detection Search Method:"},
    {"threshold:", K::Memcap, &O::memcap, nullptr, false, "txtThresholdMemcap", "Threshold Memcap:"},
    {"layer2resets:", K::Value, &O::layer2resets, nullptr, false, "txtLayer2Resets", "Layer2Resets"},
    {"checksum_mode:", K::Checksum, nullptr, &O::checksum_mode, false, "chkChecksum", "checksum mode"},
};

// The four checksum exclusion words with the flag each sets; ReadChecksum accepts these and
// OptionLine writes them in this order.
struct ChecksumName {
    const char* name;
    bool ConfigOptions::*flag;
};
constexpr std::array<ChecksumName, 4> kChecksumNames{{{"noicmp", &O::checksum_noicmp},
                                                      {"noip", &O::checksum_noip},
                                                      {"notcp", &O::checksum_notcp},
                                                      {"noudp", &O::checksum_noudp}}};

// Sets a value option; a second, different value would be lost, so that line is not modelled.
bool SetValue(std::string& field, const std::string& value) {
    // An empty value is refused so the line stays verbatim. Repeating the value already held
    // succeeds and changes nothing, e.g. two "config logdir: /x" lines.
    if (value.empty()) return false;
    if (!field.empty() && field != value) return false;
    field = value;
    return true;
}

// The text after the keyword token and the blank that follows it, trimmed.
std::string RestAfterKeyword(const std::string& line, const std::vector<std::string>& tokens) {
    // Assumes single spaces between tokens: for "config logdir: /var/log" start is 6+1+7+1 = 15,
    // the first character of "/var/log". A line with no value makes start reach or pass the end,
    // giving empty text, which SetValue refuses.
    size_t start = tokens[0].size() + 1 + tokens[1].size() + 1;
    if (start >= line.size()) return {};
    return TrimSpaces(std::string_view(line).substr(start));
}

// Only a line whose every word is a known mode is modelled; anything else stays verbatim.
bool ReadChecksum(ConfigOptions& o, const std::vector<std::string>& tokens) {
    auto known = [](const std::string& t) {
        if (t == "all" || t == "none") return true;
        for (const auto& c : kChecksumNames)
            if (t == c.name) return true;
        return false;
    };
    // Every word is validated before anything is stored, so a refused line leaves the options
    // untouched.
    for (size_t i = 2; i < tokens.size(); ++i) {
        if (!known(tokens[i])) return false;
        // "all" beside other words has no single meaning the model can give back.
        if (tokens[i] == "all" && tokens.size() != 3) return false;
    }
    // A line of just "config checksum_mode:", or with "none", sets the mode with no exclusions,
    // which OptionLine writes back as "none".
    o.checksum_mode = true;
    if (tokens.size() == 3 && tokens[2] == "all") o.checksum_all = true;
    // Each named word sets its flag and "all" sets all four; e.g. "noip notcp" sets checksum_noip
    // and checksum_notcp only.
    for (size_t i = 2; i < tokens.size(); ++i)
        for (const auto& c : kChecksumNames)
            if (tokens[i] == "all" || tokens[i] == c.name) o.*c.flag = true;
    return true;
}

} // namespace

std::span<const ConfigOptionRow> ConfigOptionRows() {
    return kRows;
}

bool OptionIsSet(const ConfigOptions& o, const ConfigOptionRow& row) {
    switch (row.kind) {
    case K::Flag:
    case K::Order:
    case K::Checksum:
        // Order and Checksum rows count as set through their own flags, order and checksum_mode.
        return o.*row.flag;
    case K::Value:
    case K::SearchMethod:
    case K::Memcap: {
        const std::string& v = o.*row.value;
        // Only rows marked trimmedTest ignore blanks: a value of two spaces counts as set for
        // alertfile but not for logdir.
        return row.trimmedTest ? !TrimSpaces(v).empty() : !v.empty();
    }
    }
    return false;
}

std::string OptionLine(const ConfigOptions& o, const ConfigOptionRow& row) {
    std::string kw = row.keyword;
    switch (row.kind) {
    case K::Flag:
        return "config " + kw;
    case K::Value:
        return "config " + kw + " " + o.*row.value;
    case K::SearchMethod:
        return "config detection: search-method " + o.search_method;
    case K::Memcap:
        return "config threshold: memcap " + o.memcap;
    case K::Order: {
        std::string line = "config order:";
        for (const auto& n : o.RuleOrder)
            line += " " + n;
        return line;
    }
    case K::Checksum: {
        std::string line = "config checksum_mode:";
        int on = 0;
        std::string list;
        for (const auto& c : kChecksumNames)
            if (o.*c.flag) {
                ++on;
                list += std::string(" ") + c.name;
            }
        // With the mode on and no exclusion flag, the line says none, e.g. after reading "config
        // checksum_mode: none".
        if (on == 0) return line + " none";
        // The four no* words are written as such: "all" would tell Snort the opposite.
        if (on == 4 && o.checksum_all) return line + " all";
        return line + list;
    }
    }
    return {};
}

bool Fill_Form(SnortConfig& cfg, const std::string& line) {
    // Split at single spaces. The first token is not checked, and tokens[1] is the keyword as
    // written, colon included.
    std::vector<std::string> tokens = Split(line, ' ');
    if (tokens.size() < 2) return false;
    ConfigOptions& o = cfg.Options;
    const std::string& kw = tokens[1];

    // The keyword without a colon is accepted only bare, and then only switches the mode on.
    if (kw == "checksum_mode") {
        if (tokens.size() != 2) return false;
        o.checksum_mode = true;
        return true;
    }
    if (kw == "reference:") {
        if (tokens.size() < 4) return false;
        // Only the third and the last tokens are kept, so "config reference: name url" gives the
        // pair (name, url).
        cfg.Side.ReferenceTypes.push_back({tokens[2], tokens.back()});
        return true;
    }
    // The first row whose keyword equals the token decides; a keyword in no row returns false.
    for (const ConfigOptionRow& row : kRows) {
        if (kw != row.keyword) continue;
        switch (row.kind) {
        case K::Value:
            return SetValue(o.*row.value, RestAfterKeyword(line, tokens));
        case K::Flag:
            if (tokens.size() != 2) return false;
            o.*row.flag = true;
            return true;
        case K::Order:
            o.order = true;
            // The listed order replaces the default wholly, and a bare "config order:" leaves it
            // empty.
            o.RuleOrder.assign(tokens.begin() + 2, tokens.end());
            return true;
        case K::Checksum:
            return ReadChecksum(o, tokens);
        case K::SearchMethod:
            if (tokens.size() < 4 || tokens[2] != "search-method") return false;
            // Further detection options ("search-optimize", "max-pattern-len 20") have no place in
            // the model: the whole line then stays verbatim and the option is left alone.
            if (tokens.size() != 4) return false;
            return SetValue(o.search_method, tokens[3]);
        case K::Memcap:
            // Only "config threshold: memcap N", in exactly four tokens, is modelled.
            if (tokens.size() != 4 || tokens[2] != "memcap") return false;
            return SetValue(o.memcap, tokens[3]);
        }
    }
    return false;
}

std::string Dump_Form(const ConfigOptions& o, LineEnding eol) {
    // The result starts with a lone "#", and with nothing set it is "#" alone.
    std::string text = "#";
    std::string_view term = EolText(eol);
    for (const ConfigOptionRow& row : kRows) {
        if (!OptionIsSet(o, row)) continue;
        text += term;
        text += OptionLine(o, row);
    }
    return text;
}

} // namespace bw
