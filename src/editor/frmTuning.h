#pragma once
#include <array>

#include <QDialog>

#include "update/Tuning.h"

class QPlainTextEdit;

namespace bw {

class EditorModel;

// "Tuning": the policy's lists (disable, enable, drop, modify, localmods) as editable text, with
// the lines that cannot be read listed under them as they are typed. OK hands the lists to the
// model; the policy's next save writes them.
class frmTuning : public QDialog {
    Q_OBJECT
  public:
    frmTuning(EditorModel& editor, QWidget* parent = nullptr);

  private:
    void refreshProblems();
    void cmdOK_Click();

    EditorModel& m_editor;
    std::array<QPlainTextEdit*, kTuningLists> m_lists{};
    QPlainTextEdit* m_problems = nullptr;
};

void ShowTuning(EditorModel& editor, QWidget* parent);

} // namespace bw
