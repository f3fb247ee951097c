/*
 * A modal Qt dialog with two labelled line edits for a name and a value. It is titled by the
 * state's caption. OK copies both texts into the state and runs the owner's action, closing only
 * when that action returns true or none was given.
 */
#include "editor/frmAddVar.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/UiUtil.h"

namespace bw {

frmAddVar::frmAddVar(NameValueDialog state, OkAction onOk, QWidget* parent)
    : QDialog(parent), m_state(std::move(state)), m_onOk(std::move(onOk)) {
    setObjectName(QStringLiteral("frmAddVar"));
    setWindowTitle(Q(m_state.caption));
    setModal(true);
    auto* grid = new QGridLayout(this);
    m_nameLabel = Named(new QLabel(QStringLiteral("Name:"), this), "lblName");
    m_valueLabel = Named(new QLabel(QStringLiteral("Value:"), this), "lblValue");
    m_name = Named(new QLineEdit(Q(m_state.txtName), this), "txtName");
    m_value = Named(new QLineEdit(Q(m_state.txtValue), this), "txtValue");
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(m_valueLabel, 1, 0);
    grid->addWidget(m_value, 1, 1);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, ok, cancel);
    grid->addWidget(row, 2, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &frmAddVar::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(5400), Twips(1800));
    CenterOnScreen(this);
}

// Only the label texts change; the caption and the OK action stay as constructed.
void frmAddVar::setLabels(const QString& name, const QString& value) {
    m_nameLabel->setText(name);
    m_valueLabel->setText(value);
}

void frmAddVar::cmdOK_Click() {
    m_state.txtName = S(m_name->text());
    m_state.txtValue = S(m_value->text());
    // With no action set, OK always closes.
    if (!m_onOk || m_onOk(m_state)) accept();
}

} // namespace bw
