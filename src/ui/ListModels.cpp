/*
 * Provides three table models for the main window's lists: App::sensors, App::policies and the
 * event log entries. Each model caches its row count in m_rows. That count changes only in the
 * constructor, in refill() (a full model reset) and, for the log, in entriesAdded() (a row
 * insert), so views learn of size changes only through those calls. data() also checks the current
 * list size, so a list that shrank before refill() yields empty cells instead of reading past its
 * end. The sensor model's column 0 carries a check box that writes Enable back to the record. The
 * sensor and policy models also answer RowKeyRole and RowPositionRole.
 */
#include "ui/ListModels.h"

#include <cstdio>

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "ui/UiUtil.h"

namespace bw {

namespace {

QIcon StdIcon(QStyle::StandardPixmap p) {
    return QApplication::style()->standardIcon(p);
}

// Maps a log entry's Icon code to a style icon: 1 critical, 2 information, 3 warning, 4 an up
// arrow. Any other code gives no icon.
QIcon LogIcon(int icon) {
    switch (icon) {
    case 1:
        return StdIcon(QStyle::SP_MessageBoxCritical);
    case 2:
        return StdIcon(QStyle::SP_MessageBoxInformation);
    case 3:
        return StdIcon(QStyle::SP_MessageBoxWarning);
    case 4:
        return StdIcon(QStyle::SP_ArrowUp);
    default:
        return {};
    }
}

// Shared header helper: count must equal the length of names, or an out-of-range section would
// read past the array.
QVariant Header(const char* const* names, int count, int section, Qt::Orientation o, int role) {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= count) return {};
    return QString::fromLatin1(names[section]);
}

constexpr const char* kSensorCols[] = {"Name", "Policy Status", "Policy", "IP Address", "Version", "Info"};
constexpr const char* kPolicyCols[] = {"Policy Name", "Location", "IDS System", "Description",
                                       "Ruleset Version"};
constexpr const char* kLogCols[] = {"Type", "Date", "Time", "Source", "Description"};

} // namespace

QString VersionText(float v) {
    char buf[32];
    // %g with enough digits for a float gives the shortest form for the values in use ("0", "2.3").
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return QString::fromLatin1(buf);
}

// ---- sensors

SensorListModel::SensorListModel(App& app, QObject* parent) : QAbstractTableModel(parent), m_app(app) {
    // The count is cached; later growth of App::sensors stays hidden until refill().
    m_rows = static_cast<int>(m_app.sensors.size());
}

int SensorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}
int SensorListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 6;
}

QVariant SensorListModel::data(const QModelIndex& index, int role) const {
    // Checks both the cached count and the current size, since the records may have changed before
    // refill() ran.
    if (!index.isValid() || index.row() >= m_rows || index.row() >= static_cast<int>(m_app.sensors.size()))
        return {};
    const SensorEntry& s = m_app.sensors[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return Q(s.Name);
        case 1:
            return Q(s.Status);
        case 2:
            return Q(s.Policy);
        case 3:
            return Q(s.IP);
        case 4:
            return Q(s.IDS);
        case 5:
            return Q(s.Info);
        }
    } else if (role == Qt::CheckStateRole && index.column() == 0) {
        return s.Enable ? Qt::Checked : Qt::Unchecked;
    } else if (role == Qt::DecorationRole && index.column() == 0) {
        return StdIcon(QStyle::SP_ComputerIcon);
    } else if (role == RowKeyRole) {
        // The key follows the position, not the record: row 3 gives "K3" whichever sensor sits
        // there.
        return QStringLiteral("K%1").arg(index.row());
    } else if (role == RowPositionRole) {
        return index.row();
    }
    return {};
}

bool SensorListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0) return false;
    // Only the current list size is checked here, not m_rows.
    if (index.row() >= static_cast<int>(m_app.sensors.size())) return false;
    // Any state other than Qt::Checked, including partially checked, sets Enable to false.
    // dataChanged then names only the check role.
    m_app.sensors[static_cast<size_t>(index.row())].Enable = value.toInt() == static_cast<int>(Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant SensorListModel::headerData(int section, Qt::Orientation o, int role) const {
    return Header(kSensorCols, 6, section, o, role);
}

Qt::ItemFlags SensorListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

// A reset makes views drop their selection and fetch every row again, so it is used when records
// were replaced, removed or reordered.
void SensorListModel::refill() {
    beginResetModel();
    m_rows = static_cast<int>(m_app.sensors.size());
    endResetModel();
}

// ---- policies

PolicyListModel::PolicyListModel(App& app, QObject* parent) : QAbstractTableModel(parent), m_app(app) {
    m_rows = static_cast<int>(m_app.policies.size());
}

int PolicyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}
int PolicyListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant PolicyListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows || index.row() >= static_cast<int>(m_app.policies.size()))
        return {};
    const PolicyEntry& p = m_app.policies[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return Q(p.Name);
        case 1:
            return Q(p.Dir);
        case 2:
            return Q(p.IDS);
        case 3:
            return Q(p.Desc);
        case 4:
            // The float version goes through VersionText, so for example 2.3 shows as "2.3" rather
            // than a long binary expansion.
            return VersionText(p.Ver);
        }
    } else if (role == Qt::DecorationRole && index.column() == 0) {
        return StdIcon(QStyle::SP_FileIcon);
    } else if (role == RowKeyRole) {
        return QStringLiteral("K%1").arg(index.row());
    } else if (role == RowPositionRole) {
        return index.row();
    }
    return {};
}

QVariant PolicyListModel::headerData(int section, Qt::Orientation o, int role) const {
    return Header(kPolicyCols, 5, section, o, role);
}

Qt::ItemFlags PolicyListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void PolicyListModel::refill() {
    beginResetModel();
    m_rows = static_cast<int>(m_app.policies.size());
    endResetModel();
}

// ---- log

LogListModel::LogListModel(App& app, QObject* parent) : QAbstractTableModel(parent), m_app(app) {
    m_rows = static_cast<int>(m_app.log.entries().size());
}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}
int LogListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

// The log model answers no key or position roles; its rows are only shown.
QVariant LogListModel::data(const QModelIndex& index, int role) const {
    const auto& entries = m_app.log.entries();
    if (!index.isValid() || index.row() >= m_rows || index.row() >= static_cast<int>(entries.size()))
        return {};
    const LogEntry& e = entries[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return Q(e.Type);
        case 1:
            return Q(e.Date);
        case 2:
            return Q(e.Time);
        case 3:
            return Q(e.Source);
        case 4:
            return Q(e.Description);
        }
    } else if (role == Qt::DecorationRole && index.column() == 0) {
        return LogIcon(e.Icon);
    }
    return {};
}

QVariant LogListModel::headerData(int section, Qt::Orientation o, int role) const {
    return Header(kLogCols, 5, section, o, role);
}

Qt::ItemFlags LogListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void LogListModel::refill() {
    beginResetModel();
    m_rows = static_cast<int>(m_app.log.entries().size());
    endResetModel();
}

// Compares the log size with the cached count. If the log shrank, for example after being cleared,
// the model resets. If it grew, say from 10 to 13 entries, only rows 10 to 12 are inserted, so the
// view keeps its scroll and selection. An unchanged size does nothing.
void LogListModel::entriesAdded() {
    const int now = static_cast<int>(m_app.log.entries().size());
    if (now < m_rows) {
        refill();
    } else if (now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

} // namespace bw
