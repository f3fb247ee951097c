/*
 * Shows the "Copy Policy" dialog: the source policy's name and location read-only, plus fields for
 * the new name and target folder. "Copy" passes both fields to CopyPolicy, and the dialog closes
 * only when CopyPolicy returns true; otherwise it stays open so the user can correct the input.
 * "Browse" fills the folder field through the replaceable browseFolder picker.
 */
#include "update/frmPolicyCopy.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/UiUtil.h"
#include "update/PolicyLifecycle.h"

namespace bw {

namespace {

// Makes ok the default button, wires a new "Cancel" to reject, and passes both to ButtonBox.
QDialogButtonBox* Buttons(QDialog* d, QPushButton* ok) {
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), d), "cmdCancel");
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return ButtonBox(d, ok, cancel);
}

} // namespace

frmPolicyCopy::frmPolicyCopy(App& app, int source, QWidget* parent)
    : QDialog(parent), m_app(app), m_source(source) {
    setObjectName(QStringLiteral("frmPolicyCopy"));
    setWindowTitle(QStringLiteral("Copy Policy"));
    setModal(true);
    // A source outside app.policies shows empty fields instead of indexing out of range.
    const bool valid = source >= 0 && source < static_cast<int>(app.policies.size());
    // Copies the entry, so the read-only fields do not depend on app.policies staying unchanged.
    const PolicyEntry src = valid ? app.policies[static_cast<size_t>(source)] : PolicyEntry{};
    auto* lay = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    auto* origName = Named(new QLineEdit(Q(src.Name), this), "txtOrigName");
    origName->setReadOnly(true);
    auto* origLoc = Named(new QLineEdit(Q(PolicyDirOf(src.Dir)), this), "txtOrigLoc");
    origLoc->setReadOnly(true);
    m_txtName = Named(new QLineEdit(this), "txtName");
    m_txtDir = Named(new QLineEdit(this), "txtDir");
    auto* browse = Named(new QPushButton(QStringLiteral("Browse"), this), "cmdBrowse");
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(m_txtDir, 1);
    dirRow->addWidget(browse);
    f->addRow(QStringLiteral("Original Policy Name:"), origName);
    f->addRow(QStringLiteral("Original Policy Location:"), origLoc);
    f->addRow(QStringLiteral("New Policy Name:"), m_txtName);
    f->addRow(QStringLiteral("Directory Location:"), dirRow);
    lay->addLayout(f);
    auto* copy = Named(new QPushButton(QStringLiteral("Copy"), this), "cmdCopy");
    lay->addWidget(Buttons(this, copy));
    browseFolder = [this](const QString& start) {
        const QString d = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for Folder"), start);
        // A chosen folder gets a trailing slash, so "/data/pol" becomes "/data/pol/". A cancel
        // stays empty, which cmdBrowse_Click treats as no choice.
        return d.isEmpty() ? d : d + QLatin1Char('/');
    };
    connect(browse, &QPushButton::clicked, this, &frmPolicyCopy::cmdBrowse_Click);
    connect(copy, &QPushButton::clicked, this, &frmPolicyCopy::cmdCopy_Click);
    resize(Twips(6600), sizeHint().height());
    CenterOnScreen(this);
}

void frmPolicyCopy::cmdBrowse_Click() {
    // The picker starts at the folder already typed. A cancelled pick leaves the field unchanged.
    const QString d = browseFolder ? browseFolder(m_txtDir->text()) : QString();
    if (!d.isEmpty()) m_txtDir->setText(d);
}

void frmPolicyCopy::cmdCopy_Click() {
    // With a negative source nothing happens and the dialog stays open.
    if (m_source < 0) return;
    if (CopyPolicy(m_app, static_cast<size_t>(m_source), S(m_txtName->text()), S(m_txtDir->text()))) accept();
}

} // namespace bw
