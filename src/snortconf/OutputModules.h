#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "snortconf/ModuleTable.h"

namespace bw {

struct SnortConfig;

// ---- logging modules ----

inline constexpr std::array<std::string_view, 12> kSyslogFacilityChoices = {
    "LOG_AUTH",   "LOG_AUTHPRIV", "LOG_DAEMON", "LOG_LOCAL0", "LOG_LOCAL1", "LOG_LOCAL2",
    "LOG_LOCAL3", "LOG_LOCAL4",   "LOG_LOCAL5", "LOG_LOCAL6", "LOG_LOCAL7", "LOG_USER"};
inline constexpr std::array<std::string_view, 8> kSyslogPriorityChoices = {
    "LOG_EMERG", "LOG_ALERT", "LOG_CRIT", "LOG_ERR", "LOG_WARNING", "LOG_NOTICE", "LOG_INFO", "LOG_DEBUG"};

struct SyslogSettings {
    bool Enabled = false;
    std::string Facility; // one of kSyslogFacilityChoices, or "" when not chosen
    std::string Priority; // one of kSyslogPriorityChoices, or "" when not chosen
    bool LogCons = false;
    bool LogNDelay = false;
    bool LogPError = false;
    bool LogPid = false;
    // Options the model does not know, in file order: a "host=name[:port]" item is written before
    // the facility, as Snort wants it, the rest after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const SyslogSettings&) const = default;
};

// The CSV log file placeholder the page shows; a CSV line naming it is not written.
inline constexpr std::string_view kCsvPlaceholderFile = "/path/to/output/file";

struct CsvField {
    std::string Name;
    bool Selected = false;
    bool operator==(const CsvField&) const = default;
};

// The 24 CSV field names in their fixed order, none selected.
std::vector<CsvField> DefaultCsvFields();

struct CsvSettings {
    bool Enabled = false;
    std::string LogFile = std::string(kCsvPlaceholderFile);
    bool UseDefault = false; // all fields; use SetCsvUseDefault so the field list follows
    std::vector<CsvField> Fields = DefaultCsvFields();
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const CsvSettings&) const = default;
};

// Switches "Default Settings"; switching it on selects every field.
void SetCsvUseDefault(CsvSettings& csv, bool on);

inline constexpr std::array<std::string_view, 2> kDbRuleTypeChoices = {"log", "alert"};
inline constexpr std::array<std::string_view, 5> kDbTypeChoices = {"mysql", "mssql", "postgresql", "unixodbc",
                                                                   "oracle"};
inline constexpr std::array<std::string_view, 2> kDbDetailChoices = {"full", "fast"};
inline constexpr std::array<std::string_view, 3> kDbEncodingChoices = {"hex", "base64", "ascii"};

struct DatabaseSettings {
    bool Enabled = false;
    std::string RuleType; // "log" or "alert"
    std::string DbType;   // one of kDbTypeChoices
    std::string DbName;
    std::string User;
    std::string Password; // snort.conf carries it as it is: the database plugin reads it from there
    std::string Host;
    std::string Port;
    std::string SensorName;
    std::string Detail;   // "full" or "fast"
    std::string Encoding; // "hex", "base64" or "ascii"
    bool IgnoreBpf = false;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const DatabaseSettings&) const = default;
};

struct TcpdumpSettings {
    bool Enabled = false;
    std::string LogFile;
    bool operator==(const TcpdumpSettings&) const = default;
};

inline constexpr std::array<std::string_view, 2> kXmlRuleTypeChoices = {"Log", "Alert"};

struct XmlSettings {
    bool Enabled = false;
    std::string RuleType;   // "Log" or "Alert"
    std::string Parameters; // everything after the rule type, e.g. file=/var/log/snort.xml
    bool operator==(const XmlSettings&) const = default;
};

struct UnifiedLogSettings {
    bool Enabled = false;
    std::string FileName;
    std::string Limit; // megabytes
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const UnifiedLogSettings&) const = default;
};

// ---- alerting modules ----

struct UnifiedAlertSettings {
    bool Enabled = false;
    std::string FileName;
    std::string Limit; // megabytes
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const UnifiedAlertSettings&) const = default;
};

struct AlertFullSettings {
    bool Enabled = false;
    std::string LogFile;
    bool operator==(const AlertFullSettings&) const = default;
};

struct AlertFastSettings {
    bool Enabled = false;
    std::string LogFile;
    bool operator==(const AlertFastSettings&) const = default;
};

// The row a page adds to the SMB list before the user names it; never written to workstation.list.
inline constexpr std::string_view kWorkstationPlaceholder = "<Workstation>";

struct SmbSettings {
    bool Enabled = false; // read, shown and logged; the alert_smb line follows the list
    std::vector<std::string> Workstations;
    bool operator==(const SmbSettings&) const = default;
};

inline constexpr std::array<std::string_view, 2> kSnmpTypeChoices = {"log", "alert"};
inline constexpr std::array<std::string_view, 2> kSnmpTrapTypeChoices = {"trap", "inform"};
inline constexpr std::array<std::string_view, 2> kSnmpVersionChoices = {"2c", "3"};
inline constexpr std::array<std::string_view, 3> kSnmpSecurityLevelSuggestions = {"AuthPriv", "AuthNoPriv",
                                                                                  "noAuthNoPriv"};
inline constexpr std::array<std::string_view, 2> kSnmpAuthProtocolSuggestions = {"SHA", "MD5"};

// Community and passphrases are written into snort.conf as they are: the trap plugin reads them there.
struct SnmpTrapSettings {
    bool Enabled = false;
    std::string Type; // "log" or "alert"
    std::string SensorId;
    std::string TrapType; // "trap" or "inform"
    std::string Version;  // "2c" or "3"
    std::string Port = "162";
    std::string TrapIp;
    std::string Community;     // version 2c
    std::string SecurityLevel; // version 3: AuthPriv, AuthNoPriv, noAuthNoPriv (any text)
    std::string SecurityName;
    std::string AuthProtocol; // SHA, MD5 (any text)
    std::string AuthPassphrase;
    std::string PrivPassphrase;
    bool operator==(const SnmpTrapSettings&) const = default;
};

struct SnortSamStation {
    std::string Host;
    std::string Port;
    std::string Password;
    bool Enabled = false;
    bool operator==(const SnortSamStation&) const = default;
};

struct SnortSamSettings {
    bool Enabled = false;
    std::vector<SnortSamStation> Stations;
    bool operator==(const SnortSamSettings&) const = default;
};

inline constexpr std::array<std::string_view, 12> kIdmefDomainSuggestions = {
    "unknown", "ads", "afs", "coda", "dfs", "dns", "kerberos", "nds", "nis", "nisplus", "nt", "wfw"};
inline constexpr std::array<std::string_view, 14> kIdmefAddressCatSuggestions = {
    "unknown",   "atm",           "e-mail",   "lotus-notes",   "mac",       "sna",      "vm",
    "ipv4-addr", "ipv4-addr-hex", "ipv4-net", "ipv4-net-mask", "ipv6-addr", "ipv6-net", "ipv6-net-mask"};
inline constexpr std::array<std::string_view, 4> kIdmefAlertSuggestions = {"disable", "hex", "ascii",
                                                                           "base64"};

// All texts accept any value; the arrays above are suggestions.
struct IdmefSettings {
    bool Enabled = false;
    std::string Network; // first argument
    std::string LogTo;
    std::string Dtd;
    std::string AnalyzerId;
    std::string Category;
    std::string Name;
    std::string Location;
    std::string Address;
    std::string Netmask;
    std::string AddressCat;
    std::string HomenetCat;
    std::string HomenetLoc;
    std::string Default;
    std::string Web;
    std::string Overflow;
    bool Indent = false;
    std::string AlertId;
    // Options the model does not know, in file order; written after the known ones.
    std::vector<std::string> Extra;
    bool operator==(const IdmefSettings&) const = default;
};

// Every output module the program models.
struct OutputSettings {
    SyslogSettings Syslog;
    CsvSettings Csv;
    DatabaseSettings Database;
    TcpdumpSettings Tcpdump;
    XmlSettings Xml;
    UnifiedLogSettings UnifiedLog;
    UnifiedAlertSettings UnifiedAlert;
    AlertFullSettings AlertFull;
    AlertFastSettings AlertFast;
    bool UnixSock = false;
    SmbSettings Smb;
    SnmpTrapSettings SnmpTrap;
    SnortSamSettings SnortSam;
    IdmefSettings Idmef;
    bool operator==(const OutputSettings&) const = default;
};

// Shared between the logging and alerting units.
namespace outputs {
// Reads "filename <name>, limit <MB>" options of log_unified and alert_unified; any other option
// ("nostamp", "appendepoch 0") goes to extra.
void ReadUnifiedOptions(const std::string& options, std::string& fileName, std::string& limit,
                        std::vector<std::string>& extra);
// "<D>output <module>: filename <name>[, limit <MB>][, extra...]", or "" when the file name is empty.
std::string BuildUnifiedLine(const char* module, bool enabled, const std::string& fileName,
                             const std::string& limit, const std::vector<std::string>& extra = {});
// The ReadOutputLine branches of the alerting unit (trap_snmp:, idmef:, alert_smb:, alert_prelude:).
// False when keyword is none of them.
bool ReadAlertingOutputLine(SnortConfig& cfg, const std::string& keyword, const std::string& logical,
                            bool enabled, const std::string& policyDir);
// The dispatch rows of the alerting unit (alert_unified: ... alert_fwsam:).
std::span<const ModuleReadRow> AlertingReadRows();
// The logging modules' lines, in layout order (database ... alert_syslog).
void AppendLoggingLines(const OutputSettings& out, std::vector<std::string>& lines);
} // namespace outputs

// The database line, or "" when rule type, database type or name is blank.
std::string BuildDatabaseLine(const DatabaseSettings& db);
// The idmef line, or "" when enIdmef is off or logto, dtd or analyzer id is empty.
std::string BuildIdmefLine(const IdmefSettings& idmef, bool enIdmef);

} // namespace bw
