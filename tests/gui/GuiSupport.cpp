#include "GuiSupport.h"

#include <cstdlib>

#include <QDesktopServices>

#include <gtest/gtest.h>

#include "app/SettingsIO.h"

namespace bw::test {

namespace {

// One QApplication for the whole test program, on the offscreen platform unless told otherwise.
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_gui";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

  private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

GuiFixture::GuiFixture() {
    app.platform.prompter = &prompter;
    app.dataDir = dir.str();
    app.cacheDir = dir.file("cache");
    app.installDataDir = dir.str();
    app.attachLog();
    // Stamp log entries with a fixed clock so that nothing depends on the hour.
    app.log.clock = [] { return std::pair<std::string, std::string>{"01/02/26", "03:04 PM"}; };
}

BrowserSink::BrowserSink() {
    for (const char* scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

BrowserSink::~BrowserSink() {
    for (const char* scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void GuiFixture::load(const std::string& ini) {
    WriteFile(settingsFile(), ini);
    store = std::make_unique<IniSettingsStore>(settingsFile());
    app.platform.store = store.get();
    GetSettings(app);
}

} // namespace bw::test
