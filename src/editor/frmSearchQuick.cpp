/*
 * Builds the modeless Quick Search dialog: one name field with Find Next and Close. Each click
 * copies the typed text into m_form.txtName and hands the form to SearchPolicyQuick. The window
 * title is then reread from the form. Open reuses the dialog already made for the same EditorModel
 * and otherwise creates one.
 */
#include "editor/frmSearchQuick.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"

namespace bw {

frmSearchQuick::frmSearchQuick(App& app, EditorModel& editor, QWidget* parent)
    : QDialog(parent), m_app(app), m_editor(editor) {
    setObjectName(QStringLiteral("frmSearchQuick"));
    setWindowTitle(Q(m_form.title));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Without an editor window to close it, it goes when it is closed.
    if (!parent) setAttribute(Qt::WA_DeleteOnClose);

    m_txtName = Named(new QLineEdit(this), "txtName");
    auto* label = new QLabel(QStringLiteral("Signature Name:"), this);
    label->setBuddy(m_txtName);
    auto* find = Named(new QPushButton(QStringLiteral("Find Next"), this), "cmdFindNext");
    // Enter in the name field starts a search. Close is not auto-default, so Enter never closes
    // the dialog.
    find->setDefault(true);
    find->setAutoDefault(true);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
    close->setAutoDefault(false);
    connect(find, &QPushButton::clicked, this, &frmSearchQuick::cmdFindNext_Click);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_txtName, 1);
    auto* buttons = ButtonBox(this, find, close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(row);
    lay->addWidget(buttons);
    // The window is at least 5400 twips wide and fixed at the size of its layout.
    setFixedSize(sizeHint().expandedTo(QSize(Twips(5400), 0)));
}

// Nothing is trimmed or checked here. The text goes to the search exactly as typed.
void frmSearchQuick::cmdFindNext_Click() {
    m_form.txtName = S(m_txtName->text());
    SearchPolicyQuick(m_editor, m_form);
    setWindowTitle(Q(m_form.title));
}

frmSearchQuick* frmSearchQuick::Open(App& app, EditorModel& editor, QWidget* parent) {
    frmSearchQuick* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* q = qobject_cast<frmSearchQuick*>(top);
        // Editors are compared by address. A hidden dialog with a parent still counts, so it is
        // shown again with its last text.
        if (q && &q->editor() == &editor) w = q;
    }
    // A new dialog gets the window system's default position; it is not centered like Detail
    // Search.
    if (!w) w = new frmSearchQuick(app, editor, parent);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void ShowQuickSearch(App& app, EditorModel& editor, QWidget* parent) {
    frmSearchQuick::Open(app, editor, parent);
}

} // namespace bw
