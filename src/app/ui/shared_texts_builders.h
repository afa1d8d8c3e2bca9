// The text builders of SharedTexts as QML functions: each takes the language
// number last, so that a binding passing Language.language follows a switch.
#pragma once

#include <QString>
#include <QStringList>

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
  // The sentence of a notice (its kind, text and detail); a batch result
  // (kind 30) also needs the list's toast count and target.
  Q_INVOKABLE QString status_message_text(int kind, const QString& text, const QString& detail, int toast_count,
                                          const QString& toast_target, double language) const;
  Q_INVOKABLE QString list_action_text(const QString& kind_word, int count, const QString& detail,
                                       const QString& toast_target, double language) const;
  Q_INVOKABLE QString folder_role_name(const QString& role, const QString& fallback, double language) const;
  Q_INVOKABLE QString smart_category_label(const QString& id, double language) const;
  // The folder's translated name for the six roles, else its own name.
  Q_INVOKABLE QString folder_display_name(const QString& role, const QString& name, double language) const;
  // The composer's status sentence of a ComposerNotice (its fields).
  Q_INVOKABLE QString send_status_text(int kind, const QString& text, const QString& detail, int count,
                                       double language) const;
  // Reader labels: attachment kinds and tile captions, the security sentence.
  Q_INVOKABLE QString attachment_kind_label(double kind, double language) const;
  Q_INVOKABLE QString attachment_caption(double kind, const QString& size_text, int size_unit, double language) const;
  Q_INVOKABLE QString signature_status_text(int code, double language) const;
  Q_INVOKABLE QString security_status_sentence(int code, bool partial_signature, double language) const;
  // The account screens: outcome line (the test result's fields), security
  // choices and sign-in method names.
  Q_INVOKABLE QString server_settings_message(int kind, const QString& text, const QString& detail,
                                              double language) const;
  Q_INVOKABLE QStringList security_options(double language) const;
  Q_INVOKABLE QString sign_in_method_label(double method, double language) const;
  // The link dialog's sentence for a resolution error code.
  Q_INVOKABLE QString resolve_error_text(const QString& code, double language) const;
  // The update banner's progress line from the Updater's properties.
  Q_INVOKABLE QString update_progress_text(double phase, bool delta, const QString& downloaded, double downloaded_unit,
                                           const QString& total, double total_unit, double language) const;
  Q_INVOKABLE QString invitation_sent_text(int guests, double language) const;
  Q_INVOKABLE QString invitation_update_sent_text(int guests, double language) const;
  Q_INVOKABLE QString invitation_not_sent_text(const QString& detail, double language) const;
  Q_INVOKABLE QString invalid_address_text(const QString& address, double language) const;
  Q_INVOKABLE QString mailing_started_text(const QString& mailing, int subscribers, const QString& list, double language) const;
  Q_INVOKABLE QString domain_bulk_status_text(const QString& domain, bool ready, double language) const;
  Q_INVOKABLE QString mailing_list_title_text(const QString& name, double language) const;
  Q_INVOKABLE QString reply_to_prompt_text(const QString& name, double language) const;
  Q_INVOKABLE QString reaction_not_sent_text(const QString& detail, double language) const;
  Q_INVOKABLE QString size_in_bytes_text(const QString& number, double language) const;
  Q_INVOKABLE QString size_in_kilobytes_text(const QString& number, double language) const;
  Q_INVOKABLE QString size_in_megabytes_text(const QString& number, double language) const;
  Q_INVOKABLE QString attachment_saved_text(const QString& name, double language) const;
  Q_INVOKABLE QString save_failed_text(const QString& detail, double language) const;
  Q_INVOKABLE QString preview_failed_text(const QString& reason, double language) const;
  Q_INVOKABLE QString attachment_preview_limit_text(const QString& shown, const QString& total, double language) const;
  Q_INVOKABLE QString failed_status_text(const QString& detail, double language) const;
  Q_INVOKABLE QString label_and_detail_text(const QString& label, const QString& detail, double language) const;
  Q_INVOKABLE QString server_host_label_text(const QString& protocol, double language) const;
  Q_INVOKABLE QString server_port_label_text(const QString& protocol, double language) const;
  Q_INVOKABLE QString item_removed_text(const QString& name, double language) const;
  Q_INVOKABLE QString account_removal_failed_text(const QString& detail, double language) const;
  Q_INVOKABLE QString address_count_text(int n, double language) const;
  Q_INVOKABLE QString after_days_text(int n, double language) const;
  Q_INVOKABLE QString remove_item_text(const QString& name, double language) const;
  Q_INVOKABLE QString signed_by_other_address_text(const QString& address, double language) const;
  Q_INVOKABLE QString tracker_count_text(int n, double language) const;
};

}  // namespace kelv::app::ui
