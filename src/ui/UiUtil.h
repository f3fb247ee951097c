#pragma once
#include <string>

#include <QString>

class QWidget;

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

// Moves a top-level window to the centre of the screen it is on.
void CenterOnScreen(QWidget* w);

} // namespace bw

#include "app/TextFile.h"

namespace bw {
// Trims the space character only, as every text of the program is trimmed.
inline std::string TrimSpacesQ(const QString& s) {
    return TrimSpaces(S(s));
}
} // namespace bw
