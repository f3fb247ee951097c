#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;

namespace bw {

// "Loading....": the small window shown above everything while a policy is read into the editor.
class frmLoadPE : public QWidget {
    Q_OBJECT
  public:
    explicit frmLoadPE(QWidget* parent = nullptr);
    // A step of the load: its text and the bar's value.
    void setStep(const QString& text, int value);

  private:
    QLabel* m_lblLoad = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace bw
