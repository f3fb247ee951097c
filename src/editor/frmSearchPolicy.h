#pragma once
#include <QDialog>

#include "editor/Search.h"

class QComboBox;
class QLineEdit;

namespace bw {

struct App;
class EditorModel;

// "Search Policy" (Detail Search): the next rule that meets every condition given. Modeless, at
// most one per editor window.
class frmSearchPolicy : public QDialog {
    Q_OBJECT
  public:
    frmSearchPolicy(App& app, EditorModel& editor, QWidget* parent = nullptr);
    EditorModel& editor() { return m_editor; }

    // Refills the lists from the open policy; the texts shown stay as they are.
    void fillLists();

    // The editor's window, made on first use (lists filled), then shown and brought to front.
    static frmSearchPolicy* Open(App& app, EditorModel& editor, QWidget* parent);

  public slots:
    void cmdFindNext_Click();
    void cmdDef_Click();

  private:
    void toForm();
    void fromForm();

    App& m_app;
    EditorModel& m_editor;
    DetailSearchForm m_form;
    QComboBox *m_cmbGroupName = nullptr, *m_cmbAction = nullptr, *m_cmbProtocol = nullptr, *m_cmbIP = nullptr,
              *m_cmbPort = nullptr, *m_cmbClass = nullptr;
    QLineEdit *m_txtName = nullptr, *m_txtSigID = nullptr, *m_txtRef = nullptr, *m_txtOptions = nullptr;
};

} // namespace bw
