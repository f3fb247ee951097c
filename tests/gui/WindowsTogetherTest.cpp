// The main window and the policy editor open side by side: shortcuts, questions, web pages, and
// the windows' first placement.
#include <unistd.h>

#include <QAction>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <filesystem>

#include "EditorGuiSupport.h"
#include "HttpServerSupport.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "app/frmSettings.h"
#include "editor/frmPVE.h"
#include "editor/frmSearchPolicy.h"
#include "editor/frmSearchQuick.h"
#include "ui/PolicyTreeModel.h"
#include "ui/QtPrompter.h"
#include "ui/UiUtil.h"
#include "ui/WebPane.h"

namespace bw::test {
namespace {

// Asks for activation and waits up to three seconds for the window system to grant it, because the
// key clicks that follow go to the active window.
void Activate(QWidget* w) {
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 3000))
        << S(w->objectName()) << " did not become the active window";
}

// Returns the first visible top-level widget of type W, or nullptr; hidden ones are skipped so a
// closed search window is not found again.
template <typename W> W* TopLevel() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<W*>(top); w && w->isVisible()) return w;
    return nullptr;
}

// Each test starts with a shown main window and a policy editor parented to it; the editor is held
// in a QPointer so a test can see it deleted.
struct MainAndEditor : ::testing::Test, EditorGuiFixture {
    std::unique_ptr<frmMain> main;
    QPointer<frmPVE> editor;

    // chkNewRev=False keeps startUp from starting a version check. The group gives the tree two
    // rules, alpha and beta.
    void SetUp() override {
        load("[Settings]\nchkNewRev=False\n");
        group("web", {rule("alpha", 101), rule("beta", 102)});
        main = std::make_unique<frmMain>(app);
        main->startUp();
        main->show();
        openEditor();
    }
    void openEditor() {
        // The editor's load stages are run by hand in order, tree, pages, then first selection,
        // before it is shown and activated.
        editor = new frmPVE(app, {}, main.get());
        editor->loadStage(LoadStage::BuildTree);
        editor->loadStage(LoadStage::AttachPages);
        editor->loadStage(LoadStage::SelectFirst);
        editor->show();
        Activate(editor);
    }
    // Puts back the fixture's prompter, which a test may replace, and closes search windows left
    // open before the main window is destroyed.
    void TearDown() override {
        app.platform.prompter = &prompter;
        if (app.openPolicy) policy().env.prompter = &prompter;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<frmSearchQuick*>(top) || qobject_cast<frmSearchPolicy*>(top)) top->close();
        main.reset();
    }
    void select(const std::string& key) {
        editor->tree()->setCurrentIndex(editor->treeModel()->indexOf(NodeKey::Parse(key)));
    }
};

// The same Ctrl keys are shortcuts in both windows; with the editor active each must trigger only
// the editor's action. Ctrl+Q, the last case, closes the editor, hence the check that the editor
// still exists before each case and the flush of deferred deletes at the end.
TEST_F(MainAndEditor, EditorShortcutsActInTheEditorAlone) {
    struct Case {
        Qt::Key key;
        const char* editorAction;
        const char* mainAction;
    } cases[] = {
        {Qt::Key_D, "mnuDetailSearch", "mnuDownload"},
        {Qt::Key_S, "mnuSave", "mnuSettings"},
        {Qt::Key_Q, "mnuExit", "mnuExit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editorAction);
        ASSERT_TRUE(editor);
        Activate(editor);
        // The main window's items are made inert: a wrong one must not open its dialog.
        QAction* inMain = main->action(QString::fromLatin1(c.mainAction));
        // With every receiver disconnected, the spy is the only sign that the main window's action
        // fired.
        QObject::disconnect(inMain, &QAction::triggered, nullptr, nullptr);
        QSignalSpy mainSpy(inMain, &QAction::triggered);
        QSignalSpy editorSpy(Find<QAction>(editor, c.editorAction), &QAction::triggered);
        QTest::keyClick(editor->tree(), c.key, Qt::ControlModifier);
        EXPECT_EQ(editorSpy.count(), 1);
        EXPECT_EQ(mainSpy.count(), 0);
        // Ctrl+D opens the detailed search window, which is closed so the next case types into the
        // editor again.
        if (auto* search = TopLevel<frmSearchPolicy>()) search->close();
    }
    // The editor is deleted later; flushing DeferredDelete lets the QPointer become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor) << "Ctrl+Q closed the editor";
    EXPECT_TRUE(main->isVisible());
}

// Each search window is opened from its editor menu item and activated; Ctrl+Q there must neither
// trigger the main Exit nor close the editor.
TEST_F(MainAndEditor, CtrlQInASearchWindowLeavesTheProgramRunning) {
    QSignalSpy exits(main->action(QStringLiteral("mnuExit")), &QAction::triggered);
    for (const char* item : {"mnuQuickSearch", "mnuDetailSearch"}) {
        SCOPED_TRACE(item);
        Activate(editor);
        Find<QAction>(editor, item)->trigger();
        QWidget* search = std::string(item) == "mnuQuickSearch"
                              ? static_cast<QWidget*>(TopLevel<frmSearchQuick>())
                              : TopLevel<frmSearchPolicy>();
        ASSERT_TRUE(search);
        Activate(search);
        QTest::keyClick(search, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(exits.count(), 0);
        EXPECT_TRUE(main->isVisible());
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->isVisible()) << "the editor's own Exit is not the search window's";
        search->close();
    }
}

// A QtPrompter made on the main window replaces the fixture's so real message boxes appear, and
// WhenModal records each box's parent. All three questions must still be parented to the editor.
TEST_F(MainAndEditor, QuestionsRaisedInTheEditorGoOverTheEditor) {
    QtPrompter questions(main.get());
    app.platform.prompter = &questions;
    policy().env.prompter = &questions;
    QWidget* owner = nullptr;

    // Apply's check of the boxes.
    select("0:0");
    // Clearing a port box makes Apply's check fail and show a message.
    Find<QLineEdit>(editor, "txtPort1")->clear();
    WhenModal<QMessageBox>([&](QMessageBox& box) { owner = box.parentWidget(); });
    Find<QPushButton>(editor, "cmdAppRuleSig")->click();
    EXPECT_EQ(owner, editor.data()) << "Apply's message";

    // "Changed Rule" when leaving an edited rule.
    Activate(editor);
    owner = nullptr;
    // Typing marks the rule edited; selecting another node then asks about the change, answered
    // No.
    QTest::keyClicks(Find<QLineEdit>(editor, "txtName"), "X");
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        owner = box.parentWidget();
        box.button(QMessageBox::No)->click();
    });
    select("0");
    EXPECT_EQ(owner, editor.data()) << "Changed Rule";

    // The new-signature box.
    Activate(editor);
    owner = nullptr;
    WhenModal<QInputDialog>([&](QInputDialog& box) { owner = box.parentWidget(); });
    Find<QAction>(editor, "mnuAddCompleteSig")->trigger();
    EXPECT_EQ(owner, editor.data()) << "new signature";
    // The first rule's message is still alpha: No discarded the typed X.
    EXPECT_EQ(policy().Groups[0].Rules[0].Msg, "alpha");
}

// --- web pages ---

struct WebPages : ::testing::Test, EditorGuiFixture {
    BrowserSink browser;
    std::string site = dir.file("site");
    std::unique_ptr<HttpServer> server;

    WebPages() {
        std::filesystem::create_directories(site);
        WriteFile(site + "/page.html", "<html><body>events</body></html>");
        server = std::make_unique<HttpServer>(site);
    }
    // Waits until the page a spy watches has loaded; false when it did not within the time.
    static bool Loaded(QSignalSpy& progress) {
        // Polls 150 times with 100 ms waits, about 15 seconds, scanning every progress value seen
        // so far for 100.
        for (int i = 0; i < 150; ++i) {
            for (const auto& args : progress)
                if (args.at(0).toInt() == 100) return true;
            progress.wait(100);
        }
        return false;
    }
};

// An empty address, a bare scheme, and a bare scheme with spaces all count as none: three tabs,
// and OK in settings stores an empty AcidURL and adds no tab. Nothing may open in the browser.
TEST_F(WebPages, AnEmptyOrBareAddressShowsNoEventsTabAndSettingsKeepsItEmpty) {
    for (const char* url : {"", "http://", "  https:// "}) {
        SCOPED_TRACE(url);
        load(std::string("[Settings]\nchkNewRev=False\nAcidURL=") + url + "\n");
        frmMain w(app);
        w.startUp();
        EXPECT_EQ(w.tabs()->count(), 3);
        // OK with the address box left as it is stores no address and brings back no tab.
        WhenModal<frmSettings>([](frmSettings& d) { d.cmdOK_Click(); });
        w.mnuSettings_Click();
        EXPECT_EQ(app.settings.AcidURL, "");
        EXPECT_EQ(w.tabs()->count(), 3);
    }
    EXPECT_TRUE(browser.opened.isEmpty());
}

// Needs the web engine; with an address set, the events tab is the fourth. When the test runs as
// root, QTWEBENGINE_DISABLE_SANDBOX must be set, since the engine's sandbox refuses to run as
// root.
TEST_F(WebPages, TheEventsTabAndAReferenceTabShowTheirPagesWhenRunAsRoot) {
    ASSERT_GT(server->port(), 0);
    if (!WebViewAvailable()) GTEST_SKIP() << "built without the web engine";
    const std::string page = server->url("/page.html");
    load("[Settings]\nchkNewRev=False\nAcidURL=" + page + "\n");
    frmMain w(app);
    auto* events = Find<WebPane>(&w, "WebBrowser1");
    QSignalSpy eventsProgress(events, &WebPane::loadProgress);
    w.startUp();
    w.show();
    ASSERT_EQ(w.tabs()->count(), 4);
    w.tabs()->setCurrentIndex(3);
    ASSERT_TRUE(events->view());
    EXPECT_TRUE(Loaded(eventsProgress));
    if (geteuid() == 0) {
        EXPECT_TRUE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    }

    // A rule's reference tab: its page is made when the tab is first shown.
    app.settings.RefTypes = {{"local", "http://127.0.0.1:" + std::to_string(server->port()) + "/"}};
    // The reference type's base URL plus the rule's reference value, page.html, gives the same
    // page as the events tab.
    group("web", {"alert tcp any any -> any 80 (msg:\"x\"; reference:local,page.html; sid:1000001;)"});
    frmPVE editor(app, {});
    editor.loadStage(LoadStage::BuildTree);
    editor.show();
    QApplication::processEvents(); // the pane the rebuilt tree asked for
    editor.tree()->setCurrentIndex(editor.treeModel()->indexOf(NodeKey::Rule(0, 0)));
    auto* tabs = Find<QTabWidget>(&editor, "tabRule");
    // The rule's reference adds a last tab named after its type.
    ASSERT_EQ(tabs->tabText(tabs->count() - 1), "local");
    tabs->setCurrentIndex(tabs->count() - 1);
    auto* reference = tabs->currentWidget()->findChild<WebPane*>();
    ASSERT_TRUE(reference && reference->view());
    QSignalSpy referenceProgress(reference, &WebPane::loadProgress);
    EXPECT_EQ(reference->url(), Q(page));
    EXPECT_TRUE(Loaded(referenceProgress));
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(WebPages, WithoutAWebViewTheLinkOpensInTheBrowserOnceShown) {
    // Pointing the engine process at a missing path makes WebViewAvailable false; the variable is
    // cleared after the block so later tests get the engine back.
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    EXPECT_FALSE(WebViewAvailable());
    const std::string page = server->url("/page.html");
    load("[Settings]\nchkNewRev=False\nAcidURL=" + page + "\n");
    {
        frmMain w(app);
        w.startUp();
        w.show();
        EXPECT_TRUE(browser.opened.isEmpty()) << "a tab nobody looked at opens nothing";
        // Showing the tab puts a link label holding the address in place of a view and opens the
        // address once in the browser.
        w.tabs()->setCurrentIndex(3);
        auto* events = Find<WebPane>(&w, "WebBrowser1");
        EXPECT_FALSE(events->view());
        EXPECT_NE(Find<QLabel>(events, "lblWebLink")->text().indexOf(Q(page)), -1);
        EXPECT_EQ(browser.opened, QStringList{Q(page)});
    }
    qunsetenv("QTWEBENGINEPROCESS_PATH");
}

// --- first start ---

TEST(FirstStart, MainWindowTakesTwoThirdsOfTheScreenWithItsColumnsStretched) {
    GuiFixture fx;
    fx.load("[Settings]\nchkNewRev=False\n");
    frmMain w(fx.app);
    // With no stored placement the window takes two-thirds of the available area each way, within
    // two pixels.
    const QRect area = w.screen()->availableGeometry();
    EXPECT_NEAR(w.width(), area.width() * 2 / 3, 2);
    EXPECT_NEAR(w.height(), area.height() * 2 / 3, 2);

    // A window wider than the columns' own widths: they widen together to fill the list.
    frmMain wide(fx.app);
    wide.resize(1200, 600);
    wide.startUp();
    wide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wide));
    auto* sensors = Find<QTreeView>(&wide, "lvSensors");
    QApplication::processEvents();
    int columns = 0;
    for (int c = 0; c < sensors->header()->count(); ++c)
        columns += sensors->header()->sectionSize(c);
    // The column widths sum to the viewport width, and the first column exceeds Twips(1800), so
    // all columns grew, not just the last.
    EXPECT_EQ(columns, sensors->viewport()->width());
    EXPECT_GT(sensors->header()->sectionSize(0), Twips(1800)) << "every column widens, not the last alone";

    // A stored placement wins.
    fx.load("[Settings]\nchkNewRev=False\npmSize=6000:300:450:9000\n");
    frmMain placed(fx.app);
    EXPECT_EQ(placed.width(), 600);
    EXPECT_EQ(placed.height(), 400);
}

// BuildDateText turns a compiler date, whose day is space-padded below 10, into month, day with
// its suffix, comma and year; 1, 22, 23 and 31 take st, nd, rd, st while 11 and 13 take th. The
// About label is matched against that form and must not carry the first case's year.
TEST(FirstStart, AboutShowsTheBuildDate) {
    struct Case {
        const char* compiler;
        const char* shown;
    } cases[] = {{"Mar 22 2005", "Mar 22nd, 2005"}, {"Jan  1 2026", "Jan 1st, 2026"},
                 {"Dec 11 2025", "Dec 11th, 2025"}, {"Feb 23 2026", "Feb 23rd, 2026"},
                 {"Jul 13 2026", "Jul 13th, 2026"}, {"Aug 31 2026", "Aug 31st, 2026"}};
    for (const Case& c : cases)
        EXPECT_EQ(BuildDateText(c.compiler), c.shown);
    frmAbout about;
    const QString compiled = Find<QLabel>(&about, "Label2")->text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Compiled on [A-Z][a-z]{2} [0-9]{1,2}(st|nd|rd|th), 20[0-9]{2}$"))
            .match(compiled)
            .hasMatch())
        << S(compiled);
    EXPECT_FALSE(compiled.contains(QStringLiteral("2005")));
}

} // namespace
} // namespace bw::test
