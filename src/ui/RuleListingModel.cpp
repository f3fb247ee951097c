/*
 * Presents one group's rules as a checkable table. The rows come from the editor's FillListItems
 * for the group chosen by setGroup, are sorted by the stored header sort and are kept in m_rows. A
 * check box edit goes back to the editor through CheckRow, and the editor's group change is
 * expected to call refresh, which fills the rows again and reapplies the sort. A header click
 * sorts m_rows in place and moves the persistent indexes with their rows. Until a group is set,
 * refresh does nothing and check edits are refused.
 */
#include "ui/RuleListingModel.h"

#include <QFont>

#include "ui/UiUtil.h"

namespace bw {

RuleListingModel::RuleListingModel(EditorModel& editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(editor) {}

int RuleListingModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children, so a valid parent gets zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RuleListingModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kListingColumns);
}

QVariant RuleListingModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
    const ListingRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const auto col = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Each row holds one text per listing column, indexed by the column number.
        return Q(row.text[col]);
    case Qt::CheckStateRole:
        // Only the first column carries the check box; other columns give an empty value for this
        // role.
        if (col == 0) return row.Enabled ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::FontRole:
        if (row.Bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        break;
    case Qt::TextAlignmentRole:
        return int(kListingColumnTable[col].align == Align::Centre ? Qt::AlignCenter
                                                                   : (Qt::AlignLeft | Qt::AlignVCenter));
    default:
        break;
    }
    return {};
}

QVariant RuleListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal headers have captions; row headers and sections out of range get an empty
    // value.
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(kListingColumns))
        return {};
    const ListingColumn& c = kListingColumnTable[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return QString::fromLatin1(c.caption);
    if (role == Qt::TextAlignmentRole)
        return int(c.align == Align::Centre ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

bool RuleListingModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0 || !m_group) return false;
    // The view row is turned into the editor's entry index, since sorting makes the two differ; a
    // row out of range is refused.
    const auto entry = entryAt(index.row());
    if (!entry) return false;
    // The editor model's groupChanged event fills the rows again.
    m_editor.CheckRow(*m_group, *entry, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags RuleListingModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

void RuleListingModel::setGroup(std::size_t group) {
    m_group = group;
    refresh();
}

void RuleListingModel::clear() {
    beginResetModel();
    m_group.reset();
    m_rows.clear();
    endResetModel();
}

void RuleListingModel::refresh() {
    if (!m_group) return;
    std::vector<ListingRow> rows = m_editor.FillListItems(*m_group);
    // A negative sort column means no header was clicked yet, so the rows keep the editor's order.
    if (m_sort.column >= 0) SortListingRows(rows, static_cast<std::size_t>(m_sort.column), m_sort.descending);
    if (rows.size() == m_rows.size()) {
        // Same rows (a check box or an applied edit): one change notice keeps the view's
        // selection and scroll position.
        m_rows = std::move(rows);
        if (!m_rows.empty())
            emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, kListingColumns - 1));
        return;
    }
    // A changed row count cannot be shown as a cell update, so the view is reset, losing its
    // selection.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

Qt::SortOrder RuleListingModel::headerClicked(int column) {
    // click records the column and returns whether the new order is descending.
    const bool descending = m_sort.click(column);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index, such as the selection or current item, is remembered by its row's
    // entry index, because the sort moves rows but keeps their entries.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> entries;
    for (const QModelIndex& i : before)
        entries.push_back(m_rows[static_cast<std::size_t>(i.row())].entry);
    SortListingRows(m_rows, static_cast<std::size_t>(column), descending);
    QModelIndexList after;
    // Each remembered entry is found again by a linear search of the sorted rows, so p persistent
    // indexes over n rows cost up to p times n comparisons.
    for (qsizetype k = 0; k < before.size(); ++k) {
        int row = 0;
        while (row < static_cast<int>(m_rows.size()) &&
               m_rows[static_cast<std::size_t>(row)].entry != entries[static_cast<std::size_t>(k)])
            ++row;
        after.push_back(index(row, before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_editor.ListingHeaderClicked();
    return descending ? Qt::DescendingOrder : Qt::AscendingOrder;
}

std::optional<std::size_t> RuleListingModel::entryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return std::nullopt;
    return m_rows[static_cast<std::size_t>(row)].entry;
}

} // namespace bw
