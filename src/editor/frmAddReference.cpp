/*
 * A modal Qt dialog for one rule reference, with an editable combo of type keywords and a value
 * box. OK copies both widget texts into the state and runs the owner's action. The dialog closes
 * only when that action returns true or none was given. ShowReferenceDialog builds an add state or
 * an edit state from the selected row, binds ReferenceDialogOk to the rule editor and reports
 * whether the dialog was accepted.
 */
#include "editor/frmAddReference.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/App.h"
#include "editor/EditorModel.h"
#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"

namespace bw {

frmAddReference::frmAddReference(ReferenceDialog state, const std::vector<std::string>& types, OkAction onOk,
                                 QWidget* parent)
    : QDialog(parent), m_state(std::move(state)), m_onOk(std::move(onOk)) {
    setObjectName(QStringLiteral("frmAddReference"));
    setWindowTitle(Q(m_state.caption));
    setModal(true);
    auto* grid = new QGridLayout(this);
    m_type = Named(new QComboBox(this), "cmbType");
    // A rule may name a type the settings do not list; typing one is allowed too.
    m_type->setEditable(true);
    for (const auto& t : types)
        m_type->addItem(Q(t));
    // With no stored type the combo keeps its first offered keyword, or no text when the list is
    // empty.
    if (!m_state.cmbType.empty()) {
        // findText matches exactly, so a stored type missing from the list (including one
        // differing only in case) is appended, and the next findText then finds it.
        if (m_type->findText(Q(m_state.cmbType)) < 0) m_type->addItem(Q(m_state.cmbType));
        m_type->setCurrentIndex(m_type->findText(Q(m_state.cmbType)));
    }
    m_value = Named(new QLineEdit(Q(m_state.txtValue), this), "txtValue");
    grid->addWidget(new QLabel(QStringLiteral("Type"), this), 0, 0);
    grid->addWidget(m_type, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Value"), this), 1, 0);
    grid->addWidget(m_value, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, ok, cancel);
    grid->addWidget(row, 2, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &frmAddReference::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(6000), Twips(1800));
    CenterOnScreen(this);
}

void frmAddReference::cmdOK_Click() {
    m_state.cmbType = S(m_type->currentText());
    m_state.txtValue = S(m_value->text());
    // With no action set, OK always closes.
    if (!m_onOk || m_onOk(m_state)) accept();
}

bool ShowReferenceDialog(App& app, EditorModel& editor, std::optional<std::size_t> selected,
                         QWidget* parent) {
    RuleEditor& re = editor.ruleEditor();
    ReferenceDialog state;
    if (selected) {
        auto edit = OpenEditReference(re, *selected);
        // An out-of-range selection returns false without showing anything.
        if (!edit) return false;
        state = *edit;
    }
    // When adding, row 0 is passed but never used, because an "Add" caption appends.
    const std::size_t row = selected.value_or(0);
    frmAddReference dlg(
        state, ReferenceDialogTypes(app.settings),
        [&re, row](ReferenceDialog& d) { return ReferenceDialogOk(re, d, row); }, parent);
    return dlg.exec() == QDialog::Accepted;
}

} // namespace bw
