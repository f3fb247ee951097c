/*
 * Builds a modal form of three text boxes (name, description, priority), seeded from a
 * ClassificationDialog value. On OK it copies the boxes back into that value and hands it to the
 * owner's action. The action's result decides whether the dialog accepts, while Cancel rejects
 * without calling it. After the action the description and priority boxes are reloaded from the
 * state, so an action that empties fields while keeping the dialog open shows them empty.
 */
#include "editor/frmModClass.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/UiUtil.h"

namespace bw {

frmModClass::frmModClass(ClassificationDialog state, OkAction onOk, QWidget* parent)
    : QDialog(parent), m_state(std::move(state)), m_onOk(std::move(onOk)) {
    setObjectName(QStringLiteral("frmModClass"));
    setWindowTitle(Q(m_state.caption));
    setModal(true);
    auto* grid = new QGridLayout(this);
    m_name = Named(new QLineEdit(Q(m_state.txtName), this), "txtName");
    m_desc = Named(new QLineEdit(Q(m_state.txtDesc), this), "txtDesc");
    m_pri = Named(new QLineEdit(Q(m_state.txtPri), this), "txtPri");
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Description"), this), 1, 0);
    grid->addWidget(m_desc, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Priority"), this), 2, 0);
    grid->addWidget(m_pri, 2, 1);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, ok, cancel);
    grid->addWidget(row, 3, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &frmModClass::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(6000), Twips(2300));
    CenterOnScreen(this);
}

void frmModClass::setNameEditable(bool editable) {
    m_name->setReadOnly(!editable);
}

void frmModClass::cmdOK_Click() {
    m_state.txtName = S(m_name->text());
    m_state.txtDesc = S(m_desc->text());
    m_state.txtPri = S(m_pri->text());
    // With no action OK always closes. Otherwise the action may edit m_state, and its true or
    // false result is kept until the boxes have been refreshed.
    const bool close = !m_onOk || m_onOk(m_state);
    // The action may have emptied boxes (a classification added keeps only its name).
    m_desc->setText(Q(m_state.txtDesc));
    m_pri->setText(Q(m_state.txtPri));
    // When the action returns false the dialog stays open, showing the state the action left.
    if (close) accept();
}

} // namespace bw
