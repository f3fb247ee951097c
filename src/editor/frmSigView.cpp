/*
 * Shows one rule's text read-only in a modal dialog with an Exit button. Both widgets are placed
 * by hand in twips, without a layout. resizeEvent widens the text box with the window and keeps
 * Exit under its right edge. Both widgets are found again by the object names set in the
 * constructor.
 */
#include "editor/frmSigView.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "ui/UiUtil.h"

namespace bw {

namespace {
constexpr int kTextLeft = 120;    // twips
constexpr int kTextTop = 120;     // twips
constexpr int kTextHeight = 1800; // twips
constexpr int kMargin = 420;      // the box is the window's width less this, in twips
} // namespace

frmSigView::frmSigView(const std::string& ruleText, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSigView"));
    setWindowTitle(QStringLiteral("Signature"));
    setModal(true);
    auto* text = Named(new QPlainTextEdit(this), "txtSignature");
    text->setPlainText(Q(ruleText));
    text->setReadOnly(true);
    // The starting box width is the starting window width of 9000 twips less kMargin.
    text->setGeometry(Twips(kTextLeft), Twips(kTextTop), Twips(9000 - kMargin), Twips(kTextHeight));
    auto* exit = Named(new QPushButton(QStringLiteral("Exit"), this), "cmdExit");
    exit->setDefault(true);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    // The height leaves 720 twips under the box for the button row.
    resize(Twips(9000), Twips(kTextTop + kTextHeight + 720));
    // The window can shrink to 3000 twips wide but never below its starting height.
    setMinimumSize(Twips(3000), height());
    CenterOnScreen(this);
}

// The box follows the window's width; its height stays. Esc is the dialog's own reject.
void frmSigView::resizeEvent(QResizeEvent* event) {
    // Exit is positioned only here. The resize event sent when the dialog is first shown gives it
    // its first place.
    QDialog::resizeEvent(event);
    auto* text = findChild<QPlainTextEdit*>(QStringLiteral("txtSignature"));
    auto* exit = findChild<QPushButton*>(QStringLiteral("cmdExit"));
    // For a 9000-twip window the box is 8580 twips wide. Starting at 120, its right edge lands at
    // 8700, and Exit's right edge is lined up there, 120 twips below the box.
    const int w = width() - Twips(kMargin);
    text->setGeometry(Twips(kTextLeft), Twips(kTextTop), w, Twips(kTextHeight));
    const QSize b = exit->sizeHint();
    exit->setGeometry(Twips(kTextLeft) + w - b.width(), Twips(kTextTop + kTextHeight + 120), b.width(),
                      b.height());
}

} // namespace bw
