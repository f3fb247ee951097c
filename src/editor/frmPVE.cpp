/*
 * Runs the policy editor window: a splitter with the policy tree on the left and a stacked pane on
 * the right. Depending on the EditorModel's selected node, the pane shows a group's figures and
 * rule listing, a rule's signature and reference tabs, a policy page or an empty widget. Changes
 * flow from the model through the callbacks in wireEvents to the tree, listing and pane, and tree
 * clicks go back through selectFromView, which selects in the model and then shows the pane.
 * m_syncing and m_selecting stop a selection echoing between view and model. OpenPolicyEditor
 * opens the policy, builds the window and drives loadStage through LoadOpenPolicy's callbacks
 * before showing it, and closing hands the placement back to the App.
 */
#include "editor/frmPVE.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "app/App.h"
#include "app/VersionCheck.h"
#include "app/frmAbout.h"
#include "editor/frmSigView.h"
#include "editor/frmSignature.h"
#include "editor/frmTuning.h"
#include "rules/Policy.h"
#include "rules/frmLoadPE.h"
#include "ui/EditorDialogs.h"
#include "ui/PolicyPage.h"
#include "ui/PolicyTreeModel.h"
#include "ui/RuleListingModel.h"
#include "ui/UiUtil.h"
#include "ui/WebPane.h"

namespace bw {

namespace {

constexpr const char* kSnortManual = "https://www.snort.org/docs/snort_manual/";
// Minimum widths of the four status panels, in the order pnlStatus1 to pnlStatus4.
constexpr int kPanelMinimum[4] = {165, 100, 120, 150};

// An empty key sequence leaves the action with no shortcut.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {}) {
    QAction* a = Named(menu->addAction(QString::fromLatin1(caption)), name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

// The address a reference tab opens, kept on its placeholder until the tab is first shown.
constexpr const char* kTabUrl = "tabUrl";

} // namespace

frmPVE::frmPVE(App& app, std::function<void()> fillPolicy, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_policy(app.openPolicy), m_fillPolicy(std::move(fillPolicy)) {
    setObjectName(QStringLiteral("frmPVE"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A window opened while the App has no policy gets an empty one, so m_policy is never null
    // below.
    if (!m_policy) m_policy = std::make_shared<Policy>();
    setWindowTitle(QStringLiteral("Policy Editor - ") + Q(m_policy->Name));
    m_editor = std::make_unique<EditorModel>(*m_policy, m_app.settings);
    // Building the window is not counted as an unsaved change.
    m_editor->MarkSaved();
    // Order matters: the handlers set in wireEvents use the tree, listing and rule editor made by
    // buildPane, and updateStatus writes to the panels made by buildStatusBar.
    buildMenus();
    buildPane();
    buildStatusBar();
    wireEvents();
    place();
    updateStatus();
}

// Clearing the events stops model callbacks from reaching widgets that are being deleted. Deleting
// the central widget here destroys the views while m_editor, a member destroyed after this body,
// still exists.
frmPVE::~frmPVE() {
    // The views and pages go before the model they read.
    m_editor->events = {};
    delete takeCentralWidget();
}

// ---------------------------------------------------------------- building

void frmPVE::buildMenus() {
    // One row per command: object name, caption (none for a separator), shortcut, handler.
    using Run = void (*)(frmPVE&);
    // A row with no caption becomes a separator, and a key of 0 means no shortcut.
    struct Row {
        const char* name = nullptr;
        const char* caption = nullptr;
        QKeyCombination key = QKeyCombination::fromCombined(0);
        Run run = nullptr;
    };
    // One row per menu: its object name and title, whether it is a pop-up (not on the menu bar)
    // and where it is kept, and its commands.
    struct Menu {
        const char* name;
        const char* title;
        // Member that keeps a pop-up menu, or null for a menu placed on the menu bar.
        QMenu* frmPVE::*popup;
        std::vector<Row> rows;
    };
    const auto ctrl = [](Qt::Key k) { return QKeyCombination(Qt::CTRL, k); };
    // A group command that changes the tree shows the pane again.
    using GroupOp = bool (EditorModel::*)(std::size_t);
    // Runs only when a group inside the current range is selected, and redraws the pane only when
    // the command reports a change.
    static constexpr auto onGroup = [](frmPVE& w, GroupOp op) {
        if (auto g = w.selectedGroup(); g && ((*w.m_editor).*op)(*g)) w.showPane();
    };
    // The Rule and Group menus are pop-ups kept for treeContextMenu; the others go on the menu bar
    // in this order.
    const std::vector<Menu> menus = {
        {"mnuFile",
         "&File",
         nullptr,
         {{"mnuSave", "Save Policy", ctrl(Qt::Key_S), [](frmPVE& w) { w.mnuSave_Click(); }},
          {"mnuSaveExit",
           "Save and Exit",
           {},
           [](frmPVE& w) {
               // The window closes whether or not the save succeeded.
               w.mnuSave_Click();
               w.close();
           }},
          {},
          {"mnuExit", "Exit", ctrl(Qt::Key_Q), [](frmPVE& w) { w.close(); }}}},
        {"mnuView",
         "&View",
         nullptr,
         {{"mnuExpandAll",
           "Expand All",
           {},
           [](frmPVE& w) {
               // Both the view and the model's own record of expansion are changed, so they stay
               // in step.
               w.m_tvw->expandAll();
               w.m_editor->ExpandAll();
           }},
          {"mnuCollapseAll",
           "Collapse All",
           {},
           [](frmPVE& w) {
               w.m_tvw->collapseAll();
               w.m_editor->CollapseAll();
           }},
          {},
          {"mnuQuickSearch", "Quick Search", ctrl(Qt::Key_F),
           [](frmPVE& w) { ShowQuickSearch(w.m_app, *w.m_editor, &w); }},
          {"mnuDetailSearch", "Detail Search", ctrl(Qt::Key_D),
           [](frmPVE& w) { ShowDetailSearch(w.m_app, *w.m_editor, &w); }},
          {}}},
        {"mnuOptions",
         "&Options",
         nullptr,
         {{"mnuAddGroup",
           "Add Group",
           {},
           [](frmPVE& w) {
               // Queued rather than drawn at once; see schedulePane.
               if (w.m_editor->AddGroup()) w.schedulePane();
           }},
          {"mnuAddRulesFile", "Add .Rules file to Policy", {}, [](frmPVE& w) { w.mnuAddRulesFile_Click(); }},
          {},
          {"mnuMerge", "Merge Rules into Policy", ctrl(Qt::Key_M),
           [](frmPVE& w) {
               // The merge runs with the window's input paused, and the pane is redrawn afterwards
               // from whatever the merge left selected.
               w.whilePaused([&w] { ShowMergeRules(w.m_app, *w.m_editor, &w); });
               w.showPane();
           }},
          {"mnuBatchAdd", "Batch Add/Merge Rules", ctrl(Qt::Key_B), [](frmPVE& w) { w.mnuBatchAdd_Click(); }},
          {},
          {"mnuCheckPolicy",
           "Check Policy",
           {},
           [](frmPVE& w) {
               // Renumbering changes the rule in the editor under it.
               w.m_editor->SettleRuleEdits();
               ShowCheckPolicy(w.m_app, *w.m_editor, &w);
               w.showPane();
           }},
          {"mnuTuning",
           "Tuning...",
           {},
           [](frmPVE& w) {
               ShowTuning(*w.m_editor, &w);
               // The status panels are refreshed once the tuning window closes.
               w.updateStatus();
           }}}},
        {"mnuHelp",
         "&Help",
         nullptr,
         {{"mnuContents", "Contents", {}, [](frmPVE& w) { w.mnuContents_Click(); }},
          {"mnuSnortHelp", "Official Snort Help", {}, [](frmPVE& w) { w.openUrl(kSnortManual); }},
          {"mnuWebsite", "Trevant Website", {}, [](frmPVE& w) { w.openUrl(MakerSite{}.website); }},
          {},
          {"mnuAbout",
           "About",
           {},
           [](frmPVE& w) {
               frmAbout dlg(&w);
               dlg.exec();
           }}}},
        {"mnuRule",
         "Rule",
         &frmPVE::m_mnuRule,
         {{"mnuDeleteRule",
           "Delete Rule",
           {},
           [](frmPVE& w) {
               // Acts on the model's selected node; treeContextMenu selects the clicked row before
               // this menu opens.
               w.m_editor->DeleteRule(w.m_editor->Selected());
               w.showPane();
           }},
          {"mnuCopyRule", "Copy Rule", {}, [](frmPVE& w) { w.m_editor->CopyRule(w.m_editor->Selected()); }},
          {"mnuSingleLine", "Show Rule on Single line", {}, [](frmPVE& w) { w.mnuSingleLine_Click(); }}}},
        {"mnuGroup",
         "Group",
         &frmPVE::m_mnuGroup,
         {{"mnuAddCompleteSig",
           "Add Complete Signature to Group",
           {},
           [](frmPVE& w) { onGroup(w, &EditorModel::AddCompleteSignature); }},
          {"mnuAddSigName",
           "Add New Signature Name to Group",
           {},
           [](frmPVE& w) { onGroup(w, &EditorModel::AddSignatureName); }},
          {"mnuRenameGroup", "Rename Group", {}, [](frmPVE& w) { onGroup(w, &EditorModel::RenameGroup); }},
          {"mnuDeleteGroup", "Delete Group", {}, [](frmPVE& w) { onGroup(w, &EditorModel::DeleteGroup); }}}},
    };

    QMenuBar* bar = menuBar();
    for (const Menu& m : menus) {
        // Pop-up menus are parented to the window and kept off the bar. Their pointer is stored
        // through the member pointer so treeContextMenu can open them.
        QMenu* menu = m.popup ? new QMenu(QString::fromLatin1(m.title), this)
                              : bar->addMenu(QString::fromLatin1(m.title));
        Named(menu, m.name);
        if (m.popup) this->*m.popup = menu;
        for (const Row& r : m.rows) {
            if (!r.caption) {
                menu->addSeparator();
                continue;
            }
            // A zero key combination gives an empty sequence, so AddItem sets no shortcut.
            const QKeySequence key = r.key.toCombined() ? QKeySequence(r.key) : QKeySequence();
            // The handler is copied into the lambda because the menus vector is gone once
            // buildMenus returns.
            const Run run = r.run;
            connect(AddItem(menu, r.name, r.caption, key), &QAction::triggered, this,
                    [this, run] { run(*this); });
        }
        // The view menu ends in the choice of what a group shows.
        if (std::string_view(m.name) == "mnuView") buildGroupDetailsMenu(menu);
    }
}

void frmPVE::buildGroupDetailsMenu(QMenu* view) {
    QMenu* details = Named(view->addMenu(QStringLiteral("Show Group Details")), "mnuGroupDetails");
    auto* choice = new QActionGroup(this);
    const char* const names[] = {"mnuGroupInfo", "mnuGroupListing", "mnuGroupBoth"};
    const char* const captions[] = {"Show Group Info", "Show Group Rule Listing",
                                    "Show Both Group Info and Rule listing"};
    // Choice i + 1 matches settings.GroupDetails values 1, 2 and 3. In showPane, 1 hides the
    // listing and 2 hides the group info.
    for (int i = 0; i < 3; ++i) {
        QAction* a = AddItem(details, names[i], captions[i]);
        a->setCheckable(true);
        // A stored value outside 1 to 3 leaves none of the three checked.
        a->setChecked(m_app.settings.GroupDetails == i + 1);
        choice->addAction(a);
        m_mnuDetails[static_cast<std::size_t>(i)] = a;
        connect(a, &QAction::triggered, this, [this, i] { mnuGroupDetails_Click(i + 1); });
    }
}

void frmPVE::buildPane() {
    m_explorer = Named(new VisibleSplitter(Qt::Horizontal), "PVExplorer");
    setCentralWidget(m_explorer);

    m_tree = new PolicyTreeModel(*m_editor, m_app.settings.enIDMEF, this);
    m_tvw = Named(new QTreeView(m_explorer), "tvExplorer");
    m_tvw->setModel(m_tree);
    m_tvw->setHeaderHidden(true);
    m_tvw->setUniformRowHeights(true);
    m_tvw->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tvw->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tvw->setDragEnabled(true);
    m_tvw->setAcceptDrops(true);
    m_tvw->setDropIndicatorShown(true);
    m_tvw->setDragDropMode(QAbstractItemView::DragDrop);
    m_tvw->setDefaultDropAction(Qt::MoveAction);
    // Key presses on the tree reach eventFilter first, which handles Delete and Space.
    m_tvw->installEventFilter(this);
    m_explorer->addWidget(m_tvw);
    connect(m_tvw->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // While syncSelection moves the current index to match the model, m_syncing stops
                // that move being sent back as a new selection.
                if (!m_syncing && current.isValid()) selectFromView(m_tree->keyOf(current));
            });
    connect(m_tvw, &QWidget::customContextMenuRequested, this, &frmPVE::treeContextMenu);

    // The stack holds the empty widget, the group pane, the rule tabs and the policy pages that
    // loadStage adds later; showPane picks which one shows.
    m_pane = Named(new QStackedWidget(m_explorer), "fraPane");
    m_explorer->addWidget(m_pane);
    m_emptyPane = new QWidget(m_pane);
    m_pane->addWidget(m_emptyPane);

    m_groupPane = Named(new VisibleSplitter(Qt::Vertical, m_pane), "fraGroup");
    m_groupInfo = new FrGroupInfo(*m_editor, m_groupPane);
    m_groupPane->addWidget(m_groupInfo);
    m_listing = new RuleListingModel(*m_editor, this);
    m_lvw = Named(new QTreeView(m_groupPane), "lvRuleListing");
    m_lvw->setModel(m_listing);
    m_lvw->setRootIsDecorated(false);
    m_lvw->setItemsExpandable(false);
    m_lvw->setUniformRowHeights(true);
    m_lvw->setAllColumnsShowFocus(true);
    m_lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvw->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = m_lvw->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    for (std::size_t c = 0; c < kListingColumns; ++c)
        header->resizeSection(static_cast<int>(c), kListingColumnTable[c].width);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int column) {
        // The listing model decides the sort order; the header only shows the indicator it
        // returns, hidden until the first click.
        const Qt::SortOrder order = m_listing->headerClicked(column);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, order);
    });
    connect(m_lvw, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        // A row with no entry, or a listing with no group, does nothing on double-click.
        const auto entry = m_listing->entryAt(i.row());
        const auto group = m_listing->group();
        if (entry && group) selectFromView(NodeKey::Rule(*group, *entry));
    });
    m_groupPane->addWidget(m_lvw);
    m_groupPane->setStretchFactor(1, 1);
    // The group's figures take the height they need; the listing takes the rest.
    m_groupPane->setSizes({m_groupInfo->sizeHint().height(), Twips(15000)});
    m_pane->addWidget(m_groupPane);

    m_ruleTabs = Named(new QTabWidget(m_pane), "tabRule");
    // One signature editor is reused for every rule selected.
    m_sig = new frmSignature(m_app, *m_editor, m_ruleTabs);
    m_ruleTabs->addTab(m_sig, QStringLiteral("Signature"));
    connect(m_ruleTabs, &QTabWidget::currentChanged, this, &frmPVE::ruleTabShown);
    // When the signature's references change, every tab after the first is rebuilt.
    connect(m_sig, &frmSignature::referencesChanged, this, &frmPVE::rebuildRuleTabs);
    m_pane->addWidget(m_ruleTabs);

    // Extra width goes to the pane, not the tree.
    m_explorer->setStretchFactor(1, 1);
}

void frmPVE::fitTree() {
    // As wide as the names of the shown nodes need, within two fifths of the window.
    const int need = static_cast<const QAbstractItemView*>(m_tvw)->sizeHintForColumn(0) +
                     2 * m_tvw->frameWidth() + m_tvw->verticalScrollBar()->sizeHint().width();
    const int handle = m_explorer->handleWidth();
    // Set only when place found no saved placement.
    if (m_firstPlacement) {
        // A small screen: the window widens, within the screen, until the names fit beside the
        // narrowest pane.
        const int want = need + handle + m_pane->minimumSizeHint().width();
        const QScreen* s = screen();
        if (want > width() && s) {
            resize(std::min(want, s->availableGeometry().width()), height());
            CenterOnScreen(this);
        }
    }
    // The upper bound is at least Twips(3600), so the clamp's range is never reversed. For
    // example, a 1000-wide window and a need of 500 give a 400-wide tree, as long as Twips(3600)
    // is below 400.
    const int tree = std::clamp(need, Twips(3600), std::max(Twips(3600), width() * 2 / 5));
    // The pane gets the rest, never less than 1.
    m_explorer->setSizes({tree, std::max(1, width() - tree - handle)});
}

void frmPVE::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    const char* const names[] = {"pnlStatus1", "pnlStatus2", "pnlStatus3", "pnlStatus4"};
    for (std::size_t i = 0; i < 4; ++i) {
        m_panels[i] = Named(new QLabel(this), names[i]);
        m_panels[i]->setMinimumWidth(kPanelMinimum[i]);
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The first and last panels share the spare width; the middle two keep their minimums.
        bar->addPermanentWidget(m_panels[i], (i == 0 || i == 3) ? 1 : 0);
    }
}

void frmPVE::wireEvents() {
    EditorEvents& ev = m_editor->events;
    // After a full rebuild, the Signatures node is expanded again and the rule editor reloads. The
    // selection is then mirrored, and the pane is queued.
    ev.treeRebuilt = [this] {
        m_tree->rebuild();
        m_tvw->expand(m_tree->signaturesIndex());
        // A listing on a group index past the new count would read a missing group, so it is
        // cleared.
        if (auto g = m_listing->group(); g && *g >= m_policy->Groups.size()) m_listing->clear();
        // The rebuild let the rule editor's rule go: its boxes show that.
        m_sig->load();
        syncSelection();
        schedulePane();
    };
    // A single group's change refreshes only the views showing that group; the pane is not
    // rebuilt.
    ev.groupChanged = [this](std::size_t g) {
        m_tree->groupChanged(g);
        if (m_listing->group() == g) m_listing->refresh();
        if (m_groupInfo->group() == g) m_groupInfo->showGroup(g);
        syncSelection();
    };
    ev.groupsChangedFrom = [this](std::size_t first) {
        m_tree->groupsChangedFrom(first);
        // Groups from first on may have moved or gone, so a listing on any of them is cleared
        // rather than refreshed.
        if (auto g = m_listing->group(); g && *g >= first) m_listing->clear();
        syncSelection();
        schedulePane();
    };
    ev.nodeSelected = [this](const NodeKey&) {
        syncSelection();
        // A selection made through selectFromView shows the pane itself, so no queued redraw is
        // added.
        if (!m_selecting) schedulePane();
    };
    ev.statusChanged = [this] { updateStatus(); };
}

void frmPVE::place() {
    const WindowPlacement& pe = m_app.settings.peSize;
    // The saved placement is in twips. One that is not over 3000 wide and 500 high counts as never
    // saved, so the window takes first-start placement and fitTree may widen it.
    if (pe.Height > 500 && pe.Width > 3000) {
        setGeometry(Twips(static_cast<int>(pe.Left)), Twips(static_cast<int>(pe.Top)),
                    Twips(static_cast<int>(pe.Width)), Twips(static_cast<int>(pe.Height)));
    } else {
        PlaceOnFirstStart(this);
        m_firstPlacement = true;
    }
}

WindowPlacement frmPVE::placement() const {
    const QRect g = geometry();
    // Pixel values times 15, in the order height, x, y, width.
    return {g.height() * 15.0, g.x() * 15.0, g.y() * 15.0, g.width() * 15.0};
}

// ---------------------------------------------------------------- loading

void frmPVE::loadStage(LoadStage stage) {
    // Called through the stage callback that OpenPolicyEditor hands to LoadOpenPolicy.
    switch (stage) {
    case LoadStage::BuildTree:
        m_editor->FillTree();
        break;
    case LoadStage::AttachPages:
        for (const PageNode& p : m_tree->pages()) {
            // Each page text gets at most one entry. A null from MakePolicyPage is still recorded,
            // so page() returns null and showPane shows the empty pane.
            if (m_pages.count(p.text)) continue;
            PolicyPage* page = MakePolicyPage(p.text, m_app, *m_editor, m_pane);
            m_pages[p.text] = page;
            if (page) m_pane->addWidget(page);
        }
        break;
    case LoadStage::SelectFirst:
        // A policy with no groups leaves nothing selected.
        if (!m_policy->Groups.empty()) {
            m_editor->SelectNode(NodeKey::Group(0));
            showPane();
        }
        // Runs after the tree is filled so the node names can be measured.
        fitTree();
        break;
    }
}

PolicyPage* frmPVE::page(const std::string& nodeText) const {
    const auto it = m_pages.find(nodeText);
    // An unknown node text gives null.
    return it == m_pages.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- selection and the pane

void frmPVE::selectFromView(const NodeKey& key) {
    // m_selecting keeps nodeSelected from queuing a second redraw; the pane is shown directly
    // below.
    m_selecting = true;
    m_editor->SelectNode(key);
    m_selecting = false;
    showPane();
}

void frmPVE::syncSelection() {
    const QModelIndex i = m_tree->indexOf(m_editor->Selected());
    // Saved and restored rather than reset, so a nested call leaves the flag set for the outer
    // one.
    const bool was = m_syncing;
    m_syncing = true;
    if (i.isValid()) {
        // Setting the index only when it differs avoids a needless currentChanged.
        if (m_tvw->currentIndex() != i) m_tvw->setCurrentIndex(i);
        m_tvw->scrollTo(i);
    } else {
        // A selection with no tree row clears the view's selection.
        m_tvw->selectionModel()->clear();
    }
    m_syncing = was;
}

void frmPVE::schedulePane() {
    // A dialog that selected a node through the model may still be in the middle of its work.
    if (m_panePending) return;
    // Several events in one pass give one redraw: the flag stays set until the queued call runs.
    m_panePending = true;
    // A queued call runs only after the current event handling has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_panePending = false;
            showPane();
        },
        Qt::QueuedConnection);
}

void frmPVE::showPane() {
    const NodeKey& key = m_editor->Selected();
    using K = NodeKey::Kind;
    statusBar()->clearMessage();
    // A group index past the current count falls through to the empty pane.
    if (key.kind == K::Group && key.group < m_policy->Groups.size()) {
        m_groupInfo->showGroup(key.group);
        m_listing->setGroup(key.group);
        // A value of 1 shows only the info, 2 only the listing, and 3 or any other value shows
        // both.
        const int details = m_app.settings.GroupDetails;
        m_groupInfo->setVisible(details != 2);
        m_lvw->setVisible(details != 1);
        m_pane->setCurrentWidget(m_groupPane);
    } else if (key.kind == K::Rule && m_editor->RuleAt(key)) {
        // A rule reloads the signature editor and rebuilds its reference tabs, then opens on the
        // Signature tab.
        m_sig->load();
        rebuildRuleTabs();
        m_ruleTabs->setCurrentIndex(0);
        m_pane->setCurrentWidget(m_ruleTabs);
    } else if (key.kind == K::Page) {
        PolicyPage* p = page(key.page);
        if (p) {
            p->fill();
            m_pane->setCurrentWidget(p);
        } else {
            m_pane->setCurrentWidget(m_emptyPane);
        }
    } else if (key.kind != K::Settings) {
        m_pane->setCurrentWidget(m_emptyPane);
    }
    updateStatus();
}

void frmPVE::rebuildRuleTabs() {
    // Tab 0, the signature editor, stays; every other tab is removed and its widget deleted.
    while (m_ruleTabs->count() > 1) {
        QWidget* w = m_ruleTabs->widget(1);
        m_ruleTabs->removeTab(1);
        delete w;
    }
    const std::vector<RuleTab> tabs = m_editor->ruleEditor().Tabs();
    // Entry 0 of Tabs() is matched by the Signature tab that stays, so reference tabs start at 1.
    for (std::size_t i = 1; i < tabs.size(); ++i) {
        // The web view is made when the tab is first shown, not for every rule selected.
        auto* holder = new QWidget;
        holder->setProperty(kTabUrl, Q(tabs[i].url));
        new QVBoxLayout(holder);
        m_ruleTabs->addTab(holder, Q(tabs[i].caption));
    }
}

void frmPVE::ruleTabShown(int index) {
    // The Signature tab (0) and no tab (-1) need nothing.
    if (index <= 0) return;
    QWidget* holder = m_ruleTabs->widget(index);
    // The "made" property makes each holder load its page only once.
    if (!holder || holder->property("made").toBool()) return;
    holder->setProperty("made", true);
    auto* page = new WebPane(holder);
    holder->layout()->addWidget(page);
    page->load(holder->property(kTabUrl).toString());
}

void frmPVE::updateStatus() {
    m_panels[0]->setText(Q(m_editor->StatusPanel1()));
    m_panels[1]->setText(Q(m_editor->StatusPanel2()));
    m_panels[2]->setText(Q(m_editor->StatusPanel3()));
    m_panels[3]->setText(Q(m_editor->StatusPanel4()));
}

std::optional<std::size_t> frmPVE::selectedGroup() const {
    const NodeKey& key = m_editor->Selected();
    // Only a Group node inside the current group range counts.
    if (key.kind == NodeKey::Kind::Group && key.group < m_policy->Groups.size()) return key.group;
    return std::nullopt;
}

void frmPVE::treeContextMenu(const QPoint& pos) {
    const QModelIndex i = m_tvw->indexAt(pos);
    if (!i.isValid()) return;
    const NodeKey key = m_tree->keyOf(i);
    // A right-click first selects the clicked node so the menu acts on it. If that node is already
    // current, currentChanged would not fire, so selectFromView is called directly.
    if (m_tvw->currentIndex() != i)
        m_tvw->setCurrentIndex(i);
    else
        selectFromView(key);
    const QPoint at = m_tvw->viewport()->mapToGlobal(pos);
    // Rule nodes get the Rule menu and group or root nodes the Group menu; other nodes get none.
    if (key.kind == NodeKey::Kind::Rule)
        m_mnuRule->popup(at);
    else if (key.kind == NodeKey::Kind::Group || key.kind == NodeKey::Kind::Root)
        m_mnuGroup->popup(at);
}

bool frmPVE::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tvw && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            // Delete goes to the model, then the pane is redrawn; the key is consumed.
            m_editor->KeyDelete();
            showPane();
            return true;
        }
        if (key == Qt::Key_Space) {
            std::optional<std::size_t> row;
            // With a group selected and a listing row current, Space passes that row's entry;
            // otherwise it passes none.
            if (m_editor->Selected().kind == NodeKey::Kind::Group && m_lvw->currentIndex().isValid())
                row = m_listing->entryAt(m_lvw->currentIndex().row());
            m_editor->KeySpace(row);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- commands

void frmPVE::mnuSave_Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only a successful save marks the model saved, so a failed one still counts as unsaved.
    if (SavePolicy(m_app).ok()) m_editor->MarkSaved();
    QApplication::restoreOverrideCursor();
}

void frmPVE::mnuAddRulesFile_Click() {
    QFileDialog dlg(this, QStringLiteral("Browse for File"), Q(m_policy->PolicyDir));
    dlg.setObjectName(QStringLiteral("dlgBrowseRules"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters({QStringLiteral("Rules (*.rules)"), QStringLiteral("All Files (*.*)")});
    // Cancelling, or picking no file, does nothing.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    if (m_editor->AddRulesFile(S(dlg.selectedFiles().front()))) showPane();
}

void frmPVE::mnuBatchAdd_Click() {
    // The policy is marked changed before the batch window opens, whatever it ends up adding.
    m_policy->PolicyChanged = true;
    whilePaused([this] { ShowBatchAdd(m_app, *m_editor, this); });
    showPane();
}

void frmPVE::whilePaused(const std::function<void()>& work) {
    // The rule editor's edits go to its rule before anything moves.
    m_editor->SettleRuleEdits();
    // Only what was taking input is paused, and given back afterwards.
    std::vector<QPointer<QAction>> actions;
    // Every enabled action in every child menu, pop-ups included, is disabled and remembered.
    for (QMenu* menu : findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->isEnabled()) {
                a->setEnabled(false);
                actions.emplace_back(a);
            }
    // QPointer lets the restore loops skip anything deleted while work ran.
    std::vector<QPointer<QWidget>> widgets;
    auto pause = [&widgets](QWidget* w) {
        // Widgets already disabled are left out, so they stay disabled afterwards.
        if (!w || !w->isEnabled()) return;
        w->setEnabled(false);
        widgets.emplace_back(w);
    };
    pause(menuBar());
    pause(centralWidget());
    // The search windows select nodes.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->parentWidget() == this && top->isVisible()) pause(top);
    // While set, closeEvent refuses to close the window.
    m_paused = true;
    work();
    m_paused = false;
    for (const auto& a : actions)
        if (a) a->setEnabled(true);
    for (const auto& w : widgets)
        if (w) w->setEnabled(true);
}

void frmPVE::mnuGroupDetails_Click(int choice) {
    m_editor->SetGroupDetails(choice);
    // The checks are set from the stored setting after SetGroupDetails, so they show the value the
    // model kept.
    for (int i = 0; i < 3; ++i)
        m_mnuDetails[static_cast<std::size_t>(i)]->setChecked(m_app.settings.GroupDetails == i + 1);
    showPane();
}

void frmPVE::mnuSingleLine_Click() {
    const RuleEntry* rule = m_editor->RuleAt(m_editor->Selected());
    // With no rule selected, nothing opens.
    if (!rule) return;
    frmSigView dlg(EditorModel::SingleLineText(*rule), this);
    dlg.exec();
}

void frmPVE::mnuContents_Click() {
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(Q(m_app.installDataDir) + QStringLiteral("/help/index.html")));
}

void frmPVE::openUrl(const std::string& url) {
    QDesktopServices::openUrl(QUrl(Q(url)));
}

// ---------------------------------------------------------------- closing

void frmPVE::discard() {
    // Setting m_closed first makes closeEvent skip the placement, ClosePolicy and fillPolicy
    // steps.
    m_closed = true;
    close();
}

void frmPVE::closeEvent(QCloseEvent* event) {
    // A merge or batch add still works on the policy.
    if (m_paused && !m_closed) {
        event->ignore();
        return;
    }
    // m_closed makes the close work run once, even if close is called again.
    if (!m_closed) {
        m_closed = true;
        m_editor->NoteUnsavedChanges();
        const WindowPlacement where = placement();
        // ClosePolicy runs only if the App still has this window's policy open.
        if (m_app.openPolicy == m_policy) ClosePolicy(m_app, &where);
        if (m_fillPolicy) m_fillPolicy();
    }
    // With WA_DeleteOnClose set in the constructor, accepting deletes the window.
    event->accept();
}

// ---------------------------------------------------------------- opening

frmPVE* OpenPolicyEditor(App& app, int policyIndex, QWidget* mainWindow, std::function<void()> fillPolicy) {
    // Returns nullptr when the policy does not open.
    if (OpenPolicy(app, policyIndex) != OpenResult::Opened) return nullptr;
    // The window is built before loading so loadStage can fill it, and stays hidden until loading
    // succeeds.
    auto* editor = new frmPVE(app, std::move(fillPolicy), mainWindow);
    frmLoadPE loading;
    loading.show();
    LoadCallbacks callbacks;
    callbacks.progress = [&loading](const std::string& step, int value) { loading.setStep(Q(step), value); };
    callbacks.stage = [editor](LoadStage stage) { editor->loadStage(stage); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LoadResult result = LoadOpenPolicy(app, callbacks);
    QApplication::restoreOverrideCursor();
    loading.close();
    // On failure the window is closed through discard, which deletes it, and nullptr tells the
    // caller nothing opened.
    if (result != LoadResult::Loaded) {
        // LoadOpenPolicy has released the policy and its lock already.
        editor->discard();
        return nullptr;
    }
    // Marked saved again so the changes made while loading do not count as unsaved.
    editor->editor().MarkSaved();
    editor->show();
    editor->activateWindow();
    return editor;
}

} // namespace bw
