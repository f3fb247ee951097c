#pragma once
#include <cstddef>
#include <vector>

#include <QAbstractItemModel>
#include <QIcon>

#include "editor/EditorModel.h"

namespace bw {

// The policy editor's tree as an item model over the editor model: "Signatures" with one node
// per group and one child per rule node, then "Settings" with the page nodes. Texts and check
// states are read from the groups when shown; nothing is copied per rule except a group's row
// to entry map, built when its rows are first asked for.
class PolicyTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    static constexpr int KeyRole = Qt::UserRole + 1; // the node's key text ("3", "3:17", ...)
    static constexpr const char* kMimeType = "application/x-brackwell-rulekey";

    PolicyTreeModel(EditorModel& editor, bool enIDMEF, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // A rule node dropped onto another rule node moves the rule (EditorModel::MoveRule).
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    NodeKey keyOf(const QModelIndex& index) const;
    QModelIndex indexOf(const NodeKey& key) const;
    QModelIndex signaturesIndex() const { return index(0, 0); }
    QModelIndex settingsIndex() const { return index(1, 0); }
    const std::vector<PageNode>& pages() const { return m_pages; }

    // The view's answers to the editor model's events.
    void rebuild();
    void groupChanged(std::size_t group);
    void groupsChangedFrom(std::size_t first);

  private:
    // internalId: 0 top nodes, 1 group nodes, 2 page nodes, 3 + g the rule nodes of group g.
    enum : quintptr { kTop = 0, kGroup = 1, kPage = 2, kRuleBase = 3 };
    const std::vector<std::size_t>& entries(std::size_t group) const;
    NodeKey ruleKeyFromMime(const QMimeData* data) const;

    EditorModel& m_editor;
    std::vector<PageNode> m_pages;
    // Rule nodes per group as the view knows them: row -> entry index (built lazily) and count.
    mutable std::vector<std::vector<std::size_t>> m_entries;
    mutable std::vector<bool> m_entriesBuilt;
    std::vector<int> m_known;
    int m_knownGroups = 0;
    QIcon m_groupIcon, m_ruleIcon, m_pageIcon;
};

} // namespace bw
