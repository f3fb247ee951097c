#include "update/frmMergeRules.h"

#include <chrono>

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringListModel>

#include "platform/Prompter.h"
#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"
#include "update/MergeEngine.h"

namespace bw {

namespace {

constexpr const char* kDefaultCaption = "Found New Rules";

// The list keeps these margins (twips) as the window is resized; the buttons sit in the strip
// below it.
constexpr int kSideMargin = 150;
constexpr int kBottomMargin = 850;

} // namespace

frmMergeRules::frmMergeRules(App& app, const std::string& caption, QWidget* parent)
    : QDialog(parent), saveDir(app.dataDir), m_app(app) {
    setObjectName(QStringLiteral("frmMergeRules"));
    setWindowTitle(Q(caption));
    setModal(true);

    QStringList lines;
    lines.reserve(static_cast<qsizetype>(app.MergeReport.size()));
    for (const auto& l : app.MergeReport)
        lines.push_back(Q(l));
    m_lines = new QStringListModel(lines, this);
    m_list = Named(new QListView(this), "lstRules");
    m_list->setModel(m_lines);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    m_cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    m_cmdOK->setDefault(true);
    m_cmdSave = Named(new QPushButton(QStringLiteral("Save"), this), "cmdSave");
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cmdSave, &QPushButton::clicked, this, &frmMergeRules::cmdSave_Click);

    setMinimumSize(Twips(4500), Twips(3000));
    resize(Twips(10500), Twips(6600));
}

void frmMergeRules::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    const int w = width(), h = height();
    const int side = Twips(kSideMargin), strip = Twips(kBottomMargin);
    m_list->setGeometry(side, side, w - 2 * side, h - strip - side);
    const QSize b = m_cmdOK->sizeHint().expandedTo(QSize(Twips(1200), 0));
    const int top = h - strip + (strip - b.height()) / 2;
    m_cmdSave->setGeometry(w - side - b.width(), top, b.width(), b.height());
    m_cmdOK->setGeometry(w - side - 2 * b.width() - Twips(120), top, b.width(), b.height());
}

void frmMergeRules::cmdSave_Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string error;
    const std::string path = SaveMergeReport(m_app, saveDir, std::chrono::system_clock::now(), &error);
    QApplication::restoreOverrideCursor();
    if (path.empty()) {
        m_app.log.error("Could not save the new rules report: " + error);
        if (m_app.platform.prompter)
            m_app.platform.prompter->message("Could not save the new rules report: " + error,
                                             windowTitle().toStdString(), MsgIcon::Critical, MsgButtons::OK);
        return;
    }
    m_app.log.info("Saved the new rules report to " + path);
}

void ShowMergeReport(App& app, const std::string& caption, QWidget* parent) {
    frmMergeRules dlg(app, caption, parent);
    dlg.exec();
}

void ShowMergeReport(App& app, QWidget* parent) {
    ShowMergeReport(app, kDefaultCaption, parent);
}

} // namespace bw
