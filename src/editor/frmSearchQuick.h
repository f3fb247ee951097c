#pragma once
#include <QDialog>

#include "editor/Search.h"

class QLineEdit;

namespace bw {

struct App;
class EditorModel;

// "Quick Search": finds the next rule whose name contains a text. Modeless: the editor stays
// usable beside it, and each editor window has at most one.
class frmSearchQuick : public QDialog {
    Q_OBJECT
  public:
    frmSearchQuick(App& app, EditorModel& editor, QWidget* parent = nullptr);
    EditorModel& editor() { return m_editor; }

    // The editor's window, made on first use, then shown and brought to front.
    static frmSearchQuick* Open(App& app, EditorModel& editor, QWidget* parent);

  public slots:
    void cmdFindNext_Click();

  private:
    App& m_app;
    EditorModel& m_editor;
    QuickSearchForm m_form;
    QLineEdit* m_txtName = nullptr;
};

} // namespace bw
