#pragma once
#include <QDialog>

#include "app/App.h"

class QComboBox;

namespace bw {

// "Reset Policy ": refills the selected policy's directory from the web or another policy.
class frmResetPolicy : public QDialog {
    Q_OBJECT
  public:
    frmResetPolicy(App& app, int target, QWidget* parent = nullptr);

  public slots:
    void cmdOK_Click();
    void cmbPolLoc_Click();

  private:
    App& m_app;
    int m_target;
    QComboBox* m_cmbPolLoc = nullptr;
    QComboBox* m_cmbPolTo = nullptr;
};

} // namespace bw
