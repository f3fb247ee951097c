/*
 * Provides two panes of the policy editor. FrGroupInfo shows a group's details from
 * EditorModel::GroupInformation. It writes the group's base directory back on every key release,
 * and Set All Groups applies that directory to all groups. frmSignature is a form over the
 * editor's RuleEditor. load copies its fields, choice lists and access flags into the widgets with
 * m_loading set. Each user edit goes through edited, which calls store and then changed. apply
 * stores, calls ApplyRuleEditor, and either reloads or moves focus to the missing field.
 * References are changed through dialogs or DeleteReference, and each change emits
 * referencesChanged.
 */
#include "editor/frmSignature.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/App.h"
#include "editor/EditorModel.h"
#include "editor/SmallEditors.h"
#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

QLabel* Caption(const char* text, QWidget* parent) {
    return new QLabel(QString::fromLatin1(text), parent);
}

// An editable box takes any text. A fixed list selects the matching entry. When no entry matches,
// findText gives -1 and the box shows nothing.
void SetBoxText(QComboBox* box, const std::string& text) {
    if (box->isEditable())
        box->setEditText(Q(text));
    else
        box->setCurrentIndex(box->findText(Q(text)));
}

} // namespace

// ---------------------------------------------------------------- group information

FrGroupInfo::FrGroupInfo(EditorModel& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("FrGroupInfo"));
    auto* outer = new QVBoxLayout(this);
    auto* frame = Named(new QGroupBox(QStringLiteral("Group Information"), this), "fraGroupInfo");
    outer->addWidget(frame);
    auto* grid = new QGridLayout(frame);

    m_lblGroupName = Named(new QLabel(frame), "lblGroupName");
    QFont f = m_lblGroupName->font();
    f.setBold(true);
    // The group name is drawn bold and two points larger than the default label font.
    f.setPointSize(f.pointSize() + 2);
    m_lblGroupName->setFont(f);
    grid->addWidget(m_lblGroupName, 0, 0, 1, 3);

    grid->addWidget(Caption("Last Modified Date:", frame), 1, 0);
    m_lblDateMod = Named(new QLabel(frame), "lblDateMod");
    grid->addWidget(m_lblDateMod, 1, 1, 1, 2);
    grid->addWidget(Caption("# of Rules:", frame), 2, 0);
    m_lblRules = Named(new QLabel(frame), "lblRules");
    grid->addWidget(m_lblRules, 2, 1, 1, 2);
    grid->addWidget(Caption("# of Active Rules:", frame), 3, 0);
    m_lblActiveRules = Named(new QLabel(frame), "lblActiveRules");
    grid->addWidget(m_lblActiveRules, 3, 1, 1, 2);

    grid->addWidget(Caption("Base Directory:", frame), 4, 0);
    m_txtGroupDir = Named(new QLineEdit(frame), "txtGroupDir");
    // The filter sees this box's key releases; see eventFilter.
    m_txtGroupDir->installEventFilter(this);
    grid->addWidget(m_txtGroupDir, 4, 1);
    m_cmdSetAll = Named(new QPushButton(QStringLiteral("Set All Groups"), frame), "cmdSetAll");
    grid->addWidget(m_cmdSetAll, 4, 2);
    // Sends the box's current text, not a stored one, to every group.
    connect(m_cmdSetAll, &QPushButton::clicked, this,
            [this] { m_editor.GroupDirChangeAll(S(m_txtGroupDir->text())); });

    m_lblDescription = Caption("Description:", frame);
    grid->addWidget(m_lblDescription, 5, 0, Qt::AlignTop);
    m_Text1 = Named(new QPlainTextEdit(frame), "Text1");
    m_Text1->setReadOnly(true);
    // A few lines are enough for the longest built-in description; the rule listing below
    // takes the rest of the pane.
    m_Text1->setMaximumHeight(m_Text1->fontMetrics().lineSpacing() * 5 + 2 * m_Text1->frameWidth() + 8);
    grid->addWidget(m_Text1, 5, 1, 1, 2);
    // Both stay hidden until showGroup meets a group that has a description.
    m_lblDescription->hide();
    m_Text1->hide();
    grid->setColumnStretch(1, 1);
    // The pane never grows taller than it needs, so the space below goes to the rule listing.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void FrGroupInfo::showGroup(std::size_t group) {
    // eventFilter uses this to know which group a typed directory belongs to.
    m_group = group;
    const GroupInfo info = m_editor.GroupInformation(group);
    m_lblGroupName->setText(Q(info.lblGroupName));
    m_lblDateMod->setText(Q(info.lblDateMod));
    m_lblRules->setText(QString::number(info.lblRules));
    m_lblActiveRules->setText(QString::number(info.lblActiveRules));
    // The text is replaced only when it differs. Refreshing the group while the user types the
    // same text therefore keeps the cursor where it is.
    if (m_txtGroupDir->text() != Q(info.txtGroupDir)) m_txtGroupDir->setText(Q(info.txtGroupDir));
    m_Text1->setPlainText(Q(info.description));
    // Most groups have no description: no empty box for them.
    m_lblDescription->setVisible(!info.description.empty());
    m_Text1->setVisible(!info.description.empty());
}

// Until showGroup has run, m_group is empty and key releases change nothing. The event is never
// consumed, so the box still handles every key.
bool FrGroupInfo::eventFilter(QObject* watched, QEvent* event) {
    // Every key released in the box stores the box's text, as typed so far.
    if (watched == m_txtGroupDir && event->type() == QEvent::KeyRelease && m_group)
        m_editor.GroupDirChange(*m_group, S(m_txtGroupDir->text()));
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- rule editor

frmSignature::frmSignature(App& app, EditorModel& editor, QWidget* parent)
    : QWidget(parent), m_app(app), m_editor(editor) {
    setObjectName(QStringLiteral("frmSignature"));
    auto* outer = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    outer->addLayout(top);
    top->addWidget(Caption("Name:", this), 0, 0);
    m_txtName = Named(new QLineEdit(this), "txtName");
    top->addWidget(m_txtName, 0, 1, 1, 5);
    top->addWidget(Caption("Signature ID:", this), 1, 0);
    m_txtSID = Named(new QLineEdit(this), "txtSID");
    top->addWidget(m_txtSID, 1, 1);
    top->addWidget(Caption("Signature Revision:", this), 1, 2);
    m_txtRev = Named(new QLineEdit(this), "txtRev");
    top->addWidget(m_txtRev, 1, 3);
    // The IDMEF caption and box are shown only when the enIDMEF setting is on.
    m_lblIDMEF = Named(Caption("IDMEF", this), "lblIDMEF");
    top->addWidget(m_lblIDMEF, 1, 4);
    m_cmbIDMEF = Named(new QComboBox(this), "cmbIDMEF");
    m_cmbIDMEF->setEditable(true);
    top->addWidget(m_cmbIDMEF, 1, 5);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);
    top->setColumnStretch(5, 1);

    // Row i of this list shows fields.lvRef[i]: System in the first column, Id in the second.
    m_lvRef = Named(new QTreeWidget(this), "lvRef");
    m_lvRef->setHeaderLabels({QStringLiteral("Reference Type"), QStringLiteral("Value")});
    m_lvRef->setRootIsDecorated(false);
    m_lvRef->setAllColumnsShowFocus(true);
    m_lvRef->setColumnWidth(0, Twips(2000));
    m_lvRef->setContextMenuPolicy(Qt::CustomContextMenu);
    m_lvRef->setMaximumHeight(Twips(1500));
    m_lvRef->setMinimumHeight(Twips(900));
    // The filter turns the Delete key into deleteReference.
    m_lvRef->installEventFilter(this);
    outer->addWidget(m_lvRef);

    auto* frame = Named(new QGroupBox(QStringLiteral("Signature"), this), "fraSignature");
    outer->addWidget(frame, 1);
    auto* grid = new QGridLayout(frame);
    // Addresses and the classification get whole rows of their own: variable names such as
    // $EXTERNAL_NET do not fit beside three other fields in the pane.
    grid->addWidget(Caption("Action", frame), 0, 0);
    m_cmbAction = Named(new QComboBox(frame), "cmbAction");
    m_cmbAction->setEditable(true);
    grid->addWidget(m_cmbAction, 0, 1);
    grid->addWidget(Caption("Protocol", frame), 0, 2);
    m_cmbProto = Named(new QComboBox(frame), "cmbProto");
    grid->addWidget(m_cmbProto, 0, 3);
    grid->addWidget(Caption("Direction  ", frame), 0, 4);
    m_cmbDir = Named(new QComboBox(frame), "cmbDir");
    grid->addWidget(m_cmbDir, 0, 5);

    grid->addWidget(Caption("Source IP/Mask", frame), 1, 0);
    m_cmbIP1 = Named(new QComboBox(frame), "cmbIP1");
    m_cmbIP1->setEditable(true);
    grid->addWidget(m_cmbIP1, 1, 1, 1, 3);
    grid->addWidget(Caption("Port", frame), 1, 4);
    m_txtPort1 = Named(new QLineEdit(frame), "txtPort1");
    m_txtPort1->setMinimumWidth(Twips(1700));
    grid->addWidget(m_txtPort1, 1, 5);

    grid->addWidget(Caption("Destination IP/Mask", frame), 2, 0);
    m_cmbIP2 = Named(new QComboBox(frame), "cmbIP2");
    m_cmbIP2->setEditable(true);
    grid->addWidget(m_cmbIP2, 2, 1, 1, 3);
    grid->addWidget(Caption("Port", frame), 2, 4);
    m_txtPort2 = Named(new QLineEdit(frame), "txtPort2");
    m_txtPort2->setMinimumWidth(Twips(1700));
    grid->addWidget(m_txtPort2, 2, 5);

    grid->addWidget(Caption("Classification", frame), 3, 0);
    m_cmbClass = Named(new QComboBox(frame), "cmbClass");
    m_cmbClass->setEditable(true);
    grid->addWidget(m_cmbClass, 3, 1, 1, 3);
    grid->addWidget(Caption("Priority", frame), 3, 4);
    m_txtPriority = Named(new QLineEdit(frame), "txtPriority");
    m_txtPriority->setMaximumWidth(Twips(900));
    grid->addWidget(m_txtPriority, 3, 5);

    grid->addWidget(Caption("Rule Options", frame), 4, 0, Qt::AlignTop);
    m_txtSig = Named(new QPlainTextEdit(frame), "txtSig");
    m_txtSig->setMinimumHeight(Twips(600));
    grid->addWidget(m_txtSig, 4, 1, 1, 5);
    grid->addWidget(Caption("Rule Info", frame), 5, 0, Qt::AlignTop);
    m_txtRuleInfo = Named(new QPlainTextEdit(frame), "txtRuleInfo");
    m_txtRuleInfo->setMaximumHeight(Twips(1000));
    grid->addWidget(m_txtRuleInfo, 5, 1, 1, 5);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(4, 1);

    m_cmdAppRuleSig = Named(new QPushButton(QStringLiteral("Apply Changes"), this), "cmdAppRuleSig");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdAppRuleSig);
    outer->addLayout(buttons);

    // These three lists are fixed and filled once. The action, classification and address lists
    // depend on the policy and are refilled in load and on focus.
    for (const auto& s : RuleEditor::ProtocolList())
        m_cmbProto->addItem(Q(s));
    for (const auto& s : RuleEditor::DirectionList())
        m_cmbDir->addItem(Q(s));
    for (const auto& s : RuleEditor::IdmefList())
        m_cmbIDMEF->addItem(Q(s));

    m_refMenu = Named(new QMenu(this), "RefMenu");
    m_mnuAddRef = Named(m_refMenu->addAction(QStringLiteral("Add Reference")), "mnuAddRef");
    m_mnuDelRef = Named(m_refMenu->addAction(QStringLiteral("Delete Reference")), "mnuDelRef");
    m_mnuEditRef = Named(m_refMenu->addAction(QStringLiteral("Edit Reference")), "mnuEditRef");
    connect(m_mnuAddRef, &QAction::triggered, this, &frmSignature::addReference);
    connect(m_mnuDelRef, &QAction::triggered, this, &frmSignature::deleteReference);
    connect(m_mnuEditRef, &QAction::triggered, this, &frmSignature::editReference);
    // Right-clicking a row selects it. Right-clicking empty space clears the selection, and then
    // only Add Reference is offered.
    connect(m_lvRef, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex i = m_lvRef->indexAt(pos);
        popupRefMenu(i.isValid() ? std::optional<int>(i.row()) : std::nullopt,
                     m_lvRef->viewport()->mapToGlobal(pos));
    });

    // Every edit the user makes goes to the rule editor's fields.
    for (QLineEdit* e : {m_txtName, m_txtSID, m_txtRev, m_txtPriority, m_txtPort1, m_txtPort2})
        connect(e, &QLineEdit::textEdited, this, &frmSignature::edited);
    // lineEdit exists only because each of these five boxes was made editable above. The filter
    // refreshes their lists when they take focus.
    for (QComboBox* c : {m_cmbIDMEF, m_cmbAction, m_cmbClass, m_cmbIP1, m_cmbIP2}) {
        connect(c->lineEdit(), &QLineEdit::textEdited, this, &frmSignature::edited);
        c->installEventFilter(this);
    }
    // activated fires only on a user's choice, not on load's own changes. The classification box
    // is handled separately below.
    for (QComboBox* c : {m_cmbIDMEF, m_cmbAction, m_cmbIP1, m_cmbIP2, m_cmbProto, m_cmbDir})
        connect(c, &QComboBox::activated, this, &frmSignature::edited);
    // Current texts are stored before ChooseClass so it works on what is shown. The reload then
    // shows whatever ChooseClass changed in the fields.
    connect(m_cmbClass, &QComboBox::activated, this, [this](int index) {
        if (m_loading) return;
        store();
        m_editor.ruleEditor().ChooseClass(S(m_cmbClass->itemText(index)));
        load();
        m_editor.ruleEditor().changed();
    });
    // textChanged also fires when load sets the text. m_loading keeps those changes from being
    // written back.
    for (QPlainTextEdit* t : {m_txtSig, m_txtRuleInfo})
        connect(t, &QPlainTextEdit::textChanged, this, &frmSignature::edited);
    connect(m_cmdAppRuleSig, &QPushButton::clicked, this, &frmSignature::apply);

    m_lblIDMEF->setVisible(m_app.settings.enIDMEF);
    m_cmbIDMEF->setVisible(m_app.settings.enIDMEF);
    // The first load runs last, once every widget and connection exists.
    load();
}

// Refills an editable box and keeps its text. The previous m_loading value is restored rather than
// cleared, so a call made inside load leaves load's guard in place.
void frmSignature::fillList(QComboBox* box, const std::vector<std::string>& items) {
    const QString text = box->currentText();
    const bool was = m_loading;
    m_loading = true;
    box->clear();
    for (const auto& s : items)
        box->addItem(Q(s));
    box->setEditText(text);
    m_loading = was;
}

void frmSignature::load() {
    const RuleEditor& ed = m_editor.ruleEditor();
    const RuleEditorFields& f = ed.fields;
    m_loading = true;
    // Lists are refilled before the texts are set, because fillList puts the box's old text back.
    fillList(m_cmbAction, ed.ActionList());
    fillList(m_cmbClass, ed.ClassList());
    fillList(m_cmbIP1, ed.AddressList());
    fillList(m_cmbIP2, ed.AddressList());
    m_txtName->setText(Q(f.txtName));
    m_txtSID->setText(Q(f.txtSID));
    m_txtRev->setText(Q(f.txtRev));
    SetBoxText(m_cmbIDMEF, f.cmbIDMEF);
    SetBoxText(m_cmbAction, f.cmbAction);
    SetBoxText(m_cmbProto, f.cmbProto);
    SetBoxText(m_cmbClass, f.cmbClass);
    m_txtPriority->setText(Q(f.txtPriority));
    SetBoxText(m_cmbIP1, f.cmbIP1);
    m_txtPort1->setText(Q(f.txtPort1));
    SetBoxText(m_cmbDir, f.cmbDir);
    SetBoxText(m_cmbIP2, f.cmbIP2);
    m_txtPort2->setText(Q(f.txtPort2));
    // Rule options and info are set only when they changed. Setting them again would reset the
    // cursor and fire textChanged for nothing.
    if (m_txtSig->toPlainText() != Q(f.txtSig)) m_txtSig->setPlainText(Q(f.txtSig));
    if (m_txtRuleInfo->toPlainText() != Q(f.txtRuleInfo)) m_txtRuleInfo->setPlainText(Q(f.txtRuleInfo));
    fillReferences();

    const RuleEditorAccess& a = ed.access;
    // With headerEditable off, the name, ports, protocol, direction and options are read-only.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_txtSig, m_txtName, m_txtPort1, m_txtPort2, m_cmbProto, m_cmbDir})
        w->setEnabled(a.headerEditable);
    for (QLineEdit* w : {m_txtSID, m_txtRev}) {
        w->setEnabled(a.sidEditable);
        // Disabled ID and revision boxes are drawn with the button colour as their background.
        QPalette p = w->palette();
        p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Button));
        w->setPalette(p);
    }
    // Apply Changes works only while a rule is loaded into the rule editor.
    m_cmdAppRuleSig->setEnabled(ed.loaded());
    m_loading = false;
}

// Rebuilds the whole list in field order, which selectedReference relies on.
void frmSignature::fillReferences() {
    m_lvRef->clear();
    for (const auto& r : m_editor.ruleEditor().fields.lvRef)
        m_lvRef->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(r.System), Q(r.Id)}));
}

// Copies every widget's text into the rule editor's fields without checking any of them.
void frmSignature::store() {
    RuleEditorFields& f = m_editor.ruleEditor().fields;
    f.txtName = S(m_txtName->text());
    f.txtSID = S(m_txtSID->text());
    f.txtRev = S(m_txtRev->text());
    f.cmbIDMEF = S(m_cmbIDMEF->currentText());
    f.cmbAction = S(m_cmbAction->currentText());
    f.cmbProto = S(m_cmbProto->currentText());
    f.cmbClass = S(m_cmbClass->currentText());
    f.txtPriority = S(m_txtPriority->text());
    f.cmbIP1 = S(m_cmbIP1->currentText());
    f.txtPort1 = S(m_txtPort1->text());
    f.cmbDir = S(m_cmbDir->currentText());
    f.cmbIP2 = S(m_cmbIP2->currentText());
    f.txtPort2 = S(m_txtPort2->text());
    f.txtSig = S(m_txtSig->toPlainText());
    f.txtRuleInfo = S(m_txtRuleInfo->toPlainText());
}

// Changes made by load or fillList are ignored; only user edits are stored and reported.
void frmSignature::edited() {
    if (m_loading) return;
    store();
    m_editor.ruleEditor().changed();
}

// The fields are stored first, so the rule editor applies exactly what is on screen.
void frmSignature::apply() {
    store();
    switch (m_editor.ApplyRuleEditor()) {
    case ApplyResult::Applied:
        load();
        break;
    // Focus goes to the first empty port. With Port "any" and second Port "", the second port box
    // is focused.
    case ApplyResult::MissingPort:
        (m_txtPort1->text().trimmed().isEmpty() ? m_txtPort1 : m_txtPort2)->setFocus();
        break;
    // Addresses follow the same rule: the first empty address box is focused.
    case ApplyResult::MissingAddress:
        (m_cmbIP1->currentText().trimmed().isEmpty() ? m_cmbIP1 : m_cmbIP2)->setFocus();
        break;
    case ApplyResult::MissingName:
        m_txtName->setFocus();
        break;
    case ApplyResult::NoRule:
        break;
    }
}

bool frmSignature::eventFilter(QObject* watched, QEvent* event) {
    // Refilling on focus keeps each list current while leaving the typed text as it is.
    if (event->type() == QEvent::FocusIn) {
        // The choice lists follow the policy's variables, classifications and rule types as
        // they are now.
        const RuleEditor& ed = m_editor.ruleEditor();
        if (watched == m_cmbAction) fillList(m_cmbAction, ed.ActionList());
        if (watched == m_cmbClass) fillList(m_cmbClass, ed.ClassList());
        if (watched == m_cmbIP1) fillList(m_cmbIP1, ed.AddressList());
        if (watched == m_cmbIP2) fillList(m_cmbIP2, ed.AddressList());
    }
    if (watched == m_lvRef && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteReference();
        // The key is consumed here, so the list does not handle Delete itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The row number is the reference's position in fields.lvRef. There is no value when nothing is
// selected.
std::optional<std::size_t> frmSignature::selectedReference() const {
    const QModelIndex i = m_lvRef->currentIndex();
    if (!i.isValid()) return std::nullopt;
    return static_cast<std::size_t>(i.row());
}

void frmSignature::popupRefMenu(std::optional<int> row, const QPoint& globalPos) {
    if (row) {
        m_lvRef->setCurrentIndex(m_lvRef->model()->index(*row, 0));
    } else {
        m_lvRef->setCurrentIndex({});
        m_editor.ruleEditor().changed();
    }
    // Delete and Edit are offered only when a row was hit.
    m_mnuDelRef->setVisible(row.has_value());
    m_mnuEditRef->setVisible(row.has_value());
    m_refMenu->popup(globalPos);
}

void frmSignature::addReference() {
    // Storing first gives the dialog the form's current texts. Passing nullopt adds a new
    // reference. The list is rebuilt only when the dialog reports a change.
    store();
    if (ShowReferenceDialog(m_app, m_editor, std::nullopt, this)) {
        fillReferences();
        emit referencesChanged();
    }
}

void frmSignature::editReference() {
    const auto sel = selectedReference();
    // Without a selected row there is nothing to edit.
    if (!sel) return;
    store();
    if (ShowReferenceDialog(m_app, m_editor, sel, this)) {
        fillReferences();
        emit referencesChanged();
    }
}

void frmSignature::deleteReference() {
    const auto sel = selectedReference();
    if (!sel) return;
    // The list is rebuilt and the change reported only when DeleteReference succeeds. Nothing is
    // stored from the widgets first.
    if (DeleteReference(m_editor.ruleEditor(), *sel)) {
        fillReferences();
        emit referencesChanged();
    }
}

} // namespace bw
