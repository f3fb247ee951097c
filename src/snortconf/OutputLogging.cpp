/*
 * Reads snort.conf output lines for the syslog, CSV, database, tcpdump, XML and unified-log
 * modules into the OutputSettings of a SnortConfig, and writes those modules back as text lines.
 * ReadOutputLine is the entry for reading. It handles database lines itself, hands alerting
 * keywords to the alerting unit, and recognises the rest by the keyword rows from OutputReadRows;
 * each row reader fills one settings struct. outputs::AppendLoggingLines rebuilds the lines from
 * the model and leaves out a module whose key setting is empty. Options the model does not parse
 * are kept in Extra lists and written back after the known ones.
 */
#include "app/TextFile.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/OutputModules.h"
#include "snortconf/SnortConfig.h"

namespace bw {

using namespace modtext;

// AppendCsv writes the selected fields in this fixed order, not in the order the file listed them.
// Each field starts unselected, and ReadCsv selects a field only by an exact name match.
std::vector<CsvField> DefaultCsvFields() {
    static constexpr const char* kNames[] = {
        "timestamp", "msg",    "proto",    "src",    "srcport",  "dst",      "dsport",    "ethsrc",
        "ethdst",    "ethlen", "tcpflags", "tcpseq", "tcpack",   "tcpln",    "tcpwindow", "ttl",
        "tos",       "id",     "dgmlen",   "iplen",  "icmptype", "icmpcode", "icmpid",    "icmpseq"};
    std::vector<CsvField> fields;
    for (const char* n : kNames)
        fields.push_back({n, false});
    return fields;
}

// Turning this on selects every field so the list agrees with it. Turning it off leaves each
// field's selection as it was.
void SetCsvUseDefault(CsvSettings& csv, bool on) {
    csv.UseDefault = on;
    if (on)
        for (auto& f : csv.Fields)
            f.Selected = true;
}

namespace outputs {

void ReadUnifiedOptions(const std::string& options, std::string& fileName, std::string& limit,
                        std::vector<std::string>& extra) {
    // Options are separated by commas ("limit 900, nostamp"); within one, "filename" and "limit"
    // take the word after them, and whatever else it holds is kept as it stands.
    for (const auto& item : Split(options, ',')) {
        auto words = Words(item);
        std::string rest;
        for (size_t i = 0; i < words.size(); ++i) {
            // A trailing "filename" or "limit" with no word after it fails the bounds check and is
            // kept in rest. Example: the item "limit 128 nostamp" gives limit "128" and extra
            // "nostamp".
            if (i + 1 < words.size() && words[i] == "filename")
                fileName = words[++i];
            else if (i + 1 < words.size() && words[i] == "limit")
                limit = words[++i];
            else
                rest += (rest.empty() ? "" : " ") + words[i];
        }
        // An item made only of known options adds nothing, so "filename a, limit 9" leaves extra
        // empty.
        if (!rest.empty()) extra.push_back(std::move(rest));
    }
}

std::string BuildUnifiedLine(const char* module, bool enabled, const std::string& fileName,
                             const std::string& limit, const std::vector<std::string>& extra) {
    // An empty file name produces no line at all, and callers test for "" to skip the module.
    if (fileName.empty()) return {};
    // The Disabled prefix depends only on enabled. The filename always comes first, then the
    // limit, then the extra items in their stored order.
    std::string line = Disabled(enabled) + std::string("output ") + module + ": filename " + fileName;
    if (!limit.empty()) line += ", limit " + limit;
    for (const auto& item : extra)
        line += ", " + item;
    return line;
}

} // namespace outputs

namespace {

// Snort takes the facility, the priority and the options of an alert_syslog line in any order,
// after an optional "host=name[:port],".
void ReadSyslog(SnortConfig& cfg, const ModuleLine& line) {
    // Returns before any setting is touched when KeepsActive holds for this line and the current
    // Enabled state. Only lines that get past this reach ResetOnFirst.
    if (KeepsActive(line, cfg.Out.Syslog.Enabled)) return;
    auto& s = cfg.Out.Syslog;
    ResetOnFirst(s, line);
    s.Enabled = line.enabled;
    // Facility and priority are each taken once. A second facility word fails the !facility test
    // and, unless SetChoice accepts it as a priority, it lands in Extra.
    bool facility = false, priority = false;
    for (const auto& raw : Words(OptionText(line))) {
        std::string w = raw;
        // Trailing commas are stripped, so "LOG_AUTH," matches its choice and a "host=name," item
        // is stored bare (AppendSyslog adds ", " again). A lone "," becomes empty and is skipped.
        while (!w.empty() && w.back() == ',')
            w.pop_back();
        if (w.empty()) continue;
        if (w == "LOG_CONS")
            s.LogCons = true;
        else if (w == "LOG_PERROR")
            s.LogPError = true;
        else if (w == "LOG_NDELAY")
            s.LogNDelay = true;
        else if (w == "LOG_PID")
            s.LogPid = true;
        else if (!facility && SetChoice(s.Facility, w, kSyslogFacilityChoices))
            facility = true;
        else if (!priority && SetChoice(s.Priority, w, kSyslogPriorityChoices))
            priority = true;
        else
            s.Extra.push_back(w);
    }
}

void ReadCsv(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.Csv.Enabled)) return;
    auto& csv = cfg.Out.Csv;
    ResetOnFirst(csv, line);
    // The log file is set only when TokenAt finds position 3. If position 4 is "default", every
    // field is selected and reading stops before any field list is read.
    if (const std::string* file = TokenAt(line.tokens, 3)) csv.LogFile = *file;
    csv.Enabled = line.enabled;
    if (const std::string* fourth = TokenAt(line.tokens, 4); fourth && *fourth == "default") {
        SetCsvUseDefault(csv, true);
        return;
    }
    auto items = Split(OptionText(line), ',');
    for (size_t i = 0; i < items.size(); ++i) {
        std::string item = TrimSpaces(items[i]);
        if (i == 0) {
            // The first item is "<file> <field>": drop the file name.
            auto words = Split(item, ' ');
            // With options "/var/log/a.csv timestamp, msg", the first item becomes "timestamp". A
            // first item holding only the file name becomes empty and is skipped.
            item = words.size() > 1 ? words[1] : std::string();
        }
        if (item.empty()) continue;
        bool known = false;
        // Matching is exact and case-sensitive. A repeated known name only sets Selected again,
        // while unknown names keep their order in Extra.
        for (auto& f : csv.Fields)
            if (f.Name == item) f.Selected = known = true;
        if (!known) csv.Extra.push_back(item);
    }
}

void ReadTcpdump(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.Tcpdump.Enabled)) return;
    ResetOnFirst(cfg.Out.Tcpdump, line);
    cfg.Out.Tcpdump.Enabled = line.enabled;
    // The whole option text, minus leading spaces, becomes the log file, so any later words stay
    // part of it.
    cfg.Out.Tcpdump.LogFile = std::string(TrimLeftView(OptionText(line), kSpaces));
}

void ReadXml(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.Xml.Enabled)) return;
    auto& x = cfg.Out.Xml;
    ResetOnFirst(x, line);
    const std::string options = OptionText(line);
    const size_t comma = options.find(',');
    x.Enabled = line.enabled;
    // The text before the first comma, trimmed, is checked against kXmlRuleTypeChoices. Everything
    // after the comma is Parameters. Without a comma, only the rule type is assigned.
    SetChoice(x.RuleType, TrimSpaces(std::string_view(options).substr(0, comma)), kXmlRuleTypeChoices);
    if (comma != std::string::npos) x.Parameters = TrimSpaces(std::string_view(options).substr(comma + 1));
}

void ReadUnifiedLog(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.UnifiedLog.Enabled)) return;
    auto& u = cfg.Out.UnifiedLog;
    ResetOnFirst(u, line);
    u.Enabled = line.enabled;
    outputs::ReadUnifiedOptions(OptionText(line), u.FileName, u.Limit, u.Extra);
}

// "CSV:" and "alert_CSV:" both feed ReadCsv, while AppendCsv writes only the alert_CSV: form.
constexpr ModuleReadRow kLoggingRows[] = {
    {"alert_syslog:", ReadSyslog}, {"CSV:", ReadCsv}, {"alert_CSV:", ReadCsv},
    {"log_tcpdump:", ReadTcpdump}, {"xml:", ReadXml}, {"log_unified:", ReadUnifiedLog},
};

// The custom-line form of an output line the model keeps verbatim.
std::string VerbatimLine(const std::string& logical, bool enabled) {
    return enabled ? logical : "# " + logical;
}

void ReadDatabase(SnortConfig& cfg, const std::string& logical, bool enabled) {
    auto& db = cfg.Out.Database;
    // One connection is modelled: the first active line, or with none the first commented sample
    // holding a host. Further lines travel unchanged.
    const bool taken = db.Enabled || (!enabled && !db.Host.empty());
    // Example: once an active line has been read, every later database line, active or not, is
    // kept verbatim. While no line is active, a commented line is still parsed if no host has been
    // seen yet, and it replaces the earlier sample.
    if (taken) {
        cfg.CustomLines.push_back(VerbatimLine(logical, enabled));
        return;
    }
    // The line is read whole from the defaults, so no setting of a sample survives in it.
    db = DatabaseSettings{};
    db.Enabled = enabled;
    auto tokens = Split(logical, ' ');
    // withoutLast drops the final character, the comma after the rule and database types: "log,"
    // becomes "log".
    auto withoutLast = [](const std::string& t) { return t.empty() ? t : t.substr(0, t.size() - 1); };
    // For "output database: log, mysql, dbname=snort", token 2 is "log," and token 3 is "mysql,".
    // Key=value pairs start at token 4.
    if (tokens.size() > 2) SetChoice(db.RuleType, withoutLast(tokens[2]), kDbRuleTypeChoices);
    if (tokens.size() > 3) SetChoice(db.DbType, withoutLast(tokens[3]), kDbTypeChoices);
    for (size_t i = 4; i < tokens.size(); ++i) {
        // Repeated spaces leave empty tokens, which are skipped.
        if (tokens[i].empty()) continue;
        size_t eq = tokens[i].find('=');
        std::string key = TrimSpaces(tokens[i].substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : tokens[i].substr(eq + 1);
        // ignore_bpf is recognised by its key alone, whatever value follows it.
        if (key == "ignore_bpf") {
            db.IgnoreBpf = true;
            continue;
        }
        // A word with no '=' other than ignore_bpf is kept whole in Extra.
        if (eq == std::string::npos) {
            db.Extra.push_back(tokens[i]);
            continue;
        }
        if (key == "user")
            db.User = value;
        else if (key == "dbname")
            db.DbName = value;
        else if (key == "host")
            db.Host = value;
        else if (key == "port")
            db.Port = value;
        else if (key == "password")
            db.Password = value;
        else if (key == "sensor_name")
            db.SensorName = value;
        else if (key == "detail")
            SetChoice(db.Detail, value, kDbDetailChoices);
        else if (key == "encoding")
            SetChoice(db.Encoding, value, kDbEncodingChoices);
        else
            db.Extra.push_back(tokens[i]);
    }
}

void AppendCsv(const CsvSettings& csv, std::vector<std::string>& out) {
    // No line is written while the file is empty or still the placeholder.
    if (csv.LogFile.empty() || csv.LogFile == kCsvPlaceholderFile) return;
    std::string line = Disabled(csv.Enabled) + std::string("output alert_CSV: ") + csv.LogFile;
    // UseDefault writes " default" and ignores Fields and Extra. Otherwise the line gets the
    // selected fields in fixed order, then the extra items, joined by ", ".
    if (csv.UseDefault) {
        line += " default";
    } else {
        std::string fields;
        for (const auto& f : csv.Fields)
            if (f.Selected) fields += (fields.empty() ? "" : ", ") + f.Name;
        for (const auto& item : csv.Extra)
            fields += (fields.empty() ? "" : ", ") + item;
        if (!fields.empty()) line += " " + fields;
    }
    out.push_back(std::move(line));
}

void AppendSyslog(const SyslogSettings& s, std::vector<std::string>& out) {
    // A line is written only when both facility and priority are set, and a "#" line is pushed
    // ahead of it.
    if (s.Facility.empty() || s.Priority.empty()) return;
    out.push_back("#");
    std::string line = Disabled(s.Enabled) + std::string("output alert_syslog: ");
    // host= items go first, each followed by ", ", then facility, priority and flags in fixed
    // order, then the other extras. Example: "host=ids, LOG_AUTH LOG_ALERT LOG_PID".
    for (const auto& item : s.Extra)
        if (item.starts_with("host=")) line += item + ", ";
    line += s.Facility + " " + s.Priority;
    if (s.LogCons) line += " LOG_CONS";
    if (s.LogNDelay) line += " LOG_NDELAY";
    if (s.LogPError) line += " LOG_PERROR";
    if (s.LogPid) line += " LOG_PID";
    for (const auto& item : s.Extra)
        if (!item.starts_with("host=")) line += " " + item;
    out.push_back(std::move(line));
}

} // namespace

std::span<const ModuleReadRow> OutputReadRows() {
    // Built once on the first call, with the logging rows followed by the alerting rows. The span
    // points into this static vector, so it stays valid for later calls.
    static const std::vector<ModuleReadRow> rows = [] {
        std::vector<ModuleReadRow> all(std::begin(kLoggingRows), std::end(kLoggingRows));
        auto alerting = outputs::AlertingReadRows();
        all.insert(all.end(), alerting.begin(), alerting.end());
        return all;
    }();
    return rows;
}

bool ReadOutputLine(SnortConfig& cfg, const std::string& logical, bool enabled,
                    const std::string& policyDir) {
    auto tokens = Split(logical, ' ');
    // A line with fewer than two space-separated tokens has no module keyword and is not taken as
    // an output line.
    if (tokens.size() < 2) return false;
    std::string keyword = TrimSpaces(tokens[1]);
    // database: skips the row table because ReadDatabase needs the whole logical line and may move
    // it to CustomLines.
    if (keyword == "database:") {
        ReadDatabase(cfg, logical, enabled);
        return true;
    }
    if (outputs::ReadAlertingOutputLine(cfg, keyword, logical, enabled, policyDir)) return true;
    // For keywords in the rows, this only reports true; the row readers are not called here.
    for (const auto& row : OutputReadRows())
        if (keyword == row.keyword) return true;
    return false;
}

std::string BuildDatabaseLine(const DatabaseSettings& db) {
    // Rule type, database type and database name are required. If any of them is blank, nothing is
    // written.
    if (IsBlank(db.RuleType) || IsBlank(db.DbType) || IsBlank(db.DbName)) return {};
    std::string line = Disabled(db.Enabled) + std::string("output database: ") + db.RuleType + ", " +
                       db.DbType + ", dbname=" + db.DbName;
    const std::pair<const char*, const std::string*> options[] = {
        {" user=", &db.User},
        {" host=", &db.Host},
        {" port=", &db.Port},
        {" password=", &db.Password},
        {" sensor_name=", &db.SensorName},
        {" detail=", &db.Detail},
        {" encoding=", &db.Encoding},
    };
    // Blank options are left out, and the order is fixed. Example: with user "snort" and host
    // "db", the line ends "dbname=x user=snort host=db".
    for (const auto& [key, value] : options)
        if (!IsBlank(*value)) line += key + *value;
    if (db.IgnoreBpf) line += " ignore_bpf=yes";
    for (const auto& item : db.Extra)
        line += " " + item;
    return line;
}

namespace outputs {

void AppendLoggingLines(const OutputSettings& o, std::vector<std::string>& out) {
    // Modules are written in this order: database, CSV, tcpdump, XML, unified log, syslog. Each is
    // skipped when its builder returns nothing or its file or rule type is empty.
    if (std::string db = BuildDatabaseLine(o.Database); !db.empty()) out.push_back(std::move(db));
    AppendCsv(o.Csv, out);
    if (!o.Tcpdump.LogFile.empty())
        out.push_back(Disabled(o.Tcpdump.Enabled) + std::string("output log_tcpdump: ") + o.Tcpdump.LogFile);
    // The XML line always has ", " after the rule type, even when Parameters is empty.
    if (!o.Xml.RuleType.empty())
        out.push_back(Disabled(o.Xml.Enabled) + std::string("output xml: ") + o.Xml.RuleType + ", " +
                      o.Xml.Parameters);
    if (std::string u = BuildUnifiedLine("log_unified", o.UnifiedLog.Enabled, o.UnifiedLog.FileName,
                                         o.UnifiedLog.Limit, o.UnifiedLog.Extra);
        !u.empty())
        out.push_back(std::move(u));
    AppendSyslog(o.Syslog, out);
}

} // namespace outputs
} // namespace bw
