/*
 * A modal Qt dialog for one suppression entry, with gen_id, sig_id, an optional track and an
 * optional IP. OK copies the four widget texts into the state and hands it to the owner's action.
 * The dialog closes only when that action returns true or none was given.
 */
#include "editor/frmAddSuppression.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/UiUtil.h"

namespace bw {

frmAddSuppression::frmAddSuppression(SuppressionDialog state, OkAction onOk, QWidget* parent)
    : QDialog(parent), m_state(std::move(state)), m_onOk(std::move(onOk)) {
    setObjectName(QStringLiteral("frmAddSuppression"));
    setWindowTitle(Q(m_state.caption));
    setModal(true);
    auto* grid = new QGridLayout(this);
    m_gen = Named(new QLineEdit(Q(m_state.txtGenID), this), "txtGenID");
    m_sig = Named(new QLineEdit(Q(m_state.txtSigID), this), "txtSigID");
    m_track = Named(new QComboBox(this), "cmbTrack");
    for (const auto& t : kSuppressTracks)
        m_track->addItem(Q(t));
    // The first choice in kSuppressTracks is empty, so an empty track selects it here.
    int at = m_track->findText(Q(m_state.cmbTrack));
    if (at < 0) { // a track read from a file that is not one of the choices stays as read
        m_track->addItem(Q(m_state.cmbTrack));
        at = m_track->count() - 1;
    }
    m_track->setCurrentIndex(at);
    m_ip = Named(new QLineEdit(Q(m_state.txtIP), this), "txtIP");
    m_ip->setToolTip(QStringLiteral("IP[/MASK-BITS]"));
    // Label and widget pairs fill grid rows 0 to 3 in this order.
    const std::pair<const char*, QWidget*> rows[] = {
        {"Gen_id", m_gen}, {"Sig_id", m_sig}, {"Track (Optional)", m_track}, {"IP (Optional)", m_ip}};
    int r = 0;
    // After the loop r is 4, which is the row the buttons take.
    for (const auto& [label, w] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), r, 0);
        grid->addWidget(w, r++, 1);
    }
    auto* ok = Named(new QPushButton(QStringLiteral("&OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, ok, cancel);
    grid->addWidget(row, r, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &frmAddSuppression::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(4800), Twips(2800));
    CenterOnScreen(this);
}

void frmAddSuppression::cmdOK_Click() {
    m_state.txtGenID = S(m_gen->text());
    m_state.txtSigID = S(m_sig->text());
    // The combo's text is read back as is, so an extra track added above is written back
    // unchanged.
    m_state.cmbTrack = S(m_track->currentText());
    m_state.txtIP = S(m_ip->text());
    // With no action set, OK always closes.
    if (!m_onOk || m_onOk(m_state)) accept();
}

} // namespace bw
