/*
 * Maps policy tree nodes to text keys and back, and describes and sorts the rule listing.
 * EditorModel wraps a Policy for the editor window. Entries whose Msg is empty are blank
 * placeholders: they are never shown, counted or resolved by RuleAt. Per-group counts of rules and
 * enabled rules are cached in m_counts, with totals in m_total and m_enabled; each command adjusts
 * them in step, or rebuilds them through syncCounts/FillTree. Commands also shift m_selected and
 * the rule editor's position when entries move, set PolicyChanged, and notify the view through
 * optional events callbacks. Tuning lists load lazily and are saved through the Policy's
 * writeExtraFiles hook.
 */
#include "editor/EditorModel.h"

#include <algorithm>
#include <charconv>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "rules/RulesFile.h"
#include "snortconf/SnortConfig.h"

namespace bw {

namespace {

// Accepts only a whole string of decimal digits: "12" gives 12, while "", "1a", "-1" and values
// too large for size_t give nullopt.
std::optional<std::size_t> ParseIndex(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Nine characters long; NodeKey::Parse cuts the page name with substr(9), so the two must change
// together.
constexpr const char* kPagePrefix = "Settings/";

} // namespace

// --- keys ---

NodeKey NodeKey::Parse(std::string_view key) {
    // Key forms: "Signatures", "Settings", "Settings/<page>", "<g>" and "<g>:<r>". "3:17" gives
    // Rule(3,17), while "3:" or "x" give the default key. Page names are not checked here; IsNode
    // checks them.
    if (key == "Signatures") return Root();
    if (key == "Settings") return {Kind::Settings, 0, 0, {}};
    if (key.starts_with(kPagePrefix)) return {Kind::Page, 0, 0, std::string(key.substr(9))};
    const auto colon = key.find(':');
    if (colon == std::string_view::npos) {
        if (auto g = ParseIndex(key)) return Group(*g);
        return {};
    }
    auto g = ParseIndex(key.substr(0, colon));
    auto r = ParseIndex(key.substr(colon + 1));
    if (g && r) return Rule(*g, *r);
    return {};
}

// The inverse of Parse for every kind except None, which gives "".
std::string NodeKey::text() const {
    switch (kind) {
    case Kind::Root:
        return "Signatures";
    case Kind::Group:
        return std::to_string(group);
    case Kind::Rule:
        return std::to_string(group) + ":" + std::to_string(entry);
    case Kind::Settings:
        return "Settings";
    case Kind::Page:
        return kPagePrefix + page;
    case Kind::None:
        break;
    }
    return {};
}

// The IDMEF page is listed only when enIDMEF is on; IsNode uses this same list, so
// "Settings/IDMEF" is a node only then.
std::vector<PageNode> SettingsPageNodes(bool enIDMEF) {
    std::vector<PageNode> pages{{"Settings", 3},      {"Alerting", 7},           {"Logging", 8},
                                {"PreProcessors", 5}, {"Flow PreProcessors", 5}, {"Thresholding", 5},
                                {"Options", 5},       {"Custom Actions", 3}};
    if (enIDMEF) pages.push_back({"IDMEF", 6});
    return pages;
}

// --- listing ---

const std::array<ListingColumn, kListingColumns> kListingColumnTable{{
    {"Rule #", 45, Align::Centre},
    {"Signature Name", 225, Align::Left},
    {"Action", 45, Align::Left},
    {"Protocol", 55, Align::Centre},
    {"Source IP/Port", 130, Align::Left},
    {"Direction", 55, Align::Centre},
    {"Destination IP/Port", 130, Align::Left},
    {"Classification", 100, Align::Left},
    {"Priority", 45, Align::Centre},
    {"Options", 500, Align::Left},
}};

// Columns 0 and 8 compare by number, so "9" sorts before "10"; other columns compare
// case-insensitively. stable_sort keeps equal rows in their order, and descending swaps the
// arguments rather than reversing, so ties keep their order in both directions.
void SortListingRows(std::vector<ListingRow>& rows, std::size_t column, bool descending) {
    if (column >= kListingColumns) return;
    const bool numeric = column == 0 || column == 8;
    auto less = [&](const ListingRow& a, const ListingRow& b) {
        const std::string& x = a.text[column];
        const std::string& y = b.text[column];
        if (numeric) {
            auto nx = ParseIndex(x), ny = ParseIndex(y);
            if (nx && ny) return *nx < *ny;
            // Reached only when exactly one side parsed; the numeric side sorts first. Two
            // non-numbers fall through to the text compare.
            if (nx != ny) return nx.has_value(); // numbers before other text
        }
        return ToLowerAscii(x) < ToLowerAscii(y);
    };
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return less(b, a); });
    else
        std::stable_sort(rows.begin(), rows.end(), less);
}

// --- the model ---

struct EditorModel::SavedState {
    // The snapshot taken by MarkSaved and compared by NoteUnsavedChanges.
    std::vector<RuleGroup> groups;
    SnortConfig config;
};

EditorModel::EditorModel(Policy& policy, AppSettings& settings)
    : m_policy(policy), m_settings(settings), m_editor(policy, settings) {
    syncCounts();
    m_policy.writeExtraFiles = [this](const Policy& saved, std::vector<std::string>& failed) {
        // Lists never read were never changed; a copy of the policy saved elsewhere has none.
        if (&saved != &m_policy || !m_tuning || saved.PolicyDir.empty()) return;
        // Files SaveTuning could not write are appended to failed for the saver to report.
        for (std::string& f : SaveTuning(*m_tuning, saved.PolicyDir))
            failed.push_back(std::move(f));
    };
}

EditorModel::~EditorModel() {
    // Without this, a Policy that outlives the model would call a lambda holding a dangling this.
    m_policy.writeExtraFiles = nullptr;
}

Tuning& EditorModel::tuning() {
    // A policy without a folder (one made in memory) starts with empty lists.
    if (!m_tuning)
        m_tuning =
            std::make_unique<Tuning>(m_policy.PolicyDir.empty() ? Tuning{} : LoadTuning(m_policy.PolicyDir));
    return *m_tuning;
}

void EditorModel::SetTuningList(TuningList list, const std::string& text) {
    Tuning& t = tuning();
    const std::string before = TuningText(t.list(list));
    SetTuningText(t, list, text);
    // Compares the list's text form before and after, so entering the same content again does not
    // mark the policy changed.
    if (TuningText(t.list(list)) != before) m_policy.PolicyChanged = true;
}

void EditorModel::MarkSaved() {
    // Copies the groups and config wholesale.
    m_saved = std::make_unique<SavedState>(SavedState{m_policy.Groups, m_policy.Config});
}

bool EditorModel::NoteUnsavedChanges() {
    // Detects edits that bypassed PolicyChanged, but only after MarkSaved has run. It never clears
    // the flag.
    if (!m_policy.PolicyChanged && m_saved &&
        (m_policy.Groups != m_saved->groups || m_policy.Config != m_saved->config))
        m_policy.PolicyChanged = true;
    return m_policy.PolicyChanged;
}

bool EditorModel::validGroup(std::size_t group) const {
    return group < m_policy.Groups.size();
}

// Counts only non-blank entries and adjusts the totals by the difference. For example, a group
// going from 5 rules with 2 enabled to 6 with 3 adds 1 to each total. m_counts must already have
// an entry for group.
void EditorModel::recount(std::size_t group) {
    Counts c;
    for (const auto& r : m_policy.Groups[group].Rules)
        if (!r.Msg.empty()) {
            ++c.rules;
            if (r.Enabled) ++c.enabled;
        }
    m_total = m_total - m_counts[group].rules + c.rules;
    m_enabled = m_enabled - m_counts[group].enabled + c.enabled;
    m_counts[group] = c;
}

void EditorModel::syncCounts() {
    // Zeroing first makes recount's differences start from nothing.
    m_counts.assign(m_policy.Groups.size(), {});
    m_total = m_enabled = 0;
    for (std::size_t g = 0; g < m_policy.Groups.size(); ++g)
        recount(g);
}

void EditorModel::status(const std::string& text) {
    m_status1 = text;
    if (events.statusChanged) events.statusChanged();
}

void EditorModel::log(const std::string& text) {
    if (m_policy.env.log) m_policy.env.log->LogEvent(text, 2, "Information", true);
}

void EditorModel::changedGroup(std::size_t group) {
    if (events.groupChanged) events.groupChanged(group);
}

void EditorModel::changedFrom(std::size_t group) {
    if (events.groupsChangedFrom) events.groupsChangedFrom(group);
}

void EditorModel::FillTree() {
    // Rebuilds the count cache and drops any pending rule edit without asking.
    syncCounts();
    m_status1.clear();
    m_editor.Clear();
    m_policy.RuleDirty = false;
    using K = NodeKey::Kind;
    // A rule selection falls back to its group when the group is still valid, otherwise to Root;
    // an invalid group selection also becomes Root.
    if (m_selected.kind == K::Rule || (m_selected.kind == K::Group && !validGroup(m_selected.group)))
        m_selected = validGroup(m_selected.group) ? NodeKey::Group(m_selected.group) : NodeKey::Root();
    if (events.treeRebuilt) events.treeRebuilt();
    if (events.statusChanged) events.statusChanged();
}

// Returns entry indices, not row positions: blanks leave gaps.
std::vector<std::size_t> EditorModel::RuleNodes(std::size_t group) const {
    std::vector<std::size_t> out;
    if (!validGroup(group)) return out;
    const auto& rules = m_policy.Groups[group].Rules;
    out.reserve(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (!rules[i].Msg.empty()) out.push_back(i);
    return out;
}

// From the cache, so it is 0 for an out-of-range group instead of failing.
std::size_t EditorModel::RuleNodeCount(std::size_t group) const {
    return group < m_counts.size() ? m_counts[group].rules : 0;
}

std::size_t EditorModel::EnabledCount(std::size_t group) const {
    return group < m_counts.size() ? m_counts[group].enabled : 0;
}

bool EditorModel::GroupChecked(std::size_t group) const {
    return validGroup(group) && m_policy.Groups[group].Included;
}

// Many commands use this as their validity check: a rule key resolves only to an in-range,
// non-blank entry.
const RuleEntry* EditorModel::RuleAt(const NodeKey& key) const {
    if (key.kind != NodeKey::Kind::Rule || !validGroup(key.group)) return nullptr;
    const auto& rules = m_policy.Groups[key.group].Rules;
    if (key.entry >= rules.size() || rules[key.entry].Msg.empty()) return nullptr;
    return &rules[key.entry];
}

bool EditorModel::IsNode(const NodeKey& key) const {
    switch (key.kind) {
    case NodeKey::Kind::Root:
    case NodeKey::Kind::Settings:
        return true;
    case NodeKey::Kind::Group:
        return validGroup(key.group);
    case NodeKey::Kind::Rule:
        return RuleAt(key) != nullptr;
    case NodeKey::Kind::Page:
        for (const auto& p : SettingsPageNodes(m_settings.enIDMEF))
            if (p.text == key.page) return true;
        return false;
    case NodeKey::Kind::None:
        break;
    }
    return false;
}

std::string EditorModel::StatusPanel4() const {
    return "Rules File: " + m_policy.ConfPath;
}

// --- selection ---

void EditorModel::SelectNode(const NodeKey& key) {
    // The key changes before ShowNode asks about edits. ApplyRuleEditor writes to the editor's own
    // group and entry, so a Yes still saves into the previously loaded rule.
    m_selected = key;
    if (events.nodeSelected) events.nodeSelected(key);
    ShowNode();
}

// No discards the edit, because the dirty flag is cleared either way.
void EditorModel::SettleRuleEdits() {
    if (m_policy.RuleDirty) {
        const MsgAnswer a =
            m_policy.env.ask().message("The Rule has been changed. Would you like to save your changes?",
                                       "Changed Rule", MsgIcon::Question, MsgButtons::YesNo);
        if (a == MsgAnswer::Yes) ApplyRuleEditor();
    }
    m_policy.RuleDirty = false;
}

void EditorModel::ShowNode() {
    using K = NodeKey::Kind;
    // Settings pages return before the dirty check, so a pending rule edit stays pending.
    if (m_selected.kind == K::Settings || m_selected.kind == K::Page) return;
    SettleRuleEdits();
    // Root and invalid keys leave the editor as it is; only a valid group clears it and only a
    // valid rule loads it.
    if (m_selected.kind == K::Group && validGroup(m_selected.group)) {
        m_editor.Clear();
    } else if (m_selected.kind == K::Rule && RuleAt(m_selected)) {
        m_editor.LoadRule(m_selected.group, m_selected.entry);
        status({});
    }
    m_policy.RuleDirty = false;
}

GroupInfo EditorModel::GroupInformation(std::size_t group) const {
    GroupInfo info;
    // An invalid group gives a default GroupInfo.
    if (!validGroup(group)) return info;
    const RuleGroup& g = m_policy.Groups[group];
    info.lblGroupName = g.Name;
    info.lblDateMod = g.Modified;
    info.lblRules = RuleNodeCount(group);
    info.lblActiveRules = EnabledCount(group);
    info.txtGroupDir = g.BaseDir;
    info.description = BuiltInGroupDescription(g.Name);
    return info;
}

std::vector<ListingRow> EditorModel::FillListItems(std::size_t group) const {
    std::vector<ListingRow> rows;
    if (!validGroup(group)) return rows;
    const auto& rules = m_policy.Groups[group].Rules;
    rows.reserve(RuleNodeCount(group));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const RuleEntry& r = rules[i];
        if (r.Msg.empty()) continue;
        ListingRow row;
        row.entry = i;
        row.Enabled = r.Enabled;
        row.Bold = r.Bold;
        // Rule # is the entry index, so blanks leave gaps in the numbering. Priority falls back to
        // the class priority when the rule has none.
        row.text = {std::to_string(i),
                    r.Msg,
                    r.Action,
                    r.Protocol,
                    r.SrcAddr + "/" + r.SrcPort,
                    r.Direction,
                    r.DstAddr + "/" + r.DstPort,
                    r.Classtype,
                    r.Priority.empty() ? ClassPriority(m_policy, r.Classtype) : r.Priority,
                    r.Options};
        rows.push_back(std::move(row));
    }
    return rows;
}

ApplyResult EditorModel::ApplyRuleEditor() {
    // Results other than Applied are returned without touching status or tuning.
    const ApplyResult result = m_editor.Apply();
    if (result == ApplyResult::Applied) {
        // A rule of the rule set edited here: an upstream revision must not simply replace it.
        if (const RuleEntry* r = RuleAt(NodeKey::Rule(m_editor.group(), m_editor.entry()));
            r && (r->Sid < kLocalSidFirst || r->Sid > kLocalSidLast))
            AddRuleEntry(tuning(), TuningList::LocalMods, r->Gid, r->Sid);
        status(kRuleChanged);
        changedGroup(m_editor.group());
    }
    return result;
}

// --- check boxes ---

bool EditorModel::setEnabled(std::size_t group, std::size_t entry, bool state) {
    // No bounds check: callers resolve the key through RuleAt first. Returns true only on a real
    // change, keeping the cached counts in step.
    RuleEntry& r = m_policy.Groups[group].Rules[entry];
    if (r.Msg.empty() || r.Enabled == state) return false;
    r.Enabled = state;
    if (state) {
        ++m_counts[group].enabled;
        ++m_enabled;
    } else {
        --m_counts[group].enabled;
        --m_enabled;
    }
    return true;
}

// Switching a rule on in an excluded group includes the group, so the rule takes effect; nothing
// else here changes a group's inclusion.
void EditorModel::updateIncluded(std::size_t group) {
    if (EnabledCount(group) > 0) m_policy.Groups[group].Included = true;
}

void EditorModel::CheckNode(const NodeKey& key, bool state) {
    // An unchanged group box returns early without events or PolicyChanged.
    if (key.kind == NodeKey::Kind::Group && validGroup(key.group)) {
        // A group's box is its include line: the rules keep their own states, so a category
        // switched on brings back the vendor's choice of rules, not every rule.
        if (m_policy.Groups[key.group].Included == state) return;
        m_policy.Groups[key.group].Included = state;
        changedGroup(key.group);
    } else if (const RuleEntry* r = RuleAt(key)) {
        // A toggle is recorded only on a real change, but inclusion, events and PolicyChanged
        // still run when the state was already set.
        if (setEnabled(key.group, key.entry, state))
            NoteUserToggle(tuning(), *r, m_policy.Groups[key.group].Name, state);
        updateIncluded(key.group);
        changedGroup(key.group);
    } else {
        return;
    }
    if (events.statusChanged) events.statusChanged();
    m_policy.PolicyChanged = true;
}

void EditorModel::CheckRow(std::size_t group, std::size_t entry, bool state) {
    CheckNode(NodeKey::Rule(group, entry), state);
}

// --- rule commands ---

void EditorModel::removeEntry(std::size_t group, std::size_t entry) {
    // Indices must be valid. Counts drop only for non-blank entries.
    auto& rules = m_policy.Groups[group].Rules;
    const RuleEntry& r = rules[entry];
    if (!r.Msg.empty()) {
        --m_counts[group].rules;
        --m_total;
        if (r.Enabled) {
            --m_counts[group].enabled;
            --m_enabled;
        }
    }
    // A group without rules keeps one blank entry.
    if (rules.size() == 1)
        rules[0] = RuleEntry{};
    else
        rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(entry));
}

bool EditorModel::DeleteRule(const NodeKey& key) {
    if (!RuleAt(key)) return false;
    removeEntry(key.group, key.entry);
    // Clears the editor even when it held a different rule, discarding its pending edit.
    m_editor.Clear();
    m_policy.RuleDirty = false;
    m_policy.PolicyChanged = true;
    changedGroup(key.group);
    if (events.statusChanged) events.statusChanged();
    // The rule's node is gone: its group is selected in its place.
    if (m_selected.kind == NodeKey::Kind::Rule && m_selected.group == key.group)
        SelectNode(NodeKey::Group(key.group));
    else
        ShowNode();
    return true;
}

bool EditorModel::CopyRule(const NodeKey& key) {
    const RuleEntry* source = RuleAt(key);
    if (!source) return false;
    // The copy goes to the end of the group, so no existing index, selection or editor position
    // shifts. It keeps the enabled state and takes a fresh SID.
    RuleEntry copy = *source;
    copy.Msg = "Copy of " + copy.Msg;
    copy.Sid = TakeNextSid(m_policy);
    copy.Bold = true;
    const bool enabled = copy.Enabled;
    m_policy.Groups[key.group].Rules.push_back(std::move(copy));
    ++m_counts[key.group].rules;
    ++m_total;
    if (enabled) {
        ++m_counts[key.group].enabled;
        ++m_enabled;
    }
    m_policy.PolicyChanged = true;
    changedGroup(key.group);
    if (events.statusChanged) events.statusChanged();
    return true;
}

bool EditorModel::MoveRule(const NodeKey& from, const NodeKey& onto) {
    // Only a rule dropped onto another rule moves; a group node (its own or another) is no target.
    if (!RuleAt(from) || !RuleAt(onto) || from == onto) return false;
    const std::size_t sg = from.group, se = from.entry, tg = onto.group;
    auto& src = m_policy.Groups[sg].Rules;
    // A copy, since src[se] is no longer valid after removeEntry.
    RuleEntry moved = src[se];
    // False when the source is its group's only entry: removeEntry then blanks it in place and
    // nothing shifts.
    const bool erased = src.size() > 1;
    removeEntry(sg, se);

    std::size_t te = onto.entry;
    // Same group with the target after the source: se=2, te=5 puts the target at 4 after the
    // erase, and the rule goes in at 5. With se=5, te=2 nothing shifts and it goes in at 3.
    if (erased && sg == tg && te > se) --te;
    const std::size_t ne = te + 1;
    auto& dst = m_policy.Groups[tg].Rules;
    const bool enabled = moved.Enabled;
    dst.insert(dst.begin() + static_cast<std::ptrdiff_t>(ne), std::move(moved));
    ++m_counts[tg].rules;
    ++m_total;
    if (enabled) {
        ++m_counts[tg].enabled;
        ++m_enabled;
    }

    // The selection and the rule in the editor follow their entries to their new positions.
    auto remap = [&](std::size_t& g, std::size_t& e) {
        if (g == sg && e == se) {
            g = tg;
            e = ne;
            return;
        }
        if (erased && g == sg && e > se) --e;
        if (g == tg && e >= ne) ++e;
    };
    // Group and settings selections do not carry entry indices and stay as they are.
    if (m_selected.kind == NodeKey::Kind::Rule) remap(m_selected.group, m_selected.entry);
    if (m_editor.loaded()) {
        std::size_t g = m_editor.group(), e = m_editor.entry();
        remap(g, e);
        m_editor.relocate(g, e);
    }

    m_policy.PolicyChanged = true;
    changedGroup(sg);
    if (tg != sg) changedGroup(tg);
    if (events.statusChanged) events.statusChanged();
    return true;
}

bool EditorModel::AddCompleteSignature(std::size_t group) {
    if (!validGroup(group)) return false;
    auto answer = m_policy.env.ask().input("Enter Signature", "New Signature");
    if (!answer || answer->empty()) return false;
    // By index: two groups of one name must not send the rule to the first of them.
    FillRuleArrAt(m_policy, group, *answer, true);
    FillTree();
    m_policy.PolicyChanged = true;
    return true;
}

bool EditorModel::AddSignatureName(std::size_t group) {
    if (!validGroup(group)) return false;
    auto answer = m_policy.env.ask().input("Enter new Signature Name", "New Signature");
    if (!answer || answer->empty()) return false;
    // Takes addresses, ports, direction, action and protocol from the settings defaults, and a
    // fresh SID.
    RuleEntry e;
    e.Msg = *answer;
    e.Sid = TakeNextSid(m_policy);
    e.SrcAddr = m_settings.IP1;
    e.SrcPort = m_settings.IP1Port;
    e.DstAddr = m_settings.IP2;
    e.DstPort = m_settings.IP2Port;
    e.Direction = m_settings.Direction;
    e.Action = m_settings.Action;
    e.Protocol = m_settings.Proto;
    m_policy.Groups[group].Rules.push_back(std::move(e));
    FillTree();
    m_policy.PolicyChanged = true;
    return true;
}

// --- group commands ---

bool EditorModel::RenameGroup(std::size_t group) {
    if (!validGroup(group)) return false;
    auto answer =
        m_policy.env.ask().input("Enter new Group name", "Change Group name", m_policy.Groups[group].Name);
    // A cancelled or empty answer leaves the name; duplicate names are not checked.
    if (!answer || answer->empty()) return false;
    m_policy.Groups[group].Name = *answer;
    m_policy.PolicyChanged = true;
    changedGroup(group);
    return true;
}

bool EditorModel::DeleteGroup(std::size_t group) {
    if (!validGroup(group)) return false;
    // The totals drop by the group's cached counts before its cache slot is erased.
    m_total -= m_counts[group].rules;
    m_enabled -= m_counts[group].enabled;
    m_counts.erase(m_counts.begin() + static_cast<std::ptrdiff_t>(group));
    m_policy.Groups.erase(m_policy.Groups.begin() + static_cast<std::ptrdiff_t>(group));

    using K = NodeKey::Kind;
    if (m_editor.loaded()) {
        if (m_editor.group() == group)
            m_editor.Clear();
        else if (m_editor.group() > group)
            m_editor.relocate(m_editor.group() - 1, m_editor.entry());
    }
    const bool selectedInside = (m_selected.kind == K::Group || m_selected.kind == K::Rule);
    // Only the case that falls back to Root fires nodeSelected; a shifted index for a later group
    // updates silently.
    if (selectedInside && m_selected.group == group) {
        m_selected = NodeKey::Root();
        if (events.nodeSelected) events.nodeSelected(m_selected);
    } else if (selectedInside && m_selected.group > group) {
        --m_selected.group;
    }
    m_policy.PolicyChanged = true;
    // Every group from this index on has moved.
    changedFrom(group);
    if (events.statusChanged) events.statusChanged();
    return true;
}

bool EditorModel::AddGroup() {
    auto answer = m_policy.env.ask().input("Enter new Group name:", "Create New Group");
    if (!answer || answer->empty()) return false;
    RuleGroup g;
    g.Name = *answer;
    m_policy.Groups.push_back(std::move(g));
    // Keeps m_counts parallel to Groups.
    m_counts.push_back({});
    m_policy.PolicyChanged = true;
    log("Add Group \"" + *answer + "\" to Policy: " + m_policy.Name);
    changedFrom(m_policy.Groups.size() - 1);
    return true;
}

bool EditorModel::AddRulesFile(const std::string& path) {
    if (path.empty()) return false;
    // Settled first because FillTree clears the editor.
    SettleRuleEdits();
    // An already loaded file only shows the message; the tree is still rebuilt, the first group
    // selected and true returned.
    if (ReadRulesGroup(m_policy, path, false, RulesFileSource::LocalPath) == GroupReadResult::AlreadyLoaded) {
        const std::string name = GroupNameOf(path);
        m_policy.env.ask().message("Group " + name + " already exists", "Group Already Exists",
                                   MsgIcon::Critical, MsgButtons::OK);
    }
    FillTree();
    if (!m_policy.Groups.empty()) SelectNode(NodeKey::Group(0));
    m_policy.PolicyChanged = true;
    return true;
}

void EditorModel::GroupDirChange(std::size_t group, const std::string& text) {
    if (!validGroup(group)) return;
    m_policy.Groups[group].BaseDir = text;
    m_policy.PolicyChanged = true;
}

void EditorModel::GroupDirChangeAll(const std::string& text) {
    for (auto& g : m_policy.Groups)
        g.BaseDir = text;
    m_policy.PolicyChanged = true;
}

void EditorModel::KeyDelete() {
    // DeleteRule ignores non-rule keys, yet PolicyChanged is set whatever was selected.
    if (m_selected.kind == NodeKey::Kind::Group)
        DeleteGroup(m_selected.group);
    else
        DeleteRule(m_selected);
    m_policy.PolicyChanged = true;
}

// listingRowEntry is a ListingRow::entry index, used only when a group is selected.
void EditorModel::KeySpace(std::optional<std::size_t> listingRowEntry) {
    if (m_selected.kind == NodeKey::Kind::Group) {
        if (!listingRowEntry) return;
        const RuleEntry* r = RuleAt(NodeKey::Rule(m_selected.group, *listingRowEntry));
        if (!r) return;
        CheckRow(m_selected.group, *listingRowEntry, !r->Enabled);
    } else if (const RuleEntry* r = RuleAt(m_selected)) {
        CheckNode(m_selected, !r->Enabled);
    } else {
        return;
    }
    m_policy.PolicyChanged = true;
}

void EditorModel::ListingHeaderClicked() {
    m_policy.PolicyChanged = true;
}

bool EditorModel::SetGroupDetails(int choice) {
    static const char* const kTexts[] = {"Group Info", "Rule Listing", "Group Info and Rule Listing"};
    // Accepts 1 to 3 and maps to kTexts[choice - 1], so 2 logs "Rule Listing". Returns false
    // without logging for an out-of-range or unchanged choice.
    if (choice < 1 || choice > 3 || choice == m_settings.GroupDetails) return false;
    m_settings.GroupDetails = choice;
    log(std::string("Show Group Details set to: ") + kTexts[choice - 1]);
    return true;
}

// Only logs.
void EditorModel::ExpandAll() {
    log("Policy Manager: Treeview Expand All");
}
void EditorModel::CollapseAll() {
    log("Policy Manager: Treeview Collapse All");
}

// A blank entry gives "". Each option ends in "; " and pop_back removes the last space, so Msg
// "x", Options "content:\"a\";", Sid 5 ends "(msg:\"x\"; content:\"a\"; sid:5;)". A Sid or Rev of
// 0 is left out.
std::string EditorModel::SingleLineText(const RuleEntry& r) {
    if (r.Msg.empty()) return {};
    std::string s = r.Enabled ? "" : "#";
    s += r.Action + " " + r.Protocol + " " + r.SrcAddr + " " + r.SrcPort + " " + r.Direction + " " +
         r.DstAddr + " " + r.DstPort;
    s += " (msg:\"" + r.Msg + "\"; ";
    s += TrimSpaces(r.Options) + " ";
    for (const auto& ref : r.References)
        s += "reference:" + ref.System + "," + ref.Id + "; ";
    if (!r.Idmef.empty()) s += "idmef:" + r.Idmef + "; ";
    if (!r.Classtype.empty()) s += "classtype:" + r.Classtype + "; ";
    if (!r.Priority.empty()) s += "priority:" + r.Priority + "; ";
    if (r.Sid != 0) s += "sid:" + std::to_string(r.Sid) + "; ";
    if (r.Rev != 0) s += "rev:" + std::to_string(r.Rev) + "; ";
    s.pop_back();
    s += ")";
    return s;
}

} // namespace bw
