/*
 * Builds the preprocessors page in two top-aligned columns, each made of frames from PageBuilders
 * that m_builders owns. Most controls come from constant Row tables whose accessor lambdas reach
 * into PreprocessorSettings. A few are made by hand: the Stream4 stats choice, the Conversation
 * and Port Scan 2 switches, the ignore-hosts combo and the ArpSpoof host list. Switching Port Scan
 * 2 on may switch Conversation on too, and the page then ticks chkConv without firing its
 * callback. fill() refreshes every builder, then the ignore-host choices, then the host list. The
 * ArpSpoof host list is edited through a modal dialog that writes straight into the record.
 */
#include "snortconf/pagePreProcessors.h"

#include <span>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/App.h"
#include "rules/Policy.h"
#include "snortconf/SnortConfig.h"
#include "ui/PageBuilder.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

using Pre = PreprocessorSettings;

// One control of the page bound to a field of the preprocessor records.
struct Row {
    // Text rows use the text accessor and Check rows use the flag accessor, while the other
    // accessor stays null.
    enum class Kind { Text, Check } kind;
    const char* name;
    const char* caption;
    // These are plain function pointers so the tables can be constexpr. The captureless lambdas
    // made by FIELD convert to them.
    std::string& (*text)(Pre&) = nullptr;
    bool& (*flag)(Pre&) = nullptr;
    const char* logStem = nullptr; // a switch that logs "<stem> Enabled" / "<stem> Disabled"
    // A Check row with no logStem and silent set gets an empty callback, so toggling it writes the
    // field but neither marks the policy changed nor logs anything. logStem wins over silent.
    bool silent = false;           // changes its field only
};

// Text rows always mark the policy changed when edited.
constexpr Row Text(const char* name, const char* caption, std::string& (*f)(Pre&)) {
    return {Row::Kind::Text, name, caption, f};
}
constexpr Row Check(const char* name, const char* caption, bool& (*f)(Pre&)) {
    return {Row::Kind::Check, name, caption, nullptr, f};
}
// A Logged switch marks the policy changed and logs the new state under stem.
constexpr Row Logged(const char* name, const char* caption, bool& (*f)(Pre&), const char* stem) {
    return {Row::Kind::Check, name, caption, nullptr, f, stem};
}
constexpr Row Silent(const char* name, const char* caption, bool& (*f)(Pre&)) {
    return {Row::Kind::Check, name, caption, nullptr, f, nullptr, true};
}

// For example, FIELD(Stream4.Timeout) becomes a lambda returning p.Stream4.Timeout by reference.
// auto& deduces std::string& or bool&, which matches the Row helper it is passed to.
#define FIELD(path)                                                                                          \
    [](Pre & p) -> auto& {                                                                                   \
        return p.path;                                                                                       \
    }

// The Stream4 switch is Silent, so toggling it changes the record without marking the policy
// changed.
constexpr Row kStream4Switch[] = {
    Silent("chkStream4", "Stream4", FIELD(Stream4.Enabled)),
};
constexpr Row kStateful[] = {
    Logged("chkStream4Stateful", "Enable Stateful Inspection", FIELD(Stream4.Stateful),
           "Preprocessor Stream4 Option Stateful Inspection"),
    Logged("chkStream4DetectScans", "Detect Scans", FIELD(Stream4.DetectScans),
           "Preprocessor Stream4 Option Detect Scans"),
    Logged("chkStream4DetectStateProblems", "Detect State Problems", FIELD(Stream4.DetectStateProblems),
           "Preprocessor Stream4 Option Detect State Problems"),
    Silent("chkStream4Evasion", "Disable Evation Alerts", FIELD(Stream4.DisableEvasionAlerts)),
    Silent("chkStream4MidStream", "Midstream Drop Alerts", FIELD(Stream4.MidstreamDropAlerts)),
    Silent("chkStream4EnforceState", "Enforce State", FIELD(Stream4.EnforceState)),
};
// cmbStream4Stats sits between the check boxes and these.
constexpr Row kStatefulTexts[] = {
    Text("txtStream4Timeout", "Timeout:", FIELD(Stream4.Timeout)),
    Text("txtStream4Mem", "Memory Usage:", FIELD(Stream4.MemCap)),
    Text("txtStream4TTL", "TTL Limit:", FIELD(Stream4.TTLLimit)),
};
constexpr Row kReassembly[] = {
    Logged("chkStream4Client", "Client Reassembly", FIELD(Stream4.ClientReassembly),
           "Preprocessor Stream4 Option Client Reassembly"),
    Logged("chkStream4Server", "Server Reassembly", FIELD(Stream4.ServerReassembly),
           "Preprocessor Stream4 Option Server Reassembly"),
    Logged("chkStream4ReAlerts", "Enable Reassembly Alerts", FIELD(Stream4.ReassemblyAlerts),
           "Preprocessor Stream4 Option Reassembly Alerts"),
    Text("txtStream4Ports", " Ports:", FIELD(Stream4.ReassemblyPorts)),
};
constexpr Row kFrag2[] = {
    Logged("chkFrag2", "frag2", FIELD(Frag2.Enabled), "Preprocessor Frag2"),
    Text("txtFrag2Timeout", "Timeout:", FIELD(Frag2.Timeout)),
    Text("txtFrag2MemCap", "MemCap:", FIELD(Frag2.MemCap)),
    Text("txtFrag2TTLLimit", "TTL Limit:", FIELD(Frag2.TTLLimit)),
    Text("txtFrag2MinTTL", "Minimum TTL:", FIELD(Frag2.MinTTL)),
    Check("chkFrag2Detect", "Detect State Problems", FIELD(Frag2.DetectStateProblems)),
};
// chkConv is made apart: switching portscan2 on switches it too.
constexpr Row kConversation[] = {
    Text("txtConvProto", "Allow IP Protocols:", FIELD(Conversation.AllowedIpProtocols)),
    Text("txtConvTimeout", "Timeout:", FIELD(Conversation.Timeout)),
    Text("txtConvMax", "Max Conversations:", FIELD(Conversation.MaxConversations)),
    Check("chkConvAlertOddProto", "Alert Odd Protocols", FIELD(Conversation.AlertOddProtocols)),
};
constexpr Row kTelnet[] = {
    Logged("chkTelnet", "Telnet Decode ", FIELD(TelnetDecode.Enabled), "Preprocessor Telnet Decode"),
    Text("txtTelnetPorts", "Ports:", FIELD(TelnetDecode.Ports)),
};
// BackOrifice is a bool held directly in the settings, not a record with an Enabled field.
constexpr Row kBackOrifice[] = {
    Logged("chkBO", "Back Orifice Detector", FIELD(BackOrifice), "Preprocessor Back Orifice"),
};
constexpr Row kPortscan[] = {
    Logged("chkScan", "Port Scan", FIELD(Portscan.Enabled), "Preprocessor PortScan"),
    Text("txtScanPorts", "# of Ports:", FIELD(Portscan.ScanPorts)),
    Text("txtScanInterval", "Interval in Seconds:", FIELD(Portscan.ScanInterval)),
    Text("txtScanIP", "Local IP Address:", FIELD(Portscan.ScanIP)),
    Text("txtScanLogfile", "Logfile:", FIELD(Portscan.ScanLogfile)),
};
// chkScan2 is made apart (it may switch conversation on).
constexpr Row kPortscan2[] = {
    Text("txtScan2ScanMax", "Scanners Max", FIELD(Portscan2.ScannersMax)),
    Text("txtScan2TargetsMax", "Targets Max", FIELD(Portscan2.TargetsMax)),
    Text("txtScan2TargetLimit", "Target Limit", FIELD(Portscan2.TargetLimit)),
    Text("txtScan2PortLimit", "Port Limit", FIELD(Portscan2.PortLimit)),
    Text("txtScan2Timeout", "Timeout", FIELD(Portscan2.Timeout)),
};
// The hosts to ignore are typed into cmbPortScan, which is made by hand after this table.
constexpr Row kIgnore[] = {
    Logged("chkPassTraffic", "Ignore Portscans", FIELD(PortscanIgnore.Enabled),
           "Preprocessor Ignore Portscans From"),
};
constexpr Row kRpc[] = {
    Logged("chkRPC", "RPC Decode", FIELD(RpcDecode.Enabled), "Preprocessor RPC Decode"),
    Text("txtRPC", "Ports:", FIELD(RpcDecode.Ports)),
    Check("chkRPCDecodeAlertFrag", "Alert Fragments", FIELD(RpcDecode.AlertFragments)),
    Check("chkRPCDecodeNoAlertMultipleRequests", "No Alert Multiple Requests",
          FIELD(RpcDecode.NoAlertMultipleRequests)),
    Check("chkRPCDecodeNoAlertLargeFragments", "No Alert Large Fragments",
          FIELD(RpcDecode.NoAlertLargeFragments)),
    Check("chkRPCDecodeNoAlertIncomplete", "No Alert Incomplete", FIELD(RpcDecode.NoAlertIncomplete)),
};
// The Performance Monitor switch is Silent, while its options below do mark the policy changed.
constexpr Row kPerf[] = {
    Silent("chkPerfMon", "Performance Monitor", FIELD(PerfMonitor.Enabled)),
    Text("txtPerfPacketCount", "Packet Count", FIELD(PerfMonitor.PacketCount)),
    Text("txtPerfFile", "File", FIELD(PerfMonitor.File)),
    Text("txtPerfTime", "Time", FIELD(PerfMonitor.Time)),
    Check("chkPerfConsole", "Console", FIELD(PerfMonitor.Console)),
    Check("chkPerfEvents", "Events", FIELD(PerfMonitor.Events)),
    Check("chkPerfMax", "Max", FIELD(PerfMonitor.Max)),
    Check("chkPerfFlow", "Flow", FIELD(PerfMonitor.Flow)),
};
// Both ArpSpoof switches are Silent, but host list edits do mark the policy changed.
constexpr Row kArpSpoof[] = {
    Silent("chkArpSpoof", "ArpSpoof", FIELD(ArpSpoof.Enabled)),
    Silent("chkArpSpoofDirect", "Enable Direct Request", FIELD(ArpSpoof.Unicast)),
};

#undef FIELD

// The Name/Value dialog as the ArpSpoof host list uses it.
class HostDialog : public QDialog {
  public:
    // The dialog opens with the given host's IP and MAC. An empty host gives blank fields.
    HostDialog(const QString& caption, const ArpSpoofHost& host, QWidget* parent) : QDialog(parent) {
        setObjectName("frmNameValue");
        setWindowTitle(caption);
        auto* form = new QFormLayout(this);
        m_ip = Named(new QLineEdit(Q(host.IP)), "txtName");
        m_mac = Named(new QLineEdit(Q(host.MAC)), "txtValue");
        form->addRow("IP", m_ip);
        form->addRow("MAC", m_mac);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        Named(buttons->button(QDialogButtonBox::Ok), "cmdOK");
        Named(buttons->button(QDialogButtonBox::Cancel), "cmdCancel");
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        resize(Twips(4500), sizeHint().height());
    }
    // Both fields are returned with spaces trimmed. Callers read this only after exec() returns
    // Accepted.
    ArpSpoofHost host() const { return {TrimSpacesQ(m_ip->text()), TrimSpacesQ(m_mac->text())}; }

  private:
    QLineEdit* m_ip;
    QLineEdit* m_mac;
};

} // namespace

pagePreProcessors::pagePreProcessors(App& app, EditorModel& editor, QWidget* parent)
    : PolicyPage(app, editor, parent) {
    setObjectName("pagePreProcessors");
    QWidget* content = scrolledContent();
    auto* columns = new QHBoxLayout(content);
    auto* left = new QWidget;
    auto* right = new QWidget;
    // Equal stretch shares the width between the columns, and AlignTop keeps the shorter column
    // from being spread out vertically.
    columns->addWidget(left, 1, Qt::AlignTop);
    columns->addWidget(right, 1, Qt::AlignTop);

    // Each builder is added to m_builders, which fill() walks in creation order, so the order of
    // creation here is the order of filling.
    auto builder = [this](QWidget* column) -> PageBuilder& {
        m_builders.push_back(std::make_unique<PageBuilder>(column));
        return *m_builders.back();
    };
    // Text rows always mark the policy changed. A Check row marks and logs if it has a logStem,
    // marks only if it is not silent, and otherwise gets an empty callback.
    auto addRows = [this](PageBuilder& b, std::span<const Row> rows) {
        for (const Row& r : rows) {
            if (r.kind == Row::Kind::Text) {
                b.text(
                    r.name, r.caption, [this, f = r.text]() -> std::string& { return f(pre()); },
                    [this] { markChanged(); });
                continue;
            }
            PageBuilder::Changed changed;
            if (r.logStem)
                changed = [this, f = r.flag, stem = r.logStem] {
                    markChanged();
                    // The flag is read from the record when the callback runs, so the log records
                    // whatever state the record holds then.
                    logSwitch(stem, f(pre()));
                };
            else if (!r.silent)
                changed = [this] { markChanged(); };
            b.check(
                r.name, r.caption, [this, f = r.flag]() -> bool& { return f(pre()); }, changed);
        }
    };

    // The Stream4 frame gets its own builder s for its nested frames, while l carries on in the
    // left column after it.
    PageBuilder& l = builder(left);
    QGroupBox* stream4 = l.frame("fraStream4", QString());
    PageBuilder& s = builder(stream4);
    addRows(s, kStream4Switch);
    s.frame("fraStream4Stateful", "Stateful Inspection");
    addRows(s, kStateful);
    // The last argument false gives a choice of these three items only, with no typed text.
    s.choice(
        "cmbStream4Stats", "Keep Stats:", {"disabled", "binary", "machine"},
        [this]() -> std::string& { return pre().Stream4.KeepStats; }, [this] { markChanged(); }, false);
    addRows(s, kStatefulTexts);
    s.frame("fraStream4Reassembly", "Stream Reassembly");
    addRows(s, kReassembly);
    l.frame("fraFrag2", QString());
    addRows(l, kFrag2);
    l.frame("fraConversation", QString());
    // m_conv is kept so setPortscan2 can tick it when Port Scan 2 switches Conversation on.
    m_conv = l.check(
        "chkConv", "Conversation", [this]() -> bool& { return pre().Conversation.Enabled; },
        [this] {
            markChanged();
            logSwitch("Preprocessor Conversation", pre().Conversation.Enabled);
        });
    addRows(l, kConversation);
    l.frame("fraTelnet", QString());
    addRows(l, kTelnet);
    // Closing the Telnet frame puts the Back Orifice switch straight into the left column.
    l.endFrame();
    addRows(l, kBackOrifice);

    PageBuilder& r = builder(right);
    r.frame("fraPortScan", QString());
    addRows(r, kPortscan);
    r.frame("fraPortScan2", QString());
    // The getter returns a copy, so the builder cannot write the flag. The new state reaches the
    // record only through setPortscan2.
    r.check(
        "chkScan2", "Port Scan 2", [this] { return pre().Portscan2.Enabled; },
        [this](bool on) { setPortscan2(on); });
    addRows(r, kPortscan2);
    r.frame("fraIgnore", QString());
    addRows(r, kIgnore);
    // The items come from refreshHostChoices, which runs on each fill and on each focus-in through
    // the event filter.
    m_ignoreHosts = r.choice(
        "cmbPortScan", QString(), {}, [this]() -> std::string& { return pre().PortscanIgnore.Hosts; },
        [this] { markChanged(); });
    m_ignoreHosts->installEventFilter(this);
    r.frame("fraRPC", QString());
    addRows(r, kRpc);
    r.frame("fraPerf", QString());
    addRows(r, kPerf);
    r.frame("fraArpSpoof", QString());
    addRows(r, kArpSpoof);

    m_arpHosts = Named(new QTreeWidget, "lvArpSpoof");
    m_arpHosts->setHeaderLabels({"IP", "MAC "});
    m_arpHosts->setRootIsDecorated(false);
    m_arpHosts->setUniformRowHeights(true);
    m_arpHosts->setMinimumHeight(Twips(1200));
    m_arpHosts->setMaximumHeight(Twips(1800));
    m_arpHosts->header()->resizeSection(0, Twips(1800));
    connect(m_arpHosts, &QTreeWidget::itemDoubleClicked, this, [this] { editHost(); });
    // Below the ArpSpoof rows in its grid, the host list takes one row and the three buttons the
    // next, both spanning two columns.
    QGridLayout* arpGrid = r.grid();
    const int arpRow = arpGrid->rowCount();
    arpGrid->addWidget(m_arpHosts, arpRow, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* add = Named(new QPushButton("Add"), "cmdArpSpoofAdd");
    auto* edit = Named(new QPushButton("Edit"), "cmdArpSpoofEdit");
    auto* del = Named(new QPushButton("Delete"), "cmdArpSpoofDelete");
    for (QPushButton* b : {add, edit, del})
        buttons->addWidget(b);
    arpGrid->addLayout(buttons, arpRow + 1, 0, 1, 2);
    connect(add, &QPushButton::clicked, this, [this] { addHost(); });
    connect(edit, &QPushButton::clicked, this, [this] { editHost(); });
    connect(del, &QPushButton::clicked, this, [this] { deleteHost(); });

    // Filling at the end of construction makes every control show the open policy straight away.
    fill();
}

pagePreProcessors::~pagePreProcessors() = default;

PreprocessorSettings& pagePreProcessors::pre() {
    return policy().Config.Pre;
}

void pagePreProcessors::markChanged() {
    policy().PolicyChanged = true;
}

// With stem "Preprocessor Frag2" and on true, the entry reads "Preprocessor Frag2 Enabled".
void pagePreProcessors::logSwitch(const char* stem, bool on) {
    m_app.log.info(std::string(stem) + (on ? " Enabled" : " Disabled"), true);
}

void pagePreProcessors::setPortscan2(bool on) {
    // SetPortscan2Enabled reports whether it also switched Conversation on.
    const bool convSwitched = SetPortscan2Enabled(pre(), on);
    markChanged();
    logSwitch("Preprocessor Port Scan 2", on);
    if (convSwitched) {
        // The blocker stops chkConv's own callback from running, so Conversation is marked and
        // logged once, here. For example, switching Port Scan 2 on while Conversation is off logs
        // "Preprocessor Port Scan 2 Enabled" and then "Preprocessor Conversation Enabled".
        const QSignalBlocker quiet(m_conv);
        m_conv->setChecked(true);
        logSwitch("Preprocessor Conversation", true);
    }
}

// The builders run first, so the ignore-host text has been filled before its choices are rebuilt
// around it.
void pagePreProcessors::fill() {
    for (auto& b : m_builders)
        b->fill();
    refreshHostChoices();
    fillHosts();
}

// Offers "$" plus the name of each enabled variable, once each. Two enabled variables named
// HOME_NET give a single "$HOME_NET". Disabled variables are left out.
void pagePreProcessors::refreshHostChoices() {
    // The blocker keeps clear() and addItems() from emitting signals while the list is rebuilt.
    const QSignalBlocker quiet(m_ignoreHosts);
    const QString text = m_ignoreHosts->currentText();
    QStringList names;
    for (const SnortVariable& v : policy().Config.Variables) {
        const QString name = "$" + Q(v.Name);
        if (v.Enabled && !names.contains(name)) names << name;
    }
    m_ignoreHosts->clear();
    m_ignoreHosts->addItems(names);
    // clear() also empties the text, so the text saved before the rebuild is put back.
    m_ignoreHosts->setEditText(text);
}

bool pagePreProcessors::eventFilter(QObject* watched, QEvent* event) {
    // Refreshing on focus-in picks up variables added since the last fill. The event is then
    // passed on unchanged.
    if (watched == m_ignoreHosts && event->type() == QEvent::FocusIn) refreshHostChoices();
    return PolicyPage::eventFilter(watched, event);
}

// One row per host in record order, so a row index equals an index into Hosts, which editHost and
// deleteHost rely on.
void pagePreProcessors::fillHosts() {
    m_arpHosts->clear();
    for (const ArpSpoofHost& h : pre().ArpSpoof.Hosts)
        m_arpHosts->addTopLevelItem(new QTreeWidgetItem({Q(h.IP), Q(h.MAC)}));
}

// Cancelling leaves the record untouched. Accepting appends the host and selects the new last row.
void pagePreProcessors::addHost() {
    HostDialog dialog("Add IP/MAC", {}, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const ArpSpoofHost host = dialog.host();
    pre().ArpSpoof.Hosts.push_back(host);
    markChanged();
    m_app.log.info("Added IP/MAC for ArpSpoof Preprocessor: " + host.IP, true);
    fillHosts();
    m_arpHosts->setCurrentItem(m_arpHosts->topLevelItem(m_arpHosts->topLevelItemCount() - 1));
}

void pagePreProcessors::editHost() {
    const int row = m_arpHosts->indexOfTopLevelItem(m_arpHosts->currentItem());
    auto& hosts = pre().ArpSpoof.Hosts;
    // With no current item the index is -1, and this returns without doing anything.
    if (row < 0 || row >= static_cast<int>(hosts.size())) return;
    ArpSpoofHost& host = hosts[static_cast<std::size_t>(row)];
    HostDialog dialog("Edit IP/MAC", host, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The record is overwritten only when the dialog is accepted. The same row is selected again
    // after the rebuild.
    host = dialog.host();
    markChanged();
    m_app.log.info("Modified IP/MAC for ArpSpoof Preprocessor: " + host.IP, true);
    fillHosts();
    m_arpHosts->setCurrentItem(m_arpHosts->topLevelItem(row));
}

// Deletes the selected host with no confirmation. The rebuilt list is left without a selection.
void pagePreProcessors::deleteHost() {
    const int row = m_arpHosts->indexOfTopLevelItem(m_arpHosts->currentItem());
    auto& hosts = pre().ArpSpoof.Hosts;
    if (row < 0 || row >= static_cast<int>(hosts.size())) return;
    hosts.erase(hosts.begin() + row);
    markChanged();
    fillHosts();
}

// Returns a new preprocessors page built over the given parent.
PolicyPage* MakePreProcessorsPage(App& app, EditorModel& editor, QWidget* parent) {
    return new pagePreProcessors(app, editor, parent);
}

} // namespace bw
