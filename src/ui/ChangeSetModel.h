#pragma once
#include <optional>

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include "update/ChangeSet.h"

namespace bw {

// The value a column sorts by: numbers for the ids and revisions, text for the rest.
constexpr int ChangeSortRole = Qt::UserRole + 3;

// A merge's change set as a table, one row a rule change. The set must outlive the model.
class ChangeSetModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Kind, Id, Msg, Group, OldRev, NewRev, Detection, State, ColumnCount };
    explicit ChangeSetModel(const ChangeSet& set, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const RuleChange& change(int row) const { return m_set.changes[static_cast<std::size_t>(row)]; }

  private:
    const ChangeSet& m_set;
};

// The rows of a ChangeSetModel that pass the window's filters, sorted by ChangeSortRole: one kind
// (or all), one group (the one holding the rule or the one the set ships it in; or all), and a
// text found in the msg or the classtype, ignoring case.
class ChangeSetFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit ChangeSetFilter(QObject* parent = nullptr);
    void setKind(std::optional<ChangeKind> kind);
    void setGroup(const QString& group); // empty: every group
    void setText(const QString& text);

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    std::optional<ChangeKind> m_kind;
    std::string m_group;
    QString m_text;
};

} // namespace bw
