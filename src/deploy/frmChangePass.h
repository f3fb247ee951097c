#pragma once
#include <QDialog>

#include "app/App.h"

class QComboBox;
class QLineEdit;

namespace bw {

// "Change Password": sets one password on the selected, the enabled or every sensor.
class frmChangePass : public QDialog {
    Q_OBJECT
  public:
    // selected: position of the selected sensor, -1 when none.
    frmChangePass(App& app, int selected, QWidget* parent = nullptr);

  public slots:
    void cmdChange_Click();

  private:
    App& m_app;
    int m_selected;
    QLineEdit* m_pass1 = nullptr;
    QLineEdit* m_pass2 = nullptr;
    QComboBox* m_scope = nullptr;
};

} // namespace bw
