/*
 * Builds the name and location dialog: known locations fill an editable combo box, the given name
 * and location prefill the fields, and OK accepts only when both fields hold more than blanks.
 */
#include "update/frmUpdateLoc.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/UiUtil.h"

namespace bw {

frmUpdateLoc::frmUpdateLoc(const QStringList& knownLocations, const QString& caption, QWidget* parent,
                           const QString& name, const QString& location)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmUpdateLoc"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Update Location") : caption);
    setModal(true);
    auto* form = new QFormLayout(this);
    m_txtName = Named(new QLineEdit(this), "txtName");
    m_cmbLoc = Named(new QComboBox(this), "cmbLoc");
    m_cmbLoc->setEditable(true);
    // Typed locations are not added to the list; the typed text is read back through location().
    m_cmbLoc->setInsertPolicy(QComboBox::NoInsert);
    m_cmbLoc->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cmbLoc->setMinimumContentsLength(40);
    form->addRow(QStringLiteral("Name"), m_txtName);
    form->addRow(QStringLiteral("Location"), m_cmbLoc);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, ok, cancel);
    form->addRow(row);
    connect(ok, &QPushButton::clicked, this, &frmUpdateLoc::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Every location once, in the order given.
    for (const QString& loc : knownLocations)
        if (!loc.isEmpty() && m_cmbLoc->findText(loc, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_cmbLoc->addItem(loc);
    // No item is preselected, so the edit text set next shows the given location even when it is
    // not one of the listed ones.
    m_cmbLoc->setCurrentIndex(-1);
    m_txtName->setText(name);
    m_cmbLoc->setEditText(location);
    resize(Twips(7800), sizeHint().height());
    CenterOnScreen(this);
}

QString frmUpdateLoc::name() const {
    return m_txtName->text();
}
QString frmUpdateLoc::location() const {
    // For an editable box this is the typed or chosen text.
    return m_cmbLoc->currentText();
}

void frmUpdateLoc::cmdOK_Click() {
    // A field that is empty after TrimSpacesQ leaves the dialog open with no message, so the
    // dialog does not return until both are filled or it is cancelled.
    if (TrimSpacesQ(name()).empty() || TrimSpacesQ(location()).empty()) return;
    accept();
}

} // namespace bw
