#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <QSplitter>
#include <QString>

class QTreeView;
class QWidget;
class QDialogButtonBox;
class QPushButton;

namespace bw {

// Window sizes are given in twips; 15 twips make one pixel at 96 dpi.
constexpr int Twips(int twips) {
    return twips / 15;
}

// Policy text is bytes, mostly UTF-8 but not always (a Latin-1 msg, a binary content). Q shows
// valid UTF-8 as text and keeps every other byte as a stand-in character (U+DC80 + byte) that S
// turns back into that byte, so text that passes through a window comes back byte for byte.
QString Q(const std::string& s);
std::string S(const QString& s);

// Gives a control the program's name for it (how tests and the code find it) and returns it.
template <typename W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A dialog's row of buttons: its accepting button (the default one) and its rejecting one, either
// of them absent, in a button box that places them the way the desktop does. The caller connects
// their clicks, since most dialogs check their fields before they accept.
QDialogButtonBox* ButtonBox(QWidget* parent, QPushButton* accept, QPushButton* reject);

// Moves a top-level window to the centre of the screen it is on.
void CenterOnScreen(QWidget* w);

// The size of a window that has no stored placement: two thirds of the screen it is on, centred.
void PlaceOnFirstStart(QWidget* w);

// Gives the list's columns their widths in pixels; once the list is first laid out wider than
// they are together, every column widens in proportion so that they fill it. Afterwards the
// user's widths stand.
void SetStretchedColumns(QTreeView* list, std::vector<int> widths);

// A splitter whose handle is drawn as a raised bar wide enough to be seen and caught.
class VisibleSplitter : public QSplitter {
  public:
    explicit VisibleSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    QSplitterHandle* createHandle() override;
};

// A web address that names a page: not blank and more than a bare "http://" or "https://".
bool IsWebAddress(std::string_view url);

} // namespace bw

#include "app/TextFile.h"

namespace bw {
// Trims the space character only, as every text of the program is trimmed.
inline std::string TrimSpacesQ(const QString& s) {
    return TrimSpaces(S(s));
}
} // namespace bw
