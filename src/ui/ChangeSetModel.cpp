/*
 * Shows a ChangeSet's rule changes as a read-only eight-column table and offers a proxy that
 * filters and sorts its rows. The model keeps a reference to the set and reads the row count from
 * changes.size() on each call. data() answers two roles. Qt::DisplayRole gives the shown text, and
 * ChangeSortRole gives the value a column sorts by. ChangeSetFilter sorts by ChangeSortRole, and
 * each of its setters re-runs the row filter on kind, group and text.
 */
#include "ui/ChangeSetModel.h"

#include "ui/UiUtil.h"

namespace bw {

namespace {

constexpr const char* kColumns[] = {"Kind",    "GID:SID", "Message",   "Group",
                                    "Old Rev", "New Rev", "Detection", "Result"};
// Adding a Column entry without a caption here, or the other way round, stops the build.
static_assert(std::size(kColumns) == ChangeSetModel::ColumnCount);

QString GroupText(const RuleChange& c) {
    // A moved rule shows both groups, e.g. Group "a" and SetGroup "b" give "a → b".
    if (c.Kind == ChangeKind::Moved) return Q(c.Group) + QStringLiteral(" \u2192 ") + Q(c.SetGroup);
    return Q(c.Group);
}

QString DetectionText(DetectionChange d) {
    switch (d) {
    case DetectionChange::Changed:
        return QStringLiteral("changed");
    case DetectionChange::MetadataOnly:
        return QStringLiteral("metadata only");
    case DetectionChange::NotCompared:
        break;
    }
    // NotCompared gives an empty cell for both roles, so those rows sort as empty text.
    return {};
}

} // namespace

ChangeSetModel::ChangeSetModel(const ChangeSet& set, QObject* parent)
    : QAbstractTableModel(parent), m_set(set) {}

int ChangeSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_set.changes.size());
}

int ChangeSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChangeSetModel::data(const QModelIndex& index, int role) const {
    // The row check is needed because change() indexes the vector without a bounds check.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != ChangeSortRole) return {};
    const RuleChange& c = change(index.row());
    const bool sort = role == ChangeSortRole;
    switch (index.column()) {
    case Kind:
        return sort ? QVariant(static_cast<int>(c.Kind))
                    : QVariant(QString::fromLatin1(ChangeKindName(c.Kind)));
    case Id:
        // Gid goes in the high 32 bits and Sid in the low, so rows sort by gid, then sid. For
        // example, 1:2000 gives 4294969296, which sorts below 3:1 at 12884901889.
        if (sort) return QVariant::fromValue((qlonglong(c.Gid) << 32) | quint32(c.Sid));
        return QString::number(c.Gid) + QLatin1Char(':') + QString::number(c.Sid);
    case Msg:
        return Q(c.Msg);
    case Group:
        return GroupText(c);
    case OldRev:
        // An added rule has no old revision, so its cell is blank, but it sorts as 0, ahead of
        // every real revision.
        if (c.Kind == ChangeKind::Added) return sort ? QVariant(0) : QVariant();
        return c.OldRev;
    case NewRev:
        return c.NewRev;
    case Detection:
        return DetectionText(c.Detection);
    case State:
        return c.Enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
    default:
        return {};
    }
}

QVariant ChangeSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kColumns[section]);
}

Qt::ItemFlags ChangeSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

ChangeSetFilter::ChangeSetFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    // Without this, sorting would use the display text and order ids and revisions as strings.
    setSortRole(ChangeSortRole);
}

void ChangeSetFilter::setKind(std::optional<ChangeKind> kind) {
    m_kind = kind;
    // Re-runs filterAcceptsRow for every source row with the new kind.
    invalidateRowsFilter();
}

void ChangeSetFilter::setGroup(const QString& group) {
    m_group = S(group);
    invalidateRowsFilter();
}

void ChangeSetFilter::setText(const QString& text) {
    m_text = text;
    invalidateRowsFilter();
}

bool ChangeSetFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid()) return false;
    // The source model must be a ChangeSetModel; the cast does not check it.
    const auto* model = static_cast<const ChangeSetModel*>(sourceModel());
    const RuleChange& c = model->change(sourceRow);
    if (m_kind && c.Kind != *m_kind) return false;
    // Matching either group lets a moved rule appear under both its current group and the group
    // the set ships it in.
    if (!m_group.empty() && c.Group != m_group && c.SetGroup != m_group) return false;
    // With no text set, every row that passed kind and group is kept.
    if (m_text.isEmpty()) return true;
    return Q(c.Msg).contains(m_text, Qt::CaseInsensitive) ||
           Q(c.Classtype).contains(m_text, Qt::CaseInsensitive);
}

} // namespace bw
