#pragma once
#include <span>
#include <string>
#include <vector>

#include "app/TextFile.h"

namespace bw {

struct SnortConfig;

// The "config" run-time options of a policy. Field names are the config keywords; a flag is on
// or off, a value is set when not empty.
struct ConfigOptions {
    std::string alertfile;
    bool decode_arp = false;
    bool dump_chars_only = false;
    bool dump_payload = false;
    bool decode_data_link = false;
    std::string bpf_file;
    std::string set_gid;
    bool daemon = false;
    std::string reference_net;
    std::string interface;
    bool alert_with_interface_name = false;
    bool disable_decode_alerts = false;
    std::string logdir;
    std::string umask;
    std::string pkt_count;
    bool nolog = false;
    bool obfuscate = false;
    bool no_promisc = false;
    std::string snaplen;
    bool quiet = false;
    std::string read_bin_file;
    std::string set_uid;
    bool utc = false;
    bool verbose = false;
    bool dump_payload_verbose = false;
    bool show_year = false;
    bool order = false;
    std::vector<std::string> RuleOrder{"log", "alert", "pass", "activation", "dynamic"};
    bool disable_tcpopt_experimental_alerts = false;
    bool disable_tcpopt_obsolete_alerts = false;
    bool disable_ttcp_alerts = false;
    bool disable_tcpopt_alerts = false;
    bool disable_ipopt_alerts = false;
    std::string search_method; // "config detection: search-method"
    std::string memcap;        // "config threshold: memcap"
    std::string layer2resets;
    bool checksum_mode = false;
    bool checksum_noicmp = false;
    bool checksum_noip = false;
    bool checksum_notcp = false;
    bool checksum_noudp = false;
    // The mode was read as the single word "all". Snort reads "all" as "check everything" and
    // the four no* words as "check nothing", yet both set all four exclusions here; this keeps
    // which of the two was read so the written line means the same.
    bool checksum_all = false;
    bool operator==(const ConfigOptions&) const = default;
};

// The search methods the options page offers (any other text read from a file is kept as is).
inline constexpr const char* kSearchMethods[] = {"mwm", "ac", "ktbm", "lowmem", "auto"};

// One option as the options page and Dump_Form see it, in writing order.
struct ConfigOptionRow {
    enum class Kind { Value, Flag, Order, SearchMethod, Memcap, Checksum };
    const char* keyword; // the second token of the config line ("logdir:", "quiet")
    Kind kind;
    std::string ConfigOptions::*value = nullptr;
    bool ConfigOptions::*flag = nullptr;
    bool trimmedTest = false; // whether "set" is judged on the trimmed value
    const char* control;      // the options page's control
    const char* caption;      // its label
};

std::span<const ConfigOptionRow> ConfigOptionRows();

// Whether the row's option is set (and so written).
bool OptionIsSet(const ConfigOptions& o, const ConfigOptionRow& row);
// The line written for a set option.
std::string OptionLine(const ConfigOptions& o, const ConfigOptionRow& row);

// Reads one enabled config line (cleaned and joined) into cfg.Options, or, for "config
// reference:", into the policy's reference list. Returns true when the line is fully modelled,
// i.e. the writer gives its content back; false leaves the line for the custom lines (unknown
// keywords, options the model cannot hold such as "detection: max_queue_events", too few tokens,
// a second, different value for an option already set).
bool Fill_Form(SnortConfig& cfg, const std::string& line);

// "#" followed, for every set option in row order, by eol and its line.
std::string Dump_Form(const ConfigOptions& o, LineEnding eol);

} // namespace bw
