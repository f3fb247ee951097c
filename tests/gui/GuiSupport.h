#pragma once
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/App.h"
#include "platform/IniSettingsStore.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace bw::test {

// An App over a settings file in a temporary folder, with a scripted prompter.
struct GuiFixture {
    TempDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<IniSettingsStore> store;
    App app;

    GuiFixture();
    // Writes the settings file and loads it with GetSettings.
    void load(const std::string& ini);
    std::string settingsFile() const { return dir.file("Brackwell.ini"); }
};

// Runs f on the modal dialog that the next call opens, then closes that dialog if f left it open.
// The dialog is looked up by type once the event loop runs; a missing dialog fails the test.
template <typename Dialog> void WhenModal(std::function<void(Dialog&)> f) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [f, tries, poll] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            f(*d);
            if (d->isVisible()) d->reject();
            return;
        }
        if (++*tries > 200) {
            ADD_FAILURE() << "no modal dialog appeared";
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

// Takes every address the program hands to the system browser (http and https) for as long as
// it lives, so that no browser starts.
class BrowserSink : public QObject {
    Q_OBJECT
  public:
    BrowserSink();
    ~BrowserSink() override;
    QStringList opened;

  public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

template <typename W> W* Find(QObject* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << "no control named " << name;
    return w;
}

} // namespace bw::test
