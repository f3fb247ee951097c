#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QTreeWidget;

namespace bw {

// The name-and-value dialog. Its caption says what it does: one beginning with "Add" appends a row
// (name, value) to its list, any other changes the list's selected row.
class frmCustomScript : public QDialog {
    Q_OBJECT
  public:
    frmCustomScript(QTreeWidget* list, const QString& caption, const QString& valueLabel,
                    QWidget* parent = nullptr);
    // Fills both boxes from the list's selected row (for the Edit captions).
    void fillFromSelection();
    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* valueBox() const { return m_value; }

  public slots:
    void cmdOk_Click();

  private:
    QTreeWidget* m_list;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_value = nullptr;
    QLabel* m_label2 = nullptr;
};

} // namespace bw
