/*
 * Builds the modal Check Policy dialog, whose three check boxes choose which checks
 * CheckOpenPolicy runs and whose labels show each check's status as it reports it. Start gathers
 * the choices and runs the checks against App. It refreshes the editor tree when the merge report
 * shows renumbered SIDs, shows that report, then clears App's MergeReport and closes the dialog.
 * Exit only rejects. ShowCheckPolicy opens the dialog only while a policy is open.
 */
#include "rules/frmCheckPolicy.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorModel.h"
#include "rules/PolicyCheck.h"
#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"
#include "update/frmMergeRules.h"

namespace bw {

frmCheckPolicy::frmCheckPolicy(App& app, EditorModel& editor, QWidget* parent)
    : QDialog(parent), m_app(app), m_editor(editor) {
    setObjectName(QStringLiteral("frmCheckPolicy"));
    setWindowTitle(QStringLiteral("Check Policy"));
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(Twips(600));
    grid->addWidget(Named(new QLabel(QStringLiteral("Status"), this), "Label1"), 0, 1);
    // Each row puts a check box, ticked by default, in column 0, and its status label, starting at
    // "Not Checked", in column 1; row 0 holds the Status header.
    auto row = [&](int r, QCheckBox*& chk, const char* chkName, const char* caption, QLabel*& lbl,
                   const char* lblName) {
        chk = Named(new QCheckBox(QString::fromLatin1(caption), this), chkName);
        chk->setChecked(true);
        lbl = Named(new QLabel(QStringLiteral("Not Checked"), this), lblName);
        grid->addWidget(chk, r, 0);
        grid->addWidget(lbl, r, 1);
    };
    row(1, m_chkDupeSIDs, "chkDupeSIDs", "Check for Duplicate SIDs", m_lbChkDupeSid, "lbChkDupeSid");
    row(2, m_chkVars, "chkVars", "Check Variables", m_lbCheckVars, "lbCheckVars");
    row(3, m_chkClass, "chkClass", "Check Classifications", m_lblCheckClass, "lblCheckClass");

    auto* start = Named(new QPushButton(QStringLiteral("Start"), this), "cmdOK");
    start->setDefault(true);
    auto* exit = Named(new QPushButton(QStringLiteral("Exit"), this), "cmdCancel");
    connect(start, &QPushButton::clicked, this, &frmCheckPolicy::cmdOK_Click);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = ButtonBox(this, start, exit);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addSpacing(Twips(240));
    lay->addWidget(buttons);
    // Fixed to the layout's natural size, widened to at least Twips(4800).
    setFixedSize(sizeHint().expandedTo(QSize(Twips(4800), 0)));
}

void frmCheckPolicy::cmdOK_Click() {
    CheckChoice choice;
    choice.DupeSids = m_chkDupeSIDs->isChecked();
    choice.Vars = m_chkVars->isChecked();
    choice.Class = m_chkClass->isChecked();
    // CheckOpenPolicy reports progress through this callback; any kind other than DupeSids or Vars
    // lands in the classification label.
    auto status = [this](CheckKind kind, const std::string& text) {
        QLabel* l = kind == CheckKind::DupeSids ? m_lbChkDupeSid
                    : kind == CheckKind::Vars   ? m_lbCheckVars
                                                : m_lblCheckClass;
        l->setText(Q(text));
    };
    bool renumbered = false;
    if (CheckOpenPolicy(m_app, choice, status)) {
        // A renumbering is recognised only by report lines that start with "Duplicate SID: " and
        // also contain " Setting SID Value to: ".
        for (const auto& line : m_app.MergeReport)
            if (line.rfind("Duplicate SID: ", 0) == 0 &&
                line.find(" Setting SID Value to: ") != std::string::npos)
                renumbered = true;
        // The rules carry their new ids before the report is read, so the tree shows them.
        if (renumbered) m_editor.FillTree();
        ShowMergeReport(m_app, kCheckReportTitle, this);
    }
    // The report is cleared whether or not the checks ran, so a later check or merge starts from
    // an empty list, and the dialog closes either way.
    m_app.MergeReport.clear();
    accept();
}

void ShowCheckPolicy(App& app, EditorModel& editor, QWidget* parent) {
    if (!app.openPolicy) return;
    frmCheckPolicy dlg(app, editor, parent);
    // Centred on its owner, which a parented dialog is by default.
    dlg.exec();
}

} // namespace bw
