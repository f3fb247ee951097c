#pragma once
#include <vector>

#include <QAbstractTableModel>

#include "app/App.h"

namespace bw {

// Role that gives a row's key: "K" followed by the record's position in its list.
constexpr int RowKeyRole = Qt::UserRole + 1;
// Role that gives a row's record position as an int.
constexpr int RowPositionRole = Qt::UserRole + 2;

// The sensor list over App::sensors; column 0 carries the Enable check box.
class SensorListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit SensorListModel(App& app, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Rebuilds every row from the records.
    void refill();

  private:
    App& m_app;
    int m_rows = 0;
};

// The policy list over App::policies.
class PolicyListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit PolicyListModel(App& app, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void refill();

  private:
    App& m_app;
    int m_rows = 0;
};

// The "Logging" list over the EventLog entries.
class LogListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit LogListModel(App& app, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void refill();
    // Shows entries appended to the log since the last call.
    void entriesAdded();

  private:
    App& m_app;
    int m_rows = 0;
};

// Shortest decimal text of a rule-set version ("0", "2.3").
QString VersionText(float v);

} // namespace bw
