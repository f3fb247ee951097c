/*
 * Builds the "Thresholding" policy page: a switch for thresholding and two check-box lists,
 * thresholds and suppressions, each with Add, Edit and Delete buttons. A list row index is the
 * index of the matching policy entry, so edits, deletes and check box toggles go straight to
 * policy functions and the affected list is then rebuilt from the policy. The two dialog methods
 * share one shape: they choose a starting state (a new one, or the selected entry's), run the
 * modal dialog whose OK action writes to the policy, and on acceptance refill the list. m_filling
 * is set during every refill so that setting the switch and check boxes in code is not taken as a
 * user change.
 */
#include "editor/frmThresholding.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/SmallEditors.h"
#include "editor/frmAddSuppression.h"
#include "editor/frmThresholdingAdd.h"
#include "rules/Policy.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

QTreeWidget* MakeList(QWidget* parent, const char* name, const QStringList& columns) {
    auto* lv = Named(new QTreeWidget(parent), name);
    lv->setColumnCount(static_cast<int>(columns.size()));
    lv->setHeaderLabels(columns);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    return lv;
}

int Selected(const QTreeWidget* lv) {
    return lv->currentItem() ? lv->indexOfTopLevelItem(lv->currentItem()) : -1;
}

// Unlike the Settings page, this clamps to the last row, so after the last entry is deleted the
// new last row is selected; an empty list gives -1 and no selection.
void Select(QTreeWidget* lv, int row) {
    if (row >= lv->topLevelItemCount()) row = lv->topLevelItemCount() - 1;
    if (row >= 0) lv->setCurrentItem(lv->topLevelItem(row));
}

// Items are selectable and checkable but not editable, so column 0's check box is the only data a
// user can change in the row.
QTreeWidgetItem* CheckedRow(QTreeWidget* lv, const QStringList& texts, bool enabled) {
    auto* it = new QTreeWidgetItem(lv, texts);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                 Qt::ItemNeverHasChildren);
    it->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
    return it;
}

// Fills `buttons` in the order Add, Edit, Delete and names each one prefix plus its text, so
// "cmdThresh" gives "cmdThreshAdd", "cmdThreshEdit" and "cmdThreshDelete".
QGroupBox* Frame(QWidget* parent, const QString& title, QTreeWidget* lv, const char* prefix,
                 QPushButton* (&buttons)[3]) {
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    grid->addWidget(lv, 0, 0);
    auto* col = new QVBoxLayout;
    const char* texts[] = {"Add", "Edit", "Delete"};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QPushButton(QString::fromLatin1(texts[i]), box);
        buttons[i]->setObjectName(QString::fromLatin1(prefix) + QString::fromLatin1(texts[i]));
        col->addWidget(buttons[i]);
    }
    col->addStretch(1);
    grid->addLayout(col, 0, 1);
    grid->setColumnStretch(0, 1);
    return box;
}

} // namespace

frmThresholding::frmThresholding(App& app, EditorModel& editor, QWidget* parent)
    : PolicyPage(app, editor, parent) {
    setObjectName(QStringLiteral("frmThresholding"));
    auto* page = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_cbEnabled = Named(new QCheckBox(QStringLiteral("Enable Thresholding"), this), "cbEnabled");
    top->addWidget(m_cbEnabled);
    top->addSpacing(Twips(600));
    top->addWidget(new QLabel(QStringLiteral("Directory"), this));
    // Shown for its place on the page; the files' directory is the Settings page's.
    m_txtDirectory = Named(new QLineEdit(this), "txtDirectory");
    top->addWidget(m_txtDirectory, 1);
    page->addLayout(top);

    m_lvThresh = MakeList(this, "lvThresh",
                          {QStringLiteral("Gen_ID"), QStringLiteral("sig_id"), QStringLiteral("Type"),
                           QStringLiteral("Track"), QStringLiteral("Count"), QStringLiteral("Seconds")});
    // Receives the three buttons from Frame; index 0 is Add, 1 is Edit, 2 is Delete.
    QPushButton* th[3];
    page->addWidget(Frame(this, QStringLiteral("Thresholding"), m_lvThresh, "cmdThresh", th), 1);
    m_lvSupp = MakeList(
        this, "lvSupp",
        {QStringLiteral("Gen_ID"), QStringLiteral("Sig_ID"), QStringLiteral("Track"), QStringLiteral("IP")});
    QPushButton* su[3];
    page->addWidget(Frame(this, QStringLiteral("Suppression"), m_lvSupp, "cmdSupp", su), 1);

    // toggled also fires when fill() sets the box, so the flag keeps that from being written back
    // to the policy.
    connect(m_cbEnabled, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling) SetThresholdingEnabled(policy(), on);
    });
    connect(th[0], &QPushButton::clicked, this, [this] { thresholdDialog(false); });
    connect(th[1], &QPushButton::clicked, this, [this] { thresholdDialog(true); });
    connect(m_lvThresh, &QTreeWidget::itemDoubleClicked, this, [this] { thresholdDialog(true); });
    connect(th[2], &QPushButton::clicked, this, [this] {
        const int row = Selected(m_lvThresh);
        if (row >= 0 && DeleteThreshold(policy(), static_cast<std::size_t>(row))) fillThresholds(row);
    });
    // Maps the toggled row back to its policy index; ignored while a refill is running.
    connect(m_lvThresh, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int column) {
        if (m_filling || column != 0) return;
        SetThresholdEnabled(policy(), static_cast<std::size_t>(m_lvThresh->indexOfTopLevelItem(it)),
                            it->checkState(0) == Qt::Checked);
    });
    connect(su[0], &QPushButton::clicked, this, [this] { suppressionDialog(false); });
    connect(su[1], &QPushButton::clicked, this, [this] { suppressionDialog(true); });
    connect(m_lvSupp, &QTreeWidget::itemDoubleClicked, this, [this] { suppressionDialog(true); });
    connect(su[2], &QPushButton::clicked, this, [this] {
        const int row = Selected(m_lvSupp);
        if (row >= 0 && DeleteSuppression(policy(), static_cast<std::size_t>(row))) fillSuppressions(row);
    });
    connect(m_lvSupp, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int column) {
        if (m_filling || column != 0) return;
        SetSuppressionEnabled(policy(), static_cast<std::size_t>(m_lvSupp->indexOfTopLevelItem(it)),
                              it->checkState(0) == Qt::Checked);
    });
    resize(Twips(9000), Twips(7000));
}

// Only the switch is wrapped in the flag here, because each list refill sets and clears the flag
// on its own.
void frmThresholding::fill() {
    m_filling = true;
    m_cbEnabled->setChecked(policy().Config.Side.ThresholdingEnabled);
    m_filling = false;
    fillThresholds(Selected(m_lvThresh));
    fillSuppressions(Selected(m_lvSupp));
}

void frmThresholding::fillThresholds(int select) {
    m_filling = true;
    m_lvThresh->clear();
    for (const ThresholdEntry& e : policy().Config.Side.Thresholds)
        CheckedRow(m_lvThresh, {Q(e.gen_id), Q(e.sig_id), Q(e.type), Q(e.track), Q(e.count), Q(e.seconds)},
                   e.Enabled);
    Select(m_lvThresh, select);
    m_filling = false;
}

void frmThresholding::fillSuppressions(int select) {
    m_filling = true;
    m_lvSupp->clear();
    for (const SuppressEntry& e : policy().Config.Side.Suppressions)
        CheckedRow(m_lvSupp, {Q(e.gen_id), Q(e.sig_id), Q(e.track), Q(e.ip)}, e.Enabled);
    Select(m_lvSupp, select);
    m_filling = false;
}

void frmThresholding::thresholdDialog(bool edit) {
    // For an add, row stays -1 and the state from OpenAddThreshold is used; for an edit, no
    // selection or no state from OpenEditThreshold ends the call without a dialog.
    const int row = edit ? Selected(m_lvThresh) : -1;
    ThresholdDialog state = OpenAddThreshold();
    if (edit) {
        auto e = row < 0 ? std::nullopt : OpenEditThreshold(policy(), static_cast<std::size_t>(row));
        if (!e) return;
        state = *e;
    }
    // Index handed to the OK action: the selected row for an edit, 0 for an add.
    const auto at = static_cast<std::size_t>(row < 0 ? 0 : row);
    frmThresholdingAdd dlg(
        state, [this, at](ThresholdDialog& d) { return ThresholdDialogOk(policy(), d, at); }, this);
    if (dlg.exec() != QDialog::Accepted) return;
    // An edit keeps the edited row selected, and an add selects the last row.
    fillThresholds(edit ? row : static_cast<int>(policy().Config.Side.Thresholds.size()) - 1);
}

void frmThresholding::suppressionDialog(bool edit) {
    const int row = edit ? Selected(m_lvSupp) : -1;
    SuppressionDialog state = OpenAddSuppression();
    if (edit) {
        auto e = row < 0 ? std::nullopt : OpenEditSuppression(policy(), static_cast<std::size_t>(row));
        if (!e) return;
        state = *e;
    }
    // Same index rule as thresholdDialog: the selected row for an edit, 0 for an add.
    const auto at = static_cast<std::size_t>(row < 0 ? 0 : row);
    frmAddSuppression dlg(
        state, [this, at](SuppressionDialog& d) { return SuppressionDialogOk(policy(), d, at); }, this);
    if (dlg.exec() != QDialog::Accepted) return;
    fillSuppressions(edit ? row : static_cast<int>(policy().Config.Side.Suppressions.size()) - 1);
}

// Factory that hands the page out as its PolicyPage base.
PolicyPage* MakeThresholdingPage(App& app, EditorModel& editor, QWidget* parent) {
    return new frmThresholding(app, editor, parent);
}

} // namespace bw
