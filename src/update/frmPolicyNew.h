#pragma once
#include <functional>

#include <QDialog>

#include "app/App.h"
#include "update/PolicyLifecycle.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace bw {

// The policy dialog: "Add New Policy" or "Edit Policy".
class frmPolicyNew : public QDialog {
    Q_OBJECT
  public:
    // editPosition: the policy to edit, -1 to add one.
    frmPolicyNew(App& app, int editPosition, QWidget* parent = nullptr);
    // Whether OK appended a policy.
    bool added() const { return m_added; }
    // The file picker of "Browse"; returns an empty text when cancelled. Tests replace it.
    std::function<QString()> browseFile;

  public slots:
    void cmdOK_Click();
    void cmdBrowse_Click();
    void cmbPolLoc_Click();

  private:
    App& m_app;
    PolicyForm m_form;
    bool m_added = false;
    QLineEdit *m_txtName = nullptr, *m_txtLoc = nullptr, *m_txtDesc = nullptr;
    QComboBox *m_cmbIDS = nullptr, *m_cmbPolLoc = nullptr, *m_cmbPolTo = nullptr;
    QLabel* m_lblPolTo = nullptr;
    QCheckBox *m_chkExperiment = nullptr, *m_chkNewDisable = nullptr, *m_chkDisableRemoved = nullptr,
              *m_chkLocked = nullptr, *m_chkQuickCheck = nullptr, *m_chkFillPolicy = nullptr;
};

} // namespace bw
