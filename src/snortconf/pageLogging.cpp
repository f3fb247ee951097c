/*
 * Implements the shared OutputPage and the Logging page built on it. OutputPage puts a PageBuilder
 * over a widget inside a scroll area and may add nested builders for frames inside frames, plus
 * callbacks that run after filling. fill() runs the main builder, then the nested builders, then
 * the callbacks. The Logging page lays out six module frames from constant row tables. Its CSV
 * frame adds a "Default Settings" switch and a checkable list that mirrors the CSV record's Fields
 * and writes each tick back into it.
 */
#include "snortconf/pageLogging.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/App.h"
#include "rules/Policy.h"
#include "ui/UiUtil.h"

namespace bw {

// ---- shared by the output pages ----

OutputPage::OutputPage(App& app, EditorModel& editor, QWidget* parent)
    : PolicyPage(app, editor, parent), m_content(new QWidget), m_builder(m_content, 1) {
    // m_builder was already built over m_content in the initializer list. That works only because
    // m_content is declared before m_builder in the class. widgetResizable lets the content grow
    // with the pane.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    resize(Twips(9000), Twips(7000));
}

// The callbacks run last so they see controls that already show the model's values. For example,
// fillCsvFields runs after chkCSVDefault has been filled.
void OutputPage::fill() {
    m_builder.fill();
    for (auto& b : m_nested)
        b->fill();
    for (const auto& f : m_afterFill)
        f();
}

// The policy is resolved on every call, so each binding follows whatever policy is open when it
// runs.
OutputSettings& OutputPage::out() {
    return policy().Config.Out;
}

void OutputPage::markChanged() {
    policy().PolicyChanged = true;
}

// With stem "Output Processor Syslog" and on false, the entry reads "Output Processor Syslog
// Disabled".
void OutputPage::logSwitch(const char* stem, bool on) {
    m_app.log.info(std::string(stem) + (on ? " Enabled" : " Disabled"), true);
}

// Each builder lives on the heap behind a unique_ptr, so the returned reference stays valid when
// m_nested grows.
PageBuilder& OutputPage::nested(QWidget* parent, int columns) {
    m_nested.push_back(std::make_unique<PageBuilder>(parent, columns));
    return *m_nested.back();
}

QGroupBox* OutputPage::innerFrame(PageBuilder& b, const char* name, const QString& caption) {
    auto* box = Named(new QGroupBox(caption), name);
    QGridLayout* g = b.grid();
    // A row index of rowCount() appends below the current last row, and a column span of -1
    // stretches the box across all columns.
    g->addWidget(box, g->rowCount(), 0, 1, -1);
    return box;
}

// Callbacks accumulate with no way to remove them, and they run in the order they were registered.
void OutputPage::afterFill(std::function<void()> f) {
    m_afterFill.push_back(std::move(f));
}

void OutputPage::finishLayout() {
    QGridLayout* g = m_builder.grid();
    // The stretch goes on a new empty row below the last one, so that row absorbs any spare
    // height.
    g->setRowStretch(g->rowCount(), 1);
}

// ---- the Logging page ----

namespace {

constexpr OutputRow<SyslogSettings> kSyslogRows[] = {
    CheckRow("chkSyslog", "Syslog", &SyslogSettings::Enabled, "Output Processor Syslog"),
    FixedRow("cmbSyslogFacility", "Facility:", &SyslogSettings::Facility, kSyslogFacilityChoices),
    FixedRow("cmbSyslogPriority", "Priority:", &SyslogSettings::Priority, kSyslogPriorityChoices),
};
constexpr OutputRow<SyslogSettings> kSyslogOptionRows[] = {
    CheckRow("chkSyslogLOG_CONS", "LOG_CONS", &SyslogSettings::LogCons,
             "Output Processor Syslog Option LOG_CONS"),
    CheckRow("chkSyslogLOG_NDelay", "LOG_NDELAY", &SyslogSettings::LogNDelay,
             "Output Processor Syslog Option LOG_NDELAY"),
    CheckRow("chkSyslogLOG_PERROR", "LOG_PERROR", &SyslogSettings::LogPError,
             "Output Processor Syslog Option LOG_PERROR"),
    CheckRow("chkSyslogLOG_PID", "LOG_PID", &SyslogSettings::LogPid,
             "Output Processor Syslog Option LOG_PID"),
};
constexpr OutputRow<DatabaseSettings> kDatabaseRows[] = {
    CheckRow("chkDB", "Database", &DatabaseSettings::Enabled, "Output Processor Database Logging"),
    CheckRow("chkDBIgnoreBPF", "Ignore BPF", &DatabaseSettings::IgnoreBpf),
    FixedRow("cmbDBRuleType", "Log Rule Type:", &DatabaseSettings::RuleType, kDbRuleTypeChoices),
    FixedRow("cmbDBType", "DB Type:", &DatabaseSettings::DbType, kDbTypeChoices),
    TextRow("txtDBName", "DB Name:", &DatabaseSettings::DbName),
    TextRow("txtDBSensorName", "Sensor Name:", &DatabaseSettings::SensorName),
    TextRow("txtDBUser", "User:", &DatabaseSettings::User),
    TextRow("txtDBPass", "User Pass:", &DatabaseSettings::Password),
    TextRow("txtDBHost", "DB Host:", &DatabaseSettings::Host),
    TextRow("txtDBPort", "DB Port:", &DatabaseSettings::Port),
    FixedRow("cmbDBDetail", "Detail:", &DatabaseSettings::Detail, kDbDetailChoices),
    FixedRow("cmbDBEncode", "Encoding:", &DatabaseSettings::Encoding, kDbEncodingChoices),
};
constexpr OutputRow<CsvSettings> kCsvRows[] = {
    CheckRow("chkCSV", "CSV Logging", &CsvSettings::Enabled, "Output Processor CSV Logging"),
    TextRow("txtCSVLogfile", "Log File:", &CsvSettings::LogFile),
};
constexpr OutputRow<TcpdumpSettings> kTcpdumpRows[] = {
    CheckRow("chkTCPDump", "TCPDump", &TcpdumpSettings::Enabled, "Output Processor TCPDump"),
    TextRow("txtTCPDump", "Log File:", &TcpdumpSettings::LogFile),
};
constexpr OutputRow<XmlSettings> kXmlRows[] = {
    CheckRow("chkXML", "XML Logging", &XmlSettings::Enabled, "Output Processor XML Logging"),
    FixedRow("cmbXML", "Rule Type:", &XmlSettings::RuleType, kXmlRuleTypeChoices),
    TextRow("txtXMLFile", "Parameters:", &XmlSettings::Parameters),
};
constexpr OutputRow<UnifiedLogSettings> kUnifiedLogRows[] = {
    CheckRow("chkUnifiedLog", "Unified Logging", &UnifiedLogSettings::Enabled,
             "Output Processor Unified Logging"),
    TextRow("txtUnifiedLog", "Filename:", &UnifiedLogSettings::FileName),
    TextRow("txtUnifiedLogLimit", "Limit in MB:", &UnifiedLogSettings::Limit),
};

// The six logging modules: syslog, database, CSV, tcpdump, XML and unified logging.
class pageLogging : public OutputPage {
  public:
    pageLogging(App& app, EditorModel& editor, QWidget* parent) : OutputPage(app, editor, parent) {
        PageBuilder& b = m_builder;
        b.frame("fraSyslog", "Syslog", 2);
        addRows(b, &OutputSettings::Syslog, kSyslogRows);
        // The options get their own frame inside Syslog, with four columns from a nested builder
        // that OutputPage::fill refreshes after the main one.
        QGroupBox* options = innerFrame(b, "fraSyslogOptions", "Options:");
        addRows(nested(options, 4), &OutputSettings::Syslog, kSyslogOptionRows);

        b.frame("fraDB", "Database", 2);
        addRows(b, &OutputSettings::Database, kDatabaseRows);
        // control() finds the box by object name among m_content's children, which works here
        // because addRows has just created it.
        control<QLineEdit>("txtDBPass")->setEchoMode(QLineEdit::Password);

        b.frame("fraCSV", "CSV Logging", 2);
        addRows(b, &OutputSettings::Csv, kCsvRows);
        // The switch is bound straight to UseDefault. After a toggle, the record is updated
        // through SetCsvUseDefault, the field list is rebuilt to show the resulting Fields and
        // lock state, and the policy is marked changed.
        b.check(
            "chkCSVDefault", "Default Settings", [this]() -> bool& { return out().Csv.UseDefault; },
            [this] {
                SetCsvUseDefault(out().Csv, out().Csv.UseDefault);
                fillCsvFields();
                markChanged();
            });
        b.note("Settings:");
        m_csv = Named(new QListWidget, "lvCSV");
        m_csv->setFlow(QListView::LeftToRight);
        m_csv->setWrapping(true);
        m_csv->setResizeMode(QListView::Adjust);
        m_csv->setGridSize(QSize(Twips(1500), Twips(300)));
        m_csv->setMinimumHeight(Twips(1900));
        // The list takes a whole new row of the CSV frame's grid, spanning all columns.
        b.grid()->addWidget(m_csv, b.grid()->rowCount(), 0, 1, -1);
        // itemChanged fires when an item's check state is toggled. Rebuilds block it (see
        // fillCsvFields), so only user clicks reach csvFieldClicked.
        connect(m_csv, &QListWidget::itemChanged, this, &pageLogging::csvFieldClicked);
        // The list is rebuilt on every fill, after the bound controls, including chkCSVDefault.
        afterFill([this] { fillCsvFields(); });

        b.frame("fraTCPDump", "TCPDump", 2);
        addRows(b, &OutputSettings::Tcpdump, kTcpdumpRows);
        b.frame("fraXML", "XML Logging", 2);
        addRows(b, &OutputSettings::Xml, kXmlRows);
        b.frame("fraUnifiedLog", "Unified Logging", 2);
        addRows(b, &OutputSettings::UnifiedLog, kUnifiedLogRows);
        b.endFrame();
        finishLayout();
    }

  private:
    // The field list shows the record's fields; "Default Settings" locks it.
    void fillCsvFields() {
        // Without the blocker, each setCheckState during the rebuild would reach csvFieldClicked
        // and mark the policy changed on every fill.
        const QSignalBlocker quiet(m_csv);
        const CsvSettings& csv = out().Csv;
        m_csv->clear();
        for (const CsvField& f : csv.Fields) {
            auto* item = new QListWidgetItem(Q(f.Name), m_csv);
            // There is no ItemIsSelectable flag, so items can be ticked but not selected.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(f.Selected ? Qt::Checked : Qt::Unchecked);
        }
        m_csv->setEnabled(!csv.UseDefault);
    }
    // The list row equals the index into Fields, because fillCsvFields adds one item per field in
    // order.
    void csvFieldClicked(QListWidgetItem* item) {
        std::vector<CsvField>& fields = out().Csv.Fields;
        const int row = m_csv->row(item);
        // Rejects a row that no longer matches Fields, for example a row of -1 or a list longer
        // than the record.
        if (row < 0 || static_cast<std::size_t>(row) >= fields.size()) return;
        fields[static_cast<std::size_t>(row)].Selected = item->checkState() == Qt::Checked;
        markChanged();
    }

    QListWidget* m_csv = nullptr;
};

} // namespace

// Returns a new Logging page built over the given parent.
PolicyPage* MakeLoggingPage(App& app, EditorModel& editor, QWidget* parent) {
    return new pageLogging(app, editor, parent);
}

} // namespace bw
