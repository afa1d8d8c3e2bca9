// The files a message's card lists, as a list model for the card's list:
// one row per file, each field of a row a role (`name`, `size_text`,
// `kind`, `size_unit`, `busy`, `previewable`). The card's record carries
// the model itself, so an update of the card copies no row, and the view
// makes only the rows it shows: a message may carry thousands of files.
// A file's busy state changes its own row alone.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <vector>

namespace kelv::app::attachments {

// One file as its row shows it.
struct AttachmentRowData {
  QString name;
  // The size written as a number in the language of the rows, and its
  // unit: 0 bytes, 1 kilobytes, any other value megabytes.
  QString size_text;
  int size_unit = 0;
  // attachment_kind's number.
  int kind = 0;
  bool busy = false;
  bool previewable = false;

  bool operator==(const AttachmentRowData&) const = default;
};

class AttachmentRowsModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY count_changed)

 public:
  enum Role : int {
    NameRole = Qt::UserRole + 1,
    SizeTextRole,
    SizeUnitRole,
    KindRole,
    BusyRole,
    PreviewableRole,
  };

  explicit AttachmentRowsModel(QObject* parent = nullptr);
  // The model a card's `attachments` value carries; null for any other
  // value.
  static const AttachmentRowsModel* of(const QVariant& value);

  int count() const { return static_cast<int>(rows_.size()); }
  const std::vector<AttachmentRowData>& rows() const { return rows_; }
  // The row's fields by their role names; empty out of range.
  Q_INVOKABLE QVariantMap get(int index) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Replaces every row (the views start again from the top).
  void set_rows(std::vector<AttachmentRowData> rows);
  // The busy state of one row; out-of-range rows and unchanged states are
  // ignored.
  void set_busy(std::size_t row, bool busy);

 Q_SIGNALS:
  void count_changed();

 private:
  std::vector<AttachmentRowData> rows_;
};

}  // namespace kelv::app::attachments
