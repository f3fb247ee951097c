/*
 * Answers the program's questions to the user with Qt dialogs: message boxes, text and password
 * prompts, choosers for unknown variables and classtypes, and a classification editor. message,
 * input and password move to the GUI thread through OnGuiThread and then call their ...Here twin,
 * which builds the dialog. The other questions build their dialogs on the calling thread. Every
 * dialog gets owner() as its parent and runs modally through exec(); the button pressed is turned
 * into an answer value, and closing the window gives a cancel-like answer.
 */
#include "ui/QtPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "deploy/frmFTPPass.h"
#include "editor/frmModClass.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

// Questions asked from a worker thread are put on the GUI thread, and the worker waits.
template <typename F> auto OnGuiThread(F&& f) -> decltype(f()) {
    // With no application, or already on the GUI thread, f runs directly; a blocking queued call
    // to the caller's own thread would never return.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return f();
    // The result must be default-constructible. Capturing by reference holds because the caller
    // waits until f has run.
    decltype(f()) result{};
    QMetaObject::invokeMethod(
        app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

QWidget* QtPrompter::owner() const {
    // A question belongs to the window the user is working in: a modal dialog, else the active
    // window (the policy editor or one of its windows), else the main window.
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    return m_parent;
}

MsgAnswer QtPrompter::message(const std::string& text, const std::string& title, MsgIcon icon,
                              MsgButtons buttons) {
    return OnGuiThread([&] { return messageHere(text, title, icon, buttons); });
}

MsgAnswer QtPrompter::messageHere(const std::string& text, const std::string& title, MsgIcon icon,
                                  MsgButtons buttons) {
    // Built on the stack with the current owner; exec() runs it modally.
    QMessageBox box(owner());
    box.setWindowTitle(Q(title));
    box.setText(Q(text));
    switch (icon) {
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Exclamation:
        // Exclamation is shown with Qt's warning icon.
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::None:
        break;
    }
    QMessageBox::StandardButtons set;
    // Ok is the default for the OK and OKCancel sets; the other sets choose their first button
    // below.
    QMessageBox::StandardButton def = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::OK:
        set = QMessageBox::Ok;
        break;
    case MsgButtons::OKCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        def = QMessageBox::Yes;
        break;
    case MsgButtons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        def = QMessageBox::Yes;
        break;
    case MsgButtons::RetryCancel:
        set = QMessageBox::Retry | QMessageBox::Cancel;
        def = QMessageBox::Retry;
        break;
    case MsgButtons::AbortRetryIgnore:
        set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        def = QMessageBox::Abort;
        break;
    }
    box.setStandardButtons(set);
    box.setDefaultButton(def);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgAnswer::OK;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Retry:
        return MsgAnswer::Retry;
    case QMessageBox::Abort:
        return MsgAnswer::Abort;
    case QMessageBox::Ignore:
        return MsgAnswer::Ignore;
    // Cancel has no case of its own: a Cancel press and a closed box both reach the fallback
    // below.
    default:
        break;
    }
    // A box closed by its title bar answers with its cancelling button.
    if (buttons == MsgButtons::OK) return MsgAnswer::OK;
    // A YesNo box has no Cancel button, so closing it answers No.
    if (buttons == MsgButtons::YesNo) return MsgAnswer::No;
    return MsgAnswer::Cancel;
}

std::optional<std::string> QtPrompter::input(const std::string& prompt, const std::string& title,
                                             const std::string& defaultText) {
    return OnGuiThread([&]() -> std::optional<std::string> { return inputHere(prompt, title, defaultText); });
}

std::optional<std::string> QtPrompter::inputHere(const std::string& prompt, const std::string& title,
                                                 const std::string& defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner(), Q(title), Q(prompt), QLineEdit::Normal, Q(defaultText), &ok);
    // A cancelled dialog gives nullopt, while OK with an empty box gives an empty string, so the
    // two stay apart.
    if (!ok) return std::nullopt;
    return S(text);
}

std::optional<std::string> QtPrompter::password(const std::string& context) {
    return OnGuiThread([&]() -> std::optional<std::string> { return passwordHere(context); });
}

std::optional<std::string> QtPrompter::passwordHere(const std::string& context) {
    frmFTPPass dlg(owner());
    // The context goes into the title only when it is given; otherwise the dialog keeps its own
    // title.
    if (!context.empty()) dlg.setWindowTitle(QStringLiteral("Enter Password - ") + Q(context));
    // Any result other than Accepted gives nullopt.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return S(dlg.password());
}

namespace {

// A small chooser: a caption, an editable list of choices and one button per answer.
struct Chooser {
    // The dialog is held by value, and the combo and buttons are its children.
    QDialog dlg;
    QComboBox* combo = nullptr;
    // Stays -1 when the dialog is closed without pressing a button.
    int answer = -1;

    Chooser(QWidget* parent, const QString& title, const QString& text,
            const std::vector<std::string>& choices, const QStringList& buttons)
        : dlg(parent) {
        dlg.setWindowTitle(title);
        auto* lay = new QVBoxLayout(&dlg);
        auto* label = new QLabel(text, &dlg);
        label->setWordWrap(true);
        lay->addWidget(label);
        combo = new QComboBox(&dlg);
        // Editable, so the user can type a name that is not in the list.
        combo->setEditable(true);
        for (const auto& c : choices)
            combo->addItem(Q(c));
        lay->addWidget(combo);
        auto* box = new QDialogButtonBox(&dlg);
        for (int i = 0; i < buttons.size(); ++i) {
            QPushButton* b = box->addButton(buttons[i], QDialogButtonBox::ActionRole);
            // Each button captures its own position i, which run() returns as the answer.
            QObject::connect(b, &QPushButton::clicked, &dlg, [this, i] {
                answer = i;
                // accept() ends exec(), so the first button pressed decides.
                dlg.accept();
            });
        }
        lay->addWidget(box);
    }
    int run() {
        dlg.exec();
        // exec()'s own result is ignored; answer alone tells which button was pressed.
        return answer;
    }
};

} // namespace

NewVarAnswer QtPrompter::askNewVariable(const std::string& unknownName,
                                        const std::vector<std::string>& choices) {
    Chooser c(owner(), QStringLiteral("Unknown Variable"),
              QStringLiteral("The variable %1 is not defined in this policy.").arg(Q(unknownName)), choices,
              {QStringLiteral("Change"), QStringLiteral("Add")});
    NewVarAnswer a;
    switch (c.run()) {
    case 0:
        a.choice = NewVarAnswer::Choice::Change;
        // Change takes the combo's current text, whether picked from the list or typed.
        a.changeTo = S(c.combo->currentText());
        break;
    case 1:
        a.choice = NewVarAnswer::Choice::Add;
        break;
    // A closed chooser (-1) gives Closed.
    default:
        a.choice = NewVarAnswer::Choice::Closed;
        break;
    }
    return a;
}

NewClassAnswer QtPrompter::askNewClass(const std::string& unknownClass,
                                       const std::vector<std::string>& choices) {
    Chooser c(owner(), QStringLiteral("Unknown Classification"),
              QStringLiteral("The classtype %1 is not defined in this policy.").arg(Q(unknownClass)), choices,
              {QStringLiteral("Change"), QStringLiteral("Add"), QStringLiteral("Remove")});
    NewClassAnswer a;
    switch (c.run()) {
    case 0:
        a.choice = NewClassAnswer::Choice::Change;
        a.changeTo = S(c.combo->currentText());
        break;
    case 1:
        a.choice = NewClassAnswer::Choice::Add;
        break;
    case 2:
        a.choice = NewClassAnswer::Choice::Remove;
        break;
    default:
        a.choice = NewClassAnswer::Choice::Closed;
        break;
    }
    return a;
}

bool QtPrompter::editClassification(ClassificationFields& fields, const std::string& title,
                                    bool nameEditable) {
    // The dialog works on a copy, so fields is written only after OK.
    ClassificationDialog state{title, fields.name, fields.description, fields.priority};
    // The caller adds the classification; OK here only insists on all three texts.
    frmModClass dlg(
        state,
        [this](ClassificationDialog& d) {
            // Checks that all three texts are filled in; the priority is not checked as a number.
            if (!d.txtName.empty() && !d.txtDesc.empty() && !d.txtPri.empty()) return true;
            // Called directly because this dialog is already running on the current thread.
            messageHere("Fill in all 3 variables", "Form not Complete", MsgIcon::None, MsgButtons::OK);
            return false;
        },
        owner());
    dlg.setNameEditable(nameEditable);
    // Cancelling leaves fields unchanged and gives false.
    if (dlg.exec() != QDialog::Accepted) return false;
    fields.name = dlg.state().txtName;
    fields.description = dlg.state().txtDesc;
    fields.priority = dlg.state().txtPri;
    return true;
}

void QtPrompter::processEvents() {
    // Runs the calling thread's pending events, such as repaints, during long work.
    QApplication::processEvents();
}

} // namespace bw
