// The text builders of SharedTexts as QML functions: each takes the language
// number last, so that a binding passing Language.language follows a switch.
#pragma once

#include <QString>

#include "app/ui/text_table.h"

namespace kelv::app::ui {

class SharedTextsBuilders : public TextTable {
  Q_OBJECT

 public:
  using TextTable::TextTable;

  Q_INVOKABLE QString marked_read_count_text(int n, double language) const;
  Q_INVOKABLE QString marked_unread_count_text(int n, double language) const;
  Q_INVOKABLE QString processing_failed_count_text(int n, double language) const;
  Q_INVOKABLE QString expired_offers_cleaned_text(int n, double language) const;
  Q_INVOKABLE QString expired_offers_hint_text(int n, double language) const;
  Q_INVOKABLE QString sender_blocked_text(const QString& sender, double language) const;
  Q_INVOKABLE QString sender_blocked_swept_text(const QString& sender, int n, double language) const;
  Q_INVOKABLE QString moved_to_folder_text(const QString& folder, double language) const;
  Q_INVOKABLE QString filed_in_category_text(const QString& category, double language) const;
  Q_INVOKABLE QString sender_category_rule_text(const QString& category, const QString& sender,
                                                double language) const;
  Q_INVOKABLE QString label_added_count_text(int n, const QString& label, double language) const;
  Q_INVOKABLE QString group_deleted_text(const QString& group, double language) const;
  Q_INVOKABLE QString tracker_count_label(int n, double language) const;
  Q_INVOKABLE QString colon_join_text(const QString& a, const QString& b, double language) const;
  Q_INVOKABLE QString size_with_unit(const QString& amount, int unit, double language) const;
  Q_INVOKABLE QString percent_text(const QString& number, double language) const;
};

}  // namespace kelv::app::ui
