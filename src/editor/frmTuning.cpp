/*
 * Builds the modal "Tuning" dialog: one tab of editable text per tuning list, plus a read-only box
 * listing the lines that cannot be read. Each edit rebuilds a throwaway Tuning from every tab so
 * the problems box stays current, while the editor's tuning stays unchanged until OK writes each
 * tab back through SetTuningList. Cancel leaves the editor's tuning as it was.
 */
#include "editor/frmTuning.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/EditorModel.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {
// Object names of the tabs' text boxes, in the order of the TuningList values used as indexes.
constexpr const char* kListControls[kTuningLists] = {"txtDisable", "txtEnable", "txtDrop", "txtModify",
                                                     "txtLocalMods"};
} // namespace

frmTuning::frmTuning(EditorModel& editor, QWidget* parent) : QDialog(parent), m_editor(editor) {
    setObjectName(QStringLiteral("frmTuning"));
    setWindowTitle(QStringLiteral("Tuning"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = Named(new QTabWidget(this), "tabLists");
    const Tuning& tuning = m_editor.tuning();
    for (std::size_t i = 0; i < kTuningLists; ++i) {
        auto* text = Named(new QPlainTextEdit(this), kListControls[i]);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Shown with plain line feeds; the list keeps the line ending its file was read with.
        std::string shown;
        for (const std::string& line : tuning.lists[i].lines)
            shown += line + "\n";
        text->setPlainText(Q(shown));
        // Connected only after setPlainText, because refreshProblems reads every m_lists entry and
        // the later ones are still null while the loop runs.
        connect(text, &QPlainTextEdit::textChanged, this, &frmTuning::refreshProblems);
        tabs->addTab(text, QString::fromLatin1(TuningFileName(static_cast<TuningList>(i))));
        m_lists[i] = text;
    }
    layout->addWidget(tabs, 3);
    layout->addWidget(new QLabel(QStringLiteral("Lines that cannot be read:"), this));
    m_problems = Named(new QPlainTextEdit(this), "txtProblems");
    m_problems->setReadOnly(true);
    layout->addWidget(m_problems, 1);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    layout->addWidget(ButtonBox(this, ok, cancel));
    connect(ok, &QPushButton::clicked, this, &frmTuning::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    refreshProblems();
    resize(Twips(9000), Twips(7000));
    CenterOnScreen(this);
}

void frmTuning::refreshProblems() {
    // A fresh Tuning is built from all tabs on every change, so the problems shown always match
    // the text on screen.
    Tuning draft;
    for (std::size_t i = 0; i < kTuningLists; ++i)
        SetTuningText(draft, static_cast<TuningList>(i), S(m_lists[i]->toPlainText()));
    QString text;
    for (const TuningProblem& p : draft.problems())
        text += Q(p.describe()) + QLatin1Char('\n');
    m_problems->setPlainText(text);
}

void frmTuning::cmdOK_Click() {
    for (std::size_t i = 0; i < kTuningLists; ++i) {
        std::string text = S(m_lists[i]->toPlainText());
        // A last line without a line feed gets one, so "a\nb" is written as "a\nb\n"; an empty tab
        // stays empty.
        if (!text.empty() && text.back() != '\n') text += '\n';
        m_editor.SetTuningList(static_cast<TuningList>(i), text);
    }
    accept();
}

// Runs the dialog modally; its result is not used, because OK has already written to the editor.
void ShowTuning(EditorModel& editor, QWidget* parent) {
    frmTuning dlg(editor, parent);
    dlg.exec();
}

} // namespace bw
