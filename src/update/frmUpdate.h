#pragma once
#include <atomic>
#include <functional>

#include <QDialog>

class QLabel;
class QProgressBar;

namespace bw {

// The progress window of one policy's update: a step label, a bar and "Cancel". It runs its work
// as soon as it is shown and closes itself when the work returns.
class frmUpdate : public QDialog {
    Q_OBJECT
  public:
    explicit frmUpdate(const QString& policyName, QWidget* parent = nullptr);
    std::function<void(frmUpdate&)> work;

    // Shows a step: its text in the label and the bar at position.
    void setStep(const QString& text, int position);
    bool cancelRequested() const { return m_cancel.load(); }
    const std::atomic<bool>* cancelFlag() const { return &m_cancel; }

  public slots:
    void cmdCancel_Click() { m_cancel = true; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    std::atomic<bool> m_cancel{false};
    bool m_started = false;
};

} // namespace bw
