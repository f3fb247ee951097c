#pragma once
#include <string>

#include <QDialog>

namespace bw {

// "Signature": one rule on a single line, for reading or copying.
class frmSigView : public QDialog {
    Q_OBJECT
  public:
    explicit frmSigView(const std::string& ruleText, QWidget* parent = nullptr);

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace bw
