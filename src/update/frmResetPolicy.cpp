/*
 * Lets the user pick a "Web" or "Local" source and a policy to reset policy m_target from. On OK
 * it closes and runs FillPolicy with a progress window. ResetChoices supplies the choices again
 * each time the location changes.
 */
#include "update/frmResetPolicy.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/UiUtil.h"
#include "update/PolicyLifecycle.h"
#include "update/frmPolicyFill.h"

namespace bw {

frmResetPolicy::frmResetPolicy(App& app, int target, QWidget* parent)
    : QDialog(parent), m_app(app), m_target(target) {
    setObjectName(QStringLiteral("frmResetPolicy"));
    setWindowTitle(QStringLiteral("Reset Policy "));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* g = new QGroupBox(QStringLiteral("Select a Location and Policy"), this);
    auto* f = new QFormLayout(g);
    m_cmbPolLoc = Named(new QComboBox(g), "cmbPolLoc");
    m_cmbPolLoc->addItems({QStringLiteral("Web"), QStringLiteral("Local")});
    m_cmbPolTo = Named(new QComboBox(g), "cmbPolTo");
    f->addRow(QStringLiteral("Reset Policy Location:"), m_cmbPolLoc);
    f->addRow(QStringLiteral("Reset Policy to:"), m_cmbPolTo);
    lay->addWidget(g);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = ButtonBox(this, ok, cancel);
    lay->addWidget(row);
    cmbPolLoc_Click();
    connect(m_cmbPolLoc, &QComboBox::currentIndexChanged, this, &frmResetPolicy::cmbPolLoc_Click);
    connect(ok, &QPushButton::clicked, this, &frmResetPolicy::cmdOK_Click);
    resize(Twips(5200), sizeHint().height());
    CenterOnScreen(this);
}

void frmResetPolicy::cmbPolLoc_Click() {
    m_cmbPolTo->clear();
    // A negative target becomes the largest size_t, which ResetChoices receives as the selected
    // index.
    const size_t selected = m_target < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(m_target);
    for (const auto& n : ResetChoices(m_app, S(m_cmbPolLoc->currentText()), selected))
        m_cmbPolTo->addItem(Q(n));
    // The first choice starts selected whenever the list is not empty.
    if (m_cmbPolTo->count() > 0) m_cmbPolTo->setCurrentIndex(0);
}

void frmResetPolicy::cmdOK_Click() {
    // Without a target, OK does nothing and the dialog stays open.
    if (m_target < 0) return;
    std::string kind = S(m_cmbPolLoc->currentText());
    std::string choice = S(m_cmbPolTo->currentText());
    // Empty combos fall back to "Web" and "Default" rather than passing empty text to FillPolicy.
    if (kind.empty()) kind = "Web";
    if (choice.empty()) choice = "Default";
    // accept hides this dialog before the fill runs, so the progress window is parented to this
    // dialog's parent instead.
    accept();
    FillPolicy(m_app, static_cast<size_t>(m_target), kind, choice, true, FillWithProgress(parentWidget()));
}

} // namespace bw
