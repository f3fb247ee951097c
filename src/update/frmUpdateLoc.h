#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace bw {

// The update-location dialog: an IDS version's name and the location of its rules. The location
// box offers each of the known locations once; the dialog accepts only when both hold more than
// blanks, and the caller puts name() and location() where they belong.
class frmUpdateLoc : public QDialog {
    Q_OBJECT
  public:
    frmUpdateLoc(const QStringList& knownLocations, const QString& caption, QWidget* parent = nullptr,
                 const QString& name = {}, const QString& location = {});
    QString name() const;
    QString location() const;

    QLineEdit* nameBox() const { return m_txtName; }
    QComboBox* locationBox() const { return m_cmbLoc; }

  public slots:
    void cmdOK_Click();

  private:
    QLineEdit* m_txtName = nullptr;
    QComboBox* m_cmbLoc = nullptr;
};

} // namespace bw
