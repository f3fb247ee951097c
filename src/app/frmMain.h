#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "app/App.h"
#include "app/VersionCheck.h"
#include "deploy/Upload.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSortFilterProxyModel;
class QSystemTrayIcon;
class QThread;
class QTabWidget;
class QTreeView;

namespace bw {

class SensorListModel;
class PolicyListModel;
class LogListModel;
class WebPane;

// The program's home: the sensor, policy and log lists, the events page and every menu.
class frmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit frmMain(App& app, QWidget* parent = nullptr);
    ~frmMain() override;

    // The start-up steps that follow GetSettings: lists, log file, status bar, system log source,
    // version check, events page, first tab.
    void startUp();
    // Saves, writes the log file, closes the other windows and removes the tray icon.
    void shutDown();

    void Fill_Sensor();
    void Fill_Policy();

    // Record positions of the selected rows (in row order), and of the current row (-1 when none).
    std::vector<int> selectedSensors() const;
    std::vector<int> selectedPolicies() const;
    int selectedSensor() const;
    int selectedPolicy() const;

    // The "Sensor" or "Policy" menu made ready as a list's pop-up: hit tells whether the click
    // landed on a row. restorePopup() shows the hidden items again.
    QMenu* preparePopup(QTreeView* list, bool hit);
    void restorePopup();

    QTabWidget* tabs() const { return m_tabs; }
    QAction* action(const QString& objectName) const;
    QMenu* sensorMenu() const { return m_mnuSensor; }
    QMenu* policyMenu() const { return m_mnuPolicy; }
    // After the settings changed: brings the events tab back as "Acid" when it was removed for an
    // empty console address, or removes it when the address is gone.
    void addAcidTab();
    // Where the help pages are read from.
    QString helpDir() const;

    // The maker's addresses (product page, web site) and the Snort rule-writing guide; the version
    // file's address is a setting.
    MakerSite m_site;
    QString m_snortHelpUrl;

    // Fetches the version file off the GUI thread and reports on it when the answer is in.
    void runVersionCheck(bool silent);
    bool versionCheckRunning() const { return m_versionThread != nullptr; }
    // An upload, download, restart or test is running on the worker thread.
    bool transferRunning() const { return m_transfer != nullptr; }

  public slots:
    void mnuSave_Click();
    void mnuExit_Click();
    void mnuAddPolicy_Click();
    void mnuEditPolicy_Click();
    void mnuCopyPolicy_Click();
    void mnuOpenPolicy_Click();
    void mnuResetPolicy_Click();
    void mnuRemovePolicy_Click();
    void mnuQuickUpdate_Click();
    void mnuAddRule_Click();
    void mnuTestPolicy_Click();
    void mnuRestart_Click();
    void startDownload();
    void mnuAddSensor_Click();
    void mnuEditSensor_Click();
    void mnuRemoveSensor_Click();
    void mnuChangePass_Click();
    void mnuSettings_Click();
    void mnuSelectAll_Click();
    void mnuContents_Click();
    void mnuCheckVersion_Click();
    void mnuAbout_Click();
    void mnuOpenBrackwell_Click();
    void TabStrip1_Click(int index);
    void lvSensors_ColumnClick(int column);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key = {});
    QAction* addSeparator(QMenu* menu, const QString& name);
    void buildMenus();
    void buildLists();
    void buildStatusBar();
    void showPopup(QTreeView* list, const QPoint& pos);
    void navigateEvents();
    void openUrl(const std::string& url);
    void removeTrayIcon();
    void startUpload(UploadSet set);
    // Runs work on the worker thread (one at a time), then apply and the common end on this one.
    void startWorker(std::function<void()> work, std::function<void()> apply);
    // Status messages from the worker, shown on this thread.
    std::function<void(const std::string&)> statusFromWorker();
    void transferEnded();
    // SaveSettings with the current placement of the window.
    void saveSettings();

    App& m_app;
    QTabWidget* m_tabs = nullptr;
    QTreeView* m_lvSensors = nullptr;
    QTreeView* m_lvPolicy = nullptr;
    QTreeView* m_lvLogging = nullptr;
    QWidget* m_eventsPage = nullptr;
    WebPane* m_web = nullptr;
    SensorListModel* m_sensorModel = nullptr;
    QSortFilterProxyModel* m_sensorProxy = nullptr;
    PolicyListModel* m_policyModel = nullptr;
    LogListModel* m_logModel = nullptr;
    QLabel* m_panel1 = nullptr;
    QLabel* m_panel3 = nullptr;
    QProgressBar* m_pbar = nullptr;
    QMenu* m_mnuFile = nullptr;
    QMenu* m_mnuPolicy = nullptr;
    QMenu* m_mnuSensor = nullptr;
    QMenu* m_mnuOptions = nullptr;
    QMenu* m_mnuHelp = nullptr;
    QMenu* m_mnuSystray = nullptr;
    QMenu* m_mnuConnect = nullptr;
    // The menus shown only while their tab is: the menu and the tab's caption.
    std::vector<std::pair<QMenu*, QString>> m_tabMenus;
    std::map<QString, QAction*> m_actions;
    std::vector<QAction*> m_hiddenForPopup;
    QSystemTrayIcon* m_tray = nullptr;
    QThread* m_versionThread = nullptr;
    // The upload, download, restart or test running on a worker thread, and its cancel request.
    QThread* m_transfer = nullptr;
    std::atomic<bool> m_cancelTransfer{false};
    QPointer<QWidget> m_editor;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_eventsNavigated = false;
    bool m_shutDown = false;
};

} // namespace bw
