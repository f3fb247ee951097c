/*
 * Builds the "Settings" policy page: a variables list and a classifications list, each beside a
 * column of Add/Edit/Delete/up/down buttons, plus the classification directory box. Each list row
 * stands for the policy entry at the same index, so every button, double click, check box and
 * header click passes a row number straight to a policy function and then rebuilds the list from
 * the policy with fillVars or fillClasses. fill() redraws the whole page from the policy and keeps
 * each list's current row where it still exists. The m_filling flag is raised while the variables
 * list is rebuilt so that setting its check boxes is not written back to the policy.
 */
#include "editor/frmTabSettings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/SmallEditors.h"
#include "editor/frmAddVar.h"
#include "editor/frmModClass.h"
#include "rules/Policy.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

// View sorting stays off and headers stay clickable, because a click must sort the policy itself;
// if the view reordered rows, row numbers would no longer match policy indexes.
QTreeWidget* MakeList(QWidget* parent, const char* name, const QStringList& columns) {
    auto* lv = Named(new QTreeWidget(parent), name);
    lv->setColumnCount(static_cast<int>(columns.size()));
    lv->setHeaderLabels(columns);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setSortingEnabled(false); // the model's order is the list's order; headers sort the model
    lv->header()->setSectionsClickable(true);
    return lv;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    return Named(new QPushButton(text, parent), name);
}

// Icon-only button that takes its up or down arrow from the parent's style and gets a tooltip in
// place of text.
QPushButton* Arrow(QWidget* parent, const char* name, bool up) {
    auto* b = Named(new QPushButton(parent), name);
    b->setIcon(parent->style()->standardIcon(up ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    b->setToolTip(up ? QStringLiteral("Move up") : QStringLiteral("Move down"));
    return b;
}

// Row of the current item, or -1 when there is none; callers treat -1 as "do nothing".
int Selected(const QTreeWidget* lv) {
    return lv->currentItem() ? lv->indexOfTopLevelItem(lv->currentItem()) : -1;
}

// Selects only a row that exists: after the last row is deleted, the old row number equals the new
// count, so nothing ends up selected; -1 also clears the selection.
void Select(QTreeWidget* lv, int row) {
    if (row >= 0 && row < lv->topLevelItemCount()) lv->setCurrentItem(lv->topLevelItem(row));
}

// The list beside its column of buttons.
QGroupBox* Frame(QWidget* parent, const QString& title, QTreeWidget* lv, QWidget* above,
                 std::initializer_list<QPushButton*> buttons) {
    // The optional `above` widget takes row 0 across both columns and pushes the list down to row
    // 1; the stretch under the buttons keeps them at the top, and column 0 gets the spare width.
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    int row = 0;
    if (above) grid->addWidget(above, row++, 0, 1, 2);
    grid->addWidget(lv, row, 0);
    auto* col = new QVBoxLayout;
    for (QPushButton* b : buttons)
        col->addWidget(b);
    col->addStretch(1);
    grid->addLayout(col, row, 1);
    grid->setColumnStretch(0, 1);
    return box;
}

} // namespace

frmTabSettings::frmTabSettings(App& app, EditorModel& editor, QWidget* parent)
    : PolicyPage(app, editor, parent) {
    setObjectName(QStringLiteral("frmTabSettings"));
    auto* page = new QVBoxLayout(this);

    m_lvVar = MakeList(this, "lvVar", {QStringLiteral("Name"), QStringLiteral("Value")});
    auto* varAdd = Button(this, "cmdVarAdd", QStringLiteral("Add"));
    auto* varEdit = Button(this, "cmdVarEdit", QStringLiteral("Edit "));
    auto* varDelete = Button(this, "cmdVarDelete", QStringLiteral("Delete"));
    auto* varUp = Arrow(this, "cmdVarUp", true);
    auto* varDown = Arrow(this, "cmdVarDown", false);
    page->addWidget(Frame(this, QStringLiteral("Variables"), m_lvVar, nullptr,
                          {varAdd, varEdit, varDelete, varUp, varDown}),
                    1);

    auto* dirRow = new QWidget(this);
    auto* dirLayout = new QHBoxLayout(dirRow);
    dirLayout->setContentsMargins(0, 0, 0, 0);
    m_txtClassDir = Named(new QLineEdit(dirRow), "txtClassDir");
    dirLayout->addWidget(new QLabel(QStringLiteral("Directory on Sensor:"), dirRow));
    dirLayout->addWidget(m_txtClassDir, 1);
    m_lvClass =
        MakeList(this, "lvClass",
                 {QStringLiteral("Short Name"), QStringLiteral("Description"), QStringLiteral("Priority")});
    auto* classAdd = Button(this, "cmdClassAdd", QStringLiteral("Add"));
    auto* classEdit = Button(this, "cmdClassEdit", QStringLiteral("Edit"));
    auto* classDelete = Button(this, "cmdClassDelete", QStringLiteral("Delete"));
    auto* classUp = Arrow(this, "cmdClassUp", true);
    auto* classDown = Arrow(this, "cmdClassDown", false);
    page->addWidget(Frame(this, QStringLiteral("Classifications"), m_lvClass, dirRow,
                          {classAdd, classEdit, classDelete, classUp, classDown}),
                    1);

    connect(varAdd, &QPushButton::clicked, this, [this] { this->varAdd(); });
    connect(varEdit, &QPushButton::clicked, this, [this] { this->varEdit(); });
    connect(m_lvVar, &QTreeWidget::itemDoubleClicked, this, [this] { this->varEdit(); });
    // Delete works only with a selection; the list is rebuilt only when DeleteVariable reports
    // success, and it keeps the same row number selected if that row still exists.
    connect(varDelete, &QPushButton::clicked, this, [this] {
        const int row = Selected(m_lvVar);
        if (row >= 0 && DeleteVariable(policy(), static_cast<std::size_t>(row))) fillVars(row);
    });
    // Shared by the up and down buttons; the index the move function returns becomes the selected
    // row after the rebuild.
    auto moveVar = [this](bool up) {
        const int row = Selected(m_lvVar);
        if (row < 0) return;
        const auto at = static_cast<std::size_t>(row);
        fillVars(static_cast<int>(up ? VariableUp(policy(), at) : VariableDown(policy(), at)));
    };
    connect(varUp, &QPushButton::clicked, this, [moveVar] { moveVar(true); });
    connect(varDown, &QPushButton::clicked, this, [moveVar] { moveVar(false); });
    // The sort runs on the policy's variables with m_varSort as its state across clicks, and the
    // rebuilt list has no selection.
    connect(m_lvVar->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortVariables(policy(), m_varSort, column);
        fillVars(-1);
    });
    // Only a check box toggle in column 0 reaches the policy; during fillVars the flag stops each
    // setCheckState on a new item from being written back as a user change.
    connect(m_lvVar, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling || column != 0) return;
        SetVariableEnabled(policy(), static_cast<std::size_t>(m_lvVar->indexOfTopLevelItem(item)),
                           item->checkState(0) == Qt::Checked);
    });

    connect(classAdd, &QPushButton::clicked, this, [this] { this->classAdd(); });
    connect(classEdit, &QPushButton::clicked, this, [this] { this->classEdit(); });
    connect(m_lvClass, &QTreeWidget::itemDoubleClicked, this, [this] { this->classEdit(); });
    connect(classDelete, &QPushButton::clicked, this, [this] {
        const int row = Selected(m_lvClass);
        if (row >= 0 && DeleteClassification(policy(), static_cast<std::size_t>(row))) fillClasses(row);
    });
    auto moveClass = [this](bool up) {
        const int row = Selected(m_lvClass);
        if (row < 0) return;
        const auto at = static_cast<std::size_t>(row);
        fillClasses(static_cast<int>(up ? ClassificationUp(policy(), at) : ClassificationDown(policy(), at)));
    };
    connect(classUp, &QPushButton::clicked, this, [moveClass] { moveClass(true); });
    connect(classDown, &QPushButton::clicked, this, [moveClass] { moveClass(false); });
    connect(m_lvClass->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortClassifications(policy(), m_classSort, column);
        fillClasses(-1);
    });
    // textEdited fires only for typing, not for the setText in fill(), so redrawing the page never
    // writes the directory back.
    connect(m_txtClassDir, &QLineEdit::textEdited, this,
            [this](const QString& text) { SetClassificationDir(policy(), S(text)); });

    m_lvVar->setColumnWidth(0, Twips(2400));
    m_lvClass->setColumnWidth(0, Twips(2400));
    m_lvClass->setColumnWidth(1, Twips(3600));
    resize(Twips(9000), Twips(7000));
}

void frmTabSettings::fill() {
    fillVars(Selected(m_lvVar));
    fillClasses(Selected(m_lvClass));
    m_txtClassDir->setText(Q(policy().Config.Side.ClassificationDir));
}

// Clears and refills the variables list in policy order, with each row's check box showing its
// Enabled flag, then selects `select` if that row exists.
void frmTabSettings::fillVars(int select) {
    m_filling = true;
    m_lvVar->clear();
    for (const SnortVariable& v : policy().Config.Variables) {
        auto* it = new QTreeWidgetItem(m_lvVar, {Q(v.Name), Q(v.Value)});
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                     Qt::ItemNeverHasChildren);
        it->setCheckState(0, v.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    Select(m_lvVar, select);
    m_filling = false;
}

void frmTabSettings::fillClasses(int select) {
    m_lvClass->clear();
    for (const Classification& c : policy().Config.Side.Classifications)
        new QTreeWidgetItem(m_lvClass, {Q(c.Name), Q(c.Description), Q(c.Priority)});
    Select(m_lvClass, select);
}

void frmTabSettings::varAdd() {
    frmAddVar dlg(
        NameValueDialog{}, [this](NameValueDialog& d) { return VariableDialogOk(policy(), d); }, this);
    // After the dialog is accepted the list is rebuilt and its last row selected; a cancelled
    // dialog leaves the list untouched.
    if (dlg.exec() == QDialog::Accepted) fillVars(static_cast<int>(policy().Config.Variables.size()) - 1);
}

void frmTabSettings::varEdit() {
    const int row = Selected(m_lvVar);
    if (row < 0) return;
    // The dialog opens only when OpenEditVariable gives a starting state for that row; the
    // captured row makes the OK action write to the same index.
    auto state = OpenEditVariable(policy(), static_cast<std::size_t>(row));
    if (!state) return;
    frmAddVar dlg(
        *state,
        [this, row](NameValueDialog& d) {
            return VariableDialogOk(policy(), d, static_cast<std::size_t>(row));
        },
        this);
    if (dlg.exec() == QDialog::Accepted) fillVars(row);
}

void frmTabSettings::classAdd() {
    frmModClass dlg(
        ClassificationDialog{},
        [this](ClassificationDialog& d) { return ClassificationDialogOk(policy(), d); }, this);
    if (dlg.exec() == QDialog::Accepted)
        fillClasses(static_cast<int>(policy().Config.Side.Classifications.size()) - 1);
}

void frmTabSettings::classEdit() {
    const int row = Selected(m_lvClass);
    if (row < 0) return;
    // Same flow as varEdit: no selection or no state from OpenEditClassification means no dialog.
    auto state = OpenEditClassification(policy(), static_cast<std::size_t>(row));
    if (!state) return;
    frmModClass dlg(
        *state,
        [this, row](ClassificationDialog& d) {
            return ClassificationDialogOk(policy(), d, static_cast<std::size_t>(row));
        },
        this);
    if (dlg.exec() == QDialog::Accepted) fillClasses(row);
}

// Factory that hands the page out as its PolicyPage base.
PolicyPage* MakeTabSettingsPage(App& app, EditorModel& editor, QWidget* parent) {
    return new frmTabSettings(app, editor, parent);
}

} // namespace bw
