/*
 * Reads and writes the alerting output lines of snort.conf. The dispatch rows read alert_unified,
 * alert_full, alert_fast, alert_unixsock, alert_smb and alert_fwsam. ReadAlertingOutputLine
 * handles trap_snmp, idmef, alert_smb's workstation list and alert_prelude. Readers skip a
 * commented line once the module is active and start from defaults on the first active line.
 * AppendOutputLines writes the idmef line first, then the logging lines, then the alerting lines,
 * each prefixed by Disabled of its switch.
 */
#include "app/AppSettings.h"
#include "app/TextFile.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/OutputModules.h"
#include "snortconf/SideFiles.h"
#include "snortconf/SnortConfig.h"

namespace bw {

using namespace modtext;

namespace {

void ReadUnifiedAlert(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.UnifiedAlert.Enabled)) return;
    auto& u = cfg.Out.UnifiedAlert;
    ResetOnFirst(u, line);
    u.Enabled = line.enabled;
    outputs::ReadUnifiedOptions(OptionText(line), u.FileName, u.Limit, u.Extra);
}

void ReadAlertFull(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.AlertFull.Enabled)) return;
    ResetOnFirst(cfg.Out.AlertFull, line);
    cfg.Out.AlertFull.Enabled = line.enabled;
    // The whole option text after the first colon is the file, trimmed: "output alert_full:
    // alert.full" gives "alert.full".
    cfg.Out.AlertFull.LogFile = TrimSpaces(OptionText(line));
}

void ReadAlertFast(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.AlertFast.Enabled)) return;
    ResetOnFirst(cfg.Out.AlertFast, line);
    cfg.Out.AlertFast.Enabled = line.enabled;
    cfg.Out.AlertFast.LogFile = TrimSpaces(OptionText(line));
}

// A plain switch with no options, so there is no record to reset.
void ReadUnixSock(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.UnixSock)) return;
    cfg.Out.UnixSock = line.enabled;
}

// This row sets only the switch; the workstation names come from ReadAlertingOutputLine.
void ReadSmb(SnortConfig& cfg, const ModuleLine& line) {
    if (KeepsActive(line, cfg.Out.Smb.Enabled)) return;
    ResetOnFirst(cfg.Out.Smb, line);
    cfg.Out.Smb.Enabled = line.enabled;
}

// host[:port][/password] per station, stations separated by spaces.
void ReadFwsam(SnortConfig& cfg, const ModuleLine& line) {
    // No KeepsActive check: every line, commented or not, adds its stations, each keeping its own
    // enabled state, and the module switch is only ever turned on. The password is split off
    // first, so "fw1:898/secret" gives host fw1, port 898, password secret, and a bare "fw2" gives
    // only a host.
    auto& sam = cfg.Out.SnortSam;
    ResetOnFirst(sam, line);
    for (const auto& word : Words(TrimSpaces(OptionText(line)))) {
        SnortSamStation st;
        std::string station = word;
        if (size_t slash = word.find('/'); slash != std::string::npos) {
            station = word.substr(0, slash);
            st.Password = word.substr(slash + 1);
        }
        st.Host = station;
        if (size_t colon = station.find(':'); colon != std::string::npos) {
            st.Host = station.substr(0, colon);
            st.Port = station.substr(colon + 1);
        }
        st.Enabled = line.enabled;
        sam.Stations.push_back(std::move(st));
    }
    if (line.enabled) sam.Enabled = true;
}

// Keywords are matched exactly and with case; alert_unixsock has no colon because its line carries
// no options.
constexpr ModuleReadRow kAlertingRows[] = {
    {"alert_unified:", ReadUnifiedAlert}, {"alert_full:", ReadAlertFull}, {"alert_fast:", ReadAlertFast},
    {"alert_unixsock", ReadUnixSock},     {"alert_smb:", ReadSmb},        {"alert_fwsam:", ReadFwsam},
};

// Drops the last character, the comma after a positional value: "alert," becomes "alert".
std::string WithoutLast(const std::string& t) {
    return t.empty() ? t : t.substr(0, t.size() - 1);
}

// The double-quoted text that follows the option flag (-A, -X): pieces alternate between
// unquoted and quoted text, so the piece after the one ending in the flag is the value.
void ReadQuotedAfter(const std::vector<std::string>& pieces, const char* flag, std::string& field) {
    // Only the first piece ending in the flag counts, and the field is untouched when the flag is
    // absent. Splitting at quotes keeps a passphrase with spaces whole, for example "a b" after
    // -A.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        std::string p = TrimSpaces(pieces[i]);
        if (p.ends_with(flag)) {
            field = pieces[i + 1];
            return;
        }
    }
}

void ReadSnmp(SnortConfig& cfg, const std::string& logical, bool enabled) {
    auto& s = cfg.Out.SnmpTrap;
    // The reset happens when an active line meets an inactive record, which is how the first
    // active line is detected here.
    if (enabled && !s.Enabled) s = SnmpTrapSettings{}; // a commented sample lends nothing
    auto tokens = Split(logical, ' ');
    auto pieces = Split(logical, '"');
    s.Enabled = enabled;
    if (tokens.size() > 2) SetChoice(s.Type, WithoutLast(tokens[2]), kSnmpTypeChoices);
    if (tokens.size() > 3) s.SensorId = WithoutLast(tokens[3]);
    if (tokens.size() > 4) SetChoice(s.TrapType, tokens[4], kSnmpTrapTypeChoices);
    // Flag and value pairs are scanned from token 5; unknown flags are passed over.
    for (size_t i = 5; i + 1 < tokens.size(); ++i) {
        const std::string& flag = tokens[i];
        const std::string& next = tokens[i + 1];
        if (flag == "-u")
            s.SecurityName = next;
        else if (flag == "-v")
            SetChoice(s.Version, next, kSnmpVersionChoices);
        else if (flag == "-p")
            s.Port = next;
        else if (flag == "-l")
            s.SecurityLevel = next;
        else if (flag == "-a")
            s.AuthProtocol = next;
    }
    ReadQuotedAfter(pieces, "-A", s.AuthPassphrase);
    ReadQuotedAfter(pieces, "-X", s.PrivPassphrase);
    // Fields read above are kept even when the line is too short for an address.
    if (tokens.size() < 6) return; // no trap address on a line this short
    if (s.Version == "2c") {
        s.Community = TrimSpaces(tokens.back());
        s.TrapIp = tokens[tokens.size() - 2];
    } else {
        s.TrapIp = tokens.back();
    }
}

// One table of keyword and member pointer serves both the reader and BuildIdmefLine, so both agree
// on names.
struct IdmefOption {
    const char* keyword;
    std::string IdmefSettings::*field;
};

// In the order they are written: indent=true goes after overflow.
constexpr IdmefOption kIdmefBefore[] = {
    {"logto", &IdmefSettings::LogTo},       {"dtd", &IdmefSettings::Dtd},
    {"web", &IdmefSettings::Web},           {"default", &IdmefSettings::Default},
    {"overflow", &IdmefSettings::Overflow},
};
constexpr IdmefOption kIdmefAfter[] = {
    {"alert_id", &IdmefSettings::AlertId},
    {"homenet_loc", &IdmefSettings::HomenetLoc},
    {"homenet_cat", &IdmefSettings::HomenetCat},
    {"analyzer_id", &IdmefSettings::AnalyzerId},
    {"category", &IdmefSettings::Category},
    {"address_cat", &IdmefSettings::AddressCat},
    {"name", &IdmefSettings::Name},
    {"location", &IdmefSettings::Location},
    {"address", &IdmefSettings::Address},
    {"netmask", &IdmefSettings::Netmask},
};

// Token 2 is the network unless a "log_idmef:" token names another. key=value tokens fill known
// fields, and unknown ones are kept verbatim in Extra. "indent" with any value sets Indent, and
// tokens without "=" are ignored. For example, "output idmef: $HOME_NET logto=x foo=bar" gives
// Network $HOME_NET, LogTo x and Extra ["foo=bar"].
void ReadIdmef(SnortConfig& cfg, const std::string& logical, bool enabled) {
    auto& m = cfg.Out.Idmef;
    if (enabled && !m.Enabled) m = IdmefSettings{}; // a commented sample lends nothing
    auto tokens = Split(logical, ' ');
    m.Enabled = enabled;
    if (tokens.size() > 2) m.Network = tokens[2];
    for (size_t i = 2; i < tokens.size(); ++i) {
        if (tokens[i] == "log_idmef:") {
            if (i + 1 < tokens.size()) m.Network = tokens[i + 1];
            continue;
        }
        size_t eq = tokens[i].find('=');
        if (eq == std::string::npos) continue;
        std::string key = TrimSpaces(tokens[i].substr(0, eq));
        std::string value = TrimSpaces(tokens[i].substr(eq + 1));
        if (key == "indent") {
            m.Indent = true;
            continue;
        }
        bool known = false;
        for (auto options :
             {std::span<const IdmefOption>(kIdmefBefore), std::span<const IdmefOption>(kIdmefAfter)})
            for (const auto& opt : options)
                if (key == opt.keyword) {
                    m.*opt.field = value;
                    known = true;
                }
        if (!known) m.Extra.push_back(tokens[i]);
    }
}

// No line is written without a sensor id.
void AppendSnmp(const SnmpTrapSettings& s, std::vector<std::string>& out) {
    if (s.SensorId.empty()) return;
    std::string line = Disabled(s.Enabled) + std::string("output trap_snmp: ") + s.Type + ", " +
                       TrimSpaces(s.SensorId) + ", " + s.TrapType + " -v " + s.Version + " -p " +
                       TrimSpaces(s.Port);
    if (s.Version == "2c") {
        line += " " + s.TrapIp + " " + s.Community;
    } else {
        // The level is compared in lower case but written as stored. "noauthnopriv" omits -u,
        // "authpriv" adds the -x/-X privacy part and the auth part, and "authnopriv" adds only the
        // auth part.
        std::string level = ToLowerAscii(s.SecurityLevel);
        line += " -l " + s.SecurityLevel;
        if (level != "noauthnopriv") line += " -u " + s.SecurityName;
        if (level == "authpriv") line += " -x DES -X \"" + s.PrivPassphrase + "\"";
        if (level == "authpriv" || level == "authnopriv")
            line += " -a " + s.AuthProtocol + " -A \"" + s.AuthPassphrase + "\"";
        line += " " + s.TrapIp;
    }
    out.push_back(std::move(line));
}

// Order: unified, full, fast, unixsock, smb, snmp, then one fwsam line per station. alert_full and
// alert_fast are written only when they name a log file, and unixsock only when it is on.
void AppendAlertingLines(const OutputSettings& o, std::vector<std::string>& out) {
    if (std::string u =
            outputs::BuildUnifiedLine("alert_unified", o.UnifiedAlert.Enabled, o.UnifiedAlert.FileName,
                                      o.UnifiedAlert.Limit, o.UnifiedAlert.Extra);
        !u.empty())
        out.push_back(std::move(u));
    if (!o.AlertFull.LogFile.empty())
        out.push_back(Disabled(o.AlertFull.Enabled) + std::string("output alert_full: ") +
                      o.AlertFull.LogFile);
    if (!o.AlertFast.LogFile.empty())
        out.push_back(Disabled(o.AlertFast.Enabled) + std::string("output alert_fast: ") +
                      o.AlertFast.LogFile);
    if (o.UnixSock) out.push_back("output alert_unixsock");
    // The list, not the switch, decides: workstation.list is written whenever it has names.
    if (!o.Smb.Workstations.empty()) out.push_back("output alert_smb: workstation.list");
    AppendSnmp(o.SnmpTrap, out);
    for (const auto& st : o.SnortSam.Stations) {
        // A station's line is commented when either the station or the whole module is off.
        std::string line =
            Disabled(st.Enabled && o.SnortSam.Enabled) + std::string("output alert_fwsam: ") + st.Host;
        if (!st.Port.empty()) line += ":" + st.Port;
        if (!st.Password.empty()) line += "/" + st.Password;
        out.push_back(std::move(line));
    }
}

} // namespace

namespace outputs {

std::span<const ModuleReadRow> AlertingReadRows() {
    return kAlertingRows;
}

// Returns false for any other keyword, so the caller can keep that line verbatim.
bool ReadAlertingOutputLine(SnortConfig& cfg, const std::string& keyword, const std::string& logical,
                            bool enabled, const std::string& policyDir) {
    // As with the dispatch rows, a commented-out line does not override an active one.
    if (keyword == "trap_snmp:") {
        if (enabled || !cfg.Out.SnmpTrap.Enabled) ReadSnmp(cfg, logical, enabled);
    } else if (keyword == "idmef:") {
        if (enabled || !cfg.Out.Idmef.Enabled) ReadIdmef(cfg, logical, enabled);
    } else if (keyword == "alert_smb:") {
        if (enabled || !cfg.Out.Smb.Enabled) cfg.Out.Smb.Enabled = enabled;
        // The names always come from the policy's own workstation.list, whatever the line names.
        ReadWorkstationList(cfg.Out.Smb.Workstations, policyDir);
    } else if (keyword == "alert_prelude:" || keyword == "alert_prelude") {
        // Prelude is not modelled: the line is kept as a custom line, and a commented one is
        // written back with "# " in front.
        cfg.CustomLines.push_back(enabled ? logical : "# " + logical);
    } else {
        return false;
    }
    return true;
}

} // namespace outputs

std::string BuildIdmefLine(const IdmefSettings& m, bool enIdmef) {
    // The line is built only when idmef is enabled in the settings and logto, dtd and analyzer_id
    // are set; otherwise the result is empty and nothing is written.
    if (!enIdmef || m.LogTo.empty() || m.Dtd.empty() || m.AnalyzerId.empty()) return {};
    std::string line = Disabled(m.Enabled) + std::string("output idmef: ") + TrimSpaces(m.Network);
    auto add = [&](std::span<const IdmefOption> options) {
        for (const auto& opt : options)
            if (!IsBlank(m.*opt.field))
                line += std::string(" ") + opt.keyword + "=" + TrimSpaces(m.*opt.field);
    };
    add(kIdmefBefore);
    if (m.Indent) line += " indent=true";
    add(kIdmefAfter);
    for (const auto& item : m.Extra)
        line += " " + item;
    return line;
}

void AppendOutputLines(const SnortConfig& cfg, const WriteContext& ctx, std::vector<std::string>& out) {
    // Null settings mean idmef is off, so no idmef line is written.
    const bool enIdmef = ctx.settings && ctx.settings->enIDMEF;
    if (std::string idmef = BuildIdmefLine(cfg.Out.Idmef, enIdmef); !idmef.empty())
        out.push_back(std::move(idmef));
    outputs::AppendLoggingLines(cfg.Out, out);
    AppendAlertingLines(cfg.Out, out);
}

} // namespace bw
