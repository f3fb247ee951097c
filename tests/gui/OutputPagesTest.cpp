/*
 * Drives the logging, alerting and IDMEF output pages through their real widgets and checks that
 * each control both shows and writes the policy's output settings. The fixture resets the policy's
 * conf settings, can read snort.conf text into them through the core reader, then builds a page
 * with a maker function and fills it, so every later check goes through controls found by object
 * name. Table-driven tests reopen the page for each row and compare the settings field, the
 * PolicyChanged flag and the log entries after a click or an entry. Other tests cover fixed choice
 * lists, the CSV field list, SMB workstations, SNMP frame visibility and the generated database
 * line.
 */
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "EditorGuiSupport.h"
#include "snortconf/OutputModules.h"
#include "snortconf/SnortConfReader.h"
#include "ui/PolicyPage.h"
#include "ui/UiUtil.h"

namespace bw::test {

namespace {

using Maker = PolicyPage* (*)(App&, EditorModel&, QWidget*);

// Fixture holding the page under test; each test gets a fresh policy from EditorGuiFixture, and
// the page is replaced whenever open is called again.
struct OutputPages : ::testing::Test, EditorGuiFixture {
    std::unique_ptr<PolicyPage> page;

    // Puts Config into the state ResetSnortConfig gives before any test reads conf text or opens a
    // page, so the switch table can rely on every switch starting off.
    OutputPages() { ResetSnortConfig(policy().Config); }

    // Reads snort.conf lines through the core reader.
    void read(const std::string& conf) { ASSERT_TRUE(ReadSnortConfText(policy(), conf)); }
    // The maker receives no parent widget, so the unique_ptr alone holds the page. The new page is
    // built before reset deletes the old one, and fill must run before the controls show anything
    // from the settings.
    PolicyPage& open(Maker make) {
        page.reset(make(app, m(), nullptr));
        page->fill();
        return *page;
    }
    // Looks a control of type W up by object name under the current page; only valid after open.
    template <typename W> W* c(const char* name) { return Find<W>(page.get(), name); }
    OutputSettings& out() { return policy().Config.Out; }

    // What a control shows, as one text: a check box is "on" or "off".
    std::string shown(const char* name) {
        // Turns a control into one comparable string; a combo box gives its current text, so a
        // combo with no current item shows "" (see cmbDBDetail and cmbIdmefAlertWeb below).
        QWidget* w = c<QWidget>(name);
        if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
        if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked() ? "on" : "off";
        if (auto* x = qobject_cast<QComboBox*>(w)) return S(x->currentText());
        // Any other widget type yields "?", which makes an expectation on it fail rather than
        // match by chance.
        return "?";
    }
    // Enters a value as the user would: typed into a box, picked from a list.
    void enter(const char* name, const std::string& value) {
        QWidget* w = c<QWidget>(name);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setText(Q(value));
        } else if (auto* x = qobject_cast<QComboBox*>(w)) {
            // An editable combo takes the text as typed, even one not in its list; a fixed combo
            // must already offer the value. ASSERT_GE here and FAIL below only return from this
            // helper, so the calling test records the failure and goes on.
            if (x->isEditable()) {
                x->setEditText(Q(value));
            } else {
                const int i = x->findText(Q(value));
                ASSERT_GE(i, 0) << name << " offers no " << value;
                x->setCurrentIndex(i);
            }
        } else {
            FAIL() << name << " takes no text";
        }
    }
    // Flattens each log entry to "Type: Description", the form the switch test builds its expected
    // texts in, e.g. "Information: Output Processor Syslog Enabled".
    std::vector<std::string> logged() const {
        std::vector<std::string> texts;
        for (const LogEntry& e : app.log.entries())
            texts.push_back(e.Type + ": " + e.Description);
        return texts;
    }
    // Collects only the checked rows of lvCSV, in list order; unchecked fields are left out, so a
    // count of 24 means every field is selected.
    std::vector<std::string> csvShown() {
        std::vector<std::string> names;
        auto* list = c<QListWidget>("lvCSV");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) names.push_back(S(list->item(i)->text()));
        return names;
    }
};

// One expected row: a control's object name and the text shown() must return for it.
struct Shown {
    const char* control;
    const char* value;
};

// Uses EXPECT rather than ASSERT so every mismatching row is reported, each tagged with its
// control name.
void ExpectShown(OutputPages& t, const std::vector<Shown>& rows) {
    for (const Shown& r : rows)
        EXPECT_EQ(t.shown(r.control), r.value) << r.control;
}

TEST_F(OutputPages, LoggingShowsTheModulesReadFromSnortConf) {
    // The tcpdump line is commented out: its file name still reaches txtTCPDump while chkTCPDump
    // stays off. The database options arrive out of order and fill their own boxes; port and
    // detail are not given and show empty. The xml parameters are kept as written, "file="
    // included.
    read("output alert_syslog: LOG_AUTH LOG_ALERT LOG_PID\n"
         "output database: log, mysql, user=snort dbname=snortdb host=127.0.0.1 ignore_bpf=no\n"
         "output alert_CSV: /var/log/a.csv timestamp, msg, src\n"
         "#output log_tcpdump: tcpdump.log\n"
         "output xml: log, file=/var/log/x\n"
         "output log_unified: filename snort.log, limit 128\n");
    open(MakeLoggingPage);
    ExpectShown(*this, {{"chkSyslog", "on"},
                        {"cmbSyslogFacility", "LOG_AUTH"},
                        {"cmbSyslogPriority", "LOG_ALERT"},
                        {"chkSyslogLOG_PID", "on"},
                        {"chkSyslogLOG_CONS", "off"},
                        {"chkDB", "on"},
                        {"cmbDBRuleType", "log"},
                        {"cmbDBType", "mysql"},
                        {"txtDBName", "snortdb"},
                        {"txtDBUser", "snort"},
                        {"txtDBHost", "127.0.0.1"},
                        {"txtDBPort", ""},
                        {"cmbDBDetail", ""},
                        {"chkDBIgnoreBPF", "on"},
                        {"chkCSV", "on"},
                        {"txtCSVLogfile", "/var/log/a.csv"},
                        {"chkCSVDefault", "off"},
                        {"chkTCPDump", "off"},
                        {"txtTCPDump", "tcpdump.log"},
                        {"chkXML", "on"},
                        {"cmbXML", "Log"},
                        {"txtXMLFile", "file=/var/log/x"},
                        {"chkUnifiedLog", "on"},
                        {"txtUnifiedLog", "snort.log"},
                        {"txtUnifiedLogLimit", "128"}});
    // The fields named on the CSV line show checked in the order written.
    EXPECT_EQ(csvShown(), (std::vector<std::string>{"timestamp", "msg", "src"}));
    EXPECT_TRUE(c<QListWidget>("lvCSV")->isEnabled());
    // The list always holds 24 fields, checked or not, and stays enabled because the line does not
    // ask for the default set.
    EXPECT_EQ(c<QListWidget>("lvCSV")->count(), 24);
    // Showing the model is no change and no event.
    EXPECT_FALSE(policy().PolicyChanged);
    EXPECT_TRUE(app.log.entries().empty());
}

TEST_F(OutputPages, AlertingShowsTheModulesReadFromSnortConf) {
    // The trap_snmp line is split into type, sensor id, trap kind, version, port, address, level,
    // user, protocol and passphrase; the quoted passphrase arrives as one value without its
    // quotes. alert_fwsam names two stations.
    read("output alert_unified: filename snort.alert, limit 64\n"
         "output alert_full: alert.full\n"
         "#output alert_fast: alert.fast\n"
         "output alert_unixsock\n"
         "output trap_snmp: alert, 7, trap -v 3 -p 1162 -l authnopriv -u snortUser -a MD5 -A \"auth phrase\" "
         "127.0.0.1\n"
         "output alert_fwsam: 127.0.0.1:898/key localhost\n");
    open(MakeAlertingPage);
    ExpectShown(*this, {{"chkUnifiedAlert", "on"},
                        {"txtUnifiedAlert", "snort.alert"},
                        {"txtUnifiedAlertLimit", "64"},
                        {"chkAlertFull", "on"},
                        {"txtAlertFull", "alert.full"},
                        {"chkAlertFast", "off"},
                        {"txtAlertFast", "alert.fast"},
                        {"chkUnixSock", "on"},
                        {"chkSNMP", "on"},
                        {"cmbSNMPType", "alert"},
                        {"txtSNMPSensorID", "7"},
                        {"cmbSNMPTrap", "trap"},
                        {"cmbSNMPVer", "3"},
                        {"txtSNMPPort", "1162"},
                        {"txtSNMPIP", "127.0.0.1"},
                        {"cmbAuthPriv", "authnopriv"},
                        {"txtSNMPSecName", "snortUser"},
                        {"cmbSNMPAuthProto", "MD5"},
                        {"txtSNMPAuthPass", "auth phrase"},
                        {"chkSnortSam", "on"}});
    // Version 3 with authentication only.
    EXPECT_FALSE(c<QGroupBox>("fraSNMP3")->isHidden());
    EXPECT_TRUE(c<QGroupBox>("fraSNMP2c")->isHidden());
    // Level authnopriv enables the authentication frame only; the SNMP frame test walks the other
    // levels.
    EXPECT_TRUE(c<QGroupBox>("fraSNMPAuth")->isEnabled());
    EXPECT_FALSE(c<QGroupBox>("fraSNMPPriv")->isEnabled());
    // The stations are there, in a frame the user does not see.
    EXPECT_TRUE(c<QGroupBox>("fraSnortSam")->isHidden());
    EXPECT_EQ(c<QTreeWidget>("lvSnortSam")->topLevelItemCount(), 2);
    EXPECT_FALSE(policy().PolicyChanged);
    EXPECT_TRUE(app.log.entries().empty());
}

TEST_F(OutputPages, IdmefShowsTheModuleReadFromSnortConf) {
    // The whole idmef line is commented out, so the switch is off while each option still reaches
    // its control; indent=true turns the indent box on, and the web option, not on the line, shows
    // empty.
    read("#output idmef: $HOME_NET logto=/var/log/idmef dtd=/etc/idmef.dtd analyzer_id=s1 category=dns "
         "indent=true default=hex homenet_loc=lab address_cat=ipv4-addr\n");
    open(MakeIdmefPage);
    ExpectShown(*this, {{"chkIDMEF", "off"},
                        {"txtidmefNet", "$HOME_NET"},
                        {"txtlogto", "/var/log/idmef"},
                        {"txtdtd", "/etc/idmef.dtd"},
                        {"txtAnID", "s1"},
                        {"cmbIdmefAnType", "dns"},
                        {"cmbIdmefAnCat", "ipv4-addr"},
                        {"cmbIdmefHNLoc", "lab"},
                        {"cmbIdmefAlertDef", "hex"},
                        {"cmbIdmefAlertWeb", ""},
                        {"chkIdmefAlertIdent", "on"}});
    EXPECT_FALSE(policy().PolicyChanged);
}

// A switch writes its field, marks the policy changed and, where it has one, logs its verbose
// entry; its second click switches back with the "Disabled" text.
struct Switch {
    Maker page;
    const char* control;
    // Reads the boolean the control drives, so the test can compare it after each click.
    bool (*field)(const OutputSettings&);
    const char* onText; // nullptr: no entry
};

// Each onText must match the page's log wording exactly, prefix included, because the test
// compares whole entries; chkDBIgnoreBPF is the one switch that logs nothing.
const Switch kSwitches[] = {
    {MakeLoggingPage, "chkSyslog", [](const OutputSettings& o) { return o.Syslog.Enabled; },
     "Output Processor Syslog Enabled"},
    {MakeLoggingPage, "chkSyslogLOG_CONS", [](const OutputSettings& o) { return o.Syslog.LogCons; },
     "Output Processor Syslog Option LOG_CONS Enabled"},
    {MakeLoggingPage, "chkSyslogLOG_NDelay", [](const OutputSettings& o) { return o.Syslog.LogNDelay; },
     "Output Processor Syslog Option LOG_NDELAY Enabled"},
    {MakeLoggingPage, "chkSyslogLOG_PERROR", [](const OutputSettings& o) { return o.Syslog.LogPError; },
     "Output Processor Syslog Option LOG_PERROR Enabled"},
    {MakeLoggingPage, "chkSyslogLOG_PID", [](const OutputSettings& o) { return o.Syslog.LogPid; },
     "Output Processor Syslog Option LOG_PID Enabled"},
    {MakeLoggingPage, "chkCSV", [](const OutputSettings& o) { return o.Csv.Enabled; },
     "Output Processor CSV Logging Enabled"},
    {MakeLoggingPage, "chkDB", [](const OutputSettings& o) { return o.Database.Enabled; },
     "Output Processor Database Logging Enabled"},
    {MakeLoggingPage, "chkDBIgnoreBPF", [](const OutputSettings& o) { return o.Database.IgnoreBpf; },
     nullptr},
    {MakeLoggingPage, "chkTCPDump", [](const OutputSettings& o) { return o.Tcpdump.Enabled; },
     "Output Processor TCPDump Enabled"},
    {MakeLoggingPage, "chkXML", [](const OutputSettings& o) { return o.Xml.Enabled; },
     "Output Processor XML Logging Enabled"},
    {MakeLoggingPage, "chkUnifiedLog", [](const OutputSettings& o) { return o.UnifiedLog.Enabled; },
     "Output Processor Unified Logging Enabled"},
    {MakeAlertingPage, "chkUnifiedAlert", [](const OutputSettings& o) { return o.UnifiedAlert.Enabled; },
     "Preprocessor Unified Alerting Enabled"},
    {MakeAlertingPage, "chkAlertFull", [](const OutputSettings& o) { return o.AlertFull.Enabled; },
     "Preprocessor Full Alerting Enabled"},
    {MakeAlertingPage, "chkAlertFast", [](const OutputSettings& o) { return o.AlertFast.Enabled; },
     "Preprocessor Fast Alerting Enabled"},
    {MakeAlertingPage, "chkUnixSock", [](const OutputSettings& o) { return o.UnixSock; },
     "Preprocessor Unixsock Alerting Enabled"},
    {MakeAlertingPage, "chkSNMP", [](const OutputSettings& o) { return o.SnmpTrap.Enabled; },
     "Preprocessor SNMP Alerting Enabled"},
    {MakeAlertingPage, "chkSMB", [](const OutputSettings& o) { return o.Smb.Enabled; },
     "Alerting Preprocessor SMB Alerting Enabled"},
    {MakeIdmefPage, "chkIDMEF", [](const OutputSettings& o) { return o.Idmef.Enabled; },
     "Module IDMEF Enabled"},
    {MakeIdmefPage, "chkIdmefAlertIdent", [](const OutputSettings& o) { return o.Idmef.Indent; },
     "Module IDMEF Ident XML Messages Enabled"},
};

TEST_F(OutputPages, SwitchesWriteTheirFieldMarkTheChangeAndLog) {
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.control);
        // Log and flag are cleared per row so one switch's entries never leak into the next
        // comparison.
        app.log.entries().clear();
        policy().PolicyChanged = false;
        open(s.page);
        auto* box = c<QCheckBox>(s.control);
        ASSERT_TRUE(box);
        // Two clicks must turn the field on then off again; this only holds because every switch
        // starts off after the reset config.
        box->click();
        EXPECT_TRUE(s.field(out()));
        EXPECT_TRUE(policy().PolicyChanged);
        box->click();
        EXPECT_FALSE(s.field(out()));
        std::vector<std::string> expected;
        if (s.onText) {
            std::string off = s.onText;
            // Only the last "Enabled" is replaced, e.g. "Module IDMEF Ident XML Messages Enabled"
            // becomes "Module IDMEF Ident XML Messages Disabled". Every onText must contain
            // "Enabled": otherwise rfind gives npos and replace throws std::out_of_range.
            off.replace(off.rfind("Enabled"), 7, "Disabled");
            expected = {std::string("Information: ") + s.onText, "Information: " + off};
        }
        // A switch without onText must log nothing at all, so expected stays empty for it.
        EXPECT_EQ(logged(), expected);
    }
}

// A text or choice writes its field as entered and marks the policy changed, without an entry;
// the unified-alert limit alone is kept without marking the policy changed.
struct Edit {
    Maker page;
    const char* control;
    const char* value;
    // Reads the string field the control writes; it must equal value exactly as entered.
    std::string (*field)(const OutputSettings&);
    // Defaults to true; a row lists false as a fifth value when PolicyChanged must stay clear.
    bool marks = true;
};

// Values with spaces, colons and backslashes ("p w:1", "C:\\snort\\log") show that text reaches
// the field unaltered. "lab 2" on cmbIdmefHNLoc goes through enter, so that combo must either be
// editable or offer exactly that text.
const Edit kEdits[] = {
    {MakeLoggingPage, "cmbSyslogFacility", "LOG_LOCAL3",
     [](const OutputSettings& o) { return o.Syslog.Facility; }},
    {MakeLoggingPage, "cmbSyslogPriority", "LOG_DEBUG",
     [](const OutputSettings& o) { return o.Syslog.Priority; }},
    {MakeLoggingPage, "cmbDBType", "postgresql", [](const OutputSettings& o) { return o.Database.DbType; }},
    {MakeLoggingPage, "cmbDBEncode", "base64", [](const OutputSettings& o) { return o.Database.Encoding; }},
    {MakeLoggingPage, "txtDBPass", "p w:1", [](const OutputSettings& o) { return o.Database.Password; }},
    {MakeLoggingPage, "txtDBSensorName", "s1", [](const OutputSettings& o) { return o.Database.SensorName; }},
    {MakeLoggingPage, "txtCSVLogfile", "/var/log/b.csv",
     [](const OutputSettings& o) { return o.Csv.LogFile; }},
    {MakeLoggingPage, "txtTCPDump", "C:\\snort\\log",
     [](const OutputSettings& o) { return o.Tcpdump.LogFile; }},
    {MakeLoggingPage, "cmbXML", "Alert", [](const OutputSettings& o) { return o.Xml.RuleType; }},
    {MakeLoggingPage, "txtXMLFile", "file=x.xml", [](const OutputSettings& o) { return o.Xml.Parameters; }},
    {MakeLoggingPage, "txtUnifiedLog", "u.log",
     [](const OutputSettings& o) { return o.UnifiedLog.FileName; }},
    {MakeLoggingPage, "txtUnifiedLogLimit", "10", [](const OutputSettings& o) { return o.UnifiedLog.Limit; }},
    {MakeAlertingPage, "txtUnifiedAlert", "a.log",
     [](const OutputSettings& o) { return o.UnifiedAlert.FileName; }},
    {MakeAlertingPage, "txtUnifiedAlertLimit", "32",
     [](const OutputSettings& o) { return o.UnifiedAlert.Limit; }, false},
    {MakeAlertingPage, "txtAlertFast", "alert.fast",
     [](const OutputSettings& o) { return o.AlertFast.LogFile; }},
    {MakeAlertingPage, "cmbSNMPTrap", "inform", [](const OutputSettings& o) { return o.SnmpTrap.TrapType; }},
    {MakeAlertingPage, "txtSNMPPort", "1162", [](const OutputSettings& o) { return o.SnmpTrap.Port; }},
    {MakeAlertingPage, "txtSNMPCommunity", "public",
     [](const OutputSettings& o) { return o.SnmpTrap.Community; }},
    {MakeAlertingPage, "cmbAuthPriv", "AuthPriv",
     [](const OutputSettings& o) { return o.SnmpTrap.SecurityLevel; }},
    {MakeAlertingPage, "cmbSNMPAuthProto", "SHA256",
     [](const OutputSettings& o) { return o.SnmpTrap.AuthProtocol; }},
    {MakeAlertingPage, "txtSNMPPrivPass", "priv",
     [](const OutputSettings& o) { return o.SnmpTrap.PrivPassphrase; }},
    {MakeIdmefPage, "txtidmefNet", "$HOME_NET", [](const OutputSettings& o) { return o.Idmef.Network; }},
    {MakeIdmefPage, "cmbIdmefAnType", "nisplus", [](const OutputSettings& o) { return o.Idmef.Category; }},
    {MakeIdmefPage, "cmbIdmefHNLoc", "lab 2", [](const OutputSettings& o) { return o.Idmef.HomenetLoc; }},
    {MakeIdmefPage, "cmbIdmefAlertOF", "custom", [](const OutputSettings& o) { return o.Idmef.Overflow; }},
    {MakeIdmefPage, "txtAlertID", "/var/idmef.id", [](const OutputSettings& o) { return o.Idmef.AlertId; }},
};

TEST_F(OutputPages, TextsAndChoicesWriteTheirFieldAndMarkTheChange) {
    for (const Edit& e : kEdits) {
        SCOPED_TRACE(e.control);
        // Only the flag is reset per row; the log is checked once after the loop, so no row may
        // add any entry.
        policy().PolicyChanged = false;
        open(e.page);
        enter(e.control, e.value);
        EXPECT_EQ(e.field(out()), e.value);
        EXPECT_EQ(policy().PolicyChanged, e.marks);
    }
    EXPECT_TRUE(app.log.entries().empty());
}

TEST_F(OutputPages, FixedChoicesOfferOnlyTheirValues) {
    open(MakeLoggingPage);
    auto* detail = c<QComboBox>("cmbDBDetail");
    EXPECT_FALSE(detail->isEditable());
    // cmbDBDetail is a fixed list of two and cmbSyslogFacility offers twelve; a fixed list can
    // only be set through findText in enter.
    EXPECT_EQ(detail->count(), 2);
    EXPECT_EQ(c<QComboBox>("cmbSyslogFacility")->count(), 12);
    // A value outside the list leaves the choice showing nothing, and the field as it was.
    out().Database.Detail = "slow";
    // The setting is changed behind the page's back and fill is run again on the same page, not a
    // new one.
    page->fill();
    EXPECT_EQ(detail->currentIndex(), -1);
    EXPECT_EQ(out().Database.Detail, "slow");
    EXPECT_FALSE(policy().PolicyChanged);
}

TEST_F(OutputPages, DefaultSettingsSelectsEveryCsvFieldAndLocksTheList) {
    open(MakeLoggingPage);
    auto* list = c<QListWidget>("lvCSV");
    // A click on a field selects it.
    list->item(1)->setCheckState(Qt::Checked);
    // Row 1 of the list maps to Csv.Fields[1], named "msg", so list order and field order match.
    EXPECT_TRUE(out().Csv.Fields[1].Selected);
    EXPECT_EQ(out().Csv.Fields[1].Name, "msg");
    EXPECT_TRUE(policy().PolicyChanged);

    policy().PolicyChanged = false;
    // Turning on the default box selects all 24 fields in the settings as well as in the list, and
    // disables the list so no field can be unchecked by hand.
    c<QCheckBox>("chkCSVDefault")->click();
    EXPECT_TRUE(out().Csv.UseDefault);
    EXPECT_EQ(csvShown().size(), 24u);
    for (const CsvField& f : out().Csv.Fields)
        EXPECT_TRUE(f.Selected) << f.Name;
    EXPECT_FALSE(list->isEnabled());
    EXPECT_TRUE(policy().PolicyChanged);

    c<QCheckBox>("chkCSVDefault")->click();
    EXPECT_FALSE(out().Csv.UseDefault);
    EXPECT_TRUE(list->isEnabled());

    // Read from a line, the setting locks the list as well.
    ResetSnortConfig(policy().Config);
    // After the reset only this line decides the state; the "default" keyword on the CSV line has
    // the same effect on the refilled page as clicking the box.
    read("output CSV: /var/log/a.csv default\n");
    page->fill();
    EXPECT_EQ(shown("chkCSVDefault"), "on");
    EXPECT_EQ(csvShown().size(), 24u);
    EXPECT_FALSE(list->isEnabled());
}

TEST_F(OutputPages, SmbWorkstationsAreAddedRenamedAndRemoved) {
    // The names are set before open so fill builds the tree from them.
    out().Smb.Workstations = {"WS1", "WS2"};
    open(MakeAlertingPage);
    auto* list = c<QTreeWidget>("lvSMB");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(S(list->headerItem()->text(0)), "Workstation Name:");

    // Add appends the placeholder "<Workstation>", makes its row current and marks the change,
    // ready for renaming in place.
    c<QPushButton>("cmdSMBAdd")->click();
    EXPECT_EQ(out().Smb.Workstations, (std::vector<std::string>{"WS1", "WS2", "<Workstation>"}));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
    EXPECT_TRUE(policy().PolicyChanged);
    // Renamed in place.
    list->topLevelItem(2)->setText(0, "WS3");
    EXPECT_EQ(out().Smb.Workstations.back(), "WS3");

    policy().PolicyChanged = false;
    // Delete removes the current row's name from the settings and logs it by name, here WS1 at row
    // 0.
    list->setCurrentItem(list->topLevelItem(0));
    c<QPushButton>("cmdSMBDelete")->click();
    EXPECT_EQ(out().Smb.Workstations, (std::vector<std::string>{"WS2", "WS3"}));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(policy().PolicyChanged);
    EXPECT_EQ(logged(), (std::vector<std::string>{"Information: Added new Host to SMB Alerting Preprocessor",
                                                  "Information: Removed SMB Host: WS1"}));

    // Nothing selected: nothing removed.
    list->clearSelection();
    c<QPushButton>("cmdSMBDelete")->click();
    // With no selection the two remaining names stay.
    EXPECT_EQ(out().Smb.Workstations.size(), 2u);
}

TEST_F(OutputPages, SnmpVersionAndSecurityLevelDecideTheFramesShown) {
    open(MakeAlertingPage);
    struct Case {
        const char* version;
        const char* level;
        bool v3, auth, priv;
    };
    // Levels match without regard to case. A text that is neither no-auth nor auth-no-priv enables
    // both frames, as "other" shows. Version 2c hides the version 3 frame and shows the 2c one,
    // while the auth frames still follow the level.
    const Case cases[] = {
        {"3", "AuthPriv", true, true, true},       {"3", "authNoPriv", true, true, false},
        {"3", "NOAUTHNOPRIV", true, false, false}, {"3", "other", true, true, true},
        {"2c", "authnopriv", false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.version) + " " + k.level);
        enter("cmbSNMPVer", k.version);
        enter("cmbAuthPriv", k.level);
        EXPECT_EQ(c<QGroupBox>("fraSNMP3")->isHidden(), !k.v3);
        EXPECT_EQ(c<QGroupBox>("fraSNMP2c")->isHidden(), k.v3);
        EXPECT_EQ(c<QGroupBox>("fraSNMPAuth")->isEnabled(), k.auth);
        EXPECT_EQ(c<QGroupBox>("fraSNMPPriv")->isEnabled(), k.priv);
    }
}

TEST_F(OutputPages, TheDatabaseLineFollowsTheEdits) {
    open(MakeLoggingPage);
    enter("cmbDBRuleType", "alert");
    enter("cmbDBType", "postgresql");
    enter("txtDBName", "snort");
    enter("txtDBUser", "u");
    enter("txtDBPass", "pw");
    enter("txtDBHost", "127.0.0.1");
    enter("txtDBPort", "5432");
    enter("cmbDBDetail", "fast");
    // chkDB is still off, so the built line starts with "#" and stays commented out.
    c<QCheckBox>("chkDBIgnoreBPF")->click();
    // Options come out in a fixed order (dbname, user, host, port, password, detail, ignore_bpf),
    // not in the order they were entered.
    EXPECT_EQ(BuildDatabaseLine(out().Database),
              "#output database: alert, postgresql, dbname=snort user=u "
              "host=127.0.0.1 port=5432 password=pw detail=fast ignore_bpf=yes");
    c<QCheckBox>("chkDB")->click();
    // With the switch now on the "#" goes, and an empty port drops "port=" entirely rather than
    // writing it with no value.
    enter("txtDBPort", "");
    EXPECT_EQ(BuildDatabaseLine(out().Database), "output database: alert, postgresql, dbname=snort user=u "
                                                 "host=127.0.0.1 password=pw detail=fast ignore_bpf=yes");
}

TEST_F(OutputPages, PasswordsAreNotShownInTheClear) {
    open(MakeLoggingPage);
    // Each password box must mask its text.
    EXPECT_EQ(c<QLineEdit>("txtDBPass")->echoMode(), QLineEdit::Password);
    open(MakeAlertingPage);
    EXPECT_EQ(c<QLineEdit>("txtSNMPAuthPass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(c<QLineEdit>("txtSNMPPrivPass")->echoMode(), QLineEdit::Password);
}

} // namespace

} // namespace bw::test
