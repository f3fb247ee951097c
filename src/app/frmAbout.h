#pragma once
#include <string>
#include <string_view>

#include <QDialog>

namespace bw {

struct MakerSite;

// The build date as About shows it ("Mar 22nd, 2005") from the compiler's date ("Mar 22 2005").
std::string BuildDateText(std::string_view compilerDate);

// "About Brackwell".
class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* parent = nullptr);
};

} // namespace bw
