#pragma once
#include <functional>

#include <QDialog>

#include "editor/SmallEditors.h"

class QLabel;
class QLineEdit;

namespace bw {

// The Name/Value dialog. Its caption says what OK does ("Add Variable", "Edit Variable", "Add
// IP/MAC", "Edit IP/MAC"); the owner hands in that action, which gets the typed texts and says
// whether the dialog may close.
class frmAddVar : public QDialog {
    Q_OBJECT
  public:
    using OkAction = std::function<bool(NameValueDialog&)>;
    frmAddVar(NameValueDialog state, OkAction onOk, QWidget* parent = nullptr);
    // Relabels the two boxes (the IP/MAC use names them "IP" and "MAC").
    void setLabels(const QString& name, const QString& value);
    const NameValueDialog& state() const { return m_state; }

  public slots:
    void cmdOK_Click();

  private:
    NameValueDialog m_state;
    OkAction m_onOk;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_value = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_valueLabel = nullptr;
};

} // namespace bw
