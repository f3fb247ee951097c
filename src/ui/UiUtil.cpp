#include "ui/UiUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace bw {

void CenterOnScreen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = w->frameGeometry().size().isValid() ? w->frameGeometry().size() : w->size();
    w->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace bw
