/*
 * Builds and runs the modeless Detail Search dialog for one editor. Six editable combo boxes and
 * four line edits are laid out in a form. toForm copies their texts into m_form, and SearchPolicy
 * then searches the editor's policy with that form. The window title is reread from m_form after
 * each search. Restore Defaults runs the same path the other way: toForm, RestoreDefaults, then
 * fromForm. The combo lists come from FillSearchLists over the open policy. Open keeps at most one
 * dialog per EditorModel and refills its lists each time it is reused.
 */
#include "editor/frmSearchPolicy.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorModel.h"
#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

// Makes an editable combo whose typed text is only a condition, never added to the list.
QComboBox* List(QWidget* parent, const char* name) {
    auto* c = Named(new QComboBox(parent), name);
    c->setEditable(true);
    // Typed texts are search conditions, not new list entries.
    c->setInsertPolicy(QComboBox::NoInsert);
    // The box is sized for 24 characters instead of its longest entry, so a long address or class
    // name cannot widen the fixed-size dialog.
    c->setMinimumContentsLength(24);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

// Replaces a box's entries but keeps the text the user sees. An empty text becomes kSearchAll: a
// box showing "" shows kSearchAll afterwards, while one showing "tcp" still shows "tcp".
void Refill(QComboBox* c, const std::vector<std::string>& items) {
    const QString shown = c->currentText();
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& i : items)
        list.push_back(Q(i));
    // clear and then addItems into the empty box make the first entry current, which is why the
    // text was saved first.
    c->clear();
    c->addItems(list);
    c->setEditText(shown.isEmpty() ? QString::fromLatin1(kSearchAll) : shown);
}

} // namespace

frmSearchPolicy::frmSearchPolicy(App& app, EditorModel& editor, QWidget* parent)
    : QDialog(parent), m_app(app), m_editor(editor) {
    setObjectName(QStringLiteral("frmSearchPolicy"));
    // The title starts as m_form's title; searches may change it later.
    setWindowTitle(Q(m_form.title));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // With a parent, closing only hides the dialog, so Open can find it again and reuse it.
    if (!parent) setAttribute(Qt::WA_DeleteOnClose);

    m_cmbGroupName = List(this, "cmbGroupName");
    m_txtName = Named(new QLineEdit(this), "txtName");
    m_txtSigID = Named(new QLineEdit(this), "txtSigID");
    m_txtRef = Named(new QLineEdit(this), "txtRef");
    m_cmbAction = List(this, "cmbAction");
    m_cmbProtocol = List(this, "cmbProtocol");
    m_cmbIP = List(this, "cmbIP");
    m_cmbPort = List(this, "cmbPort");
    m_cmbClass = List(this, "cmbClass");
    m_txtOptions = Named(new QLineEdit(this), "txtOptions");

    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Group Name:"), m_cmbGroupName);
    f->addRow(QStringLiteral("Name:"), m_txtName);
    f->addRow(QStringLiteral("Signature ID:"), m_txtSigID);
    f->addRow(QStringLiteral("Reference #:"), m_txtRef);
    f->addRow(QStringLiteral("Action:"), m_cmbAction);
    f->addRow(QStringLiteral("Protocol:"), m_cmbProtocol);
    f->addRow(QStringLiteral("IP/Mask"), m_cmbIP);
    f->addRow(QStringLiteral("Port:"), m_cmbPort);
    f->addRow(QStringLiteral("Classification:"), m_cmbClass);
    f->addRow(QStringLiteral("Rule Options:"), m_txtOptions);

    auto* find = Named(new QPushButton(QStringLiteral("Find Next"), this), "cmdFindNext");
    // Enter in any field runs Find Next. The other two buttons are not auto-default, so they
    // cannot take Enter over when they have focus.
    find->setDefault(true);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
    close->setAutoDefault(false);
    auto* def = Named(new QPushButton(QStringLiteral("Restore Defaults"), this), "cmdDef");
    def->setAutoDefault(false);
    connect(find, &QPushButton::clicked, this, &frmSearchPolicy::cmdFindNext_Click);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(def, &QPushButton::clicked, this, &frmSearchPolicy::cmdDef_Click);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(def);
    buttons->addStretch(1);
    buttons->addWidget(find);
    buttons->addWidget(close);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(f);
    lay->addLayout(buttons);
    // Every box's text is still empty here, so Refill leaves each list showing kSearchAll.
    fillLists();
    // The window is at least 6000 twips wide, as tall as its layout asks, and fixed at that size.
    setFixedSize(sizeHint().expandedTo(QSize(Twips(6000), 0)));
}

// The lists follow the policy as it is now. Typed conditions survive the refill.
void frmSearchPolicy::fillLists() {
    const DetailSearchLists lists = FillSearchLists(m_editor.policy());
    Refill(m_cmbGroupName, lists.cmbGroupName);
    Refill(m_cmbAction, lists.cmbAction);
    Refill(m_cmbProtocol, lists.cmbProtocol);
    Refill(m_cmbIP, lists.cmbIP);
    Refill(m_cmbPort, lists.cmbPort);
    Refill(m_cmbClass, lists.cmbClass);
}

// Takes the boxes' current texts, including text typed into a combo that matches none of its
// entries.
void frmSearchPolicy::toForm() {
    m_form.cmbGroupName = S(m_cmbGroupName->currentText());
    m_form.txtName = S(m_txtName->text());
    m_form.txtSigID = S(m_txtSigID->text());
    m_form.txtRef = S(m_txtRef->text());
    m_form.cmbAction = S(m_cmbAction->currentText());
    m_form.cmbProtocol = S(m_cmbProtocol->currentText());
    m_form.cmbIP = S(m_cmbIP->currentText());
    m_form.cmbPort = S(m_cmbPort->currentText());
    m_form.cmbClass = S(m_cmbClass->currentText());
    m_form.txtOptions = S(m_txtOptions->text());
}

// Writes every field of m_form back into the boxes, and the title too.
void frmSearchPolicy::fromForm() {
    m_cmbGroupName->setEditText(Q(m_form.cmbGroupName));
    m_txtName->setText(Q(m_form.txtName));
    m_txtSigID->setText(Q(m_form.txtSigID));
    m_txtRef->setText(Q(m_form.txtRef));
    m_cmbAction->setEditText(Q(m_form.cmbAction));
    m_cmbProtocol->setEditText(Q(m_form.cmbProtocol));
    m_cmbIP->setEditText(Q(m_form.cmbIP));
    m_cmbPort->setEditText(Q(m_form.cmbPort));
    m_cmbClass->setEditText(Q(m_form.cmbClass));
    m_txtOptions->setText(Q(m_form.txtOptions));
    setWindowTitle(Q(m_form.title));
}

// The form is updated from the boxes just before the search, so the search uses exactly what is
// shown.
void frmSearchPolicy::cmdFindNext_Click() {
    toForm();
    SearchPolicy(m_editor, m_form);
    setWindowTitle(Q(m_form.title));
}

// Syncing the form first, then writing all of it back, leaves the boxes showing exactly what
// RestoreDefaults left in the form.
void frmSearchPolicy::cmdDef_Click() {
    toForm();
    m_form.RestoreDefaults();
    fromForm();
}

// A wait cursor covers the search for an existing dialog and the list filling, which reads the
// whole policy.
frmSearchPolicy* frmSearchPolicy::Open(App& app, EditorModel& editor, QWidget* parent) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frmSearchPolicy* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<frmSearchPolicy*>(top);
        // Matching is by the EditorModel's address, so each editor window gets its own dialog. If
        // several match, the last one found is used.
        if (d && &d->editor() == &editor) w = d;
    }
    const bool fresh = !w;
    if (fresh)
        w = new frmSearchPolicy(app, editor, parent);
    else
        w->fillLists(); // groups, addresses and classifications may have changed since
    // The cursor is restored before show, so it is back to normal by the time the dialog appears.
    QApplication::restoreOverrideCursor();
    w->show();
    // Only a new dialog is centered. A reused one reappears wherever the user last left it.
    if (fresh) CenterOnScreen(w);
    w->raise();
    w->activateWindow();
    return w;
}

// Same as Open, with the dialog pointer dropped.
void ShowDetailSearch(App& app, EditorModel& editor, QWidget* parent) {
    frmSearchPolicy::Open(app, editor, parent);
}

} // namespace bw
