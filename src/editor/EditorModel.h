#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/RuleEditor.h"
#include "update/Tuning.h"

namespace bw {

struct Policy;
struct AppSettings;
struct RuleEntry;

// A node of the editor's tree, as its key names it: "Signatures", "3" (group), "3:17" (rule),
// "Settings", or "Settings/<page>" for a page node.
struct NodeKey {
    enum class Kind { None, Root, Group, Rule, Settings, Page } kind = Kind::None;
    std::size_t group = 0;
    std::size_t entry = 0;
    std::string page;

    static NodeKey Parse(std::string_view key);
    static NodeKey Root() { return {Kind::Root, 0, 0, {}}; }
    static NodeKey Group(std::size_t g) { return {Kind::Group, g, 0, {}}; }
    static NodeKey Rule(std::size_t g, std::size_t r) { return {Kind::Rule, g, r, {}}; }
    std::string text() const;
    bool operator==(const NodeKey&) const = default;
};

// A page node under "Settings".
struct PageNode {
    std::string text;
    int picture = 0;
};
// The page nodes in tree order; "IDMEF" only with enIDMEF.
std::vector<PageNode> SettingsPageNodes(bool enIDMEF);

// What the right pane shows for a group node, by the "GroupDetails" setting.
struct GroupInfo {
    std::string lblGroupName;
    std::string lblDateMod;
    std::size_t lblRules = 0;
    std::size_t lblActiveRules = 0;
    std::string txtGroupDir;
    std::string description;
};

// One column of the rule listing.
enum class Align { Left, Centre };
struct ListingColumn {
    const char* caption;
    int width;
    Align align;
};
inline constexpr std::size_t kListingColumns = 10;
extern const std::array<ListingColumn, kListingColumns> kListingColumnTable;

// One row of the rule listing: a non-blank entry of the group.
struct ListingRow {
    std::size_t entry = 0;
    std::array<std::string, kListingColumns> text;
    bool Enabled = false;
    bool Bold = false;
};

// Sorts rows by a column; "Rule #" and "Priority" compare as numbers where both are numbers.
void SortListingRows(std::vector<ListingRow>& rows, std::size_t column, bool descending);

// Alternating sort direction of one list's column headers.
struct HeaderSort {
    int column = -1;
    bool descending = false;
    // The direction for a click on column c: ascending first, then alternating.
    bool click(int c) {
        descending = (c == column) ? !descending : false;
        column = c;
        return descending;
    }
};

// What the view of the tree hears about; every member may be empty.
struct EditorEvents {
    std::function<void()> treeRebuilt;                             // FillTree ran
    std::function<void(std::size_t group)> groupChanged;           // its node, check box or rule nodes
    std::function<void(std::size_t firstGroup)> groupsChangedFrom; // groups from there on re-keyed
    std::function<void(const NodeKey&)> nodeSelected;              // the tree's selection moved
    std::function<void()> statusChanged;                           // a status-bar panel changed
};

// The policy editor's operations on the open policy: the tree as keys over Groups, the check
// boxes, the group and rule commands, the counters of the status bar. The window is a view.
class EditorModel {
  public:
    EditorModel(Policy& policy, AppSettings& settings);
    ~EditorModel();

    Policy& policy() { return m_policy; }
    RuleEditor& ruleEditor() { return m_editor; }
    EditorEvents events;

    // --- the tree ---
    // Rebuilds the tree after entries may have moved: the rule editor lets its rule go (it would
    // write to whatever rule now stands in that place) and a selected rule gives way to its group.
    void FillTree();
    // Entry indices of the rule nodes of a group (its non-blank entries), in order.
    std::vector<std::size_t> RuleNodes(std::size_t group) const;
    std::size_t RuleNodeCount(std::size_t group) const;
    std::size_t EnabledCount(std::size_t group) const;
    // Checked when the group has rule nodes and all of them are enabled.
    bool GroupChecked(std::size_t group) const;
    // The rule behind a rule key, or nullptr for any other key or a blank entry.
    const RuleEntry* RuleAt(const NodeKey& key) const;
    bool IsNode(const NodeKey& key) const;

    // --- selection and the right pane ---
    const NodeKey& Selected() const { return m_selected; }
    // Selects a node and shows it.
    void SelectNode(const NodeKey& key);
    // Shows the selected node: the "Changed Rule" question, then the group page or the rule.
    void ShowNode();
    GroupInfo GroupInformation(std::size_t group) const;
    std::vector<ListingRow> FillListItems(std::size_t group) const;
    // Applies the rule editor, with the status text and the node's new name on success.
    ApplyResult ApplyRuleEditor();
    // The "Changed Rule" question for edits not yet applied; Yes applies them. Asked before work
    // that moves entries, while the edited rule is still where the editor loaded it.
    void SettleRuleEdits();

    // --- unsaved changes ---
    // Takes a copy of the rules and settings as they stand as the saved state (after loading and
    // after each save).
    void MarkSaved();
    // Marks the policy changed when its rules or settings differ from the saved state, whether or
    // not the edit that changed them said so (without a saved state only the mark counts). True
    // when the policy is marked changed.
    bool NoteUnsavedChanges();

    // --- tuning ---
    // The policy's tuning lists, read from its folder the first time they are needed. Checking and
    // unchecking a rule records the choice in them, applying an edit of a rule the rule set ships
    // puts it into localmods.conf, and saving the policy writes the lists that changed.
    Tuning& tuning();
    // Replaces one list by text (the Tuning page); the policy is marked changed when it differs.
    void SetTuningList(TuningList list, const std::string& text);

    // --- check boxes ---
    void CheckNode(const NodeKey& key, bool state);
    void CheckRow(std::size_t group, std::size_t entry, bool state);

    // --- rule and group commands (false when the node is of the wrong kind or nothing changed) ---
    bool DeleteRule(const NodeKey& key);
    bool CopyRule(const NodeKey& key);
    bool MoveRule(const NodeKey& from, const NodeKey& onto);
    bool AddCompleteSignature(std::size_t group);
    bool AddSignatureName(std::size_t group);
    bool RenameGroup(std::size_t group);
    bool DeleteGroup(std::size_t group);
    bool AddGroup();
    // path: the file chosen in "Browse for File"; empty when the dialog was cancelled.
    bool AddRulesFile(const std::string& path);
    void GroupDirChange(std::size_t group, const std::string& text);
    void GroupDirChangeAll(const std::string& text);
    // The Delete and Space keys of the tree (Space toggles the listing row `row` of a selected
    // group, or the selected rule node).
    void KeyDelete();
    void KeySpace(std::optional<std::size_t> listingRowEntry = std::nullopt);
    // A click on a listing header; the view sorts its rows with SortListingRows.
    void ListingHeaderClicked();

    // "Show Group Details": 1 info, 2 listing, 3 both. False when it was already the choice.
    bool SetGroupDetails(int choice);
    void ExpandAll();
    void CollapseAll();
    // The text of the "Signature" window for a rule.
    static std::string SingleLineText(const RuleEntry& rule);

    // --- status bar ---
    const std::string& StatusPanel1() const { return m_status1; }
    std::size_t TotalRules() const { return m_total; }
    std::size_t EnabledRules() const { return m_enabled < m_total ? m_enabled : m_total; }
    std::string StatusPanel2() const { return "Total Rules: " + std::to_string(TotalRules()); }
    std::string StatusPanel3() const { return "Rules Enabled: " + std::to_string(EnabledRules()); }
    std::string StatusPanel4() const;

  private:
    struct Counts {
        std::size_t rules = 0;
        std::size_t enabled = 0;
    };
    void recount(std::size_t group);
    void syncCounts();
    bool setEnabled(std::size_t group, std::size_t entry, bool state);
    void updateIncluded(std::size_t group);
    void removeEntry(std::size_t group, std::size_t entry);
    void changedFrom(std::size_t group);
    void changedGroup(std::size_t group);
    void status(const std::string& text);
    void log(const std::string& text);
    bool validGroup(std::size_t group) const;

    struct SavedState;

    Policy& m_policy;
    AppSettings& m_settings;
    RuleEditor m_editor;
    std::unique_ptr<SavedState> m_saved;
    std::unique_ptr<Tuning> m_tuning;
    NodeKey m_selected;
    std::vector<Counts> m_counts;
    std::size_t m_total = 0;
    std::size_t m_enabled = 0;
    std::string m_status1;
};

} // namespace bw
