/*
 * A modal-style sensor dialog that keeps its own copy of the SensorForm it is given by value and
 * exposes it read-only through form(). It holds the App by reference, so the App must outlive the
 * dialog. Its widget pointers start null and stay so until the dialog builds its controls.
 */
#pragma once
#include <QDialog>

#include "app/App.h"
#include "deploy/SensorOps.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace bw {

// The sensor dialog: "Add Sensor" or "Edit Sensor", a view of a SensorForm.
class frmAddSensor : public QDialog {
    Q_OBJECT
  public:
    frmAddSensor(App& app, SensorForm form, QWidget* parent = nullptr);
    const SensorForm& form() const { return m_form; }

  public slots:
    void cmdOK_Click();
    void cmdResolve_Click();
    void cmbProto_Click();

  private:
    void showForm();
    void readForm();
    void applyStates();

    // Held by reference: the App must outlive the dialog.
    App& m_app;
    // The dialog's own copy of the form handed to the constructor; callers read the result back
    // through form().
    SensorForm m_form;
    bool m_filling = false;
    QLineEdit *m_txtName = nullptr, *m_txtIP = nullptr, *m_txtPort = nullptr, *m_txtUser = nullptr;
    QLineEdit *m_txtPass = nullptr, *m_txtPassConfirm = nullptr, *m_txtDir = nullptr,
              *m_txtVCPOptions = nullptr;
    QLineEdit *m_txtRestartScript = nullptr, *m_txtKeyFile = nullptr;
    QComboBox *m_cmbIDS = nullptr, *m_cmbPolicy = nullptr, *m_cmbProto = nullptr, *m_cmbRestart = nullptr;
    QCheckBox* m_chkRestart = nullptr;
};

} // namespace bw
