/*
 * Shows merge results in one of two shapes, chosen by which constructor runs. The first is a plain
 * list of app.MergeReport lines with "OK" and "Save", placed by hand in resizeEvent. The second is
 * a review of a ChangeSet: a sortable, filterable table with counts, "Apply", "Cancel" and "Save",
 * placed by layouts. Whether m_changes is set decides what cmdSave_Click writes: SaveMergeReport
 * writes the report into saveDir, and saveChanges writes the change set to a path from
 * chooseReportFile. ShowMergeReport and ReviewMergeChanges each run one shape as a modal dialog on
 * the stack.
 */
#include "update/frmMergeRules.h"

#include <chrono>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "ui/ChangeSetModel.h"
#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"
#include "update/MergeEngine.h"

namespace bw {

namespace {

// Caption used by the ShowMergeReport overload that takes no caption.
constexpr const char* kDefaultCaption = "Found New Rules";

// The list keeps these margins (twips) as the window is resized; the buttons sit in the strip
// below it.
constexpr int kSideMargin = 150;
constexpr int kBottomMargin = 850;

} // namespace

// The report shape copies app.MergeReport once, so later changes to it are not shown. It sets no
// layout; resizeEvent places every widget, and a non-null m_list is how it tells this shape from
// the review.
frmMergeRules::frmMergeRules(App& app, const std::string& caption, QWidget* parent)
    : QDialog(parent), saveDir(app.dataDir), m_app(app) {
    setObjectName(QStringLiteral("frmMergeRules"));
    setWindowTitle(Q(caption));
    setModal(true);

    QStringList lines;
    // The cast only adapts std::size_t to Qt's signed qsizetype for reserve.
    lines.reserve(static_cast<qsizetype>(app.MergeReport.size()));
    for (const auto& l : app.MergeReport)
        lines.push_back(Q(l));
    m_lines = new QStringListModel(lines, this);
    m_list = Named(new QListView(this), "lstRules");
    m_list->setModel(m_lines);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // ExtendedSelection allows several lines to be picked with Shift or Ctrl. NoEditTriggers keeps
    // the report read-only.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    m_cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    m_cmdOK->setDefault(true);
    m_cmdSave = Named(new QPushButton(QStringLiteral("Save"), this), "cmdSave");
    // This shape has no Cancel button; Escape still rejects through QDialog's default handling.
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cmdSave, &QPushButton::clicked, this, &frmMergeRules::cmdSave_Click);

    setMinimumSize(Twips(4500), Twips(3000));
    resize(Twips(10500), Twips(6600));
}

// Keeps only a pointer to changes, so the ChangeSet must outlive the dialog. ReviewMergeChanges
// meets this because the dialog dies before it returns.
frmMergeRules::frmMergeRules(App& app, const std::string& caption, const ChangeSet& changes, QWidget* parent)
    : QDialog(parent), saveDir(app.dataDir), m_app(app), m_changes(&changes) {
    setObjectName(QStringLiteral("frmMergeRules"));
    setWindowTitle(Q(caption));
    setModal(true);

    auto* counts = Named(new QLabel(Q(ChangeSetSummary(changes)), this), "lblCounts");
    counts->setWordWrap(true);

    m_cmbKind = Named(new QComboBox(this), "cmbKind");
    // The -1 data marks "(All)"; kindChosen turns it into no kind filter.
    m_cmbKind->addItem(QStringLiteral("(All)"), -1);
    // Lists only kinds that have at least one change. The index k is stored as item data, so
    // kindChosen can cast it back to ChangeKind.
    for (std::size_t k = 0; k < kChangeKindCount; ++k) {
        const auto kind = static_cast<ChangeKind>(k);
        if (changes.count(kind) > 0)
            m_cmbKind->addItem(QString::fromLatin1(ChangeKindName(kind)), static_cast<int>(k));
    }
    m_cmbGroup = Named(new QComboBox(this), "cmbGroup");
    // "(All)" carries an empty text, which the lambda below passes to setGroup.
    m_cmbGroup->addItem(QStringLiteral("(All)"), QString());
    // std::set removes duplicate group names and sorts them, and SetGroup targets join the list.
    // Two changes in group "web", one of them moved to "dns", give the items "dns" and "web".
    std::set<std::string> groups;
    for (const RuleChange& c : changes.changes) {
        groups.insert(c.Group);
        if (!c.SetGroup.empty()) groups.insert(c.SetGroup);
    }
    for (const std::string& g : groups)
        m_cmbGroup->addItem(Q(g), Q(g));
    m_txtFilter = Named(new QLineEdit(this), "txtFilter");
    m_txtFilter->setPlaceholderText(QStringLiteral("Message or classtype"));
    m_txtFilter->setClearButtonEnabled(true);

    // Sorting and filtering act on the proxy only; the model and the ChangeSet keep merge order.
    m_model = new ChangeSetModel(changes, this);
    m_filter = new ChangeSetFilter(this);
    m_filter->setSourceModel(m_model);
    m_table = Named(new QTableView(this), "lvChanges");
    m_table->setModel(m_filter);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(-1, Qt::AscendingOrder); // merge order until a column is chosen
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Rows are 6 pixels taller than the font's line height.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    // The message column takes all spare width; the other columns keep their own sizes.
    m_table->horizontalHeader()->setSectionResizeMode(ChangeSetModel::Msg, QHeaderView::Stretch);

    auto* apply = Named(new QPushButton(QStringLiteral("Apply"), this), "cmdApply");
    apply->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    m_cmdSave = Named(new QPushButton(QStringLiteral("Save"), this), "cmdSave");
    // Turning off auto-default keeps Enter on "Apply" even while "Save" has focus.
    m_cmdSave->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cmdSave, &QPushButton::clicked, this, &frmMergeRules::cmdSave_Click);
    connect(m_cmbKind, &QComboBox::currentIndexChanged, this, &frmMergeRules::kindChosen);
    connect(m_cmbGroup, &QComboBox::currentIndexChanged, this,
            [this] { m_filter->setGroup(m_cmbGroup->currentData().toString()); });
    connect(m_txtFilter, &QLineEdit::textChanged, m_filter, &ChangeSetFilter::setText);

    // Reads saveDir when called, so a later change to saveDir moves the suggested "changes.csv". A
    // null chooser makes saveChanges do nothing.
    chooseReportFile = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Changes"), Q(saveDir + "/changes.csv"),
                                            QStringLiteral("CSV (*.csv);;JSON (*.json)"));
    };

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Kind"), this));
    filters->addWidget(m_cmbKind);
    filters->addWidget(new QLabel(QStringLiteral("Group"), this));
    filters->addWidget(m_cmbGroup, 1);
    filters->addWidget(new QLabel(QStringLiteral("Find"), this));
    filters->addWidget(m_txtFilter, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdSave);
    buttons->addStretch(1);
    buttons->addWidget(ButtonBox(this, apply, cancel));
    // In this shape m_list stays null, so resizeEvent leaves placement to these layouts.
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(counts);
    lay->addLayout(filters);
    lay->addWidget(m_table, 1);
    lay->addLayout(buttons);

    setMinimumSize(Twips(6000), Twips(4000));
    resize(Twips(13500), Twips(7800));
}

// Item data -1 ("(All)") clears the kind filter. Any other value is cast to ChangeKind; an entry
// holding 2 filters on ChangeKind 2.
void frmMergeRules::kindChosen() {
    const int k = m_cmbKind->currentData().toInt();
    m_filter->setKind(k < 0 ? std::nullopt : std::optional<ChangeKind>(static_cast<ChangeKind>(k)));
}

// Runs only in the review shape. An empty or missing chooser result writes nothing. A path whose
// format ReportFormatOf cannot tell gets ".csv" appended: "out" becomes "out.csv" and is written
// as CSV. Any format other than Json is written as CSV. A failure is logged and shown to the user;
// a success is only logged.
void frmMergeRules::saveChanges() {
    QString chosen = chooseReportFile ? chooseReportFile() : QString();
    if (chosen.isEmpty()) return;
    std::string path = S(chosen);
    // The suffix is added before the format is checked again, so the second ReportFormatOf call
    // sees the extended path.
    if (!ReportFormatOf(path)) path += ".csv";
    const std::string text =
        ReportFormatOf(path) == ReportFormat::Json ? ChangeSetJson(*m_changes) : ChangeSetCsv(*m_changes);
    std::string error;
    if (!WriteFileAtomic(path, text, &error)) {
        m_app.log.error("Could not save the changes to " + path + ": " + error);
        m_app.prompter().message("Could not save the changes to " + path + ": " + error,
                                 windowTitle().toStdString(), MsgIcon::Critical, MsgButtons::OK);
        return;
    }
    m_app.log.info("Saved the changes of the merge to " + path);
}

// The base handler runs first. In the report shape the list is inset kSideMargin on its left, top
// and right, and its bottom edge sits kBottomMargin above the window's bottom. Both buttons take
// OK's size hint, widened to at least 1200 twips. They are centred in the bottom strip, top = h -
// strip + (strip - height) / 2. "Save" touches the right inset, and "OK" sits to its left with a
// 120-twip gap.
void frmMergeRules::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The review window is laid out by its layouts.
    if (!m_list) return;
    const int w = width(), h = height();
    const int side = Twips(kSideMargin), strip = Twips(kBottomMargin);
    m_list->setGeometry(side, side, w - 2 * side, h - strip - side);
    const QSize b = m_cmdOK->sizeHint().expandedTo(QSize(Twips(1200), 0));
    const int top = h - strip + (strip - b.height()) / 2;
    m_cmdSave->setGeometry(w - side - b.width(), top, b.width(), b.height());
    m_cmdOK->setGeometry(w - side - 2 * b.width() - Twips(120), top, b.width(), b.height());
}

// The review shape hands off to saveChanges. The report shape writes through SaveMergeReport,
// which returns an empty path on failure and puts the reason in error.
void frmMergeRules::cmdSave_Click() {
    if (m_changes) {
        saveChanges();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string error;
    const std::string path = SaveMergeReport(m_app, saveDir, std::chrono::system_clock::now(), &error);
    // The cursor is restored before any message box, so the error prompt does not show the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (path.empty()) {
        m_app.log.error("Could not save the new rules report: " + error);
        m_app.prompter().message("Could not save the new rules report: " + error, windowTitle().toStdString(),
                                 MsgIcon::Critical, MsgButtons::OK);
        return;
    }
    m_app.log.info("Saved the new rules report to " + path);
}

// Runs modally; the result is ignored because this shape only reports.
void ShowMergeReport(App& app, const std::string& caption, QWidget* parent) {
    frmMergeRules dlg(app, caption, parent);
    dlg.exec();
}

// True only on Accepted, which only "Apply" produces; "Cancel", Escape and closing the window
// reject.
bool ReviewMergeChanges(App& app, const std::string& caption, const ChangeSet& changes, QWidget* parent) {
    frmMergeRules dlg(app, caption, changes, parent);
    return dlg.exec() == QDialog::Accepted;
}

void ShowMergeReport(App& app, QWidget* parent) {
    ShowMergeReport(app, kDefaultCaption, parent);
}

} // namespace bw
