/*
 * Checks the output module rules end to end. Lines go through ReadLines, which hands each logical
 * "output" line to ReadOutputLine, and the model is written back by AppendOutputLines. The table
 * test pairs input lines with field checks and the exact list of written lines, which fixes
 * normalised spellings, option order, and which lines are dropped or kept in CustomLines. Other
 * tests cover the IDMEF setting and its required fields, the SMB workstation list read from the
 * policy directory, which modules ReadOutputLine claims, the fixed write order, CSV defaults, junk
 * input and shipped-policy round trips.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ModuleTestSupport.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/OutputModules.h"
#include "snortconf/SnortConfig.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

using test::FeedLines;
using test::ReadLines;
using test::WriteLines;

// One table row: a label for SCOPED_TRACE, the physical lines to read, an optional model check
// (nullptr skips it), and the full expected output.
struct OutCase {
    const char* name;
    std::vector<std::string> in;
    std::function<void(const SnortConfig&)> check;
    std::vector<std::string> out; // every output line written
};

// enIdmef is passed on as the application's IDMEF setting; without it no idmef line is written.
std::vector<std::string> Outputs(const SnortConfig& cfg, bool enIdmef = false) {
    return WriteLines(AppendOutputLines, cfg, enIdmef);
}

TEST(Outputs, LineInFieldsLineOut) {
    // Each case runs on a fresh SnortConfig read only from its own lines.
    const std::vector<OutCase> cases = {
        {"syslog is preceded by a # line",
         {"output alert_syslog: LOG_AUTH LOG_ALERT"},
         [](const SnortConfig& c) {
             // Syslog is written after a line holding only "#". In the next case, lower-case
             // facility and priority are raised to their listed upper-case names and known options
             // are reordered. The lower-case log_perror stays as typed, at the end.
             EXPECT_EQ(c.Out.Syslog.Facility, "LOG_AUTH");
             EXPECT_EQ(c.Out.Syslog.Priority, "LOG_ALERT");
         },
         {"#", "output alert_syslog: LOG_AUTH LOG_ALERT"}},
        {"syslog options, off, case of the choices",
         {"#output alert_syslog: log_local3 log_info LOG_PID LOG_CONS log_perror LOG_NDELAY"},
         nullptr,
         {"#", "#output alert_syslog: LOG_LOCAL3 LOG_INFO LOG_CONS LOG_NDELAY LOG_PID log_perror"}},
        {"syslog host first, choices in any order, unknown words kept",
         {"output alert_syslog: host=10.0.0.5:514, LOG_ALERT LOG_AUTH LOG_PID LOG_FTP"},
         [](const SnortConfig& c) {
             // A host= part stays first, and facility and priority are written in that order
             // whatever their input order. The unknown LOG_FTP is kept after the known options. In
             // the next case a facility without a priority writes no syslog line at all.
             EXPECT_EQ(c.Out.Syslog.Facility, "LOG_AUTH");
             EXPECT_EQ(c.Out.Syslog.Priority, "LOG_ALERT");
         },
         {"#", "output alert_syslog: host=10.0.0.5:514, LOG_AUTH LOG_ALERT LOG_PID LOG_FTP"}},
        {"syslog without priority is not written",
         {"output alert_syslog: LOG_AUTH"},
         [](const SnortConfig& c) { EXPECT_EQ(c.Out.Syslog.Facility, "LOG_AUTH"); },
         {}},
        {"database fields in writing order",
         {"output database: log, mysql, user=snort dbname=snort host=localhost"},
         [](const SnortConfig& c) {
             // Database options are rewritten in a fixed order, dbname, then user, then host. The
             // next case adds port and password after them, then sensor_name, detail, encoding and
             // ignore_bpf.
             EXPECT_EQ(c.Out.Database.RuleType, "log");
             EXPECT_EQ(c.Out.Database.DbType, "mysql");
             EXPECT_EQ(c.Out.Database.User, "snort");
             EXPECT_EQ(c.Out.Database.Host, "localhost");
         },
         {"output database: log, mysql, dbname=snort user=snort host=localhost"}},
        {"database password after host and port; every option",
         {"#output database: alert, postgresql, password=p=w port=5432 user=u dbname=d host=h sensor_name=s1 "
          "encoding=Base64 detail=FULL ignore_bpf=no"},
         [](const SnortConfig& c) {
             // The password is split only at its first "=", so "p=w" is kept whole. detail and
             // encoding are written in lower case.
             EXPECT_FALSE(c.Out.Database.Enabled);
             EXPECT_EQ(c.Out.Database.Password, "p=w");
             EXPECT_TRUE(c.Out.Database.IgnoreBpf);
         },
         {"#output database: alert, postgresql, dbname=d user=u host=h port=5432 password=p=w sensor_name=s1 "
          "detail=full encoding=base64 ignore_bpf=yes"}},
        {"a second database line with a host before it is kept verbatim",
         {"output database: log, mysql, dbname=a host=h1",
          "#output database: alert, mssql, dbname=b host=h2"},
         [](const SnortConfig& c) {
             // Only the first database line is modelled. A later commented one goes to CustomLines
             // with "# " as its marker and is not written by the output builder.
             EXPECT_EQ(c.Out.Database.DbName, "a");
             EXPECT_EQ(c.CustomLines,
                       std::vector<std::string>{"# output database: alert, mssql, dbname=b host=h2"});
         },
         {"output database: log, mysql, dbname=a host=h1"}},
        {"a second active database line is kept verbatim",
         {"output database: log, mysql, dbname=a user=x", "output database: alert, oracle, dbname=b"},
         [](const SnortConfig& c) {
             // An active second line is also kept verbatim rather than merged. In the next case a
             // commented sample comes first and the active line is still modelled, with its
             // unknown connect_timeout kept at the end. A line without dbname is not written.
             EXPECT_EQ(c.CustomLines, std::vector<std::string>{"output database: alert, oracle, dbname=b"});
         },
         {"output database: log, mysql, dbname=a user=x"}},
        {"an active database line after a sample with a host is modelled",
         {"# output database: log, mysql, user=root password=test dbname=db host=localhost",
          "output database: alert, postgresql, dbname=snort connect_timeout=5"},
         [](const SnortConfig& c) { EXPECT_TRUE(c.CustomLines.empty()); },
         {"output database: alert, postgresql, dbname=snort connect_timeout=5"}},
        {"database without dbname is not written", {"output database: log, mysql, user=snort"}, nullptr, {}},
        {"alert_CSV default",
         {"output alert_CSV: /var/log/a.csv default"},
         [](const SnortConfig& c) {
             // "default" marks every CSV field selected. The next case shows that the bare CSV
             // keyword is written as alert_CSV.
             EXPECT_TRUE(c.Out.Csv.UseDefault);
             for (const auto& f : c.Out.Csv.Fields)
                 EXPECT_TRUE(f.Selected) << f.Name;
         },
         {"output alert_CSV: /var/log/a.csv default"}},
        {"CSV default is written in the alert_CSV form",
         {"#output CSV: /var/log/a.csv default"},
         nullptr,
         {"#output alert_CSV: /var/log/a.csv default"}},
        {"CSV field list",
         {"output alert_CSV: /var/log/a.csv timestamp, msg, src"},
         [](const SnortConfig& c) {
             // Three named fields select exactly three entries. In the following cases, fields are
             // written in the model's list order with names outside the list after them. A line
             // with no fields ends after the file name, and the placeholder file name counts as
             // unset, so nothing is written.
             int selected = 0;
             for (const auto& f : c.Out.Csv.Fields)
                 selected += f.Selected;
             EXPECT_EQ(selected, 3);
         },
         {"output alert_CSV: /var/log/a.csv timestamp, msg, src"}},
        {"CSV fields are written in list order; unknown names follow",
         {"output alert_CSV: C:\\log\\a.csv icmpseq, dstport, ttl"},
         nullptr,
         {"output alert_CSV: C:\\log\\a.csv ttl, icmpseq, dstport"}},
        {"CSV without fields ends after the file name",
         {"output alert_CSV: a.csv"},
         nullptr,
         {"output alert_CSV: a.csv"}},
        {"CSV naming the placeholder file is not written",
         {"output alert_CSV: /path/to/output/file default"},
         nullptr,
         {}},
        {"tcpdump keeps a Windows path",
         {"output log_tcpdump: C:\\snort\\log\\tcpdump.log"},
         [](const SnortConfig& c) { EXPECT_EQ(c.Out.Tcpdump.LogFile, "C:\\snort\\log\\tcpdump.log"); },
         {"output log_tcpdump: C:\\snort\\log\\tcpdump.log"}},
        {"xml rule type takes its listed form",
         {"output xml: log, file=/var/log/x"},
         [](const SnortConfig& c) { EXPECT_EQ(c.Out.Xml.RuleType, "Log"); },
         {"output xml: Log, file=/var/log/x"}},
        {"xml with an unknown rule type is not modelled",
         {"output xml: sometimes, file=/var/log/x"},
         nullptr,
         {}},
        {"log_unified",
         {"output log_unified: filename snort.log, limit 128"},
         [](const SnortConfig& c) {
             // log_unified keeps its file name and limit. Just before, xml's lower-case rule type
             // is written in its listed form "Log", and an unknown rule type is neither modelled
             // nor written.
             EXPECT_EQ(c.Out.UnifiedLog.FileName, "snort.log");
             EXPECT_EQ(c.Out.UnifiedLog.Limit, "128");
         },
         {"output log_unified: filename snort.log, limit 128"}},
        {"alert_unified without limit, off",
         {"#output alert_unified: filename snort.alert"},
         nullptr,
         {"#output alert_unified: filename snort.alert"}},
        {"alert_fast and alert_full",
         {"output alert_fast: alert.fast", "#output alert_full: C:\\snort\\alert.full"},
         [](const SnortConfig& c) {
             // alert_full is written before alert_fast whatever order they were read in. The case
             // before shows alert_unified without a limit written with no limit part.
             EXPECT_TRUE(c.Out.AlertFast.Enabled);
             EXPECT_FALSE(c.Out.AlertFull.Enabled);
         },
         {"#output alert_full: C:\\snort\\alert.full", "output alert_fast: alert.fast"}},
        {"unixsock commented stays off and is not written",
         {"#output alert_unixsock"},
         [](const SnortConfig& c) { EXPECT_FALSE(c.Out.UnixSock); },
         {}},
        {"unixsock active", {"output alert_unixsock"}, nullptr, {"output alert_unixsock"}},
        {"two SnortSam stations",
         {"output alert_fwsam: 10.0.0.1:898/secret fw2.example"},
         [](const SnortConfig& c) {
             // One fwsam line with two space-separated stations yields two stations, each written
             // on its own line. host:port/password splits into three parts, and a bare host leaves
             // port and password empty. Just before, a commented alert_unixsock stays off and
             // writes nothing, while an active one is written.
             const auto& st = c.Out.SnortSam.Stations;
             ASSERT_EQ(st.size(), 2u);
             EXPECT_EQ(st[0].Host, "10.0.0.1");
             EXPECT_EQ(st[0].Port, "898");
             EXPECT_EQ(st[0].Password, "secret");
             EXPECT_EQ(st[1].Host, "fw2.example");
             EXPECT_EQ(st[1].Port, "");
             EXPECT_EQ(st[1].Password, "");
             EXPECT_TRUE(c.Out.SnortSam.Enabled);
         },
         {"output alert_fwsam: 10.0.0.1:898/secret", "output alert_fwsam: fw2.example"}},
        {"a disabled SnortSam station",
         {"output alert_fwsam: a:1", "#output alert_fwsam: b"},
         nullptr,
         {"output alert_fwsam: a:1", "#output alert_fwsam: b"}},
        {"SNMP 2c ends with trap address and community",
         {"output trap_snmp: alert, 7, trap -v 2c -p 162 myTrapListener myCommunity"},
         [](const SnortConfig& c) {
             // A commented station line stays a commented line of its own. For SNMP 2c, the trap
             // address and community are the last two words.
             const auto& s = c.Out.SnmpTrap;
             EXPECT_EQ(s.Type, "alert");
             EXPECT_EQ(s.SensorId, "7");
             EXPECT_EQ(s.TrapType, "trap");
             EXPECT_EQ(s.TrapIp, "myTrapListener");
             EXPECT_EQ(s.Community, "myCommunity");
         },
         {"output trap_snmp: alert, 7, trap -v 2c -p 162 myTrapListener myCommunity"}},
        {"SNMP 3 authpriv",
         {"#output trap_snmp: alert, 7, inform -v 3 -p 1162 -u snortUser -l authPriv -a SHA "
          "-A \"auth phrase\" -x DES -X \"priv phrase\" 10.0.0.9"},
         [](const SnortConfig& c) {
             // SNMP 3 options are written in the order -v, -p, -l, -u, -x, -X, -a, -A. Quoted
             // passphrases lose their quotes in the model and get them back when written. In the
             // next cases a missing port is written as 162, and -u is dropped at noAuthNoPriv.
             const auto& s = c.Out.SnmpTrap;
             EXPECT_FALSE(s.Enabled);
             EXPECT_EQ(s.AuthPassphrase, "auth phrase");
             EXPECT_EQ(s.PrivPassphrase, "priv phrase");
             EXPECT_EQ(s.SecurityLevel, "authPriv");
             EXPECT_EQ(s.TrapIp, "10.0.0.9");
         },
         {"#output trap_snmp: alert, 7, inform -v 3 -p 1162 -l authPriv -u snortUser -x DES -X \"priv "
          "phrase\" "
          "-a SHA -A \"auth phrase\" 10.0.0.9"}},
        {"SNMP 3 authNoPriv and noAuthNoPriv",
         {"output trap_snmp: log, 2, trap -v 3 -l noAuthNoPriv -u nobody 10.0.0.1"},
         nullptr,
         {"output trap_snmp: log, 2, trap -v 3 -p 162 -l noAuthNoPriv 10.0.0.1"}},
        {"SNMP 3 authNoPriv",
         {"output trap_snmp: log, 2, trap -v 3 -l AuthNoPriv -u me -a MD5 -A \"x\" 10.0.0.1"},
         nullptr,
         {"output trap_snmp: log, 2, trap -v 3 -p 162 -l AuthNoPriv -u me -a MD5 -A \"x\" 10.0.0.1"}},
        {"unified options the model does not know stay after the known ones",
         {"output log_unified: filename /tmp/snort-cam.log, appendepoch 0, limit 900",
          "output alert_unified: nostamp, filename snort.alert"},
         [](const SnortConfig& c) { EXPECT_EQ(c.Out.UnifiedLog.Limit, "900"); },
         {"output log_unified: filename /tmp/snort-cam.log, limit 900, appendepoch 0",
          "output alert_unified: filename snort.alert, nostamp"}},
        {"a sample commented out after an active line does not override it",
         {"output log_unified: filename /tmp/a.log, limit 900", "# output log_unified: filename snort.log",
          "output trap_snmp: alert, 7, trap -v 2c -p 162 t c", "#output trap_snmp: log, 8, inform -v 3 x",
          "output database: log, mysql, dbname=a", "# output database: alert, mssql, dbname=b"},
         [](const SnortConfig& c) {
             // Commented samples after an active log_unified or trap_snmp line are ignored, but a
             // commented database line after an active one still goes to CustomLines. In the case
             // before, unknown unified options such as appendepoch and nostamp move after the
             // known ones.
             EXPECT_EQ(c.CustomLines, std::vector<std::string>{"# output database: alert, mssql, dbname=b"});
         },
         {"output database: log, mysql, dbname=a", "output log_unified: filename /tmp/a.log, limit 900",
          "output trap_snmp: alert, 7, trap -v 2c -p 162 t c"}},
        {"samples commented out before active lines lend them nothing",
         {"# output alert_syslog: LOG_AUTH LOG_ALERT LOG_PID", "output alert_syslog: LOG_LOCAL1 LOG_INFO",
          "#output trap_snmp: alert, 7, trap -v 3 -p 163 -l AuthPriv -u u -a SHA -A \"p\" t",
          "output trap_snmp: alert, 8, trap -v 2c 10.1.1.1 c",
          "# output log_unified: filename snort.log, limit 128, nostamp",
          "output log_unified: filename a.log"},
         [](const SnortConfig& c) {
             // Samples before the active lines set nothing: LOG_PID stays off, the port falls back
             // to 162, and no auth protocol is taken. The expected list also puts log_unified
             // before the "#" and syslog pair.
             EXPECT_FALSE(c.Out.Syslog.LogPid);
             EXPECT_EQ(c.Out.SnmpTrap.Port, "162");
             EXPECT_EQ(c.Out.SnmpTrap.AuthProtocol, "");
         },
         {"output log_unified: filename a.log", "#", "output alert_syslog: LOG_LOCAL1 LOG_INFO",
          "output trap_snmp: alert, 8, trap -v 2c -p 162 10.1.1.1 c"}},
        {"prelude is kept verbatim, disabled with hash and space",
         {"#output alert_prelude"},
         [](const SnortConfig& c) {
             // Prelude lines are only kept in CustomLines, disabled with "# ", and the output
             // builder writes none.
             EXPECT_EQ(c.CustomLines, std::vector<std::string>{"# output alert_prelude"});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ReadLines runs FeedLines on a fresh config, so continuations and "#" are dealt with
        // before the output rule sees a line.
        SnortConfig cfg = ReadLines(c.in);
        if (c.check) c.check(cfg);
        EXPECT_EQ(Outputs(cfg), c.out);
    }
}

TEST(Outputs, IdmefNeedsTheSettingAndItsThreeFields) {
    // Every idmef option appears once, so each must be read and then written back in the builder's
    // fixed order.
    const std::string line =
        "output idmef: $HOME_NET logto=/var/log/idmef dtd=/etc/idmef.dtd web=hex "
        "default=base64 overflow=disable indent=false alert_id=/var/id homenet_loc=lab "
        "homenet_cat=dns analyzer_id=42 category=nt address_cat=ipv4-addr name=ids.example "
        "location=rack1 address=10.0.0.5 netmask=255.0.0.0";
    SnortConfig cfg = ReadLines({line});
    const auto& m = cfg.Out.Idmef;
    EXPECT_EQ(m.Network, "$HOME_NET");
    EXPECT_EQ(m.Dtd, "/etc/idmef.dtd");
    EXPECT_TRUE(m.Indent); // indent switches on whatever its value
    EXPECT_EQ(m.Netmask, "255.0.0.0");

    // With the IDMEF setting off, nothing is written even though the line was read.
    EXPECT_TRUE(Outputs(cfg, false).empty());
    std::string expected =
        "output idmef: $HOME_NET logto=/var/log/idmef dtd=/etc/idmef.dtd web=hex default=base64 "
        "overflow=disable indent=true alert_id=/var/id homenet_loc=lab homenet_cat=dns "
        "analyzer_id=42 category=nt address_cat=ipv4-addr name=ids.example location=rack1 "
        "address=10.0.0.5 netmask=255.0.0.0";
    EXPECT_EQ(Outputs(cfg, true), std::vector<std::string>{expected});
    // Building straight from the settings gives the same line as the output builder.
    EXPECT_EQ(BuildIdmefLine(m, true), expected);

    // A disabled line reads back disabled and is written with the marker.
    SnortConfig off = ReadLines({"#" + expected});
    EXPECT_FALSE(off.Out.Idmef.Enabled);
    EXPECT_EQ(BuildIdmefLine(off.Out.Idmef, true), "#" + expected);

    // Clearing LogTo, Dtd or AnalyzerId in turn, through a pointer to member, must make the
    // builder return an empty string, so the line is dropped.
    for (auto field : {&IdmefSettings::LogTo, &IdmefSettings::Dtd, &IdmefSettings::AnalyzerId}) {
        IdmefSettings missing = m;
        missing.*field = "";
        EXPECT_EQ(BuildIdmefLine(missing, true), "");
    }

    // The log_idmef: form names the network after that token.
    SnortConfig alt = ReadLines({"output idmef: log_idmef: 10.1.0.0/16 logto=x"});
    // After the "log_idmef:" token, the next word is taken as the network, and logto is still
    // read.
    EXPECT_EQ(alt.Out.Idmef.Network, "10.1.0.0/16");
    EXPECT_EQ(alt.Out.Idmef.LogTo, "x");
}

TEST(Outputs, SmbReadsTheWorkstationListOfThePolicy) {
    // TempDir provides a policy directory to hold the workstation list file.
    test::TempDir dir;
    test::WriteFile(dir.file("workstation.list"),
                    "#---\n#   SMB Workstation List\n#---\nPC1\r\n\nPC2\n#PC3\nPC1\n");
    // The list comes from workstation.list in the policy directory, not from the name on the line.
    // "#" lines, the blank line, the trailing CR, the repeated PC1 and the commented PC3 are all
    // left out.
    SnortConfig cfg = ReadLines({"#output alert_smb: other.list"}, dir.str());
    EXPECT_FALSE(cfg.Out.Smb.Enabled);
    EXPECT_EQ(cfg.Out.Smb.Workstations, (std::vector<std::string>{"PC1", "PC2"}));
    // The list, not the switch, decides whether the line is written.
    EXPECT_EQ(Outputs(cfg), std::vector<std::string>{"output alert_smb: workstation.list"});
    // With the list empty nothing is written, even with the switch on.
    cfg.Out.Smb.Workstations.clear();
    cfg.Out.Smb.Enabled = true;
    EXPECT_TRUE(Outputs(cfg).empty());
}

TEST(Outputs, ReadOutputLineTellsWhichModulesItKnows) {
    // Known means ReadOutputLine modelled the line. An unknown line must leave the config equal to
    // a default SnortConfig.
    struct Case {
        const char* line;
        bool known;
    };
    // alert_unixsock is known only bare, not with a colon. Prelude is known with or without
    // options, while the unified2 forms, log_null and a bare "output" are not.
    const Case cases[] = {
        {"output log_null", false},
        {"output alert_unified2: filename merged.log, limit 128", false},
        {"output unified2: filename merged.log, limit 128", false},
        {"output alert_unixsock:", false},
        {"output database: log, mysql, dbname=snort", true},
        {"output alert_fast: alert.fast", true},
        {"output alert_unixsock", true},
        {"output alert_prelude", true},
        {"output alert_prelude: profile=snort", true},
        {"output idmef: $HOME_NET", true},
        {"output trap_snmp: alert, 7, trap", true},
        {"output CSV: a.csv default", true},
        {"output", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SnortConfig cfg;
        EXPECT_EQ(ReadOutputLine(cfg, c.line, true, ""), c.known);
        if (!c.known) {
            EXPECT_EQ(cfg, SnortConfig{});
        }
    }
}

TEST(Outputs, LinesComeInLayoutOrder) {
    test::TempDir dir;
    test::WriteFile(dir.file("workstation.list"), "#\n#\n#\nPC1\n");
    // Lines are fed in exactly the reverse of the written order, so the expected list shows the
    // builder keeps its own layout, with "#" still just before syslog. The workstation list file
    // exists so the smb line has entries and is written.
    SnortConfig cfg = ReadLines(
        {
            "output alert_fwsam: fw1",
            "output trap_snmp: alert, 7, trap -v 2c -p 162 t c",
            "output alert_smb: workstation.list",
            "output alert_unixsock",
            "output alert_fast: f",
            "output alert_full: u",
            "output alert_unified: filename a",
            "output alert_syslog: LOG_AUTH LOG_ALERT",
            "output log_unified: filename l",
            "output xml: log, file=x",
            "output log_tcpdump: t.log",
            "output alert_CSV: c.csv default",
            "output database: log, mysql, dbname=d",
            "output idmef: n logto=l dtd=d analyzer_id=a",
        },
        dir.str());
    EXPECT_EQ(Outputs(cfg, true), (std::vector<std::string>{
                                      "output idmef: n logto=l dtd=d analyzer_id=a",
                                      "output database: log, mysql, dbname=d",
                                      "output alert_CSV: c.csv default",
                                      "output log_tcpdump: t.log",
                                      "output xml: Log, file=x",
                                      "output log_unified: filename l",
                                      "#",
                                      "output alert_syslog: LOG_AUTH LOG_ALERT",
                                      "output alert_unified: filename a",
                                      "output alert_full: u",
                                      "output alert_fast: f",
                                      "output alert_unixsock",
                                      "output alert_smb: workstation.list",
                                      "output trap_snmp: alert, 7, trap -v 2c -p 162 t c",
                                      "output alert_fwsam: fw1",
                                  }));
}

TEST(Outputs, CsvDefaults) {
    CsvSettings csv;
    // A default CsvSettings holds 24 fields from timestamp to icmpseq, none selected, and the
    // placeholder log file that keeps the CSV line from being written.
    ASSERT_EQ(csv.Fields.size(), 24u);
    EXPECT_EQ(csv.Fields.front().Name, "timestamp");
    EXPECT_EQ(csv.Fields[6].Name, "dsport");
    EXPECT_EQ(csv.Fields.back().Name, "icmpseq");
    for (const auto& f : csv.Fields)
        EXPECT_FALSE(f.Selected);
    EXPECT_EQ(csv.LogFile, "/path/to/output/file");
    EXPECT_EQ(DefaultCsvFields(), csv.Fields);
    // Switching default on selects every field.
    SetCsvUseDefault(csv, true);
    for (const auto& f : csv.Fields)
        EXPECT_TRUE(f.Selected);
    SetCsvUseDefault(csv, false); // switching off keeps the selection, only unlocks it
    EXPECT_TRUE(csv.Fields[0].Selected);
}

// Junk, missing values and very long lines never crash a reading rule, and what is read can
// always be written.
TEST(Modules, BadInputNeverCrashes) {
    // Keywords come from every dispatch row, plus five output keywords spelled with a trailing
    // colon.
    std::vector<std::string> keywords;
    for (auto rows : {PreprocessorReadRows(), FlowReadRows(), OutputReadRows()})
        for (const auto& r : rows)
            keywords.push_back(r.keyword);
    for (const char* k : {"database:", "trap_snmp:", "idmef:", "alert_smb:", "alert_prelude:"})
        keywords.push_back(k);
    // Tails cover empty values, stray separators, unmatched braces, brackets and quotes, and flags
    // or keywords left without their values.
    const std::vector<std::string> tails = {
        "",          ":",     " ",       "  ",       ",",     ", , ,",      "{",       "}",
        "{ }",       "\"",    "\" \"",   "=",        "-A",    "-X \"",      "-u",      "-v",
        "-p",        "-l",    "a,",      "filename", "limit", "log_idmef:", "timeout", "memcap , ttl_limit",
        "keepstats", "ports", "proto {", "[",        "]",     "/",          ":/",      "a:b/c"};
    // A 200000-character word and 105000 characters of separator soup, 21 characters repeated 5000
    // times, test very long lines.
    const std::string huge(200000, 'x');
    std::string hugeWords;
    for (int i = 0; i < 5000; ++i)
        hugeWords += "timeout , {} \" = / : ";
    test::TempDir dir;
    // Results are thrown away: the test passes only if reading and all three builders return
    // without crashing or throwing.
    auto feedAndWrite = [&](const std::vector<std::string>& lines) {
        SnortConfig cfg;
        FeedLines(cfg, lines, dir.str());
        WriteLines(AppendPreprocessorLines, cfg);
        WriteLines(AppendFlowLines, cfg);
        WriteLines(AppendOutputLines, cfg, true);
    };
    for (const auto& k : keywords) {
        SCOPED_TRACE(k);
        // Each tail is tried with and without a space after the keyword, under three heads, two
        // physical lines per feed, so the second line meets any state left by the first.
        for (const auto& t : tails)
            for (const char* head : {"preprocessor ", "output ", "#output "})
                feedAndWrite({head + k + " " + t, head + k + t});
        // The long inputs go only under the active output head.
        feedAndWrite({"output " + k + " " + huge, "output " + k + huge, "output " + k + " " + hugeWords});
    }
}

} // namespace
} // namespace bw

namespace bw {
namespace {

// Whatever the module rules read from a shipped snort.conf is written so that it reads back into
// the same settings and is written again unchanged. (Only the preprocessor model may move: with
// client and server reassembly both off the reassembly line names neither, which reads as both.)
TEST(Modules, ShippedConfsReadBackAsWritten) {
    // Concatenates the preprocessor, flow and output builders' lines in that order, with the IDMEF
    // setting on so idmef lines are written too.
    auto writeAll = [](const SnortConfig& cfg) {
        std::vector<std::string> written;
        for (auto builder : {AppendPreprocessorLines, AppendFlowLines, AppendOutputLines}) {
            auto part = WriteLines(builder, cfg, true);
            written.insert(written.end(), part.begin(), part.end());
        }
        return written;
    };
    for (const char* conf :
         {"snort-2.3.3/etc/snort.conf", "snort-2.3.0/etc/snort.conf", "honeywall-snort-2.3.3-conf/snort.conf",
          "windows-snort-2.9.20-conf/snort.conf", "snort-2.9.6-kravietz-et-2017/snort.conf",
          "snort-2.9.7.0-dist/etc/snort.conf"}) {
        SCOPED_TRACE(conf);
        std::string text;
        ASSERT_TRUE(ReadWholeFile(test::TestDataDir() + "/" + conf, text));
        // The first read comes from the file; the second reads only what was written.
        SnortConfig first = ReadLines(SplitLines(text, true));
        auto written = writeAll(first);
        SnortConfig again = ReadLines(written);
        // Flow and output models must match after one round, and a second write must reproduce the
        // first exactly, so writing settles after a single pass.
        EXPECT_EQ(again.Flow, first.Flow);
        EXPECT_EQ(again.Out, first.Out);
        EXPECT_EQ(writeAll(again), written);
    }
}

} // namespace
} // namespace bw
