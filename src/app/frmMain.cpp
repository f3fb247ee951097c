/*
 * Main window: record lists and a web page in tabs, menus built from one table, and a status bar
 * with a progress bar. The constructor builds the widgets and ties the App's log and
 * window-snapshot callbacks to them; startUp, a separate call, fills the lists, and the destructor
 * unhooks those callbacks before anything is freed. Commands act on the selected rows, read back
 * as record positions. Tests, restarts, uploads and downloads run one at a time on m_transfer
 * using copies of the records, and their results are applied on this thread once it finishes; the
 * version check has a thread of its own.
 */
#include "app/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "app/SettingsIO.h"
#include "app/VersionCheck.h"
#include "app/frmAbout.h"
#include "app/frmSettings.h"
#include "deploy/Download.h"
#include "deploy/Restart.h"
#include "deploy/SensorOps.h"
#include "deploy/TestPolicy.h"
#include "deploy/Upload.h"
#include "deploy/frmAddSensor.h"
#include "deploy/frmChangePass.h"
#include "editor/BatchAdd.h"
#include "editor/frmBatchAdd.h"
#include "editor/frmPVE.h"
#include "platform/HttpClient.h"
#include "platform/Prompter.h"
#include "rules/PolicyIO.h"
#include "ui/ListModels.h"
#include "ui/UiUtil.h"
#include "ui/WebPane.h"
#include "update/ChangeSet.h"
#include "update/PolicyLifecycle.h"
#include "update/UpdateWorkflow.h"
#include "update/frmCompare.h"
#include "update/frmHistory.h"
#include "update/frmMergeRules.h"
#include "update/frmPolicyCopy.h"
#include "update/frmPolicyNew.h"
#include "update/frmResetPolicy.h"
#include "update/frmUpdate.h"

namespace bw {

namespace {

// Used as both the window title and the first text of the status panel.
const QString kCaption = QStringLiteral("Trevant - Brackwell");

// A flat list whose right-click raises customContextMenuRequested, which buildLists connects to
// showPopup.
QTreeView* MakeList(QWidget* parent, const QString& name) {
    auto* v = new QTreeView(parent);
    v->setObjectName(name);
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setAllColumnsShowFocus(true);
    v->setItemsExpandable(false);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    return v;
}

} // namespace

// buildMenus must come before buildLists and the tab handling, since both look up actions and tab
// menus that it fills.
frmMain::frmMain(App& app, QWidget* parent) : QMainWindow(parent), m_app(app) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kCaption);
    // The program's own icon comes from the application (main); a window made without it
    // still needs one for the tray.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    m_snortHelpUrl = QStringLiteral("https://www.snort.org/writing_snort_rules.htm");
    buildMenus();
    buildLists();
    buildStatusBar();
    // Trailing CR and LF are stripped so the one-line panel shows none; "Done\r\n" shows as
    // "Done".
    m_app.log.onStatus = [this](const std::string& text) {
        std::string t = text;
        while (!t.empty() && (t.back() == '\r' || t.back() == '\n'))
            t.pop_back();
        m_panel1->setText(Q(t));
    };
    m_app.log.onEntry = [this](const LogEntry&) { m_logModel->entriesAdded(); };
    // Each coordinate is multiplied by 15, the inverse of the division by 15 used when the stored
    // placement is applied below.
    m_app.windowSnapshot = [this] {
        WindowSnapshot w;
        const Qt::WindowStates st = windowState();
        // A window that is both minimized and maximized counts as minimized.
        w.state = (st & Qt::WindowMinimized)   ? WindowState::Minimized
                  : (st & Qt::WindowMaximized) ? WindowState::Maximized
                                               : WindowState::Normal;
        // A window hidden in the tray counts as minimized: its placement is not kept.
        if (!isVisible() && m_tray) w.state = WindowState::Minimized;
        const QRect g = geometry();
        // The brace order here is height, x, y, width.
        w.main = {g.height() * 15.0, g.x() * 15.0, g.y() * 15.0, g.width() * 15.0};
        w.editor = m_app.settings.peSize;
        return w;
    };
    // The built-in placement is the original program's strip of 736 x 229 pixels: it counts as
    // none, like a placement that was never stored.
    const WindowPlacement& pm = m_app.settings.pmSize;
    // A stored width of 11040 gives 736 pixels; a zero size, or one equal to the default
    // AppSettings placement, is placed as on a first start.
    if (pm.Width > 0 && pm.Height > 0 && !(pm == AppSettings{}.pmSize))
        setGeometry(static_cast<int>(pm.Left / 15), static_cast<int>(pm.Top / 15),
                    static_cast<int>(pm.Width / 15), static_cast<int>(pm.Height / 15));
    else
        PlaceOnFirstStart(this);
}

frmMain::~frmMain() {
    // Cleared first, so that log output and snapshots during teardown never reach the widgets
    // being freed.
    m_app.log.onStatus = nullptr;
    m_app.log.onEntry = nullptr;
    m_app.windowSnapshot = nullptr;
    if (m_transfer) {
        // Asks the worker to stop; its finished handler is then cut off, so no result is applied
        // to a window being destroyed, and wait blocks until the worker returns.
        m_cancelTransfer = true;
        m_transfer->disconnect(this);
        m_transfer->wait();
        delete m_transfer;
    }
    if (m_versionThread) {
        // The version fetch has no cancel; destruction waits for the request to end.
        m_versionThread->disconnect(this);
        m_versionThread->wait();
        delete m_versionThread;
    }
    if (m_editor) {
        // Disconnected first so that the editor's destroyed handler does not refill lists during
        // teardown.
        m_editor->disconnect(this);
        delete m_editor.data();
    }
}

QAction* frmMain::addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    // A shortcut of this window only: the policy editor and its search windows have their own.
    if (!key.isEmpty()) a->setShortcut(key);
    // Recorded by object name so that action() can find it; a repeated name replaces the earlier
    // entry.
    m_actions[name] = a;
    return a;
}

QAction* frmMain::addSeparator(QMenu* menu, const QString& name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(name);
    m_actions[name] = a;
    return a;
}

QAction* frmMain::action(const QString& objectName) const {
    auto it = m_actions.find(objectName);
    // Unknown names give nullptr; callers that dereference directly depend on buildMenus having
    // made that item.
    return it == m_actions.end() ? nullptr : it->second;
}

namespace {
// These strings are both the tab captions and the menus' tab keys, so TabStrip1_Click can match a
// menu to a tab by caption.
constexpr const char* kSensorManagerTab = "Sensor Manager";
constexpr const char* kPolicyManagerTab = "Policy Manager";
} // namespace

void frmMain::buildMenus() {
    // One row per command: object name, caption (none for a separator), shortcut, handler.
    using Run = void (*)(frmMain&);
    // A row with only a name is a separator.
    struct Row {
        const char* name;
        const char* caption = nullptr;
        // A combined value of zero means no shortcut.
        QKeyCombination key = QKeyCombination::fromCombined(0);
        Run run = nullptr;
    };
    // One row per menu: where it is kept, its object name and title, the tab it belongs to (none:
    // every tab), and its commands.
    struct Menu {
        // A pointer to member, so the loop can store each new menu in its own field.
        QMenu* frmMain::*menu;
        const char* name;
        const char* title;
        const char* tab;
        std::vector<Row> rows;
    };
    const auto ctrl = [](Qt::Key k) { return QKeyCombination(Qt::CTRL, k); };
    const std::vector<Menu> menus = {
        {&frmMain::m_mnuFile,
         "mnuFile",
         "&File",
         nullptr,
         {{"mnuSave", "Save", {}, [](frmMain& w) { w.mnuSave_Click(); }},
          {"mnuExit", "Exit", ctrl(Qt::Key_Q), [](frmMain& w) { w.mnuExit_Click(); }}}},
        {&frmMain::m_mnuPolicy,
         "mnuPolicy",
         "&Policy",
         kPolicyManagerTab,
         {{"mnuAddPolicy", "Add Policy", {}, [](frmMain& w) { w.mnuAddPolicy_Click(); }},
          {"mnuEditPolicy", "Edit Policy Settings", {}, [](frmMain& w) { w.mnuEditPolicy_Click(); }},
          {"mnuCopyPolicy", "Copy Policy", {}, [](frmMain& w) { w.mnuCopyPolicy_Click(); }},
          {"mnuPolicySep1"},
          {"mnuOpenPolicy", "Open in Policy Editor", ctrl(Qt::Key_O),
           [](frmMain& w) { w.mnuOpenPolicy_Click(); }},
          {"mnuResetPolicy", "Reset Policy", {}, [](frmMain& w) { w.mnuResetPolicy_Click(); }},
          {"mnuPolicyHistory",
           "Policy History...",
           {},
           [](frmMain& w) {
               // A history or comparison dialog opens only while a policy is selected.
               if (const int pos = w.selectedPolicy(); pos >= 0) frmHistory(w.m_app, pos, &w).exec();
           }},
          {"mnuComparePolicy",
           "Compare with...",
           {},
           [](frmMain& w) {
               if (const int pos = w.selectedPolicy(); pos >= 0) frmCompare(w.m_app, pos, &w).exec();
           }},
          {"mnuRemovePolicy", "Remove Policy", {}, [](frmMain& w) { w.mnuRemovePolicy_Click(); }},
          {"mnuPolicySep2"},
          {"mnuAddRule", "Add Rule to Selected Policies", {}, [](frmMain& w) { w.mnuAddRule_Click(); }},
          {"mnuQuickUpdate",
           "Quick Update Selected Policies",
           {},
           [](frmMain& w) { w.mnuQuickUpdate_Click(); }},
          {"mnuViewPolicy",
           "View Policy in Notepad",
           {},
           [](frmMain& w) { ViewPolicyInNotepad(w.m_app, w.selectedPolicy()); }},
          {"mnuTestPolicy", "Test Policy", ctrl(Qt::Key_T), [](frmMain& w) { w.mnuTestPolicy_Click(); }}}},
        {&frmMain::m_mnuSensor,
         "mnuSensor",
         "S&ensor",
         kSensorManagerTab,
         {{"mnuAddSensor", "Add Sensor", {}, [](frmMain& w) { w.mnuAddSensor_Click(); }},
          {"mnuEditSensor", "Edit Sensor", {}, [](frmMain& w) { w.mnuEditSensor_Click(); }},
          {"mnuRemoveSensor", "Remove Sensor", {}, [](frmMain& w) { w.mnuRemoveSensor_Click(); }},
          {"mnuChangePass", "Change Password", {}, [](frmMain& w) { w.mnuChangePass_Click(); }},
          {"mnuSensorSep1"},
          {"mnuRestart", "Restart Selected Sensors", ctrl(Qt::Key_R),
           [](frmMain& w) { w.mnuRestart_Click(); }},
          {"mnuUpload", "Upload Policy to Sensor", ctrl(Qt::Key_P),
           [](frmMain& w) { w.startUpload(UploadSet::Selected); }},
          {"mnuCancelUpload", "Cancel Upload to Server", {}, [](frmMain& w) { w.m_cancelTransfer = true; }},
          {"mnuUploadEnabled", "Upload Enabled Policies to Sensors", ctrl(Qt::Key_E),
           [](frmMain& w) { w.startUpload(UploadSet::Enabled); }},
          {"mnuUploadUpdated", "Upload Updated Policies to Sensors", ctrl(Qt::Key_U),
           [](frmMain& w) { w.startUpload(UploadSet::Updated); }},
          {"mnuSensorSep2"},
          {"mnuCancelDownload",
           "Cancel Download from Sensor",
           {},
           [](frmMain& w) { w.m_cancelTransfer = true; }},
          {"mnuDownload", "Download Policy from Sensor", ctrl(Qt::Key_D),
           [](frmMain& w) { w.startDownload(); }}}},
        {&frmMain::m_mnuOptions,
         "mnuOptions",
         "&Options",
         nullptr,
         {{"mnuSettings", "Settings", ctrl(Qt::Key_S), [](frmMain& w) { w.mnuSettings_Click(); }},
          {"mnuSelectAll", "Select All", ctrl(Qt::Key_A), [](frmMain& w) { w.mnuSelectAll_Click(); }}}},
        {&frmMain::m_mnuHelp,
         "mnuHelp",
         "&Help",
         nullptr,
         {{"mnuContents", "Contents", {}, [](frmMain& w) { w.mnuContents_Click(); }},
          {"mnuSnortHelp", "Snort Official Help", {}, [](frmMain& w) { w.openUrl(S(w.m_snortHelpUrl)); }},
          {"mnuHelpSep1"},
          {"mnuWebsite", "Trevant Website", {}, [](frmMain& w) { w.openUrl(w.m_site.website); }},
          {"mnuCheckVersion", "Check for New Version", {}, [](frmMain& w) { w.mnuCheckVersion_Click(); }},
          {"mnuAbout", "About", {}, [](frmMain& w) { w.mnuAbout_Click(); }}}},
        // The tray's pop-up; never part of the menu bar.
        {&frmMain::m_mnuSystray,
         "mnuSystray",
         "Systray",
         nullptr,
         {{"mnuOpenBrackwell", "Open Brackwell", {}, [](frmMain& w) { w.mnuOpenBrackwell_Click(); }},
          {"mnuSystraySep1"},
          {"mnuClose", "Close", {}, [](frmMain& w) { w.mnuExit_Click(); }}}},
    };

    QMenuBar* bar = menuBar();
    for (const Menu& m : menus) {
        // The tray menu gets the window as its parent and is never added to the bar; changeEvent
        // hands it to the tray icon.
        QMenu* menu = m.menu == &frmMain::m_mnuSystray ? new QMenu(QString::fromLatin1(m.title), this)
                                                       : bar->addMenu(QString::fromLatin1(m.title));
        menu->setObjectName(QString::fromLatin1(m.name));
        this->*m.menu = menu;
        // Menus tied to a tab are later shown only while that tab is current.
        if (m.tab) m_tabMenus.push_back({menu, QString::fromLatin1(m.tab)});
        for (const Row& r : m.rows) {
            if (!r.caption) {
                addSeparator(menu, QString::fromLatin1(r.name));
                continue;
            }
            const QKeySequence key = r.key.toCombined() ? QKeySequence(r.key) : QKeySequence();
            QAction* a = addItem(menu, QString::fromLatin1(r.name), QString::fromLatin1(r.caption), key);
            const Run run = r.run;
            // run is a function pointer converted from a captureless lambda, so copying it into
            // the slot is cheap.
            connect(a, &QAction::triggered, this, [this, run] { run(*this); });
        }
    }

    // The external clients are a submenu of the sensor menu, after its commands.
    m_mnuConnect = m_mnuSensor->addMenu(QStringLiteral("Connect with External App"));
    m_mnuConnect->setObjectName(QStringLiteral("mnuConnectMenu"));
    m_mnuConnect->menuAction()->setObjectName(QStringLiteral("mnuConnect"));
    // Registering the submenu's own action as "mnuConnect" lets preparePopup hide the whole
    // submenu by name.
    m_actions[QStringLiteral("mnuConnect")] = m_mnuConnect->menuAction();
    const std::pair<const char*, ExternalApp> clients[] = {{"Putty SSH Client", ExternalApp::Putty},
                                                           {"SecureCRT", ExternalApp::SecureCRT},
                                                           {"TeraTerm", ExternalApp::TeraTerm}};
    for (const auto& [c, which] : clients) {
        const QString caption = QString::fromLatin1(c);
        // The object name is "mnu" followed by the caption without spaces: "Foo Bar" gives
        // "mnuFooBar".
        QString name = QStringLiteral("mnu") + caption;
        name.remove(QLatin1Char(' '));
        connect(addItem(m_mnuConnect, name, caption), &QAction::triggered, this, [this, which] {
            // Acts on the current sensor only, and does nothing when none is selected.
            const int pos = selectedSensor();
            if (pos >= 0) ConnectWithExternalApp(m_app, static_cast<size_t>(pos), which);
        });
    }
    // The cancel items stay hidden until a transfer starts; transferEnded hides them again.
    action("mnuCancelUpload")->setVisible(false);
    action("mnuCancelDownload")->setVisible(false);
}

void frmMain::buildLists() {
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(Twips(60), Twips(60), Twips(60), Twips(60));
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    lay->addWidget(m_tabs);
    setCentralWidget(central);

    // Each list is made without a parent and reparented here into a padded page.
    auto page = [this](QWidget* content) {
        auto* p = new QWidget(m_tabs);
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(Twips(80), Twips(80), Twips(70), Twips(70));
        content->setParent(p);
        l->addWidget(content);
        return p;
    };

    m_sensorModel = new SensorListModel(m_app, this);
    // Sensors go through a sort proxy so a column click reorders only the view; Positions maps
    // rows back to record positions through RowPositionRole.
    m_sensorProxy = new QSortFilterProxyModel(this);
    m_sensorProxy->setSourceModel(m_sensorModel);
    m_lvSensors = MakeList(nullptr, QStringLiteral("lvSensors"));
    m_lvSensors->setModel(m_sensorProxy);
    m_lvSensors->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvSensors->header()->setSectionsClickable(true);
    // No sort indicator is shown until the first column click.
    m_lvSensors->header()->setSortIndicatorShown(false);
    connect(m_lvSensors->header(), &QHeaderView::sectionClicked, this, &frmMain::lvSensors_ColumnClick);

    m_policyModel = new PolicyListModel(m_app, this);
    m_lvPolicy = MakeList(nullptr, QStringLiteral("lvPolicy"));
    m_lvPolicy->setModel(m_policyModel);
    m_lvPolicy->setSelectionMode(QAbstractItemView::ExtendedSelection);

    m_logModel = new LogListModel(m_app, this);
    m_lvLogging = MakeList(nullptr, QStringLiteral("lvLogging"));
    m_lvLogging->setModel(m_logModel);

    m_web = Named(new WebPane, "WebBrowser1");
    connect(m_web, &WebPane::loadProgress, this, [this](int p) {
        // A value of 100 or more puts the bar back to 1, its empty state; 0 or less leaves it
        // unchanged.
        if (p >= 100)
            m_pbar->setValue(1);
        else if (p > 0)
            m_pbar->setValue(p);
    });

    m_tabs->addTab(page(m_lvSensors), QString::fromLatin1(kSensorManagerTab));
    m_tabs->addTab(page(m_lvPolicy), QString::fromLatin1(kPolicyManagerTab));
    m_tabs->addTab(page(m_lvLogging), QStringLiteral("Logging"));
    m_tabs->addTab(page(m_web), QStringLiteral("Events"));
    // Kept so that addAcidTab can add the page back after startUp or addAcidTab has removed it.
    m_eventsPage = m_tabs->widget(3);
    connect(m_tabs, &QTabWidget::currentChanged, this, &frmMain::TabStrip1_Click);

    // The filter turns the Delete key into a remove command.
    for (QTreeView* v : {m_lvSensors, m_lvPolicy}) {
        v->installEventFilter(this);
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint& pos) { showPopup(v, pos); });
    }
    connect(m_lvSensors, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex&) { mnuEditSensor_Click(); });
    connect(m_lvPolicy, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double-click opens the editor only while the open item is enabled, that is, while no
        // editor is open.
        if (index.isValid() && action("mnuOpenPolicy")->isEnabled()) mnuOpenPolicy_Click();
    });
    SetStretchedColumns(m_lvSensors,
                        {Twips(1800), Twips(1300), Twips(1500), Twips(1500), Twips(1400), Twips(2500)});
    SetStretchedColumns(m_lvPolicy, {Twips(1800), Twips(3300), Twips(1500), Twips(2500), Twips(1300)});
    SetStretchedColumns(m_lvLogging, {Twips(1500), Twips(1100), Twips(1100), Twips(1200), Twips(5000)});
}

void frmMain::buildStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    sb->setSizeGripEnabled(true);
    m_panel1 = new QLabel(kCaption, sb);
    m_panel1->setObjectName(QStringLiteral("StatusPanel1"));
    m_pbar = new QProgressBar(sb);
    m_pbar->setObjectName(QStringLiteral("PBar"));
    // The range starts at 1, so 1 is the bar's empty state throughout this window.
    m_pbar->setMinimum(1);
    m_pbar->setMaximum(100);
    m_pbar->setValue(1);
    m_pbar->setTextVisible(false);
    m_pbar->setFixedWidth(Twips(2400));
    m_panel3 = new QLabel(sb);
    m_panel3->setObjectName(QStringLiteral("StatusPanel3"));
    sb->addWidget(m_panel1, 1);
    sb->addPermanentWidget(m_pbar);
    sb->addPermanentWidget(m_panel3);
}

void frmMain::startUp() {
    // Each step is separate, so a throw in one still lets the later ones run.
    auto attempt = [](auto&& step) {
        try {
            step();
        } catch (...) {
            // A failing start-up step is skipped; the program starts regardless.
        }
    };
    attempt([this] {
        Fill_Sensor();
        Fill_Policy();
    });
    attempt([this] {
        m_app.log.OpenLogFile(m_app.logFilePath());
        m_logModel->refill();
    });
    attempt([this] {
        if (m_app.settings.LogNT > 0) m_app.log.RegisterSource();
    });
    attempt([this] {
        // The fourth page is removed when the events address is not a web address; the count check
        // removes it only once.
        if (!IsWebAddress(m_app.settings.AcidURL) && m_tabs->count() == 4) m_tabs->removeTab(3);
    });
    attempt([this] {
        if (m_app.settings.chkNewRev) runVersionCheck(true);
    });
    attempt([this] {
        if (IsWebAddress(m_app.settings.AcidURL)) navigateEvents();
    });
    // Calling TabStrip1_Click directly matters because setCurrentIndex emits currentChanged only
    // when the index actually changes.
    m_tabs->setCurrentIndex(0);
    TabStrip1_Click(0);
}

void frmMain::Fill_Sensor() {
    // A sensor whose policy name matches no policy exactly loses it, so a removed or renamed
    // policy leaves no stale name behind.
    for (SensorEntry& s : m_app.sensors) {
        bool found = false;
        for (const PolicyEntry& p : m_app.policies)
            if (p.Name == s.Policy) found = true;
        if (!found) s.Policy.clear();
    }
    m_sensorModel->refill();
}

void frmMain::Fill_Policy() {
    m_policyModel->refill();
}

namespace {

// The result is in view order, not record order; with the sensor proxy sorted, the two differ. It
// is empty when there is no selection model.
std::vector<int> Positions(const QTreeView* v) {
    std::vector<int> rows;
    if (!v->selectionModel()) return rows;
    QModelIndexList sel = v->selectionModel()->selectedRows();
    std::sort(sel.begin(), sel.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : sel)
        rows.push_back(i.data(RowPositionRole).toInt());
    return rows;
}

// Returns the current row when it is selected, otherwise the first selected row in view order, and
// -1 when nothing is selected.
int Current(const QTreeView* v) {
    if (!v->selectionModel()) return -1;
    QModelIndex cur = v->selectionModel()->currentIndex();
    if (cur.isValid() && v->selectionModel()->isRowSelected(cur.row(), cur.parent()))
        return cur.siblingAtColumn(0).data(RowPositionRole).toInt();
    const auto rows = Positions(v);
    return rows.empty() ? -1 : rows.front();
}

} // namespace

std::vector<int> frmMain::selectedSensors() const {
    return Positions(m_lvSensors);
}
std::vector<int> frmMain::selectedPolicies() const {
    return Positions(m_lvPolicy);
}
int frmMain::selectedSensor() const {
    return Current(m_lvSensors);
}
int frmMain::selectedPolicy() const {
    return Current(m_lvPolicy);
}

void frmMain::lvSensors_ColumnClick(int column) {
    // Clicking the same column again flips the order; a new column keeps the order last used.
    if (column == m_sortColumn)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortColumn = column;
    m_sensorProxy->sort(m_sortColumn, m_sortOrder);
    m_lvSensors->header()->setSortIndicatorShown(true);
    m_lvSensors->header()->setSortIndicator(m_sortColumn, m_sortOrder);
}

QMenu* frmMain::preparePopup(QTreeView* list, bool hit) {
    // Items hidden for an earlier popup are shown again first.
    restorePopup();
    const bool sensors = list == m_lvSensors;
    QMenu* menu = sensors ? m_mnuSensor : m_mnuPolicy;
    // A click beside the rows hides the commands that need a row.
    if (!hit) {
        QStringList hide;
        if (sensors) {
            hide = {"mnuEditSensor", "mnuRemoveSensor", "mnuChangePass", "mnuUpload",
                    "mnuDownload",   "mnuConnect",      "mnuSensorSep2"};
            // With no sensors at all, the bulk upload items are hidden as well.
            if (m_sensorModel->rowCount() == 0)
                hide << "mnuUploadEnabled"
                     << "mnuUploadUpdated"
                     << "mnuSensorSep1";
        } else {
            hide = {"mnuCopyPolicy",  "mnuEditPolicy",  "mnuOpenPolicy",    "mnuRemovePolicy",
                    "mnuViewPolicy",  "mnuResetPolicy", "mnuPolicyHistory", "mnuComparePolicy",
                    "mnuQuickUpdate", "mnuPolicySep1",  "mnuPolicySep2"};
        }
        for (const QString& n : hide) {
            QAction* a = action(n);
            // Only items that are visible now are recorded, so restorePopup never shows an item
            // hidden for another reason, such as a cancel item.
            if (a && a->isVisible()) {
                a->setVisible(false);
                m_hiddenForPopup.push_back(a);
            }
        }
    }
    // This is the menu bar's own menu, so whatever was hidden must be restored after use;
    // showPopup does that once exec returns.
    return menu;
}

void frmMain::restorePopup() {
    for (QAction* a : m_hiddenForPopup)
        a->setVisible(true);
    m_hiddenForPopup.clear();
}

void frmMain::showPopup(QTreeView* list, const QPoint& pos) {
    const bool hit = list->indexAt(pos).isValid();
    QMenu* menu = preparePopup(list, hit);
    // exec blocks until the menu closes.
    menu->exec(list->viewport()->mapToGlobal(pos));
    restorePopup();
}

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
    // Delete in either list removes the selected record and the key is consumed; other events pass
    // on.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        if (watched == m_lvSensors) {
            mnuRemoveSensor_Click();
            return true;
        }
        if (watched == m_lvPolicy) {
            mnuRemovePolicy_Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void frmMain::TabStrip1_Click(int index) {
    const QString caption = m_tabs->tabText(index);
    // Only menus tied to a tab are touched; File, Options and Help stay visible.
    for (const auto& [menu, tab] : m_tabMenus)
        menu->menuAction()->setVisible(caption == tab);
    // The events page is loaded the first time its tab is shown, not at start.
    if (index == 3 && !m_eventsNavigated && IsWebAddress(m_app.settings.AcidURL)) navigateEvents();
}

void frmMain::addAcidTab() {
    const bool address = IsWebAddress(m_app.settings.AcidURL);
    // A page added back here gets the caption "Acid".
    if (address && m_tabs->count() == 3) m_tabs->addTab(m_eventsPage, QStringLiteral("Acid"));
    if (!address && m_tabs->count() == 4) m_tabs->removeTab(3);
    // The address may have changed: the page loads it when it is shown next.
    m_eventsNavigated = false;
}

void frmMain::navigateEvents() {
    m_web->load(Q(m_app.settings.AcidURL));
    m_eventsNavigated = true;
}

void frmMain::openUrl(const std::string& url) {
    // Opens the address with the system's default handler.
    QDesktopServices::openUrl(QUrl(Q(url)));
}

// ---- File

void frmMain::mnuSave_Click() {
    // Writes settings and log without closing.
    saveSettings();
    m_app.log.SaveLogFile(m_app.logFilePath());
}

void frmMain::mnuExit_Click() {
    close();
}

void frmMain::saveSettings() {
    SaveSettings(m_app);
}

void frmMain::closeEvent(QCloseEvent* e) {
    // The close is never refused.
    shutDown();
    e->accept();
}

void frmMain::shutDown() {
    // The guard makes later calls do nothing, for example a close that follows a shutDown.
    if (m_shutDown) return;
    m_shutDown = true;
    auto attempt = [](auto&& step) {
        try {
            step();
        } catch (...) {
            // Each shutdown step goes on when the one before failed.
        }
    };
    attempt([this] { statusBar()->clearMessage(); });
    attempt([this] { saveSettings(); });
    attempt([this] { m_app.log.SaveLogFile(m_app.logFilePath()); });
    attempt([this] {
        // Any visible dialogs are closed after settings and log are saved.
        if (m_editor) m_editor->close();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
    });
    attempt([this] { removeTrayIcon(); });
}

// ---- tray

void frmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    // Minimizing moves the window to the tray only when the setting is on.
    if ((windowState() & Qt::WindowMinimized) && m_app.settings.chkMinSystray) {
        // Without a notification area the window stays minimized on the task bar.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
        // The tray icon is made on the first minimize and remade after each removal.
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(windowIcon(), this);
            // The tooltip takes at most the first 63 characters of the title.
            m_tray->setToolTip(windowTitle().left(63));
            m_tray->setContextMenu(m_mnuSystray);
            connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick) mnuOpenBrackwell_Click();
            });
        }
        m_tray->show();
        // Hidden on a zero-time timer, so the hide runs after the state-change handling has
        // returned.
        QTimer::singleShot(0, this, &QWidget::hide);
    } else if (!(windowState() & Qt::WindowMinimized)) {
        // Any state that is not minimized takes the icon away.
        removeTrayIcon();
    }
}

void frmMain::removeTrayIcon() {
    if (!m_tray) return;
    m_tray->hide();
    // deleteLater, because removal can be triggered from the icon's own activated signal.
    m_tray->deleteLater();
    m_tray = nullptr;
}

void frmMain::mnuOpenBrackwell_Click() {
    removeTrayIcon();
    // The minimized bit is cleared before the window is shown and raised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    activateWindow();
}

// ---- Options

void frmMain::mnuSettings_Click() {
    frmSettings dlg(m_app, this);
    // Lets the settings dialog add or remove the events tab when its address changes.
    dlg.onAcidTab = [this] { addAcidTab(); };
    dlg.exec();
}

void frmMain::mnuSelectAll_Click() {
    const QString caption = m_tabs->tabText(m_tabs->currentIndex());
    // On the other tabs, Select All does nothing.
    QTreeView* v = caption == QLatin1String("Policy Manager")   ? m_lvPolicy
                   : caption == QLatin1String("Sensor Manager") ? m_lvSensors
                                                                : nullptr;
    if (!v) return;
    v->setFocus();
    v->selectAll();
}

// ---- Help

QString frmMain::helpDir() const {
    return Q(m_app.installDataDir) + QStringLiteral("/help");
}

void frmMain::mnuContents_Click() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(helpDir() + QStringLiteral("/index.html")));
}

void frmMain::mnuCheckVersion_Click() {
    runVersionCheck(false);
}

void frmMain::runVersionCheck(bool silent) {
    // Nothing happens without an HTTP client or while a check is already running.
    if (!m_app.platform.http || m_versionThread) return;
    auto result = std::make_shared<std::optional<VersionAnnouncement>>();
    HttpClient* http = m_app.platform.http;
    const std::string url = m_app.settings.VersionFile;
    // The worker gets only the client pointer and a copy of the address; the shared result is read
    // back on this thread.
    m_versionThread = QThread::create([http, url, result] { *result = FetchVersionFile(*http, url); });
    connect(m_versionThread, &QThread::finished, this, [this, silent, result] {
        // deleteLater, because this handler runs from the thread's own finished signal.
        m_versionThread->deleteLater();
        m_versionThread = nullptr;
        // A failed fetch shows nothing, even when the user asked for the check.
        if (*result)
            ReportVersion(
                m_app, **result, silent, [this](const std::string& u) { openUrl(u); }, m_site.productPage);
    });
    m_versionThread->start();
}

void frmMain::mnuAbout_Click() {
    frmAbout dlg(this);
    dlg.exec();
}

// ---- Sensor

void frmMain::mnuAddSensor_Click() {
    auto form = BeginAddSensor(m_app);
    // BeginAddSensor may decline, and then no dialog opens.
    if (!form) return;
    {
        frmAddSensor dlg(m_app, std::move(*form), this);
        dlg.exec();
    }
    Fill_Sensor();
    saveSettings();
}

void frmMain::mnuEditSensor_Click() {
    const int pos = selectedSensor();
    if (m_app.sensors.empty() || pos < 0) return;
    auto form = BeginEditSensor(m_app, static_cast<size_t>(pos));
    if (!form) return;
    {
        frmAddSensor dlg(m_app, std::move(*form), this);
        dlg.exec();
    }
    Fill_Sensor();
    saveSettings();
}

void frmMain::mnuRemoveSensor_Click() {
    const int pos = selectedSensor();
    if (pos < 0) return;
    if (!RemoveSensor(m_app, static_cast<size_t>(pos))) return;
    Fill_Sensor();
    saveSettings();
}

void frmMain::mnuChangePass_Click() {
    // selectedSensor may be -1 here; the dialog receives it unchanged.
    frmChangePass dlg(m_app, selectedSensor(), this);
    dlg.exec();
}

// ---- Policy

void frmMain::mnuAddPolicy_Click() {
    {
        // Gets -1 here, where editing passes the selected policy's position.
        frmPolicyNew dlg(m_app, -1, this);
        dlg.exec();
        if (dlg.added()) {
            Fill_Policy();
            // The model's last row is selected as the new policy.
            const QModelIndex last = m_policyModel->index(m_policyModel->rowCount() - 1, 0);
            m_lvPolicy->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
        }
    }
    saveSettings();
}

void frmMain::mnuEditPolicy_Click() {
    const int pos = selectedPolicy();
    if (pos < 0) return;
    {
        frmPolicyNew dlg(m_app, pos, this);
        dlg.exec();
    }
    Fill_Policy();
    // Sensors are refilled too, because Fill_Sensor drops policy names that no longer exist.
    Fill_Sensor();
    saveSettings();
}

void frmMain::mnuCopyPolicy_Click() {
    const int pos = selectedPolicy();
    if (pos < 0) return;
    {
        frmPolicyCopy dlg(m_app, pos, this);
        dlg.exec();
    }
    Fill_Policy();
    saveSettings();
}

void frmMain::mnuResetPolicy_Click() {
    const int pos = selectedPolicy();
    if (pos < 0) return;
    // Unlike the other policy commands, a reset does not save the settings.
    frmResetPolicy dlg(m_app, pos, this);
    dlg.exec();
    Fill_Policy();
}

void frmMain::mnuRemovePolicy_Click() {
    const int pos = selectedPolicy();
    // The check comes before the prompt, and the name is copied before the record goes.
    if (pos < 0 || !RemovePolicyAllowed(m_app, static_cast<size_t>(pos))) return;
    const std::string name = m_app.policies[static_cast<size_t>(pos)].Name;
    if (m_app.prompter().message("Are you sure you want to remove Policy : " + name + "?", "Remove Policy",
                                 MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    RemovePolicy(m_app, static_cast<size_t>(pos));
    Fill_Policy();
    Fill_Sensor();
}

void frmMain::mnuOpenPolicy_Click() {
    const int pos = selectedPolicy();
    if (pos < 0 || m_editor) return;
    QAction* open = action("mnuOpenPolicy");
    // Only one policy is edited at a time; the item comes back when the editor closes.
    open->setEnabled(false);
    frmPVE* editor = OpenPolicyEditor(m_app, pos, this, [this] {
        Fill_Policy();
        // A save marks the policy's sensors "Updated".
        Fill_Sensor();
    });
    if (!editor) {
        // The editor could not be opened, so the item is enabled again at once.
        open->setEnabled(true);
        return;
    }
    m_editor = editor;
    connect(editor, &QObject::destroyed, this, [this] {
        if (QAction* a = action("mnuOpenPolicy")) a->setEnabled(true);
        Fill_Sensor();
    });
}

void frmMain::mnuQuickUpdate_Click() {
    std::vector<size_t> selected;
    for (int p : selectedPolicies())
        selected.push_back(static_cast<size_t>(p));
    // Override cursors stack, so each set here is paired with one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QuickUpdateOptions options;
    options.run = [this](size_t index) {
        UpdateOutcome outcome;
        // An arrow cursor while the update dialog is up, restored once it closes.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        frmUpdate dlg(Q(m_app.policies[index].Name), this);
        // outcome is captured by reference and read only after exec has returned.
        dlg.work = [this, index, &outcome](frmUpdate& w) {
            UpdateUi ui;
            ui.step = [&w](const std::string& text, int position) { w.setStep(Q(text), position); };
            ui.cancel = w.cancelFlag();
            // The update lands only once its changes are reviewed.
            ui.review = [this, index, &w](const ChangeSet& changes) {
                return ReviewMergeChanges(
                    m_app, "Update of " + m_app.policies[index].Name + ": " + ChangeSetSummary(changes),
                    changes, &w);
            };
            outcome = UpdatePolicy(m_app, index, ui);
        };
        dlg.exec();
        QApplication::restoreOverrideCursor();
        Fill_Policy();
        const std::string& name = m_app.policies[index].Name;
        // A refused update has been rolled back; a policy refused before the update keeps it, with
        // a warning.
        if (outcome.result == UpdateResult::SnortRefused)
            m_app.prompter().message("Snort refused the updated Policy " + name + ":\n" +
                                         outcome.snort.describe() + "\n\nThe update was rolled back.",
                                     "Update Rolled Back", MsgIcon::Critical, MsgButtons::OK);
        else if (outcome.refusedBefore)
            m_app.prompter().message("Snort refuses Policy " + name + " with and without the update:\n" +
                                         outcome.snort.describe() + "\n\nThe update was kept.",
                                     "Policy Updated", MsgIcon::Exclamation, MsgButtons::OK);
        return outcome;
    };
    QuickUpdateSelected(m_app, selected, options);
    QApplication::restoreOverrideCursor();
    Fill_Policy();
}

void frmMain::mnuAddRule_Click() {
    std::vector<size_t> selected;
    for (int p : selectedPolicies())
        selected.push_back(static_cast<size_t>(p));
    std::string text;
    {
        frmBatchAdd dlg(m_app.platform.prompter, QStringLiteral("Add Rules"),
                        {QString::fromLatin1(kBatchLocalRules)}, 0, this);
        // A cancelled dialog changes nothing.
        if (dlg.exec() != QDialog::Accepted) return;
        text = dlg.text();
    }
    // The box breaks lines with LF; the file gets the policy format's line ends throughout.
    const std::string eol(EolText(m_app.settings.FileFormat));
    std::string lines;
    // Every LF becomes the configured ending and every CR is dropped: "a\r\nb" gives "a\nb" with
    // LF endings and "a\r\nb" with CRLF.
    for (char c : text)
        if (c == '\n')
            lines += eol;
        else if (c != '\r')
            lines += c;
    AddRuleToSelectedPolicies(m_app, selected, lines);
}

// Transfers, restarts and tests run on a worker thread that sees only copies of the records;
// results are applied to the records on this thread, to a record only while it is still the same
// sensor (the user may remove rows meanwhile).
void frmMain::startWorker(std::function<void()> work, std::function<void()> apply) {
    // Callers check m_transfer first, so only one worker runs at a time; the cancel flag is reset
    // for each one.
    m_cancelTransfer = false;
    m_transfer = QThread::create(std::move(work));
    // Connected with this as context, so apply and transferEnded run on this thread.
    connect(m_transfer, &QThread::finished, this, [this, apply] {
        if (apply) apply();
        transferEnded();
    });
    m_transfer->start();
}

std::function<void(const std::string&)> frmMain::statusFromWorker() {
    return
        [this](const std::string& t) { QMetaObject::invokeMethod(this, [this, t] { m_app.log.status(t); }); };
}

void frmMain::mnuTestPolicy_Click() {
    if (m_transfer) return;
    std::vector<size_t> positions;
    for (int p : selectedPolicies())
        positions.push_back(static_cast<size_t>(p));
    if (positions.empty()) return;
    auto out = std::make_shared<TestPolicyOutcome>();
    const DeployContext ctx = DeployContext::FromApp(m_app);
    std::vector<PolicyEntry> policies = m_app.policies;
    std::string exe = m_app.settings.SnortEXELoc;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The worker gets copies of the policies, the checker's path and the context, so it never
    // reads m_app.
    startWorker([out, ctx, policies = std::move(policies), exe = std::move(exe),
                 positions] { *out = TestPolicies(policies, exe, ctx, positions); },
                [this, out] {
                    QApplication::restoreOverrideCursor();
                    ApplyEvents(m_app, out->events);
                });
}

void frmMain::mnuRestart_Click() {
    if (m_transfer) return;
    std::vector<size_t> positions;
    for (int p : selectedSensors())
        positions.push_back(static_cast<size_t>(p));
    if (positions.empty()) return;
    auto run = std::make_shared<RestartRun>();
    const DeployContext ctx = DeployContext::FromApp(m_app);
    std::vector<SensorEntry> sensors = m_app.sensors;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Sensors are copied in the same way; status text is queued back through statusFromWorker.
    startWorker([run, ctx, sensors = std::move(sensors), positions,
                 status = statusFromWorker()] { *run = RestartSensors(sensors, ctx, positions, status); },
                [this, run] {
                    QApplication::restoreOverrideCursor();
                    ApplyRestarts(m_app, *run);
                });
}

void frmMain::startUpload(UploadSet set) {
    if (m_transfer) return;
    std::vector<size_t> selected;
    for (int p : selectedSensors())
        selected.push_back(static_cast<size_t>(p));
    // The plan is built here on this thread from m_app; an empty plan starts no worker and shows
    // no cancel item.
    auto run = std::make_shared<UploadRun>(m_app, set, selected, DeployContext::FromApp(m_app));
    if (run->plan().empty()) return;
    std::vector<std::string> names;
    // A snapshot of the names, used to tell whether a position still holds the same sensor when an
    // outcome arrives.
    for (const SensorEntry& s : m_app.sensors)
        names.push_back(s.Name);
    run->onProgress = [this](const UploadProgress& p) {
        QMetaObject::invokeMethod(this, [this, p] { m_pbar->setValue(std::max(1, p.percent)); });
    };
    run->onStatus = statusFromWorker();
    action("mnuCancelUpload")->setVisible(true);
    // Cancel reaches the transfer under way, not only the next sensor.
    auto* cancelHook = new QObject(this);
    connect(action("mnuCancelUpload"), &QAction::triggered, cancelHook, [run] { run->cancel(); });
    startWorker(
        [this, run, names] {
            // Checked before each step: the cancel row and the destructor set m_cancelTransfer,
            // and run->cancel stops the run.
            while (!run->done()) {
                if (m_cancelTransfer) run->cancel();
                if (run->done()) break;
                SensorOutcome out = run->step();
                QMetaObject::invokeMethod(this, [this, out, names] {
                    // When the row was removed or replaced meanwhile, only the outcome's events
                    // are applied.
                    if (out.position < m_app.sensors.size() && out.position < names.size() &&
                        m_app.sensors[out.position].Name == names[out.position])
                        ApplyOutcome(m_app, out);
                    else
                        ApplyEvents(m_app, out.events);
                    Fill_Sensor();
                });
            }
        },
        [cancelHook] { delete cancelHook; });
}

void frmMain::startDownload() {
    const int pos = selectedSensor();
    // The current sensor only; nothing happens while a transfer runs or when no sensor is
    // selected.
    if (m_transfer || pos < 0) return;
    auto outcome = std::make_shared<DownloadOutcome>();
    const DeployContext ctx = DeployContext::FromApp(m_app);
    std::vector<SensorEntry> sensors = m_app.sensors;
    std::vector<PolicyEntry> policies = m_app.policies;
    AppSettings settings = m_app.settings;
    action("mnuCancelDownload")->setVisible(true);
    // The worker gets copies of the records and settings, plus a pointer to the cancel flag so
    // that it can stop partway.
    startWorker(
        [this, ctx, pos, outcome, sensors = std::move(sensors), policies = std::move(policies),
         settings = std::move(settings), status = statusFromWorker()] {
            *outcome = DownloadPolicy(
                sensors, policies, settings, ctx, static_cast<size_t>(pos), &m_cancelTransfer,
                [this](int p) {
                    // Progress is queued to this thread and kept at 1 or above, the bar's minimum.
                    QMetaObject::invokeMethod(this, [this, p] { m_pbar->setValue(std::max(1, p)); });
                },
                status);
        },
        [this, outcome] { ApplyDownload(m_app, *outcome); });
}

void frmMain::transferEnded() {
    // deleteLater, because this runs from the thread's own finished signal.
    if (m_transfer) m_transfer->deleteLater();
    m_transfer = nullptr;
    action("mnuCancelUpload")->setVisible(false);
    action("mnuCancelDownload")->setVisible(false);
    m_pbar->setValue(1);
    Fill_Sensor();
}

} // namespace bw
