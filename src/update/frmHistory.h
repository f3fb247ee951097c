#pragma once
#include <QDialog>

#include "app/App.h"

class QPushButton;
class QTreeWidget;

namespace bw {

// "Policy History...": the snapshots kept of the selected policy's earlier files, newest first,
// and "Roll Back" to put the files of the selected one back.
class frmHistory : public QDialog {
    Q_OBJECT
  public:
    frmHistory(App& app, int policy, QWidget* parent = nullptr);
    QTreeWidget* list() const { return m_list; }

  public slots:
    void cmdRollBack_Click();

  private:
    void fill();
    App& m_app;
    int m_policy;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_rollBack = nullptr;
};

} // namespace bw
