#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QIcon>

#include "app/App.h"
#include "app/SettingsIO.h"
#include "app/Version.h"
#include "app/frmMain.h"
#include "platform/CurlFtpClient.h"
#include "platform/CurlHttpClient.h"
#include "platform/DataPaths.h"
#include "platform/IniSettingsStore.h"
#include "platform/LibArchive.h"
#include "platform/PosixProcessRunner.h"
#include "platform/Re2PatternSet.h"
#include "platform/SyslogSystemLog.h"
#include "platform/SystemResolver.h"
#include "ui/QtPrompter.h"

namespace {

std::unique_ptr<bw::FtpClient> MakeFtp() {
    return std::make_unique<bw::CurlFtpClient>();
}

// The icon set installed beside the data folder (share/icons/hicolor, also in a build tree),
// else the desktop theme's.
QIcon ProgramIcon(const std::string& installDataDir) {
    namespace fs = std::filesystem;
    const fs::path hicolor = fs::path(installDataDir).parent_path() / "icons" / "hicolor";
    QIcon icon;
    std::error_code ec;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string px = std::to_string(size);
        const fs::path png = hicolor / (px + "x" + px) / "apps" / "brackwell.png";
        if (fs::is_regular_file(png, ec))
            icon.addFile(QString::fromStdString(png.string()), QSize(size, size));
    }
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("brackwell")) : icon;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << bw::kVersionText << "\n";
            return 0;
        }
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(bw::kAppName));

    const bw::DataPaths paths = bw::DataPaths::FromEnvironment();
    std::string error;
    if (!paths.PrepareDataDir(&error)) std::cerr << "brackwell: " << error << "\n";
    QApplication::setWindowIcon(ProgramIcon(paths.installDataDir));
    // Matches the installed org.brackwell.Brackwell.desktop, which names the icon to desktops that ask.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brackwell.Brackwell"));

    // The services live as long as the window; App only borrows them.
    bw::IniSettingsStore store(paths.settingsFile);
    bw::SyslogSystemLog systemLog;
    bw::CurlHttpClient http;
    bw::LibArchive archive;
    bw::PosixProcessRunner processes;
    bw::SystemResolver resolver;
    bw::QtPrompter prompter;

    bw::App app;
    app.platform.prompter = &prompter;
    app.platform.store = &store;
    app.platform.systemLog = &systemLog;
    app.platform.http = &http;
    app.platform.archive = &archive;
    app.platform.processes = &processes;
    app.platform.resolver = &resolver;
    app.platform.makeFtp = &MakeFtp;
    app.platform.makePatternSet = &bw::MakeRe2PatternSet;
    app.dataDir = paths.dataDir;
    app.cacheDir = paths.cacheDir;
    app.installDataDir = paths.installDataDir;
    app.attachLog();
    processes.timeLimit = [&app](const std::vector<std::string>& command) {
        return bw::OutsideProgramTimeLimit(app.settings, command);
    };

    // Start-up: the settings first (they place the window and may ask the first-run question),
    // then the window's own steps.
    try {
        bw::GetSettings(app);
    } catch (...) {
        std::cerr << "brackwell: the settings could not be read; starting with the defaults\n";
    }
    bw::frmMain window(app);
    prompter.setParent(&window);
    window.startUp();
    window.show();
    const int rc = QApplication::exec();
    // The window's shutdown closes the editor, whose save may mark sensors "Updated" and add log
    // entries, and whose placement is known only then: the settings and the log are stored again
    // once everything has closed. The window is still there for its placement.
    try {
        bw::SaveSettings(app);
        app.log.SaveLogFile(app.logFilePath());
    } catch (...) {
        std::cerr << "brackwell: the settings could not be saved at exit\n";
    }
    prompter.setParent(nullptr);
    return rc;
}
