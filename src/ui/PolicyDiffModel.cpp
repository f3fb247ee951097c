/*
 * Shows the rules that differ between two policies as a seven-column table, with a proxy that
 * narrows and sorts it. The model keeps only a pointer to the differences and works out each cell
 * when asked. One switch in data() gives both the shown text and a separate sort value, so the
 * proxy can sort ids and revisions as numbers. The filter reads rows through the source model's
 * difference() rather than through indexes, so its source model must be a PolicyDiffModel.
 */
#include "ui/PolicyDiffModel.h"

#include "ui/UiUtil.h"

namespace bw {

namespace {

constexpr const char* kColumns[] = {"Kind", "GID:SID", "Message", "File", "Old Rev", "New Rev", "Detection"};
// Ties the header texts to the Column enum, so adding a column without a header text fails to
// compile.
static_assert(std::size(kColumns) == PolicyDiffModel::ColumnCount);

} // namespace

PolicyDiffModel::PolicyDiffModel(QObject* parent) : QAbstractTableModel(parent) {}

void PolicyDiffModel::setDifferences(const PolicyDifferences* diff) {
    // The reset around the pointer swap makes views ask for rowCount again and drop every row
    // taken from the old differences.
    beginResetModel();
    m_diff = diff;
    endResetModel();
}

int PolicyDiffModel::rowCount(const QModelIndex& parent) const {
    // With no differences set, the table has zero rows, so difference() is never reached through a
    // null pointer; a valid parent has no children because the table is flat.
    return parent.isValid() || !m_diff ? 0 : static_cast<int>(m_diff->rules.size());
}

int PolicyDiffModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PolicyDiffModel::data(const QModelIndex& index, int role) const {
    // Guards difference() against rows that are out of range.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != SortRole) return {};
    const RuleDifference& d = difference(index.row());
    const bool sort = role == SortRole;
    using K = RuleDifference::Kind;
    switch (index.column()) {
    case Kind:
        return sort ? QVariant(static_cast<int>(d.kind))
                    : QVariant(QString::fromLatin1(DifferenceKindName(d.kind)));
    case Id:
        // Puts gid in the high 32 bits and sid in the low 32 bits, so rows sort by gid first and
        // then by sid: 1:2000 gives (1<<32)|2000 and sorts before 3:1. The quint32 cast keeps sid
        // inside the low bits.
        if (sort) return QVariant::fromValue((qlonglong(d.gid) << 32) | quint32(d.sid));
        return QString::number(d.gid) + QLatin1Char(':') + QString::number(d.sid);
    case Msg:
        return Q(d.msg);
    case Group:
        return Q(d.group);
    case OldRev:
        // An added rule has no old revision, so its cell is blank but sorts as 0, with the lowest
        // revisions.
        if (d.kind == K::Added) return sort ? QVariant(0) : QVariant();
        return d.oldRev;
    case NewRev:
        if (d.kind == K::Removed) return sort ? QVariant(0) : QVariant();
        return d.newRev;
    case Detection:
        // Only changed rules have a detection value; the other kinds sort as an empty text, ahead
        // of "changed" and "metadata only".
        if (d.kind != K::Changed) return sort ? QVariant(QString()) : QVariant();
        return d.metadataOnly ? QStringLiteral("metadata only") : QStringLiteral("changed");
    default:
        return {};
    }
}

QVariant PolicyDiffModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers have text, and the section is range-checked before it
    // indexes kColumns.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kColumns[section]);
}

Qt::ItemFlags PolicyDiffModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

PolicyDiffFilter::PolicyDiffFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(PolicyDiffModel::SortRole);
}

void PolicyDiffFilter::setKind(std::optional<RuleDifference::Kind> kind) {
    m_kind = kind;
    // Runs filterAcceptsRow again over the source rows so the new kind takes effect.
    invalidateRowsFilter();
}

void PolicyDiffFilter::setText(const QString& text) {
    m_text = text;
    invalidateRowsFilter();
}

bool PolicyDiffFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid()) return false;
    const RuleDifference& d = static_cast<const PolicyDiffModel*>(sourceModel())->difference(sourceRow);
    // With no kind set, rows of every kind pass; with an empty text, every row that passed the
    // kind test is accepted.
    if (m_kind && d.kind != *m_kind) return false;
    if (m_text.isEmpty()) return true;
    // A case-insensitive substring match on msg or group, so "trojan" matches a msg holding
    // "Trojan".
    return Q(d.msg).contains(m_text, Qt::CaseInsensitive) || Q(d.group).contains(m_text, Qt::CaseInsensitive);
}

} // namespace bw
