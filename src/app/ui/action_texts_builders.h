// The text builders of ActionTexts as QML functions: each takes the language
// number last, so that a binding passing Language.language follows a switch.
#pragma once

#include <QString>

#include "app/ui/text_table.h"

namespace kelv::app::ui {

class ActionTextsBuilders : public TextTable {
  Q_OBJECT

 public:
  using TextTable::TextTable;

  // The label of a row of the header details panel by its kind; any kind
  // outside 0 to 6 is the folders row.
  Q_INVOKABLE QString detail_row_label(int kind, double language) const;
  Q_INVOKABLE QString reply_list_row_label(const QString& list, double language) const;
  // The confirmation dialog: 1 blocks a sender, 2 deletes one copy, any
  // other kind deletes for good (`count` messages of a batch, 0 the open
  // message).
  Q_INVOKABLE QString confirm_title(int kind, double language) const;
  Q_INVOKABLE QString confirm_button_label(int kind, double language) const;
  Q_INVOKABLE QString confirm_body(int kind, const QString& sender, int count, double language) const;
};

}  // namespace kelv::app::ui
