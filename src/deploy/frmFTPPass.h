#pragma once
#include <QDialog>

class QLineEdit;

namespace bw {

// "Enter Password": asks for a password that no record holds.
class frmFTPPass : public QDialog {
    Q_OBJECT
  public:
    explicit frmFTPPass(QWidget* parent = nullptr);
    QString password() const;

  private:
    QLineEdit* m_pass = nullptr;
};

} // namespace bw
