#pragma once
#include <functional>

#include <QDialog>

#include "editor/SmallEditors.h"

class QComboBox;
class QLineEdit;

namespace bw {

// The threshold dialog ("Add New Thresholding", "Edit Thresholding Entry"). OK hands the six
// values to the owner's action, which says whether the dialog may close.
class frmThresholdingAdd : public QDialog {
    Q_OBJECT
  public:
    using OkAction = std::function<bool(ThresholdDialog&)>;
    frmThresholdingAdd(ThresholdDialog state, OkAction onOk, QWidget* parent = nullptr);
    const ThresholdDialog& state() const { return m_state; }

  public slots:
    void cmdOK_Click();

  private:
    ThresholdDialog m_state;
    OkAction m_onOk;
    QLineEdit* m_gen = nullptr;
    QLineEdit* m_sig = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_track = nullptr;
    QLineEdit* m_count = nullptr;
    QLineEdit* m_sec = nullptr;
};

} // namespace bw
