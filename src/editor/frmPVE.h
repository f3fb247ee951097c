#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>

#include "app/AppSettings.h"
#include "editor/EditorModel.h"
#include "rules/PolicyIO.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTreeView;

namespace bw {

struct App;
struct Policy;
class FrGroupInfo;
class PolicyPage;
class PolicyTreeModel;
class RuleListingModel;
class frmSignature;

// The policy editor: the tree of groups, rules and settings pages on the left, the pane of the
// selected node on the right. A view over EditorModel; it follows the model's events, so the
// dialogs that change the policy through the model are shown here too.
class frmPVE : public QMainWindow {
    Q_OBJECT
  public:
    // app.openPolicy must hold the policy (opened, not necessarily loaded).
    frmPVE(App& app, std::function<void()> fillPolicy, QWidget* parent = nullptr);
    ~frmPVE() override;

    EditorModel& editor() { return *m_editor; }
    PolicyTreeModel* treeModel() const { return m_tree; }
    RuleListingModel* listingModel() const { return m_listing; }
    QTreeView* tree() const { return m_tvw; }
    QTreeView* listing() const { return m_lvw; }
    QMenu* ruleMenu() const { return m_mnuRule; }
    QMenu* groupMenu() const { return m_mnuGroup; }

    // The editor's part of the loading sequence.
    void loadStage(LoadStage stage);
    // Shows the pane of the selected node.
    void showPane();
    // Height, left, top and width in twips, as "peSize" keeps them.
    WindowPlacement placement() const;
    // The page made for a page node, or nullptr.
    PolicyPage* page(const std::string& nodeText) const;
    // Closes without touching the open policy (it was already released).
    void discard();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenus();
    void buildGroupDetailsMenu(QMenu* view);
    void buildPane();
    void buildStatusBar();
    void wireEvents();
    void place();
    // Widens the tree for the names of its shown nodes (once the tree and the pages are made).
    void fitTree();
    // Runs work that holds positions into the policy and pumps events meanwhile (a merge, a
    // batch add) with the editor's commands, panes and search windows taking no input.
    void whilePaused(const std::function<void()>& work);
    void updateStatus();
    void syncSelection();
    void schedulePane();
    void selectFromView(const NodeKey& key);
    void rebuildRuleTabs();
    void ruleTabShown(int index);
    void treeContextMenu(const QPoint& pos);
    void openUrl(const std::string& url);
    std::optional<std::size_t> selectedGroup() const;

    void mnuSave_Click();
    void mnuAddRulesFile_Click();
    void mnuBatchAdd_Click();
    void mnuGroupDetails_Click(int choice);
    void mnuSingleLine_Click();
    void mnuContents_Click();

    App& m_app;
    std::shared_ptr<Policy> m_policy; // kept alive until the window goes, after the policy is closed
    std::unique_ptr<EditorModel> m_editor;
    std::function<void()> m_fillPolicy;
    bool m_closed = false;
    bool m_syncing = false;
    bool m_selecting = false;
    bool m_panePending = false;
    bool m_paused = false;
    bool m_firstPlacement = false; // no stored placement: the window was sized for the screen

    PolicyTreeModel* m_tree = nullptr;
    RuleListingModel* m_listing = nullptr;
    QTreeView* m_tvw = nullptr;
    QTreeView* m_lvw = nullptr;
    QSplitter* m_explorer = nullptr;
    QStackedWidget* m_pane = nullptr;
    QWidget* m_emptyPane = nullptr;
    QSplitter* m_groupPane = nullptr;
    FrGroupInfo* m_groupInfo = nullptr;
    QTabWidget* m_ruleTabs = nullptr;
    frmSignature* m_sig = nullptr;
    std::map<std::string, PolicyPage*> m_pages;
    std::array<QLabel*, 4> m_panels{};
    std::array<QAction*, 3> m_mnuDetails{};
    QMenu* m_mnuRule = nullptr;
    QMenu* m_mnuGroup = nullptr;
};

// "Open in Policy Editor": opens the policy at policyIndex, shows the loading window while the
// policy is read, and returns the shown editor, or nullptr when opening was refused, failed or
// stopped. fillPolicy refreshes the main window's policy list after the editor closes.
frmPVE* OpenPolicyEditor(App& app, int policyIndex, QWidget* mainWindow, std::function<void()> fillPolicy);

} // namespace bw
