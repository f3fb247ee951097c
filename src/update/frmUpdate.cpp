/*
 * Builds the modal progress dialog, lets the caller's work function report its steps through
 * setStep, and runs that work once, right after the first show, closing the dialog when the work
 * returns.
 */
#include "update/frmUpdate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/UiUtil.h"

namespace bw {

frmUpdate::frmUpdate(const QString& policyName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Updating Policy: ") + policyName);
    setModal(true);
    // The title bar has no close buttons, which leaves Cancel as the dialog's own control for
    // asking the work to stop.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* lay = new QVBoxLayout(this);
    m_label = new QLabel(QStringLiteral("Update Policy"), this);
    m_label->setObjectName(QStringLiteral("lblUpdate"));
    lay->addWidget(m_label);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("PBar"));
    m_bar->setRange(1, 100);
    m_bar->setValue(1);
    m_bar->setTextVisible(false);
    lay->addWidget(m_bar);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* row = ButtonBox(this, nullptr, cancel);
    lay->addWidget(row);
    connect(cancel, &QPushButton::clicked, this, &frmUpdate::cmdCancel_Click);
    resize(Twips(5400), sizeHint().height());
    setFixedSize(size());
    CenterOnScreen(this);
}

void frmUpdate::setStep(const QString& text, int position) {
    m_label->setText(text);
    m_bar->setValue(std::clamp(position, 1, 100));
    // Lets the label and bar repaint, and lets a Cancel click set the flag, while the work runs on
    // this same thread.
    QApplication::processEvents();
}

void frmUpdate::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_started) return;
    m_started = true;
    // The zero-delay timer lets the show finish first; accept closes the dialog whether the work
    // finished, was cancelled or was never set.
    QTimer::singleShot(0, this, [this] {
        if (work) work(*this);
        accept();
    });
}

} // namespace bw
