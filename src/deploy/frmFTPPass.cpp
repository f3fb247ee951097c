/*
 * Shows a modal dialog with one masked password field and an OK button that accepts. The caller
 * reads the text through password() after the dialog closes. No cancel button is given to
 * ButtonBox, so the window's own close is the only way to reject.
 */
#include "deploy/frmFTPPass.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/UiUtil.h"

namespace bw {

frmFTPPass::frmFTPPass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFTPPass"));
    setWindowTitle(QStringLiteral("Enter Password"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Password:"), this);
    m_pass = new QLineEdit(this);
    m_pass->setObjectName(QStringLiteral("txtPass"));
    m_pass->setEchoMode(QLineEdit::Password);
    // The buddy link lets the label hand keyboard focus to the field.
    label->setBuddy(m_pass);
    row->addWidget(label);
    row->addWidget(m_pass, 1);
    lay->addLayout(row);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    // nullptr: this dialog has no cancel button.
    auto* buttons = ButtonBox(this, ok, nullptr);
    lay->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(Twips(4500), Twips(1500));
}

// Returns whatever is in the field, whether the dialog was accepted or not.
QString frmFTPPass::password() const {
    return m_pass->text();
}

} // namespace bw
