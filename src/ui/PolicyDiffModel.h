#pragma once
#include <optional>

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include "update/PolicyDiff.h"

namespace bw {

// The rules that differ between two policies as a table, one row a rule. The differences must
// outlive the model (or be replaced through setDifferences).
class PolicyDiffModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Kind, Id, Msg, Group, OldRev, NewRev, Detection, ColumnCount };
    // The value a column sorts by: numbers for the ids and revisions, text for the rest.
    static constexpr int SortRole = Qt::UserRole + 4;
    explicit PolicyDiffModel(QObject* parent = nullptr);
    void setDifferences(const PolicyDifferences* diff);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const RuleDifference& difference(int row) const { return m_diff->rules[static_cast<std::size_t>(row)]; }

  private:
    const PolicyDifferences* m_diff = nullptr;
};

// The rows of a PolicyDiffModel of one kind (or all) whose msg or rules file holds a text,
// ignoring case, sorted by PolicyDiffModel::SortRole.
class PolicyDiffFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit PolicyDiffFilter(QObject* parent = nullptr);
    void setKind(std::optional<RuleDifference::Kind> kind);
    void setText(const QString& text);

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    std::optional<RuleDifference::Kind> m_kind;
    QString m_text;
};

} // namespace bw
