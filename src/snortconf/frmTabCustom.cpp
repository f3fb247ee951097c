/*
 * Shows a policy's custom rule types as a list of checkable, renamable names, with the body of the
 * selected type and the policy's custom lines in two text boxes beside and below it. Every user
 * edit goes straight to the policy through the CustomRules functions, and the list and boxes are
 * rebuilt from the policy. The m_filling flag is raised around each change the page makes to its
 * own widgets, so the change signals they fire write nothing back to the policy and do not reload
 * the body a second time.
 */
#include "snortconf/frmTabCustom.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "rules/Policy.h"
#include "snortconf/CustomRules.h"
#include "ui/UiUtil.h"

namespace bw {

frmTabCustom::frmTabCustom(App& app, EditorModel& editor, QWidget* parent) : PolicyPage(app, editor, parent) {
    setObjectName(QStringLiteral("frmTabCustom"));
    auto* page = new QVBoxLayout(this);

    auto* actions = new QGroupBox(QStringLiteral("Custom Actions"), this);
    auto* grid = new QGridLayout(actions);
    m_pve = Named(new QTreeWidget(actions), "PVE");
    m_pve->setHeaderHidden(true);
    m_pve->setRootIsDecorated(false);
    m_pve->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::DoubleClicked);
    m_tbRules = Named(new QPlainTextEdit(actions), "tbRules");
    m_tbRules->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* add = Named(new QPushButton(QStringLiteral("Add"), actions), "cmdRulesAdd");
    auto* del = Named(new QPushButton(QStringLiteral("Delete"), actions), "cmdRulesDelete");
    grid->addWidget(m_pve, 0, 0);
    grid->addWidget(m_tbRules, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 0, 1, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    page->addWidget(actions, 1);

    auto* lines = new QGroupBox(QStringLiteral("Custom Lines"), this);
    auto* v = new QVBoxLayout(lines);
    m_txtLines = Named(new QPlainTextEdit(lines), "txtLines");
    m_txtLines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtLines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(m_txtLines);
    page->addWidget(lines, 1);

    // Every change of selection, including ones fillTree makes, reloads the body box for the
    // selected type.
    connect(m_pve, &QTreeWidget::currentItemChanged, this, [this] { showBody(); });
    connect(m_pve, &QTreeWidget::itemChanged, this, &frmTabCustom::nodeChanged);
    connect(m_tbRules, &QPlainTextEdit::textChanged, this, [this] {
        const int at = selectedType();
        // With no type selected there is no index to store the text under, so the edit is dropped.
        if (m_filling || at < 0) return;
        SetCustomRuleBodyText(policy(), static_cast<std::size_t>(at), S(m_tbRules->toPlainText()));
    });
    connect(m_txtLines, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling) SetCustomLinesText(policy(), S(m_txtLines->toPlainText()));
    });
    connect(add, &QPushButton::clicked, this, [this] {
        const std::size_t at = AddCustomRuleType(policy());
        // The list is rebuilt with the new type selected, and its name opens for editing at once.
        fillTree(static_cast<int>(at));
        m_pve->editItem(m_pve->topLevelItem(static_cast<int>(at)), 0);
    });
    connect(del, &QPushButton::clicked, this, [this] {
        const int at = selectedType();
        // When the policy refuses the delete, the list and body stay as they were.
        if (at < 0 || !DeleteCustomRuleType(policy(), static_cast<std::size_t>(at))) return;
        fillTree(-1);
        // Without the flag, clearing the box would fire textChanged and store an empty body.
        m_filling = true;
        m_tbRules->clear();
        m_filling = false;
    });
    resize(Twips(9000), Twips(7000));
}

void frmTabCustom::fill() {
    // The row at the current index is selected again; when that index no longer exists, no row is.
    fillTree(selectedType());
    m_filling = true;
    m_txtLines->setPlainText(Q(CustomLinesText(policy())));
    m_filling = false;
}

int frmTabCustom::selectedType() const {
    QTreeWidgetItem* it = m_pve->currentItem();
    return it ? m_pve->indexOfTopLevelItem(it) : -1;
}

void frmTabCustom::fillTree(int select) {
    m_filling = true;
    m_pve->clear();
    for (const CustomRuleType& rt : policy().Config.RuleTypes) {
        auto* it = new QTreeWidgetItem(m_pve, {Q(rt.Name)});
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable |
                     Qt::ItemNeverHasChildren);
        it->setCheckState(0, rt.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    // Any index outside the rows, such as -1, leaves no row selected, and showBody then clears the
    // body box.
    if (select >= 0 && select < m_pve->topLevelItemCount())
        m_pve->setCurrentItem(m_pve->topLevelItem(select));
    else
        m_pve->setCurrentItem(nullptr);
    // The flag is lowered before showBody, which returns at once while it is raised.
    m_filling = false;
    showBody();
}

void frmTabCustom::showBody() {
    // During fillTree, the selection signals fired by clear and setCurrentItem load nothing;
    // fillTree calls this once at its end.
    if (m_filling) return;
    const int at = selectedType();
    m_filling = true;
    if (at >= 0 && at < static_cast<int>(policy().Config.RuleTypes.size()))
        m_tbRules->setPlainText(
            Q(CustomRuleBodyText(policy().Config.RuleTypes[static_cast<std::size_t>(at)])));
    else
        m_tbRules->clear();
    m_filling = false;
}

void frmTabCustom::nodeChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0) return;
    const int at = m_pve->indexOfTopLevelItem(item);
    // Rows and rule types match by index, so a row with no rule type behind it is ignored.
    if (at < 0 || at >= static_cast<int>(policy().Config.RuleTypes.size())) return;
    const auto i = static_cast<std::size_t>(at);
    CustomRuleType& rt = policy().Config.RuleTypes[i];
    const bool checked = item->checkState(0) == Qt::Checked;
    // Only one change is handled per signal: a changed check state returns before the name is
    // compared.
    if (checked != rt.Enabled) {
        SetCustomRuleTypeEnabled(policy(), i, checked);
        return;
    }
    if (S(item->text(0)) != rt.Name) {
        RenameCustomRuleType(policy(), i, S(item->text(0)));
        // An empty label keeps the old name, so the node shows it again.
        if (item->text(0) != Q(rt.Name)) {
            // Setting the text fires itemChanged again, and the raised flag makes that call return
            // at once.
            m_filling = true;
            item->setText(0, Q(rt.Name));
            m_filling = false;
        }
    }
}

PolicyPage* MakeCustomActionsPage(App& app, EditorModel& editor, QWidget* parent) {
    return new frmTabCustom(app, editor, parent);
}

} // namespace bw
