#pragma once
#include <QDialog>

#include "app/App.h"

class QCheckBox;
class QLabel;

namespace bw {

class EditorModel;

// "Check Policy": which checks to run, their status, "Start" and "Exit".
class frmCheckPolicy : public QDialog {
    Q_OBJECT
  public:
    frmCheckPolicy(App& app, EditorModel& editor, QWidget* parent = nullptr);

  public slots:
    void cmdOK_Click();

  private:
    App& m_app;
    EditorModel& m_editor;
    QCheckBox *m_chkDupeSIDs = nullptr, *m_chkVars = nullptr, *m_chkClass = nullptr;
    QLabel *m_lbChkDupeSid = nullptr, *m_lbCheckVars = nullptr, *m_lblCheckClass = nullptr;
};

} // namespace bw
