#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace bw {

// The update-location dialog over the Settings window's list of IDS versions (name, location).
// A caption beginning with "Add" appends a row; any other changes the list's selected row.
class frmUpdateLoc : public QDialog {
    Q_OBJECT
  public:
    frmUpdateLoc(QTreeWidget* list, const QString& caption, QWidget* parent = nullptr);

    QLineEdit* nameBox() const { return m_txtName; }
    QComboBox* locationBox() const { return m_cmbLoc; }

  public slots:
    void cmdOK_Click();

  private:
    QTreeWidget* m_list;
    QLineEdit* m_txtName = nullptr;
    QComboBox* m_cmbLoc = nullptr;
};

} // namespace bw
