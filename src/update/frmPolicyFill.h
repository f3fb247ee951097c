#pragma once
#include <QDialog>

#include "update/PolicyLifecycle.h"

class QLabel;
class QProgressBar;

namespace bw {

// The progress window of a policy fill or reset: the step, a bar and "Cancel". The job runs on a
// worker thread while the window keeps answering.
class frmPolicyFill : public QDialog {
    Q_OBJECT
  public:
    frmPolicyFill(const FillJob& job, QWidget* parent = nullptr);
    ~frmPolicyFill() override;
    // Shows the window until the job has finished; returns what it did.
    FillOutcome run();

    // Closing the window (Esc) asks the job to stop; the window stays until it has.
    void reject() override { cmdCancel_Click(); }

  public slots:
    void cmdCancel_Click();

  private:
    FillJob m_job;
    FillOutcome m_outcome;
    std::atomic<bool> m_cancel{false};
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
};

// A FillRunner for the windows: RunFill behind an frmPolicyFill.
FillRunner FillWithProgress(QWidget* parent);

} // namespace bw
