#pragma once
#include "ui/PolicyPage.h"

class QCheckBox;
class QLineEdit;
class QTreeWidget;

namespace bw {

// The "Thresholding" page: the thresholding switch and the threshold and suppression entries,
// each list in the model's order, edited through their dialogs.
class frmThresholding : public PolicyPage {
  public:
    frmThresholding(App& app, EditorModel& editor, QWidget* parent = nullptr);
    void fill() override;

  private:
    void fillThresholds(int select);
    void fillSuppressions(int select);
    void thresholdDialog(bool edit);
    void suppressionDialog(bool edit);

    QCheckBox* m_cbEnabled = nullptr;
    QTreeWidget* m_lvThresh = nullptr;
    QTreeWidget* m_lvSupp = nullptr;
    QLineEdit* m_txtDirectory = nullptr;
    bool m_filling = false;
};

} // namespace bw
