#include <cstring>
#include <iostream>
#include <memory>

#include <QApplication>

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
#include "platform/SyslogSystemLog.h"
#include "platform/SystemResolver.h"
#include "ui/QtPrompter.h"

namespace {

std::unique_ptr<bw::FtpClient> MakeFtp() {
    return std::make_unique<bw::CurlFtpClient>();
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
    app.dataDir = paths.dataDir;
    app.installDataDir = paths.installDataDir;
    app.attachLog();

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
