#pragma once
#include <QString>
#include <QWidget>

class QLabel;

namespace bw {

// Whether this process can show an embedded web view: the program was built with the web engine
// and the engine's helper program is there. The engine's sandbox refuses to start as root and
// takes the process down with it, so as root the engine is told to run without it before the
// first view is made.
bool WebViewAvailable();

// A web page inside a window: an embedded web view where one can be made. Where none can, it
// shows a link to the address, and the address opens in the system browser once the page is on
// screen, so a page the user never looks at opens nothing.
class WebPane : public QWidget {
    Q_OBJECT
  public:
    explicit WebPane(QWidget* parent = nullptr);

    // Shows the page at url; an address that names no page shows nothing.
    void load(const QString& url);
    QString url() const { return m_url; }
    // The embedded view, or nullptr when the link stands in for it.
    QWidget* view() const { return m_view; }

  signals:
    void loadProgress(int percent);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void openPending();

    QString m_url;
    QWidget* m_view = nullptr;
    QLabel* m_link = nullptr;
    bool m_browserPending = false;
};

} // namespace bw
