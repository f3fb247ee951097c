/*
 * Shows a small always-on-top tool window, opened without taking focus, with a large title, a step
 * label, the version text and a progress bar over 1 to 100. Callers advance it with setStep while
 * a policy loads.
 */
#include "rules/frmLoadPE.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/Version.h"
#include "ui/UiUtil.h"

namespace bw {

frmLoadPE::frmLoadPE(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmLoadPE"));
    setWindowTitle(QStringLiteral("Loading...."));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* lay = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Loading Policy Editor"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title);
    m_lblLoad = new QLabel(this);
    m_lblLoad->setObjectName(QStringLiteral("lblLoad"));
    lay->addWidget(m_lblLoad);
    auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
    version->setObjectName(QStringLiteral("Label2"));
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(version);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("PBar"));
    m_bar->setRange(1, 100);
    m_bar->setValue(1);
    m_bar->setTextVisible(false);
    lay->addWidget(m_bar);
    resize(Twips(5000), sizeHint().height());
    setFixedSize(size());
    CenterOnScreen(this);
}

void frmLoadPE::setStep(const QString& text, int value) {
    m_lblLoad->setText(text);
    // Values are clamped to the bar's range, so 0 shows as 1 and 150 as 100.
    m_bar->setValue(std::clamp(value, 1, 100));
    // Pending events other than user input are processed so the new text and value paint during a
    // long load, without clicks or keys being handled mid-load.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace bw
