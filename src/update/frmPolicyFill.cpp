/*
 * Runs a fill or reset job on a worker thread behind a modal progress window. run starts the
 * thread and enters exec; the thread's finished signal accepts the window. The job reports steps
 * through FillProgress.step, which posts them to the window's thread. "Cancel" or Escape sets the
 * m_cancel flag that the job reads through FillProgress.cancel.
 */
#include "update/frmPolicyFill.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "ui/UiUtil.h"

namespace bw {

frmPolicyFill::frmPolicyFill(const FillJob& job, QWidget* parent) : QDialog(parent), m_job(job) {
    setObjectName(QStringLiteral("frmPolicyFill"));
    setWindowTitle((job.reset ? QStringLiteral("Resetting Policy ") : QStringLiteral("Filling Policy ")) +
                   Q(job.policyName));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    m_label = Named(new QLabel(QStringLiteral("Starting"), this), "lblStep");
    m_bar = Named(new QProgressBar(this), "pbar");
    m_bar->setRange(0, 100);
    lay->addWidget(m_label);
    lay->addWidget(m_bar);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, nullptr, cancel);
    lay->addWidget(row);
    connect(cancel, &QPushButton::clicked, this, &frmPolicyFill::cmdCancel_Click);
    resize(Twips(5200), sizeHint().height());
}

frmPolicyFill::~frmPolicyFill() = default;

void frmPolicyFill::cmdCancel_Click() {
    m_cancel = true;
    m_label->setText(QStringLiteral("Canceling"));
}

FillOutcome frmPolicyFill::run() {
    FillProgress pr;
    pr.cancel = &m_cancel;
    // step runs on the worker thread. invokeMethod with this as context queues the update to the
    // window's thread. The text is converted before queuing, so the reference does not outlive the
    // call.
    pr.step = [this](const std::string& text, int percent) {
        QMetaObject::invokeMethod(this, [this, t = Q(text), percent] {
            m_label->setText(t);
            m_bar->setValue(percent);
        });
    };
    // The worker writes m_outcome, and run reads it only after wait.
    QThread* worker = QThread::create([this, pr] { m_outcome = RunFill(m_job, pr); });
    // Queued to this thread, so it is seen only once the window's own loop runs.
    connect(worker, &QThread::finished, this, &QDialog::accept);
    worker->start();
    exec();
    // The thread must have finished before it is deleted; wait ensures this even after exec has
    // returned.
    worker->wait();
    delete worker;
    return m_outcome;
}

// Each call builds a new progress window on the stack, parented to parent.
FillRunner FillWithProgress(QWidget* parent) {
    return [parent](const FillJob& job) {
        frmPolicyFill dlg(job, parent);
        return dlg.run();
    };
}

} // namespace bw
