#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;

namespace bw {

// The name-and-value dialog: it starts with the values given, accepts only when both boxes hold
// more than blanks, and the caller puts name() and value() where they belong.
class frmCustomScript : public QDialog {
    Q_OBJECT
  public:
    frmCustomScript(const QString& caption, const QString& valueLabel, QWidget* parent = nullptr,
                    const QString& name = {}, const QString& value = {});
    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* valueBox() const { return m_value; }
    QString name() const;
    QString value() const;

  public slots:
    void cmdOk_Click();

  private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_value = nullptr;
    QLabel* m_label2 = nullptr;
};

} // namespace bw
