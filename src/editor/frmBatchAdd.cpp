/*
 * A modal, resizable window holding a multi-line text box and a list of target groups. Add checks
 * the text and group with BatchAddInputOk, hides the window, runs the owner's work function with
 * the text and the group index, then accepts. The widgets are placed by hand in resizeEvent, using
 * figures that include the window frame. ShowBatchAdd offers the policy's groups with none chosen,
 * binds the work to BatchAdd with a merge report, and refills the editor's tree afterwards.
 */
#include "editor/frmBatchAdd.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "app/App.h"
#include "editor/BatchAdd.h"
#include "editor/EditorModel.h"
#include "rules/Policy.h"
#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

// The resize rule's figures count the window's title bar and borders, which Qt leaves out of the
// size a widget sees.
constexpr int kFrameHeight = 510;
constexpr int kFrameWidth = 120;

} // namespace

frmBatchAdd::frmBatchAdd(Prompter* prompter, const QString& title, const QStringList& targets, int selected,
                         QWidget* parent)
    : QDialog(parent), m_prompter(prompter) {
    setObjectName(QStringLiteral("frmBatchAdd"));
    setWindowTitle(title);
    setModal(true);
    setSizeGripEnabled(true);
    m_text1 = Named(new QPlainTextEdit(this), "Text1");
    m_text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text1->setTabChangesFocus(true);
    // Esc in the text box or the list is left to the dialog, which closes without adding.
    m_label = Named(new QLabel(QStringLiteral("Add to Group:"), this), "Label1");
    m_combo1 = Named(new QComboBox(this), "Combo1");
    m_combo1->addItems(targets);
    // A selection outside the targets gives -1, so no group is chosen and target() returns nullopt
    // until the user picks one.
    m_combo1->setCurrentIndex(selected >= 0 && selected < targets.size() ? selected : -1);
    m_combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_combo1->setMinimumContentsLength(16);
    m_label->setBuddy(m_combo1);
    m_cmdAdd = Named(new QPushButton(QStringLiteral("Add"), this), "cmdAdd");
    m_cmdAdd->setDefault(true);
    m_cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    connect(m_cmdAdd, &QPushButton::clicked, this, &frmBatchAdd::cmdAdd_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmBatchAdd::cmdCancel_Click);
    setMinimumSize(Twips(6000), Twips(3000));
    resize(Twips(9600), Twips(6600));
    CenterOnScreen(this);
}

std::string frmBatchAdd::text() const {
    return S(m_text1->toPlainText());
}

std::optional<std::size_t> frmBatchAdd::target() const {
    const int i = m_combo1->currentIndex();
    // Returns nullopt while no group is chosen.
    if (i < 0) return std::nullopt;
    return static_cast<std::size_t>(i);
}

void frmBatchAdd::cmdAdd_Click() {
    const std::string t = text();
    // Uses the window's prompter when one was given, otherwise DefaultPrompter. Refused input
    // returns here and the window stays open.
    if (!BatchAddInputOk(m_prompter ? *m_prompter : DefaultPrompter(), t, target())) return;
    if (work) {
        // The window is hidden before the work runs; accept() afterwards only ends exec().
        hide();
        work(t, *target());
    }
    accept();
}

void frmBatchAdd::cmdCancel_Click() {
    // Clearing the box makes text() return empty after a cancel.
    m_text1->clear();
    reject();
}

void frmBatchAdd::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // Adds the frame allowance back to the size. The text box height then works out to height() +
    // Twips(510) - Twips(1200).
    const int w = width() + Twips(kFrameWidth);
    const int h = height() + Twips(kFrameHeight);
    const int margin = Twips(60);
    m_text1->setGeometry(0, 0, std::max(0, w - Twips(135)), std::max(0, h - Twips(1200)));
    const int top = h - Twips(1000);
    // The row is as tall as its tallest control, and place() centres each control vertically
    // within it.
    const int rowHeight = std::max(
        {m_combo1->sizeHint().height(), m_cmdAdd->sizeHint().height(), m_label->sizeHint().height()});
    auto place = [&](QWidget* c, int x, int width) {
        c->setGeometry(x, top + (rowHeight - c->sizeHint().height()) / 2, width, c->sizeHint().height());
    };
    int x = margin;
    place(m_label, x, m_label->sizeHint().width());
    x += m_label->sizeHint().width() + margin;
    place(m_combo1, x, m_combo1->sizeHint().width());
    const int buttonWidth =
        std::max({m_cmdAdd->sizeHint().width(), m_cmdCancel->sizeHint().width(), Twips(1200)});
    // Buttons are placed from width(), not w, counting from the right edge. With width 800, margin
    // 4 and buttonWidth 80, Cancel sits at 716 and Add at 632, which leaves a gap of one margin
    // between them.
    place(m_cmdCancel, width() - margin - buttonWidth, buttonWidth);
    place(m_cmdAdd, width() - 2 * (margin + buttonWidth), buttonWidth);
}

void ShowBatchAdd(App& app, EditorModel& editor, QWidget* parent) {
    Policy& policy = editor.policy();
    // Marked changed even when the window is cancelled.
    policy.PolicyChanged = true;
    QStringList groups;
    for (const RuleGroup& g : policy.Groups)
        groups << Q(g.Name);
    {
        frmBatchAdd dlg(app.platform.prompter, QStringLiteral("Batch Add Rules"), groups, -1, parent);
        // The work holds app and policy by reference; the dialog is scoped to this block, so it is
        // gone before the tree refills.
        dlg.work = [&app, &policy, parent](const std::string& text, std::size_t target) {
            BatchAdd(app, policy, text, target, [&app, parent] { ShowMergeReport(app, parent); });
        };
        dlg.exec();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The tree is refilled whether the window was used or cancelled.
    editor.FillTree();
    QApplication::restoreOverrideCursor();
}

} // namespace bw
