#pragma once
#include <functional>

#include <QDialog>

#include "editor/SmallEditors.h"

class QComboBox;
class QLineEdit;

namespace bw {

// The suppression dialog ("Add Suppression", "Edit Suppression Entry"). OK hands the values to
// the owner's action, which says whether the dialog may close.
class frmAddSuppression : public QDialog {
    Q_OBJECT
  public:
    using OkAction = std::function<bool(SuppressionDialog&)>;
    frmAddSuppression(SuppressionDialog state, OkAction onOk, QWidget* parent = nullptr);
    const SuppressionDialog& state() const { return m_state; }

  public slots:
    void cmdOK_Click();

  private:
    SuppressionDialog m_state;
    OkAction m_onOk;
    QLineEdit* m_gen = nullptr;
    QLineEdit* m_sig = nullptr;
    QComboBox* m_track = nullptr;
    QLineEdit* m_ip = nullptr;
};

} // namespace bw
