/*
 * Tests the two preprocessor pages of the policy editor, pagePreProcessors and
 * pageFlowPreProcessors. Each test seeds the open policy's Config, either by parsing snort.conf
 * text through read() or by setting fields directly. It then builds a fresh page and changes its
 * controls through Act as a user would. Finally it checks the Config field, the PolicyChanged
 * mark, the log descriptions, or the lines the writers produce. Fill tests show that displaying
 * parsed values marks nothing and logs nothing. Edit tests are tables of EditCase rows, and each
 * row resets its Config section and builds its own page, so no row sees another's changes.
 */
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "EditorGuiSupport.h"
#include "rules/Policy.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfig.h"
#include "snortconf/pageFlowPreProcessors.h"
#include "snortconf/pagePreProcessors.h"
#include "ui/UiUtil.h"

namespace bw::test {

namespace {

// EditorGuiFixture provides app, the open policy() and m(), which every page constructor takes.
struct PreprocessorPages : ::testing::Test, EditorGuiFixture {
    // Reads snort.conf text into the open policy as opening it does; the page then starts clean.
    void read(const std::string& text) {
        ResetSnortConfig(policy().Config);
        ASSERT_TRUE(ReadSnortConfText(policy(), text));
        policy().PolicyChanged = false;
        app.log.entries().clear();
    }
    // Returns the descriptions of all log entries in the order they were logged.
    std::vector<std::string> logged() const {
        std::vector<std::string> d;
        for (const LogEntry& e : app.log.entries())
            d.push_back(e.Description);
        return d;
    }
    // The module lines the writer builds for the open policy's settings.
    std::vector<std::string> written(LineBuilderFn build, const std::string& containing) {
        std::vector<std::string> all, picked;
        build(policy().Config, WriteContext{"2.3.2", &app.settings, LineEnding::LF}, all);
        for (const std::string& l : all)
            if (l.find(containing) != std::string::npos) picked.push_back(l);
        return picked;
    }
};

// Changes a control the way a user does: types into a box, clicks a check box, picks a choice
// (or types one into an editable choice).
void Act(QWidget* page, const std::string& name, const std::string& value) {
    QWidget* w = Find<QWidget>(page, name.c_str());
    ASSERT_NE(w, nullptr);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(Q(value));
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        // A check box is clicked only when its state differs from value == "on". So "on" on a
        // ticked box does nothing, and any value other than "on" means off.
        if (c->isChecked() != (value == "on")) c->click();
    } else if (auto* b = qobject_cast<QComboBox*>(w)) {
        if (b->isEditable()) {
            b->setEditText(Q(value));
        } else {
            // A fixed choice must offer the text exactly, otherwise the row fails with the missing
            // value named.
            const int i = b->findText(Q(value));
            ASSERT_GE(i, 0) << name << " offers no " << value;
            b->setCurrentIndex(i);
        }
    } else {
        FAIL() << name << " is not a box, check box or choice";
    }
}

// One table row. Act sets control to value, field reads the result back from Config as a string,
// and the result must equal expected. PolicyChanged must then equal marks, and the log must hold
// exactly log, in order.
struct EditCase {
    const char* control;
    const char* value;
    std::function<std::string(const SnortConfig&)> field;
    const char* expected;
    bool marks;
    std::vector<std::string> log;
};

// Gives check-box fields the same "on"/"off" words that Act takes, so a row compares like with
// like.
std::string OnOff(bool b) {
    return b ? "on" : "off";
}

} // namespace

TEST_F(PreprocessorPages, PreProcessorsFillShowsWhatSnortConfHolds) {
    // The input covers several parse cases. The stream4 line has no timeout option. The rpc_decode
    // line mixes ports with alert_fragments. The conversation line is commented out, but a
    // portscan2 line is active.
    read("var HOME_NET 10.0.0.0/8\n"
         "preprocessor stream4: detect_scans, disable_evasion_alerts, keepstats machine\n"
         "preprocessor stream4_reassemble: clientonly, ports 21 23 25\n"
         "preprocessor portscan-ignorehosts: $HOME_NET\n"
         "#preprocessor conversation: timeout 60\n"
         "preprocessor portscan2: scanners_max 3200\n"
         "preprocessor rpc_decode: 111 32771 alert_fragments\n"
         "preprocessor arpspoof_detect_host: 192.168.40.1 f0:0f:00:f0:0f:00\n");
    pagePreProcessors page(app, m());
    auto checked = [&](const char* n) { return Find<QCheckBox>(&page, n)->isChecked(); };
    auto text = [&](const char* n) { return S(Find<QLineEdit>(&page, n)->text()); };

    EXPECT_TRUE(checked("chkStream4"));
    EXPECT_TRUE(checked("chkStream4Stateful"));
    EXPECT_TRUE(checked("chkStream4DetectScans"));
    EXPECT_TRUE(checked("chkStream4Evasion"));
    EXPECT_FALSE(checked("chkStream4DetectStateProblems"));
    EXPECT_EQ(S(Find<QComboBox>(&page, "cmbStream4Stats")->currentText()), "machine");
    // A stream4 line without a timeout shows "<default>" rather than an empty box.
    EXPECT_EQ(text("txtStream4Timeout"), "<default>");
    EXPECT_TRUE(checked("chkStream4Client"));
    EXPECT_FALSE(checked("chkStream4Server"));
    EXPECT_TRUE(checked("chkStream4ReAlerts"));
    EXPECT_EQ(text("txtStream4Ports"), "21 23 25");
    EXPECT_TRUE(checked("chkPassTraffic"));
    EXPECT_EQ(S(Find<QComboBox>(&page, "cmbPortScan")->currentText()), "$HOME_NET");
    // An active portscan2 line turns conversation on although its own line was commented out.
    EXPECT_TRUE(checked("chkScan2"));
    EXPECT_TRUE(checked("chkConv"));
    EXPECT_EQ(text("txtConvTimeout"), "60");
    EXPECT_EQ(text("txtScan2ScanMax"), "3200");
    // The ports stay in the text box, while alert_fragments becomes its own check box.
    EXPECT_EQ(text("txtRPC"), "111 32771");
    EXPECT_TRUE(checked("chkRPCDecodeAlertFrag"));
    auto* hosts = Find<QTreeWidget>(&page, "lvArpSpoof");
    ASSERT_EQ(hosts->topLevelItemCount(), 1);
    // Column 1 of the ArpSpoof list holds the MAC. The header text keeps its trailing space.
    EXPECT_EQ(S(hosts->topLevelItem(0)->text(1)), "f0:0f:00:f0:0f:00");
    EXPECT_EQ(S(hosts->headerItem()->text(1)), "MAC ");

    // Showing the records is no change; a record changed elsewhere shows on the next fill.
    EXPECT_FALSE(policy().PolicyChanged);
    // Changes Config behind the page's back, then refills. The new value shows, nothing is marked
    // and nothing is logged.
    policy().Config.Pre.Frag2.MinTTL = "3";
    page.fill();
    EXPECT_EQ(text("txtFrag2MinTTL"), "3");
    EXPECT_FALSE(policy().PolicyChanged);
    EXPECT_TRUE(logged().empty());
}

TEST_F(PreprocessorPages, PreProcessorsEditsWriteTheirFieldMarkAndLog) {
    // Nearly every row marks the policy. Only enabling or disabling a whole preprocessor, or a
    // stream4 inspection or reassembly option, writes a log line. The last five rows change their
    // field without marking or logging.
    const std::vector<EditCase> cases = {
        {"txtScanIP", "10.1.0.0/16", [](auto& c) { return c.Pre.Portscan.ScanIP; }, "10.1.0.0/16", true, {}},
        {"txtStream4Mem", "8192000", [](auto& c) { return c.Pre.Stream4.MemCap; }, "8192000", true, {}},
        {"txtStream4Ports",
         "21 23",
         [](auto& c) { return c.Pre.Stream4.ReassemblyPorts; },
         "21 23",
         true,
         {}},
        {"txtConvProto",
         "1 6 17",
         [](auto& c) { return c.Pre.Conversation.AllowedIpProtocols; },
         "1 6 17",
         true,
         {}},
        {"txtPerfFile",
         "/var/log/perf",
         [](auto& c) { return c.Pre.PerfMonitor.File; },
         "/var/log/perf",
         true,
         {}},
        {"cmbStream4Stats", "binary", [](auto& c) { return c.Pre.Stream4.KeepStats; }, "binary", true, {}},
        {"cmbPortScan",
         "$EXTERNAL_NET",
         [](auto& c) { return c.Pre.PortscanIgnore.Hosts; },
         "$EXTERNAL_NET",
         true,
         {}},
        {"chkRPCDecodeAlertFrag",
         "on",
         [](auto& c) { return OnOff(c.Pre.RpcDecode.AlertFragments); },
         "on",
         true,
         {}},
        {"chkPerfMax", "on", [](auto& c) { return OnOff(c.Pre.PerfMonitor.Max); }, "on", true, {}},
        {"chkFrag2",
         "on",
         [](auto& c) { return OnOff(c.Pre.Frag2.Enabled); },
         "on",
         true,
         {"Preprocessor Frag2 Enabled"}},
        {"chkScan",
         "on",
         [](auto& c) { return OnOff(c.Pre.Portscan.Enabled); },
         "on",
         true,
         {"Preprocessor PortScan Enabled"}},
        {"chkPassTraffic",
         "on",
         [](auto& c) { return OnOff(c.Pre.PortscanIgnore.Enabled); },
         "on",
         true,
         {"Preprocessor Ignore Portscans From Enabled"}},
        {"chkStream4Stateful",
         "on",
         [](auto& c) { return OnOff(c.Pre.Stream4.Stateful); },
         "on",
         true,
         {"Preprocessor Stream4 Option Stateful Inspection Enabled"}},
        {"chkStream4Server",
         "on",
         [](auto& c) { return OnOff(c.Pre.Stream4.ServerReassembly); },
         "on",
         true,
         {"Preprocessor Stream4 Option Server Reassembly Enabled"}},
        {"chkConv",
         "on",
         [](auto& c) { return OnOff(c.Pre.Conversation.Enabled); },
         "on",
         true,
         {"Preprocessor Conversation Enabled"}},
        {"chkBO",
         "on",
         [](auto& c) { return OnOff(c.Pre.BackOrifice); },
         "on",
         true,
         {"Preprocessor Back Orifice Enabled"}},
        // Switching off logs the other text.
        {"chkTelnet",
         "off",
         [](auto& c) { return OnOff(c.Pre.TelnetDecode.Enabled); },
         "off",
         true,
         {"Preprocessor Telnet Decode Disabled"}},
        // The silent switches change their field only.
        {"chkStream4", "on", [](auto& c) { return OnOff(c.Pre.Stream4.Enabled); }, "on", false, {}},
        {"chkStream4Evasion",
         "on",
         [](auto& c) { return OnOff(c.Pre.Stream4.DisableEvasionAlerts); },
         "on",
         false,
         {}},
        {"chkStream4EnforceState",
         "on",
         [](auto& c) { return OnOff(c.Pre.Stream4.EnforceState); },
         "on",
         false,
         {}},
        {"chkPerfMon", "on", [](auto& c) { return OnOff(c.Pre.PerfMonitor.Enabled); }, "on", false, {}},
        {"chkArpSpoofDirect", "on", [](auto& c) { return OnOff(c.Pre.ArpSpoof.Unicast); }, "on", false, {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.control);
        // Pre goes back to its defaults with Telnet decode turned on, so the chkTelnet "off" row
        // is a real change. The mark and the log are cleared, and a new page is built so it fills
        // from this state.
        policy().Config.Pre = {};
        policy().Config.Pre.TelnetDecode.Enabled = true;
        policy().PolicyChanged = false;
        app.log.entries().clear();
        pagePreProcessors page(app, m());
        Act(&page, c.control, c.value);
        EXPECT_EQ(c.field(policy().Config), c.expected);
        EXPECT_EQ(policy().PolicyChanged, c.marks);
        EXPECT_EQ(logged(), c.log);
        // Every entry the page logs is of type Information.
        for (const LogEntry& e : app.log.entries())
            EXPECT_EQ(e.Type, "Information");
    }
}

TEST_F(PreprocessorPages, PortScan2SwitchesConversationOnWithIt) {
    pagePreProcessors page(app, m());
    auto* conv = Find<QCheckBox>(&page, "chkConv");
    // Turning Port Scan 2 on also turns conversation on and ticks its box. The enable line is
    // logged first, then the conversation line.
    Act(&page, "chkScan2", "on");
    EXPECT_TRUE(policy().Config.Pre.Portscan2.Enabled);
    EXPECT_TRUE(policy().Config.Pre.Conversation.Enabled);
    EXPECT_TRUE(conv->isChecked());
    EXPECT_TRUE(policy().PolicyChanged);
    EXPECT_EQ(logged(), (std::vector<std::string>{"Preprocessor Port Scan 2 Enabled",
                                                  "Preprocessor Conversation Enabled"}));

    // Off again leaves conversation on; on again with conversation already on logs only itself.
    app.log.entries().clear();
    // Off then on again: conversation stays on, and because it is already on, the second enable
    // logs no conversation line.
    Act(&page, "chkScan2", "off");
    Act(&page, "chkScan2", "on");
    EXPECT_TRUE(conv->isChecked());
    EXPECT_EQ(logged(), (std::vector<std::string>{"Preprocessor Port Scan 2 Disabled",
                                                  "Preprocessor Port Scan 2 Enabled"}));
}

TEST_F(PreprocessorPages, IgnoreHostsOffersTheVariablesThatAreOn) {
    policy().Config.Variables = {{"HOME_NET", "10.0.0.0/8", true},
                                 {"DNS_SERVERS", "$HOME_NET", false},
                                 {"HOME_NET", "10.1.0.0/16", true},
                                 {"SMTP_SERVERS", "$HOME_NET", true}};
    policy().Config.Pre.PortscanIgnore.Hosts = "10.9.9.9";
    pagePreProcessors page(app, m());
    auto* box = Find<QComboBox>(&page, "cmbPortScan");
    auto items = [box] {
        QStringList l;
        for (int i = 0; i < box->count(); ++i)
            l << box->itemText(i);
        return l;
    };
    EXPECT_EQ(items(), QStringList({"$HOME_NET", "$SMTP_SERVERS"}));

    // A variable switched on elsewhere shows when the box gets the focus; the text stays.
    policy().Config.Variables[1].Enabled = true;
    // FocusIn rebuilds the list from the current variables, in declared order. It leaves the typed
    // text, the field and the mark as they were.
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(box, &focus);
    EXPECT_EQ(items(), QStringList({"$HOME_NET", "$DNS_SERVERS", "$SMTP_SERVERS"}));
    EXPECT_EQ(S(box->currentText()), "10.9.9.9");
    EXPECT_EQ(policy().Config.Pre.PortscanIgnore.Hosts, "10.9.9.9");
    EXPECT_FALSE(policy().PolicyChanged);
}

TEST_F(PreprocessorPages, ArpSpoofHostsAreAddedEditedAndDeleted) {
    pagePreProcessors page(app, m());
    auto* list = Find<QTreeWidget>(&page, "lvArpSpoof");
    // Queues a handler for the next modal dialog. The handler checks its title, and for an edit it
    // checks that the boxes hold the selected host. It then types ip and mac, and accepts only
    // when ok is true.
    auto answer = [](const char* title, const char* ip, const char* mac, bool ok) {
        WhenModal<QDialog>([=](QDialog& d) {
            EXPECT_EQ(S(d.windowTitle()), title);
            if (std::string(title) == "Edit IP/MAC") {
                EXPECT_EQ(S(Find<QLineEdit>(&d, "txtName")->text()), "10.1.1.1");
                EXPECT_EQ(S(Find<QLineEdit>(&d, "txtValue")->text()), "00:11:22:33:44:55");
            }
            Find<QLineEdit>(&d, "txtName")->setText(ip);
            Find<QLineEdit>(&d, "txtValue")->setText(mac);
            if (ok) d.accept();
        });
    };
    // A reference into Config, so each check below sees the list as it is at that moment.
    const auto& hosts = policy().Config.Pre.ArpSpoof.Hosts;

    // The spaces around both values are stripped before the host is stored and logged.
    answer("Add IP/MAC", " 10.1.1.1 ", " 00:11:22:33:44:55 ", true);
    Find<QPushButton>(&page, "cmdArpSpoofAdd")->click();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0], (ArpSpoofHost{"10.1.1.1", "00:11:22:33:44:55"}));
    EXPECT_EQ(list->topLevelItemCount(), 1);
    EXPECT_TRUE(policy().PolicyChanged);

    // Cancel changes nothing.
    policy().PolicyChanged = false;
    answer("Add IP/MAC", "10.2.2.2", "aa:bb:cc:dd:ee:ff", false);
    Find<QPushButton>(&page, "cmdArpSpoofAdd")->click();
    EXPECT_EQ(hosts.size(), 1u);
    EXPECT_FALSE(policy().PolicyChanged);

    list->setCurrentItem(list->topLevelItem(0));
    answer("Edit IP/MAC", "10.1.1.2", "00:11:22:33:44:66", true);
    Find<QPushButton>(&page, "cmdArpSpoofEdit")->click();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0], (ArpSpoofHost{"10.1.1.2", "00:11:22:33:44:66"}));
    EXPECT_EQ(S(list->topLevelItem(0)->text(0)), "10.1.1.2");
    EXPECT_TRUE(policy().PolicyChanged);

    policy().PolicyChanged = false;
    list->setCurrentItem(list->topLevelItem(0));
    // Deleting is marked but not logged; the log check at the end shows only the add and the edit.
    Find<QPushButton>(&page, "cmdArpSpoofDelete")->click();
    EXPECT_TRUE(hosts.empty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(policy().PolicyChanged);
    // Edit and Delete without a host do nothing.
    policy().PolicyChanged = false;
    // The list is empty now, so there is no current item and neither button has anything to act
    // on.
    Find<QPushButton>(&page, "cmdArpSpoofEdit")->click();
    Find<QPushButton>(&page, "cmdArpSpoofDelete")->click();
    EXPECT_FALSE(policy().PolicyChanged);

    EXPECT_EQ(logged(), (std::vector<std::string>{"Added IP/MAC for ArpSpoof Preprocessor: 10.1.1.1",
                                                  "Modified IP/MAC for ArpSpoof Preprocessor: 10.1.1.2"}));
}

TEST_F(PreprocessorPages, PreProcessorsEditsComeOutAsSnortConfLines) {
    read("");
    pagePreProcessors page(app, m());
    // Stream4 options are set with their switch on. RPC ports are typed before chkRPC is ticked.
    // Perfmonitor gets only its console option.
    for (const auto& [control, value] : std::vector<std::pair<std::string, std::string>>{
             {"chkStream4", "on"},
             {"chkStream4Stateful", "on"},
             {"chkStream4DetectScans", "on"},
             {"chkStream4Evasion", "on"},
             {"cmbStream4Stats", "machine"},
             {"chkStream4Client", "on"},
             {"chkStream4ReAlerts", "on"},
             {"txtStream4Ports", "21 23 25"},
             {"txtRPC", "111 32771"},
             {"chkRPC", "on"},
             {"chkRPCDecodeAlertFrag", "on"},
             {"chkPerfConsole", "on"},
         })
        Act(&page, control, value);
    // The two stream4 lines are written in the same form that the fill test reads back.
    EXPECT_EQ(written(AppendPreprocessorLines, "stream4"),
              (std::vector<std::string>{
                  "preprocessor stream4: detect_scans, disable_evasion_alerts, keepstats machine",
                  "preprocessor stream4_reassemble: clientonly, ports 21 23 25"}));
    EXPECT_EQ(written(AppendPreprocessorLines, "rpc_decode"),
              std::vector<std::string>{"preprocessor rpc_decode: 111 32771 alert_fragments"});
    // perfmonitor stays off: its switch was not touched.
    EXPECT_EQ(written(AppendPreprocessorLines, "perfmonitor"),
              std::vector<std::string>{"#preprocessor perfmonitor: console"});
}

TEST_F(PreprocessorPages, FlowPreProcessorsFillShowsWhatSnortConfHolds) {
    // The flow-portscan block is commented out line by line, with each continuation line starting
    // with a tab and "#". Its options still fill their controls while the block's own switch stays
    // off.
    read("preprocessor flow: stats_interval 0 hash 2\n"
         "#preprocessor flow-portscan: \\\n"
         "\t# scoreboard-rows-talker 512 \\\n"
         "\t# server-watchnet [10.1.1.0/24] \\\n"
         "\t# tcp-penalties on \\\n"
         "\t# alert-mode once\n"
         "preprocessor sfportscan: proto { all } scan_type { portsweep } sense_level { low } memcap { "
         "10000000 }\n");
    pageFlowPreProcessors page(app, m());
    auto checked = [&](const char* n) { return Find<QCheckBox>(&page, n)->isChecked(); };
    auto text = [&](const char* n) { return S(Find<QLineEdit>(&page, n)->text()); };
    auto choice = [&](const char* n) { return S(Find<QComboBox>(&page, n)->currentText()); };

    EXPECT_TRUE(checked("chkFlow"));
    EXPECT_EQ(text("txtFlowStatsInterval"), "0");
    EXPECT_EQ(text("txtFlowHash"), "2");
    // Options the line does not give show as an empty box or choice.
    EXPECT_EQ(text("txtFlowMemcap"), "");
    EXPECT_FALSE(checked("chkFlowPortScan"));
    EXPECT_EQ(text("txtScanScoreboardRowsTalker"), "512");
    EXPECT_EQ(text("txtScanServerWatchnet"), "10.1.1.0/24");
    EXPECT_TRUE(checked("chkScanMiscTCPPenalties"));
    EXPECT_EQ(choice("cbScanMiscAlertMode"), "once");
    EXPECT_EQ(choice("cbScanMiscOutputMode"), "");
    EXPECT_TRUE(checked("chksfPortscan"));
    // "proto { all }" ticks all four protocol boxes. "scan_type { portsweep }" ticks PortSweep but
    // leaves Decoy off.
    for (const char* n : {"chksfPortscanTCP", "chksfPortscanUDP", "chksfPortscanICMP", "chksfPortscanIP",
                          "chksfPortscanPortSweep"})
        EXPECT_TRUE(checked(n)) << n;
    EXPECT_FALSE(checked("chksfPortscanDecoy"));
    EXPECT_EQ(choice("cbsfPortscanLevel"), "low");
    EXPECT_EQ(text("txtsfPortscanMemcap"), "10000000");
    EXPECT_FALSE(policy().PolicyChanged);
}

TEST_F(PreprocessorPages, FlowPreProcessorsEditsMarkExceptSfPortscan) {
    // flow and flow-portscan controls mark the policy, while sfportscan controls only change their
    // field. No row on this page writes to the log.
    const std::vector<EditCase> cases = {
        {"chkFlow", "on", [](auto& c) { return OnOff(c.Flow.Flow.Enabled); }, "on", true, {}},
        {"txtFlowRows", "4096", [](auto& c) { return c.Flow.Flow.Rows; }, "4096", true, {}},
        {"chkFlowPortScan", "on", [](auto& c) { return OnOff(c.Flow.FlowPortscan.Enabled); }, "on", true, {}},
        {"txtScanTalkerSlidingScaleFactor",
         "0.5",
         [](auto& c) { return c.Flow.FlowPortscan.TalkerSlidingScaleFactor; },
         "0.5",
         true,
         {}},
        {"txtScanMiscDstIgnoreNet",
         "10.0.0.0/8",
         [](auto& c) { return c.Flow.FlowPortscan.DstIgnoreNet; },
         "10.0.0.0/8",
         true,
         {}},
        {"chkScanMiscTCPPenalties",
         "on",
         [](auto& c) { return OnOff(c.Flow.FlowPortscan.TcpPenalties); },
         "on",
         true,
         {}},
        {"cbScanMiscOutputMode",
         "pktkludge",
         [](auto& c) { return c.Flow.FlowPortscan.OutputMode; },
         "pktkludge",
         true,
         {}},
        {"chksfPortscan", "on", [](auto& c) { return OnOff(c.Flow.SfPortscan.Enabled); }, "on", false, {}},
        {"chksfPortscanICMP",
         "on",
         [](auto& c) { return OnOff(c.Flow.SfPortscan.ProtoICMP); },
         "on",
         false,
         {}},
        {"chksfPortscanDistributed",
         "on",
         [](auto& c) { return OnOff(c.Flow.SfPortscan.ScanDistributed); },
         "on",
         false,
         {}},
        {"cbsfPortscanLevel",
         "high",
         [](auto& c) { return c.Flow.SfPortscan.SenseLevel; },
         "high",
         false,
         {}},
        {"txtsfPortscanIgnoreScanned",
         "10.1.1.1",
         [](auto& c) { return c.Flow.SfPortscan.IgnoreScanned; },
         "10.1.1.1",
         false,
         {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.control);
        policy().Config.Flow = {};
        policy().PolicyChanged = false;
        pageFlowPreProcessors page(app, m());
        Act(&page, c.control, c.value);
        EXPECT_EQ(c.field(policy().Config), c.expected);
        EXPECT_EQ(policy().PolicyChanged, c.marks);
        EXPECT_TRUE(logged().empty());
    }
}

TEST_F(PreprocessorPages, FlowPreProcessorsEditsComeOutAsSnortConfLines) {
    read("");
    pageFlowPreProcessors page(app, m());
    for (const auto& [control, value] : std::vector<std::pair<std::string, std::string>>{
             {"chkFlow", "on"},
             {"txtFlowStatsInterval", "0"},
             {"txtFlowHash", "2"},
             {"chkFlowPortScan", "on"},
             {"txtScanScoreboardRowsTalker", "512"},
             {"txtScanServerWatchnet", "10.1.1.0/24"},
             {"cbScanMiscAlertMode", "once"},
             {"chksfPortscan", "on"},
             {"chksfPortscanTCP", "on"},
             {"chksfPortscanUDP", "on"},
             {"chksfPortscanICMP", "on"},
             {"chksfPortscanIP", "on"},
             {"chksfPortscanPortscan", "on"},
             {"chksfPortscanPortSweep", "on"},
             {"chksfPortscanDecoy", "on"},
             {"chksfPortscanDistributed", "on"},
             {"cbsfPortscanLevel", "low"},
         })
        Act(&page, control, value);
    std::vector<std::string> all;
    AppendFlowLines(policy().Config, WriteContext{"2.3.2", &app.settings, LineEnding::LF}, all);
    std::string text;
    for (const std::string& l : all)
        text += l + "\n";
    // Compared character for character, including the double space before sense_level.
    // flow-portscan options start with a tab and a space, and every line but the last ends with a
    // backslash. All four protocols and all four scan types give "{ all }", and options left empty
    // are not written.
    EXPECT_EQ(text, "preprocessor flow: stats_interval 0 hash 2\n"
                    "preprocessor flow-portscan: \\\n"
                    "\t scoreboard-rows-talker 512 \\\n"
                    "\t server-watchnet [10.1.1.0/24] \\\n"
                    "\t alert-mode once\n"
                    "preprocessor sfportscan: proto { all } scan_type { all }  sense_level { low }\n");

    // Choosing the empty item of a choice leaves its option out again.
    Act(&page, "cbScanMiscAlertMode", "");
    EXPECT_EQ(policy().Config.Flow.FlowPortscan.AlertMode, "");
}

} // namespace bw::test
