/*
 * Shows the add-or-edit policy dialog over a PolicyForm. The constructor takes the form from
 * BeginAddPolicy or BeginEditPolicy and copies it into the widgets. cmdOK_Click copies the widgets
 * back and hands the form to SubmitPolicy, with a fill runner that shows a progress window.
 * Choosing the update location runs cmbPolLoc_Click, which refills the policy list and hides it
 * for "Web". The dialog stays open when SubmitPolicy returns false; otherwise it closes and
 * records whether a policy was appended.
 */
#include "update/frmPolicyNew.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/UiUtil.h"
#include "update/frmPolicyFill.h"

namespace bw {

frmPolicyNew::frmPolicyNew(App& app, int editPosition, QWidget* parent) : QDialog(parent), m_app(app) {
    setObjectName(QStringLiteral("frmPolicyNew"));
    const bool editing = editPosition >= 0;
    if (editing) {
        // If BeginEditPolicy returns nothing, m_form stays default-constructed and the fields open
        // with its defaults.
        if (auto f = BeginEditPolicy(app, static_cast<size_t>(editPosition))) m_form = *f;
    } else {
        m_form = BeginAddPolicy(app);
    }
    setWindowTitle(editing ? QStringLiteral("Edit Policy") : QStringLiteral("Add New Policy"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    m_txtName = Named(new QLineEdit(this), "txtName");
    m_cmbIDS = Named(new QComboBox(this), "cmbIDS");
    // The IDS choices come from settings. If m_form.IDS is not among them, findText gives -1 and
    // the combo shows no selection.
    for (const auto& n : IdsVersionNames(app.settings))
        m_cmbIDS->addItem(Q(n));
    m_txtLoc = Named(new QLineEdit(this), "txtLoc");
    auto* browse = Named(new QPushButton(QStringLiteral("Browse"), this), "cmdBrowse");
    auto* locRow = new QHBoxLayout;
    locRow->addWidget(m_txtLoc, 1);
    locRow->addWidget(browse);
    m_txtDesc = Named(new QLineEdit(this), "txtDesc");
    f->addRow(QStringLiteral("Policy Name:"), m_txtName);
    f->addRow(QStringLiteral("IDS System/Version:"), m_cmbIDS);
    f->addRow(QStringLiteral("Policy Location:"), locRow);
    f->addRow(QStringLiteral("Description:"), m_txtDesc);
    lay->addLayout(f);
    m_chkExperiment = Named(new QCheckBox(QStringLiteral("Use Experimental Rules"), this), "chkExperiment");
    m_chkNewDisable =
        Named(new QCheckBox(QStringLiteral("Disable new rules by default"), this), "chkNewDisable");
    m_chkDisableRemoved =
        Named(new QCheckBox(QStringLiteral("Disable rules the rule set no longer ships"), this),
              "chkDisableRemoved");
    m_chkLocked = Named(new QCheckBox(QStringLiteral("Lock Policy"), this), "chkLocked");
    m_chkQuickCheck =
        Named(new QCheckBox(QStringLiteral("Quick Policy Update Check"), this), "chkQuickCheck");
    // The quick-check box is never shown or laid out. Its value is still loaded and saved, so the
    // form's QuickCheck passes through unchanged.
    m_chkQuickCheck->setVisible(false);
    lay->addWidget(m_chkExperiment);
    lay->addWidget(m_chkNewDisable);
    lay->addWidget(m_chkDisableRemoved);
    lay->addWidget(m_chkLocked);
    auto* upd = new QGroupBox(QStringLiteral("Update Policy From:"), this);
    auto* uf = new QFormLayout(upd);
    m_cmbPolLoc = Named(new QComboBox(upd), "cmbPolLoc");
    m_cmbPolLoc->addItems({QStringLiteral("Web"), QStringLiteral("Local")});
    m_cmbPolTo = Named(new QComboBox(upd), "cmbPolTo");
    m_lblPolTo = new QLabel(QStringLiteral("Policy Name:"), upd);
    uf->addRow(QStringLiteral("Policy Location:"), m_cmbPolLoc);
    uf->addRow(m_lblPolTo, m_cmbPolTo);
    lay->addWidget(upd);
    m_chkFillPolicy =
        Named(new QCheckBox(QStringLiteral("Fill Policy From Update Location"), this), "chkFillPolicy");
    lay->addWidget(m_chkFillPolicy);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, ok, cancel);
    lay->addWidget(row);

    m_txtName->setText(Q(m_form.Name));
    m_cmbIDS->setCurrentIndex(m_cmbIDS->findText(Q(m_form.IDS)));
    m_txtLoc->setText(Q(m_form.Loc));
    m_txtDesc->setText(Q(m_form.Desc));
    m_chkExperiment->setChecked(m_form.eRules);
    m_chkNewDisable->setChecked(m_form.NewDisable);
    m_chkDisableRemoved->setChecked(m_form.DisableRemoved);
    m_chkLocked->setChecked(m_form.Locked);
    m_chkQuickCheck->setChecked(m_form.QuickCheck);
    // Any value other than "Local", including an empty one, selects "Web".
    m_cmbPolLoc->setCurrentIndex(m_form.UpdateLoc == "Local" ? 1 : 0);
    // Called by hand because the signal is connected later, so setting the index above did not
    // fill the list. It must run before UpdatePol is looked up, since it rebuilds m_cmbPolTo.
    cmbPolLoc_Click();
    // UpdatePol is selected only if listed; otherwise the first refilled entry stays current.
    if (m_cmbPolTo->findText(Q(m_form.UpdatePol)) >= 0)
        m_cmbPolTo->setCurrentIndex(m_cmbPolTo->findText(Q(m_form.UpdatePol)));

    browseFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Browse for File"),
                                            QStringLiteral("snort.conf"),
                                            QStringLiteral("Conf (*.conf);;All Files (*)"));
    };
    // Connected after the setup above, so filling the fields does not run the slot a second time.
    connect(m_cmbPolLoc, &QComboBox::currentIndexChanged, this, &frmPolicyNew::cmbPolLoc_Click);
    connect(browse, &QPushButton::clicked, this, &frmPolicyNew::cmdBrowse_Click);
    connect(ok, &QPushButton::clicked, this, &frmPolicyNew::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(6600), sizeHint().height());
    // The height is fixed at the size hint with all rows laid out.
    setFixedSize(size());
    CenterOnScreen(this);
}

// Rebuilds the policy list each time the location changes; clearing also drops the earlier
// selection. When the form is editing, its own position is excluded, so the policy being edited is
// not offered as its own source. The list and its label appear only for "Local".
void frmPolicyNew::cmbPolLoc_Click() {
    const bool web = m_cmbPolLoc->currentText() == QLatin1String("Web");
    m_cmbPolTo->clear();
    std::optional<size_t> exclude;
    if (m_form.editing) exclude = m_form.position;
    for (const auto& n : PolicyNames(m_app, exclude))
        m_cmbPolTo->addItem(Q(n));
    m_cmbPolTo->setVisible(!web);
    m_lblPolTo->setVisible(!web);
}

void frmPolicyNew::cmdBrowse_Click() {
    // The picker suggests "snort.conf". A cancel leaves the location field unchanged.
    const QString f = browseFile ? browseFile() : QString();
    if (!f.isEmpty()) m_txtLoc->setText(f);
}

void frmPolicyNew::cmdOK_Click() {
    m_form.Name = S(m_txtName->text());
    m_form.IDS = S(m_cmbIDS->currentText());
    m_form.Loc = S(m_txtLoc->text());
    m_form.Desc = S(m_txtDesc->text());
    m_form.eRules = m_chkExperiment->isChecked();
    m_form.NewDisable = m_chkNewDisable->isChecked();
    m_form.DisableRemoved = m_chkDisableRemoved->isChecked();
    m_form.Locked = m_chkLocked->isChecked();
    m_form.QuickCheck = m_chkQuickCheck->isChecked();
    m_form.UpdateLoc = S(m_cmbPolLoc->currentText());
    // isVisibleTo(this) checks only whether the combo is hidden relative to the dialog, so it
    // works even before the dialog is shown. Under "Web", UpdatePol is saved as empty.
    m_form.UpdatePol = m_cmbPolTo->isVisibleTo(this) ? S(m_cmbPolTo->currentText()) : std::string();
    m_form.fill = m_chkFillPolicy->isChecked();
    // Comparing the policy count before and after SubmitPolicy is how the dialog tells whether a
    // policy was appended.
    const size_t before = m_app.policies.size();
    const bool close = SubmitPolicy(m_app, m_form, FillWithProgress(this));
    // Shows the location as SubmitPolicy left it, even when the dialog stays open.
    m_txtLoc->setText(Q(m_form.Loc));
    if (!close) return;
    m_added = m_app.policies.size() > before;
    accept();
}

} // namespace bw
