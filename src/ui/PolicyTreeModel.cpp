/*
 * Presents the editor model's policy as a tree with two top nodes: "Signatures" over groups and
 * their rule nodes, and "Settings" over the page nodes. Each index stores its node kind in
 * internalId. The top, group and page nodes have fixed ids, and a rule node's id is kRuleBase plus
 * its group number, so parent() gets a rule's group from the id alone. Row counts come from
 * m_known and m_knownGroups, the counts the view has been told about, and not from the policy.
 * rebuild, groupChanged and groupsChangedFrom update those counts inside Qt's begin/end calls, so
 * views never see a count change without notice. Each group's row-to-entry table is fetched from
 * the editor model on first use and dropped when the group changes.
 */
#include "ui/PolicyTreeModel.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QStyle>

#include "rules/Policy.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

const char* const kTopTexts[] = {"Signatures", "Settings"};

QFont BoldFont() {
    QFont f;
    f.setBold(true);
    return f;
}

} // namespace

PolicyTreeModel::PolicyTreeModel(EditorModel& editor, bool enIDMEF, QObject* parent)
    : QAbstractItemModel(parent), m_editor(editor), m_pages(SettingsPageNodes(enIDMEF)) {
    QStyle* style = QApplication::style();
    m_groupIcon = style->standardIcon(QStyle::SP_DirIcon);
    m_ruleIcon = style->standardIcon(QStyle::SP_FileIcon);
    m_pageIcon = style->standardIcon(QStyle::SP_FileDialogDetailedView);
    // Reads the first group and rule counts, so the view has them before anything asks for rows.
    rebuild();
}

const std::vector<std::size_t>& PolicyTreeModel::entries(std::size_t group) const {
    // Fetched on first use and cached through mutable members, so a const accessor can fill the
    // cache; groupChanged, groupsChangedFrom and rebuild clear the flag so the next call fetches
    // again.
    if (!m_entriesBuilt[group]) {
        m_entries[group] = m_editor.RuleNodes(group);
        m_entriesBuilt[group] = true;
    }
    return m_entries[group];
}

QModelIndex PolicyTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) return {};
    // The top level always has two rows: row 0 "Signatures" and row 1 "Settings".
    if (!parent.isValid()) return row < 2 ? createIndex(row, 0, quintptr(kTop)) : QModelIndex();
    const quintptr id = parent.internalId();
    if (id == kTop) {
        // Children of top row 0 are groups and children of top row 1 are pages.
        if (parent.row() == 0)
            return row < m_knownGroups ? createIndex(row, 0, quintptr(kGroup)) : QModelIndex();
        return row < static_cast<int>(m_pages.size()) ? createIndex(row, 0, quintptr(kPage)) : QModelIndex();
    }
    if (id == kGroup) {
        const auto g = static_cast<std::size_t>(parent.row());
        // The bounds come from m_known, the announced count, not from the live policy, so an index
        // is never made for a row the view hasn't been told about.
        if (g >= m_known.size() || row >= m_known[g]) return {};
        // Row 5 of group 2 gets id 3+2=5; parent() then turns 5-kRuleBase=2 back into group row 2.
        return createIndex(row, 0, quintptr(kRuleBase + g));
    }
    return {};
}

QModelIndex PolicyTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const quintptr id = child.internalId();
    if (id == kTop) return {};
    // Group and page nodes always hang under fixed top rows 0 and 1.
    if (id == kGroup) return createIndex(0, 0, quintptr(kTop));
    if (id == kPage) return createIndex(1, 0, quintptr(kTop));
    return createIndex(static_cast<int>(id - kRuleBase), 0, quintptr(kGroup));
}

int PolicyTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return 2;
    // Only column 0 has children.
    if (parent.column() != 0) return 0;
    const quintptr id = parent.internalId();
    if (id == kTop) return parent.row() == 0 ? m_knownGroups : static_cast<int>(m_pages.size());
    if (id == kGroup) {
        const auto g = static_cast<std::size_t>(parent.row());
        return g < m_known.size() ? m_known[g] : 0;
    }
    return 0;
}

int PolicyTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

// Goes through rowCount, so an empty group shows no expander.
bool PolicyTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

NodeKey PolicyTreeModel::keyOf(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    const quintptr id = index.internalId();
    const auto row = static_cast<std::size_t>(index.row());
    // Top row 0 gives the Root key and row 1 gives the Settings key.
    if (id == kTop) return index.row() == 0 ? NodeKey::Root() : NodeKey{NodeKey::Kind::Settings, 0, 0, {}};
    if (id == kGroup) return NodeKey::Group(row);
    if (id == kPage)
        return row < m_pages.size() ? NodeKey{NodeKey::Kind::Page, 0, 0, m_pages[row].text} : NodeKey{};
    const std::size_t g = id - kRuleBase;
    // A group number that is no longer in the policy gives an empty key instead of reaching
    // entries().
    if (g >= m_editor.policy().Groups.size()) return {};
    const auto& e = entries(g);
    // A row past the group's entry table gives an empty key.
    return row < e.size() ? NodeKey::Rule(g, e[row]) : NodeKey{};
}

QModelIndex PolicyTreeModel::indexOf(const NodeKey& key) const {
    using K = NodeKey::Kind;
    switch (key.kind) {
    case K::Root:
        return signaturesIndex();
    case K::Settings:
        return settingsIndex();
    case K::Group:
        return index(static_cast<int>(key.group), 0, signaturesIndex());
    case K::Rule: {
        if (key.group >= m_known.size() || key.group >= m_editor.policy().Groups.size()) return {};
        const auto& e = entries(key.group);
        // lower_bound needs the entry table in ascending order; when the entry is not in it (the
        // rule has no node), the result is an invalid index.
        const auto it = std::lower_bound(e.begin(), e.end(), key.entry);
        if (it == e.end() || *it != key.entry) return {};
        return index(static_cast<int>(it - e.begin()), 0,
                     index(static_cast<int>(key.group), 0, signaturesIndex()));
    }
    case K::Page:
        for (std::size_t i = 0; i < m_pages.size(); ++i)
            if (m_pages[i].text == key.page) return index(static_cast<int>(i), 0, settingsIndex());
        return {};
    case K::None:
        break;
    }
    return {};
}

QVariant PolicyTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const NodeKey key = keyOf(index);
    const Policy& policy = m_editor.policy();
    switch (key.kind) {
    case NodeKey::Kind::Root:
    case NodeKey::Kind::Settings:
        // kTopTexts is indexed by the top row, so its order must match rows 0 and 1.
        if (role == Qt::DisplayRole) return QString::fromLatin1(kTopTexts[index.row()]);
        break;
    case NodeKey::Kind::Page:
        if (role == Qt::DisplayRole) return Q(key.page);
        if (role == Qt::DecorationRole) return m_pageIcon;
        break;
    case NodeKey::Kind::Group:
        if (key.group >= policy.Groups.size()) return {};
        if (role == Qt::DisplayRole) return Q(policy.Groups[key.group].Name);
        // Groups are always bold; excluded groups are also italic.
        if (role == Qt::FontRole) {
            if (policy.Groups[key.group].Included) return BoldFont();
            QFont f = BoldFont();
            f.setItalic(true);
            return f;
        }
        // An excluded group (its include line commented out) is shown greyed: its rules keep
        // their own states but none of them is loaded by Snort.
        if (role == Qt::ForegroundRole && !policy.Groups[key.group].Included)
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        if (role == Qt::ToolTipRole && !policy.Groups[key.group].Included)
            return QStringLiteral("Not included: the rules of this group are not loaded");
        // A group's check state comes from the editor model, not from a stored field.
        if (role == Qt::CheckStateRole) return m_editor.GroupChecked(key.group) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DecorationRole) return m_groupIcon;
        break;
    case NodeKey::Kind::Rule: {
        const RuleEntry* r = m_editor.RuleAt(key);
        if (!r) return {};
        if (role == Qt::DisplayRole) return Q(r->Msg);
        if (role == Qt::FontRole && r->Bold) return BoldFont();
        if (role == Qt::CheckStateRole) return r->Enabled ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DecorationRole) return m_ruleIcon;
        break;
    }
    case NodeKey::Kind::None:
        return {};
    }
    // Every role not handled above falls through to here. KeyRole gives the node's key text, and
    // any other role gives nothing.
    if (role == KeyRole) return Q(key.text());
    return {};
}

bool PolicyTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only check toggles are accepted; text is never edited in the tree.
    if (role != Qt::CheckStateRole) return false;
    const NodeKey key = keyOf(index);
    if (key.kind != NodeKey::Kind::Group && key.kind != NodeKey::Kind::Rule) return false;
    // The editor model reports the changed nodes back through groupChanged.
    m_editor.CheckNode(key, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags PolicyTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.internalId()) {
    // Top nodes can't be checked; groups can be checked but have children; pages are leaves; rules
    // are the only nodes that can be dragged or dropped onto.
    case kTop:
        return f;
    case kGroup:
        return f | Qt::ItemIsUserCheckable;
    case kPage:
        return f | Qt::ItemNeverHasChildren;
    default:
        return f | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
               Qt::ItemNeverHasChildren;
    }
}

// --- drag and drop ---

QStringList PolicyTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kMimeType)};
}

QMimeData* PolicyTreeModel::mimeData(const QModelIndexList& indexes) const {
    // Only the first rule node in the selection is carried, and non-rule indexes are skipped; a
    // selection with no rule returns nullptr.
    for (const QModelIndex& i : indexes) {
        const NodeKey key = keyOf(i);
        if (key.kind != NodeKey::Kind::Rule) continue;
        auto* data = new QMimeData;
        // The payload is the key's text, which ruleKeyFromMime parses back.
        data->setData(QString::fromLatin1(kMimeType), QByteArray::fromStdString(key.text()));
        return data;
    }
    return nullptr;
}

NodeKey PolicyTreeModel::ruleKeyFromMime(const QMimeData* data) const {
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType))) return {};
    // Any payload that doesn't parse to a rule key becomes an empty key, so its drop is refused.
    const NodeKey key = NodeKey::Parse(data->data(QString::fromLatin1(kMimeType)).toStdString());
    return key.kind == NodeKey::Kind::Rule ? key : NodeKey{};
}

bool PolicyTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                      const QModelIndex& parent) const {
    // A row other than -1 means a drop between rows; only move drops onto an item are accepted.
    if (action != Qt::MoveAction || row != -1) return false;
    const NodeKey from = ruleKeyFromMime(data);
    const NodeKey onto = keyOf(parent);
    // A rule dropped onto itself is refused.
    return from.kind == NodeKey::Kind::Rule && onto.kind == NodeKey::Kind::Rule && !(from == onto);
}

bool PolicyTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    // The drop's result is MoveRule's; no rows are changed here.
    return m_editor.MoveRule(ruleKeyFromMime(data), keyOf(parent));
}

// --- following the editor model ---

void PolicyTreeModel::rebuild() {
    // A full reset: every cached table is dropped and every count is read again.
    beginResetModel();
    const std::size_t n = m_editor.policy().Groups.size();
    m_entries.assign(n, {});
    m_entriesBuilt.assign(n, false);
    m_known.resize(n);
    for (std::size_t g = 0; g < n; ++g)
        m_known[g] = static_cast<int>(m_editor.RuleNodeCount(g));
    m_knownGroups = static_cast<int>(n);
    endResetModel();
}

// Group numbers outside the view's counts or the policy are ignored.
void PolicyTreeModel::groupChanged(std::size_t group) {
    if (group >= m_known.size() || group >= m_editor.policy().Groups.size()) return;
    const QModelIndex gi = index(static_cast<int>(group), 0, signaturesIndex());
    const int now = static_cast<int>(m_editor.RuleNodeCount(group));
    const int before = m_known[group];
    // Drops the cached table so that entries() fetches it again after this change.
    m_entriesBuilt[group] = false;
    // With the same count, the rows stay and only their data is refreshed, since their entries or
    // states may have changed.
    if (now == before) {
        if (now > 0) emit dataChanged(index(0, 0, gi), index(now - 1, 0, gi));
    } else {
        // The rows of a group whose rule count changed are replaced; which row went or came is
        // not told, and a group holds few enough rows for this to be cheap.
        if (before > 0) {
            // With 4 rows before and 6 now, rows 0-3 are removed and rows 0-5 inserted. m_known is
            // set before each end call, so rowCount reports the new count when Qt checks it.
            beginRemoveRows(gi, 0, before - 1);
            m_known[group] = 0;
            endRemoveRows();
        }
        if (now > 0) {
            beginInsertRows(gi, 0, now - 1);
            m_known[group] = now;
            endInsertRows();
        }
    }
    // Refreshes the group's own row too, for its check state and font.
    emit dataChanged(gi, gi);
}

// Groups from `first` onward are taken as changed: their rows are removed and inserted again from
// the policy.
void PolicyTreeModel::groupsChangedFrom(std::size_t first) {
    const QModelIndex root = signaturesIndex();
    const int from = static_cast<int>(first);
    if (from < m_knownGroups) {
        // With 10 known groups, first 7 and a policy of 9 groups, rows 7-9 are removed here and
        // rows 7-8 inserted below.
        beginRemoveRows(root, from, m_knownGroups - 1);
        m_knownGroups = from;
        m_known.resize(first);
        m_entries.resize(first);
        m_entriesBuilt.resize(first);
        endRemoveRows();
    }
    const std::size_t n = m_editor.policy().Groups.size();
    if (n > static_cast<std::size_t>(m_knownGroups)) {
        const int start = m_knownGroups;
        beginInsertRows(root, start, static_cast<int>(n) - 1);
        m_entries.resize(n);
        // Clears the built flag of every group, including those before `first`, so their tables
        // are fetched again.
        m_entriesBuilt.assign(n, false);
        m_known.resize(n);
        for (std::size_t g = static_cast<std::size_t>(start); g < n; ++g)
            m_known[g] = static_cast<int>(m_editor.RuleNodeCount(g));
        m_knownGroups = static_cast<int>(n);
        endInsertRows();
    }
}

} // namespace bw
