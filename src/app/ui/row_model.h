// The one list model of the user-interface globals: rows are records
// (Q_GADGET value types), each record field a role named after the field.
//
// Replacing every row (`set_rows`) resets the views; changing one row
// (`set_row`) notifies only the roles whose value changed, so a view keeps
// its delegates and their state.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QMetaProperty>
#include <QVariant>

#include <cstddef>
#include <utility>
#include <vector>

namespace kelv::app::ui {

class RowModelBase : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY count_changed)

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : count();
  }
  virtual int count() const = 0;
  // The row as a JavaScript-readable value (the record), or an invalid
  // variant for an index out of range.
  Q_INVOKABLE virtual QVariant get(int index) const = 0;

 Q_SIGNALS:
  void count_changed();
};

template <class Row>
class RowModel final : public RowModelBase {
 public:
  explicit RowModel(QObject* parent = nullptr) : RowModelBase(parent) {}
  explicit RowModel(std::vector<Row> rows, QObject* parent = nullptr)
      : RowModelBase(parent), rows_(std::move(rows)) {}

  int count() const override { return static_cast<int>(rows_.size()); }
  const std::vector<Row>& rows() const { return rows_; }

  QVariant get(int index) const override {
    if (index < 0 || index >= count()) return {};
    return QVariant::fromValue(rows_[static_cast<std::size_t>(index)]);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= count()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    // A record is no display text: views read it through the "row" role.
    if (role == kRowRole) return QVariant::fromValue(row);
    const int field = role - kFirstFieldRole;
    const QMetaObject& meta = Row::staticMetaObject;
    if (field < 0 || field >= meta.propertyCount()) return {};
    return meta.property(field).readOnGadget(&row);
  }

  QHash<int, QByteArray> roleNames() const override {
    QHash<int, QByteArray> names;
    names.insert(kRowRole, "row");
    const QMetaObject& meta = Row::staticMetaObject;
    for (int i = 0; i < meta.propertyCount(); ++i) {
      names.insert(kFirstFieldRole + i, meta.property(i).name());
    }
    return names;
  }

  void set_rows(std::vector<Row> rows) {
    const bool count_moved = rows.size() != rows_.size();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    if (count_moved) Q_EMIT count_changed();
  }

  // Replaces one row; out-of-range indices are ignored. Returns whether
  // anything changed.
  bool set_row(int index, Row row) {
    if (index < 0 || index >= count()) return false;
    Row& slot = rows_[static_cast<std::size_t>(index)];
    QList<int> roles;
    const QMetaObject& meta = Row::staticMetaObject;
    for (int i = 0; i < meta.propertyCount(); ++i) {
      if (meta.property(i).readOnGadget(&slot) != meta.property(i).readOnGadget(&row)) {
        roles.append(kFirstFieldRole + i);
      }
    }
    if (roles.isEmpty()) return false;
    roles.append(kRowRole);
    slot = std::move(row);
    const QModelIndex at = this->index(index);
    Q_EMIT dataChanged(at, at, roles);
    return true;
  }

  void append(Row row) {
    beginInsertRows({}, count(), count());
    rows_.push_back(std::move(row));
    endInsertRows();
    Q_EMIT count_changed();
  }

  // Adds rows at the end: views keep the rows they show.
  void append_rows(std::vector<Row> more) {
    if (more.empty()) return;
    beginInsertRows({}, count(), count() + static_cast<int>(more.size()) - 1);
    rows_.reserve(rows_.size() + more.size());
    for (auto& r : more) rows_.push_back(std::move(r));
    endInsertRows();
    Q_EMIT count_changed();
  }

  void remove(int index) {
    if (index < 0 || index >= count()) return;
    beginRemoveRows({}, index, index);
    rows_.erase(rows_.begin() + index);
    endRemoveRows();
    Q_EMIT count_changed();
  }

  // Inserts a row before `index` (at the end when it is the count); views
  // keep the rows they show. Out-of-range indices are ignored.
  void insert(int index, Row row) {
    if (index < 0 || index > count()) return;
    beginInsertRows({}, index, index);
    rows_.insert(rows_.begin() + index, std::move(row));
    endInsertRows();
    Q_EMIT count_changed();
  }

  static constexpr int kRowRole = Qt::UserRole;
  static constexpr int kFirstFieldRole = Qt::UserRole + 1;

 private:
  std::vector<Row> rows_;
};

}  // namespace kelv::app::ui
