/*
 * Small helpers shared by the windows: conversion between the program's byte strings and QString,
 * window placement, list columns that fill their list once, a splitter with a drawn handle, a web
 * address check and a dialog button row. Q and S undo each other for any byte string: Q decodes
 * valid UTF-8 and turns each other byte into one low surrogate from U+DC80 to U+DCFF, which S
 * writes back as that byte. The column stretcher watches the list's events until a layout wide
 * enough to stretch, then removes itself.
 */
#include "ui/UiUtil.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <utility>

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

#include "app/TextFile.h"

namespace bw {

QString Q(const std::string& s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    // A leading run of ASCII needs no decoding; a string that is all ASCII is copied as Latin-1,
    // which matches it byte for byte.
    while (i < n && b[i] < 0x80)
        ++i;
    if (i == n) return QString::fromLatin1(s.data(), static_cast<qsizetype>(n));
    QString out;
    out.reserve(static_cast<qsizetype>(n));
    out.append(QLatin1String(s.data(), static_cast<qsizetype>(i)));
    while (i < n) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            out.append(QChar(c));
            ++i;
            continue;
        }
        // The length and smallest code point of a sequence starting with c; 0 for a byte that
        // cannot start one.
        std::size_t len = 0;
        char32_t cp = 0, min = 0;
        // Lead bytes C0 and C1 could only start overlong forms and F5 to FF only code points past
        // U+10FFFF, so they keep len 0. Example: C3 A9 gives cp 3, then (3 << 6) | 0x29 = 0xE9,
        // U+00E9.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Surrogate code points are not valid UTF-8: they must stay free for the stand-ins.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        // Example: E0 80 80 decodes to cp 0, below the three-byte minimum 0x800, so it is refused
        // as overlong. A refused sequence gives up only its first byte, as U+DC00 + c (E0 becomes
        // U+DCE0), and decoding goes on at the next byte.
        if (!ok) {
            out.append(QChar(static_cast<char16_t>(0xDC00 + c)));
            ++i;
            continue;
        }
        // Code points past U+FFFF take a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
        // high 0xD800 + 0x3D = U+D83D and low 0xDC00 + 0x200 = U+DE00.
        if (cp >= 0x10000) {
            out.append(QChar(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10))));
            out.append(QChar(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
        i += len;
    }
    return out;
}

std::string S(const QString& s) {
    std::string out;
    const qsizetype n = s.size();
    out.reserve(static_cast<std::size_t>(n));
    const char16_t* u = reinterpret_cast<const char16_t*>(s.utf16());
    // Writes one code point as UTF-8 in one to four bytes by its size; S only passes it values up
    // to U+10FFFF that are not surrogates.
    auto put = [&out](char32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // A high surrogate followed by a low one is joined into one code point; the extra ++i
        // consumes the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            put(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (u[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00); // a byte Q could not read as UTF-8
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(c);
        }
    }
    return out;
}

void CenterOnScreen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = w->frameGeometry().size().isValid() ? w->frameGeometry().size() : w->size();
    w->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void PlaceOnFirstStart(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Example: an available area of 1920 by 1040 gives a 1280 by 693 window, integer division
    // dropping the remainder.
    w->resize(area.width() * 2 / 3, area.height() * 2 / 3);
    CenterOnScreen(w);
}

namespace {

class ColumnStretcher : public QObject {
  public:
    // The stretcher is a child of the list, so it goes with the list if the list never gets wide
    // enough. The widths are applied at once and later serve as the proportions.
    ColumnStretcher(QTreeView* list, std::vector<int> widths)
        : QObject(list), m_list(list), m_widths(std::move(widths)) {
        for (std::size_t c = 0; c < m_widths.size(); ++c)
            list->setColumnWidth(static_cast<int>(c), m_widths[c]);
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A list on a tab that is not shown is laid out only when the tab is; the viewport has
        // its width once its own resize arrives.
        const bool laidOut =
            (watched == m_list && event->type() == QEvent::Show) ||
            (watched == m_list->viewport() && event->type() == QEvent::Resize && m_list->isVisible());
        if (laidOut && stretch()) {
            m_list->removeEventFilter(this);
            m_list->viewport()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

  private:
    // True once the columns were stretched. The header's own stretch of its last section is
    // left out of the sum: the widths given are what counts.
    bool stretch() {
        const int available = m_list->viewport()->width();
        int total = 0;
        for (int w : m_widths)
            total += w;
        // Nothing happens while the widths sum to zero or already fill the viewport; the filter
        // stays and waits for a later resize.
        if (total <= 0 || total >= available) return false;
        int given = 0;
        for (std::size_t c = 0; c < m_widths.size(); ++c) {
            // Each column gets its share of the viewport and the last takes the rest, so rounding
            // leaves no gap. Example: widths 100 and 200 in 600 pixels give 200 and 400.
            const int width = c + 1 == m_widths.size() ? available - given : m_widths[c] * available / total;
            m_list->setColumnWidth(static_cast<int>(c), width);
            given += width;
        }
        return true;
    }

    QTreeView* m_list;
    std::vector<int> m_widths;
};

class BarHandle : public QSplitterHandle {
  public:
    using QSplitterHandle::QSplitterHandle;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        const QRect r = rect();
        p.fillRect(r, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Mid));
        if (orientation() == Qt::Horizontal) {
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.drawLine(r.topRight(), r.bottomRight());
        } else {
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.bottomLeft(), r.bottomRight());
        }
        // A grip of three dots in the middle.
        p.setPen(Qt::NoPen);
        p.setBrush(pal.color(QPalette::Dark));
        const QPoint c = r.center();
        for (int i = -1; i <= 1; ++i) {
            const QPoint at = orientation() == Qt::Horizontal ? c + QPoint(0, i * 6) : c + QPoint(i * 6, 0);
            p.drawEllipse(at, 1, 1);
        }
    }
};

} // namespace

void SetStretchedColumns(QTreeView* list, std::vector<int> widths) {
    new ColumnStretcher(list, std::move(widths));
}

VisibleSplitter::VisibleSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    // 105 twips make a 7 pixel handle; with collapsing off, no pane can be dragged to zero size.
    setHandleWidth(Twips(105));
    setChildrenCollapsible(false);
}

QSplitterHandle* VisibleSplitter::createHandle() {
    return new BarHandle(orientation(), this);
}

bool IsWebAddress(std::string_view url) {
    const std::string t = ToLowerAscii(TrimSpaces(url));
    return !t.empty() && t != "http://" && t != "https://" && t != "http:" && t != "https:";
}

QDialogButtonBox* ButtonBox(QWidget* parent, QPushButton* accept, QPushButton* reject) {
    auto* box = new QDialogButtonBox(parent);
    if (accept) {
        accept->setDefault(true);
        box->addButton(accept, QDialogButtonBox::AcceptRole);
    }
    if (reject) box->addButton(reject, QDialogButtonBox::RejectRole);
    return box;
}

} // namespace bw
