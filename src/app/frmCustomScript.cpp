/*
 * A modal dialog with a name box and a value box, both filled with the values given; an empty
 * caption or value label falls back to a default text. Ok closes the dialog only when both boxes
 * hold more than blanks, and the caller reads name() and value() afterwards.
 */
#include "app/frmCustomScript.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/UiUtil.h"

namespace bw {

frmCustomScript::frmCustomScript(const QString& caption, const QString& valueLabel, QWidget* parent,
                                 const QString& name, const QString& value)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmCustomScript"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Add Custom Script") : caption);
    setModal(true);
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit(name, this);
    m_name->setObjectName(QStringLiteral("txtName"));
    m_value = new QLineEdit(value, this);
    m_value->setObjectName(QStringLiteral("txtCommand"));
    // The value row's label is kept in a member, unlike the fixed "Name" label.
    m_label2 = new QLabel(valueLabel.isEmpty() ? QStringLiteral("Command") : valueLabel, this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(m_label2, m_value);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* row = ButtonBox(this, ok, cancel);
    form->addRow(row);
    // Ok runs cmdOk_Click instead of accept, so that both boxes can be checked first.
    connect(ok, &QPushButton::clicked, this, &frmCustomScript::cmdOk_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(6000), Twips(1900));
    CenterOnScreen(this);
}

QString frmCustomScript::name() const {
    return m_name->text();
}
QString frmCustomScript::value() const {
    return m_value->text();
}

void frmCustomScript::cmdOk_Click() {
    // When either box trims to empty, the dialog stays open without a message.
    if (TrimSpacesQ(name()).empty() || TrimSpacesQ(value()).empty()) return;
    accept();
}

} // namespace bw
