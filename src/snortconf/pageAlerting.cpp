/*
 * Builds the alerting output page from tables of rows. Each row binds a control name and caption
 * to a field of one settings record in the policy's output settings, and OutputPage's addRows
 * turns each table into controls. The SMB frame keeps an editable list of workstation names that
 * matches Smb.Workstations row for row. The SNMP frame shows the version 2c or version 3 parts and
 * enables the authentication and privacy frames from the stored version and security level. A
 * hidden SnortSam list shows the stations read-only. Hooks given to afterFill rebuild these parts
 * from the model.
 */
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/App.h"
#include "app/Text.h"
#include "snortconf/pageLogging.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

// A check box, then the file name and size limit of unified alerting.
constexpr OutputRow<UnifiedAlertSettings> kUnifiedAlertRows[] = {
    CheckRow("chkUnifiedAlert", "Unified Alerting", &UnifiedAlertSettings::Enabled,
             "Preprocessor Unified Alerting"),
    TextRow("txtUnifiedAlert", "Filename:", &UnifiedAlertSettings::FileName),
    // The limit alone does not make the policy count as changed.
    QuietTextRow("txtUnifiedAlertLimit", "Limit in MB:", &UnifiedAlertSettings::Limit),
};
constexpr OutputRow<AlertFullSettings> kAlertFullRows[] = {
    CheckRow("chkAlertFull", "Full Alerting", &AlertFullSettings::Enabled, "Preprocessor Full Alerting"),
    TextRow("txtAlertFull", "Log File:", &AlertFullSettings::LogFile),
};
constexpr OutputRow<AlertFastSettings> kAlertFastRows[] = {
    CheckRow("chkAlertFast", "Fast Alerting", &AlertFastSettings::Enabled, "Preprocessor Fast Alerting"),
    TextRow("txtAlertFast", "Log File:", &AlertFastSettings::LogFile),
};
// The single row binds directly to OutputSettings::UnixSock rather than to a nested record, which
// is why its addRows call passes a null record pointer.
constexpr OutputRow<OutputSettings> kUnixSockRows[] = {
    CheckRow("chkUnixSock", "Unixsock Alerting", &OutputSettings::UnixSock, "Preprocessor Unixsock Alerting"),
};
constexpr OutputRow<SmbSettings> kSmbRows[] = {
    CheckRow("chkSMB", "SMB Alerting", &SmbSettings::Enabled, "Alerting Preprocessor SMB Alerting"),
};
// Type, trap type and version are fixed-choice boxes; the stored Version decides which nested SNMP
// frames are shown.
constexpr OutputRow<SnmpTrapSettings> kSnmpRows[] = {
    CheckRow("chkSNMP", "SNMP", &SnmpTrapSettings::Enabled, "Preprocessor SNMP Alerting"),
    FixedRow("cmbSNMPType", "Log Rule Type:", &SnmpTrapSettings::Type, kSnmpTypeChoices),
    TextRow("txtSNMPSensorID", "Sensor ID:", &SnmpTrapSettings::SensorId),
    FixedRow("cmbSNMPTrap", "Trap Type:", &SnmpTrapSettings::TrapType, kSnmpTrapTypeChoices),
    FixedRow("cmbSNMPVer", "SNMP Version:", &SnmpTrapSettings::Version, kSnmpVersionChoices),
    TextRow("txtSNMPPort", "Port:", &SnmpTrapSettings::Port),
    TextRow("txtSNMPIP", "Trap IP:", &SnmpTrapSettings::TrapIp),
};
constexpr OutputRow<SnmpTrapSettings> kSnmp2cRows[] = {
    TextRow("txtSNMPCommunity", "Community String:", &SnmpTrapSettings::Community),
};
// The security level is a suggestion box; its stored text decides which pass-phrase frames are
// enabled.
constexpr OutputRow<SnmpTrapSettings> kSnmp3Rows[] = {
    SuggestRow("cmbAuthPriv", "Security Level:", &SnmpTrapSettings::SecurityLevel,
               kSnmpSecurityLevelSuggestions),
    TextRow("txtSNMPSecName", "Security Name:", &SnmpTrapSettings::SecurityName),
};
constexpr OutputRow<SnmpTrapSettings> kSnmpAuthRows[] = {
    SuggestRow("cmbSNMPAuthProto", "Protocol:", &SnmpTrapSettings::AuthProtocol,
               kSnmpAuthProtocolSuggestions),
    TextRow("txtSNMPAuthPass", "Pass Phrase:", &SnmpTrapSettings::AuthPassphrase),
};
constexpr OutputRow<SnmpTrapSettings> kSnmpPrivRows[] = {
    TextRow("txtSNMPPrivPass", "Pass Phrase:", &SnmpTrapSettings::PrivPassphrase),
};
constexpr OutputRow<SnortSamSettings> kSnortSamRows[] = {
    CheckRow("chkSnortSam", "Snort Sam", &SnortSamSettings::Enabled),
};

// Unified, full, fast, unix-socket and SMB alerting, SNMP traps and the (hidden) SnortSam stations.
class pageAlerting : public OutputPage {
  public:
    pageAlerting(App& app, EditorModel& editor, QWidget* parent) : OutputPage(app, editor, parent) {
        PageBuilder& b = m_builder;
        b.frame("fraUnifiedAlert", "Unified Alerting", 2);
        addRows(b, &OutputSettings::UnifiedAlert, kUnifiedAlertRows);
        b.frame("fraAlertFull", "Full Alerting", 2);
        addRows(b, &OutputSettings::AlertFull, kAlertFullRows);
        b.frame("fraAlertFast", "Fast Alerting", 2);
        addRows(b, &OutputSettings::AlertFast, kAlertFastRows);
        b.frame("fraUnixSock", "Unixsock Alerting", 2);
        addRows(b, static_cast<OutputSettings OutputSettings::*>(nullptr), kUnixSockRows);

        buildSmb(b);
        buildSnmp(b);
        buildSnortSam(b);
        b.endFrame();
        finishLayout();
    }

  private:
    void buildSmb(PageBuilder& b) {
        b.frame("fraSMB", "SMB Alerting", 1);
        addRows(b, &OutputSettings::Smb, kSmbRows);
        // One-column list edited in place by double-click or the edit key; edits reach the model
        // through itemChanged and workstationRenamed.
        m_smb = Named(new QTreeWidget, "lvSMB");
        m_smb->setColumnCount(1);
        m_smb->setHeaderLabels({"Workstation Name:"});
        m_smb->setRootIsDecorated(false);
        m_smb->setMinimumHeight(Twips(1500));
        m_smb->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        auto* add = Named(new QPushButton("Add"), "cmdSMBAdd");
        auto* del = Named(new QPushButton("Delete"), "cmdSMBDelete");
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(add);
        buttons->addWidget(del);
        buttons->addStretch();
        auto* row = new QHBoxLayout;
        row->addWidget(m_smb, 1);
        row->addLayout(buttons);
        // A column span of -1 stretches the row to the grid's right edge.
        b.grid()->addLayout(row, b.grid()->rowCount(), 0, 1, -1);
        connect(add, &QPushButton::clicked, this, &pageAlerting::addWorkstation);
        connect(del, &QPushButton::clicked, this, &pageAlerting::deleteWorkstation);
        connect(m_smb, &QTreeWidget::itemChanged, this, &pageAlerting::workstationRenamed);
        afterFill([this] { fillWorkstations(); });
    }

    void buildSnmp(PageBuilder& b) {
        b.frame("fraSNMP", "SNMP", 2);
        addRows(b, &OutputSettings::SnmpTrap, kSnmpRows);
        // The 2c and 3 frames are siblings inside the SNMP frame; the authentication and privacy
        // frames sit inside the version 3 frame.
        QGroupBox* v2 = innerFrame(b, "fraSNMP2c", "SNMP Version 2c info");
        addRows(nested(v2, 1), &OutputSettings::SnmpTrap, kSnmp2cRows);
        QGroupBox* v3 = innerFrame(b, "fraSNMP3", "SNMP Version 3 Info");
        PageBuilder& b3 = nested(v3, 2);
        addRows(b3, &OutputSettings::SnmpTrap, kSnmp3Rows);
        QGroupBox* auth = innerFrame(b3, "fraSNMPAuth", "Authentication");
        addRows(nested(auth, 2), &OutputSettings::SnmpTrap, kSnmpAuthRows);
        QGroupBox* priv = innerFrame(b3, "fraSNMPPriv", "Privacy");
        addRows(nested(priv, 2), &OutputSettings::SnmpTrap, kSnmpPrivRows);
        // Masks only what is shown; the stored pass phrases are unchanged.
        control<QLineEdit>("txtSNMPAuthPass")->setEchoMode(QLineEdit::Password);
        control<QLineEdit>("txtSNMPPrivPass")->setEchoMode(QLineEdit::Password);

        m_v2 = v2;
        m_v3 = v3;
        m_auth = auth;
        m_priv = priv;
        // Changing the version or the security level reruns showSnmpFrames, which reads the model
        // rather than the signal's text.
        connect(control<QComboBox>("cmbSNMPVer"), &QComboBox::currentTextChanged, this,
                &pageAlerting::showSnmpFrames);
        connect(control<QComboBox>("cmbAuthPriv"), &QComboBox::currentTextChanged, this,
                &pageAlerting::showSnmpFrames);
        afterFill([this] { showSnmpFrames(); });
    }

    // Version 3 shows its own frame instead of the community; the security level decides which
    // of its pass phrases apply.
    void showSnmpFrames() {
        // Version "3" shows the v3 frame and hides v2; any other value, empty included, does the
        // reverse.
        const SnmpTrapSettings& snmp = out().SnmpTrap;
        const bool v3 = snmp.Version == "3";
        m_v3->setHidden(!v3);
        m_v2->setHidden(v3);
        // The level is compared in lower case, so "noAuthNoPriv" disables both frames and
        // "authNoPriv" disables only privacy. Any other level, empty included, enables both.
        const std::string level = ToLowerAscii(snmp.SecurityLevel);
        m_auth->setEnabled(level != "noauthnopriv");
        m_priv->setEnabled(level != "noauthnopriv" && level != "authnopriv");
    }

    // The frame stays hidden: the stations are read and written, not edited here.
    void buildSnortSam(PageBuilder& b) {
        // The frame is still built and bound, so its check box and list are filled, but it is
        // hidden right after.
        QGroupBox* frame = b.frame("fraSnortSam", "Snort Sam", 1);
        addRows(b, &OutputSettings::SnortSam, kSnortSamRows);
        m_sam = Named(new QTreeWidget, "lvSnortSam");
        m_sam->setHeaderLabels({"SnortSam IP", "Port", "Password"});
        m_sam->setRootIsDecorated(false);
        b.grid()->addWidget(m_sam, b.grid()->rowCount(), 0, 1, -1);
        frame->hide();
        // Rebuilt from the model. Items are enabled but neither selectable nor editable. A
        // password shows as asterisks only when one is set, and its text is never shown.
        afterFill([this] {
            m_sam->clear();
            for (const SnortSamStation& s : out().SnortSam.Stations) {
                auto* item =
                    new QTreeWidgetItem(m_sam, {Q(s.Host), Q(s.Port),
                                                s.Password.empty() ? QString() : QStringLiteral("********")});
                item->setFlags(Qt::ItemIsEnabled);
                item->setCheckState(0, s.Enabled ? Qt::Checked : Qt::Unchecked);
            }
        });
    }

    void fillWorkstations() {
        // Signals are blocked while rebuilding, so clearing and re-adding items does not fire
        // itemChanged and write back into the model.
        const QSignalBlocker quiet(m_smb);
        m_smb->clear();
        for (const std::string& name : out().Smb.Workstations)
            addWorkstationItem(name);
    }
    QTreeWidgetItem* addWorkstationItem(const std::string& name) {
        auto* item = new QTreeWidgetItem(m_smb, {Q(name)});
        // The editable flag is what allows in-place renaming.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        return item;
    }

    // The name is added to the model before its item, so list row i and Workstations[i] stay in
    // step. The item is added with signals blocked so the placeholder does not pass through
    // workstationRenamed; the editor opens after that.
    void addWorkstation() {
        out().Smb.Workstations.emplace_back(kWorkstationPlaceholder);
        QTreeWidgetItem* item = nullptr;
        {
            const QSignalBlocker quiet(m_smb);
            item = addWorkstationItem(std::string(kWorkstationPlaceholder));
        }
        m_smb->setCurrentItem(item);
        m_smb->editItem(item, 0);
        m_app.log.info("Added new Host to SMB Alerting Preprocessor");
        markChanged();
    }

    void deleteWorkstation() {
        QTreeWidgetItem* item = m_smb->currentItem();
        // Needs a current item that is also selected; a current but unselected item leaves
        // everything as it is.
        if (!item || !item->isSelected()) return;
        const int row = m_smb->indexOfTopLevelItem(item);
        std::vector<std::string>& list = out().Smb.Workstations;
        // If the row is outside the model's list, nothing is removed.
        if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
        m_app.log.info("Removed SMB Host: " + list[static_cast<std::size_t>(row)]);
        // The name is logged before erasing. The vector entry and the item go at the same index,
        // keeping rows aligned.
        list.erase(list.begin() + row);
        delete item;
        markChanged();
    }

    void workstationRenamed(QTreeWidgetItem* item, int) {
        const int row = m_smb->indexOfTopLevelItem(item);
        std::vector<std::string>& list = out().Smb.Workstations;
        if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
        // The stored name is passed through TrimSpacesQ, but the item's own text is left as typed,
        // so the list can differ from the model until the next fill.
        list[static_cast<std::size_t>(row)] = TrimSpacesQ(item->text(0));
        markChanged();
    }

    QTreeWidget* m_smb = nullptr;
    QTreeWidget* m_sam = nullptr;
    QGroupBox* m_v2 = nullptr;
    QGroupBox* m_v3 = nullptr;
    QGroupBox* m_auth = nullptr;
    QGroupBox* m_priv = nullptr;
};

} // namespace

PolicyPage* MakeAlertingPage(App& app, EditorModel& editor, QWidget* parent) {
    return new pageAlerting(app, editor, parent);
}

} // namespace bw
