#pragma once
#include <QDialog>

namespace bw {

struct MakerSite;

// "About Brackwell".
class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* parent = nullptr);
};

} // namespace bw
