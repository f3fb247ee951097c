/*
 * Builds the modal threshold dialog from a ThresholdDialog state: four text boxes and two fixed
 * choices, laid out as labelled rows with OK and Cancel underneath. On OK the boxes are copied
 * back into the state and the owner's action decides whether the dialog closes, so a rejected
 * entry stays on screen with the user's text.
 */
#include "editor/frmThresholdingAdd.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/UiUtil.h"

namespace bw {

namespace {

// A fixed choice; a value read from a file that is not among them is shown and kept as it is.
QComboBox* Choice(QWidget* parent, const char* name, const std::vector<std::string>& items,
                  const std::string& current) {
    auto* c = Named(new QComboBox(parent), name);
    for (const auto& i : items)
        c->addItem(Q(i));
    // A value outside the list is appended and selected, so a list of three items with an unknown
    // value gives four entries with index 3 current.
    int at = c->findText(Q(current));
    if (at < 0) {
        c->addItem(Q(current));
        at = c->count() - 1;
    }
    c->setCurrentIndex(at);
    return c;
}

} // namespace

frmThresholdingAdd::frmThresholdingAdd(ThresholdDialog state, OkAction onOk, QWidget* parent)
    : QDialog(parent), m_state(std::move(state)), m_onOk(std::move(onOk)) {
    setObjectName(QStringLiteral("frmThresholdingAdd"));
    setWindowTitle(Q(m_state.caption));
    setModal(true);
    auto* grid = new QGridLayout(this);
    m_gen = Named(new QLineEdit(Q(m_state.txtGenID), this), "txtGenID");
    m_sig = Named(new QLineEdit(Q(m_state.txtSigID), this), "txtSigID");
    m_type = Choice(this, "cmbType", kThresholdTypes, m_state.cmbType);
    m_track = Choice(this, "cmbTrack", kThresholdTracks, m_state.cmbTrack);
    m_count = Named(new QLineEdit(Q(m_state.txtCount), this), "txtCount");
    m_sec = Named(new QLineEdit(Q(m_state.txtSec), this), "txtSec");
    // Each label and its widget fill one grid row in this order, and r ends at 6, the row for the
    // buttons.
    const std::pair<const char*, QWidget*> rows[] = {{"gen_id", m_gen},  {"sig_id", m_sig},
                                                     {"Type", m_type},   {"Track", m_track},
                                                     {"Count", m_count}, {"Seconds", m_sec}};
    int r = 0;
    for (const auto& [label, w] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), r, 0);
        grid->addWidget(w, r++, 1);
    }
    auto* ok = Named(new QPushButton(QStringLiteral("&OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, ok, cancel);
    grid->addWidget(row, r, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &frmThresholdingAdd::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(4800), Twips(3900));
    CenterOnScreen(this);
}

void frmThresholdingAdd::cmdOK_Click() {
    m_state.txtGenID = S(m_gen->text());
    m_state.txtSigID = S(m_sig->text());
    m_state.cmbType = S(m_type->currentText());
    m_state.cmbTrack = S(m_track->currentText());
    m_state.txtCount = S(m_count->text());
    m_state.txtSec = S(m_sec->text());
    // An empty action accepts at once; an action that returns false keeps the dialog open, and
    // m_state keeps the copied values either way.
    if (!m_onOk || m_onOk(m_state)) accept();
}

} // namespace bw
