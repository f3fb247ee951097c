/*
 * Shows a page either in an embedded web engine view, made once and reused, or, where the engine
 * cannot run, as a link label plus an opening in the system browser. load picks between them on
 * each call; the browser opening waits in m_browserPending until the pane is visible, and
 * showEvent or a load on a visible pane carries it out.
 */
#include "ui/WebPane.h"

#include <unistd.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QUrl>
#include <QVBoxLayout>
#ifdef BRACKWELL_WEBENGINE
#include <QWebEngineView>
#endif

#include "ui/UiUtil.h"

namespace bw {

bool WebViewAvailable() {
#ifdef BRACKWELL_WEBENGINE
    // Every page is drawn by the engine's helper program; without it a view shows nothing.
    const QString helper = qEnvironmentVariableIsSet("QTWEBENGINEPROCESS_PATH")
                               ? qEnvironmentVariable("QTWEBENGINEPROCESS_PATH")
                               : QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                     QStringLiteral("/QtWebEngineProcess");
    // A helper that is missing or not executable makes the pane fall back to the link.
    if (!QFileInfo(helper).isExecutable()) return false;
    // Read by the engine when its first view is made, so setting it here is in time.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
#else
    return false;
#endif
}

WebPane::WebPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WebPane"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
}

void WebPane::load(const QString& url) {
    // An address that names no page is stored as empty, which shows about:blank in the view and an
    // empty label in the fallback.
    m_url = IsWebAddress(S(url)) ? url : QString();
#ifdef BRACKWELL_WEBENGINE
    if (WebViewAvailable()) {
        auto* view = qobject_cast<QWebEngineView*>(m_view);
        if (!view) {
            view = new QWebEngineView(this);
            m_view = view;
            layout()->addWidget(view);
            connect(view, &QWebEngineView::loadProgress, this, &WebPane::loadProgress);
        }
        view->setUrl(QUrl(m_url.isEmpty() ? QStringLiteral("about:blank") : m_url));
        return;
    }
#endif
    if (!m_link) {
        m_link = Named(new QLabel(this), "lblWebLink");
        m_link->setAlignment(Qt::AlignCenter);
        m_link->setTextFormat(Qt::RichText);
        connect(m_link, &QLabel::linkActivated, this,
                [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
        layout()->addWidget(m_link);
    }
    m_link->setText(m_url.isEmpty() ? QString()
                                    : QStringLiteral("<a href=\"%1\">%1</a>").arg(m_url.toHtmlEscaped()));
    m_browserPending = !m_url.isEmpty();
    if (isVisible()) openPending();
}

void WebPane::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    openPending();
}

void WebPane::openPending() {
    if (!m_browserPending) return;
    // The flag is cleared before opening, so each pending address opens once however often the
    // pane is shown again.
    m_browserPending = false;
    QDesktopServices::openUrl(QUrl(m_url));
}

} // namespace bw
