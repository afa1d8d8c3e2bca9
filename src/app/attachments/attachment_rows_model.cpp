/*
 * Serves one vector of file rows to a Qt list view. The view asks for a row and a role, and data
 * answers from the vector; get gathers the same answers under their role names. set_rows replaces
 * everything under a model reset, while set_busy changes one row and announces one role.
 */
#include "app/attachments/attachment_rows_model.h"

#include <utility>

namespace kelv::app::attachments {

AttachmentRowsModel::AttachmentRowsModel(QObject* parent) : QAbstractListModel(parent) {}

const AttachmentRowsModel* AttachmentRowsModel::of(const QVariant& value) {
  return value.canConvert<QObject*>() ? qobject_cast<const AttachmentRowsModel*>(value.value<QObject*>()) : nullptr;
}

// A valid parent gets 0 because rows of a flat list have no children.
int AttachmentRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant AttachmentRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const AttachmentRowData& r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case NameRole: return r.name;
    case SizeTextRole: return r.size_text;
    case SizeUnitRole: return r.size_unit;
    case KindRole: return r.kind;
    case BusyRole: return r.busy;
    case PreviewableRole: return r.previewable;
    default: return {};
  }
}

QHash<int, QByteArray> AttachmentRowsModel::roleNames() const {
  return {{NameRole, "name"}, {SizeTextRole, "size_text"}, {SizeUnitRole, "size_unit"},
          {KindRole, "kind"}, {BusyRole, "busy"},           {PreviewableRole, "previewable"}};
}

QVariantMap AttachmentRowsModel::get(int index) const {
  QVariantMap out;
  if (index < 0 || index >= count()) return out;
  const QModelIndex at = this->index(index);
  const auto names = roleNames();
  for (auto it = names.cbegin(); it != names.cend(); ++it) out.insert(QString::fromLatin1(it.value()), data(at, it.key()));
  return out;
}

void AttachmentRowsModel::set_rows(std::vector<AttachmentRowData> rows) {
  // An equal list returns before the reset, which would make the views drop their delegates and
  // position.
  if (rows == rows_) return;
  // Compared before the move, while rows_ still has the old size.
  const bool count_moved = rows.size() != rows_.size();
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  if (count_moved) Q_EMIT count_changed();
}

void AttachmentRowsModel::set_busy(std::size_t row, bool busy) {
  if (row >= rows_.size() || rows_[row].busy == busy) return;
  rows_[row].busy = busy;
  const QModelIndex at = index(static_cast<int>(row));
  // Naming the role lets views leave the row's other fields as they are.
  Q_EMIT dataChanged(at, at, {BusyRole});
}

}  // namespace kelv::app::attachments
