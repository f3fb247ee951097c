/*
 * Builds a modal dialog with two masked password fields and a scope combo box, then passes the
 * entered texts to ChangePassword. The scope box's item position is cast straight to
 * PasswordScope, so the item order is part of the contract. The constructor's selected position of
 * -1 becomes an empty optional. Cancel rejects the dialog. Change closes it only when
 * ChangePassword reports success, so a failed attempt leaves the fields open for another try.
 */
#include "deploy/frmChangePass.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "deploy/SensorOps.h"
#include "ui/UiUtil.h"

namespace bw {

frmChangePass::frmChangePass(App& app, int selected, QWidget* parent)
    : QDialog(parent), m_app(app), m_selected(selected) {
    setObjectName(QStringLiteral("frmChangePass"));
    setWindowTitle(QStringLiteral("Change Password"));
    setModal(true);
    auto* form = new QFormLayout(this);
    m_pass1 = new QLineEdit(this);
    m_pass1->setObjectName(QStringLiteral("txtpass1"));
    m_pass1->setEchoMode(QLineEdit::Password);
    m_pass2 = new QLineEdit(this);
    m_pass2->setObjectName(QStringLiteral("txtpass2"));
    m_pass2->setEchoMode(QLineEdit::Password);
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("cmbPass"));
    // Item order must follow PasswordScope: index 0 selected, 1 enabled, 2 all, because
    // cmdChange_Click casts the index directly.
    m_scope->addItems({QStringLiteral("Selected Sensor"), QStringLiteral("Enabled Sensors"),
                       QStringLiteral("All Sensors")});
    form->addRow(QStringLiteral("New Password"), m_pass1);
    form->addRow(QStringLiteral("Confirm Password"), m_pass2);
    form->addRow(QStringLiteral("Change Password for:"), m_scope);
    auto* change = new QPushButton(QStringLiteral("Change Password"), this);
    change->setObjectName(QStringLiteral("cmdChange"));
    change->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* row = ButtonBox(this, change, cancel);
    form->addRow(row);
    connect(change, &QPushButton::clicked, this, &frmChangePass::cmdChange_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(5000), Twips(2300));
}

void frmChangePass::cmdChange_Click() {
    // currentIndex() is -1 when no item is current; clamping to 0 turns that into the first scope
    // rather than an out-of-range enum value.
    const auto scope = static_cast<PasswordScope>(std::max(0, m_scope->currentIndex()));
    std::optional<size_t> selected;
    // Any negative position, such as -1 for no selection, leaves the optional empty.
    if (m_selected >= 0) selected = static_cast<size_t>(m_selected);
    // Both texts go to ChangePassword unchanged; on false the dialog stays open with what was
    // typed.
    if (ChangePassword(m_app, S(m_pass1->text()), S(m_pass2->text()), scope, selected)) accept();
}

} // namespace bw
