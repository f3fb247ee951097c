#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include <QAbstractTableModel>

#include "editor/EditorModel.h"

namespace bw {

// The rule listing of one group: the rows of EditorModel::FillListItems in the columns of
// kListingColumnTable, with a check box in the first column and bold rows.
class RuleListingModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit RuleListingModel(EditorModel& editor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Fills the listing with the rows of a group (FillListItems), in the order of the last sort.
    void setGroup(std::size_t group);
    std::optional<std::size_t> group() const { return m_group; }
    void clear();
    // The group's rules changed: the rows are filled again, keeping the sort.
    void refresh();
    // A header click: ascending first, then alternating. Returns the new direction.
    Qt::SortOrder headerClicked(int column);
    const HeaderSort& sortState() const { return m_sort; }

    // The entry index of a row, or nullopt.
    std::optional<std::size_t> entryAt(int row) const;

  private:
    EditorModel& m_editor;
    std::optional<std::size_t> m_group;
    std::vector<ListingRow> m_rows;
    HeaderSort m_sort;
};

} // namespace bw
