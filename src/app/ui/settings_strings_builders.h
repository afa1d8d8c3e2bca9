// The settings window's formatters as QML functions: each takes the
// language number last, so that a binding passing LanguageGlobal.language
// follows a switch.
#pragma once

#include <QString>

#include "app/ui/text_table.h"

namespace kelv::app::ui {

// Exposes the settings formatters to QML as const functions that take plain values and return a
// finished QString. Sizes come as text already formatted by the caller, most counts as integers,
// and the language as a double, the number type of JavaScript. Because the language is an argument
// and not read inside, the binding itself depends on it and is evaluated again when it changes. A
// new formatter needs Q_INVOKABLE to be callable from QML.
class SettingsStringsBuilders : public TextTable {
  Q_OBJECT

 public:
  using TextTable::TextTable;

  Q_INVOKABLE QString size_in_bytes(const QString& number_text, double language) const;
  Q_INVOKABLE QString size_in_kb(const QString& number_text, double language) const;
  Q_INVOKABLE QString size_in_mb(const QString& number_text, double language) const;
  Q_INVOKABLE QString sent_count(int n, double language) const;
  Q_INVOKABLE QString received_count(int n, double language) const;
  Q_INVOKABLE QString subscriber_count(int n, double language) const;
  Q_INVOKABLE QString addresses_read(int n, const QString& when, double language) const;
  // Both amounts are text, unlike the integers of cached_mail_counts, so the caller formats them
  // first.
  Q_INVOKABLE QString cached_messages(const QString& total, const QString& offline, double language) const;
  Q_INVOKABLE QString cached_mail_counts(int mails, int bodies, double language) const;
  Q_INVOKABLE QString image_count(int n, const QString& size, double language) const;
  Q_INVOKABLE QString download_interrupted(const QString& reason, double language) const;
  Q_INVOKABLE QString failed_with(const QString& reason, double language) const;
  Q_INVOKABLE QString auto_verification_failed(const QString& reason, double language) const;
  Q_INVOKABLE QString code_sent_to(const QString& address, double language) const;
  Q_INVOKABLE QString service_reachable_text(const QString& version, double language) const;
  Q_INVOKABLE QString resets_text(const QString& value, double language) const;
  Q_INVOKABLE QString whole_domain(const QString& value, double language) const;
  Q_INVOKABLE QString until_date(const QString& left, const QString& date, double language) const;
  Q_INVOKABLE QString expired_on(const QString& left, const QString& date, double language) const;
  Q_INVOKABLE QString muted_conversation_title(const QString& date, double language) const;
  Q_INVOKABLE QString account_kind_name(int kind, double language) const;
  // Takes no language: the parts must be translated before they are joined.
  Q_INVOKABLE QString arrow_join(const QString& left, const QString& right) const;
  // Has no language argument either, so a language switch alone does not re-evaluate a binding on
  // it.
  Q_INVOKABLE QString seconds_text(const QString& number_text) const;
  Q_INVOKABLE QString model_download_text(int percent, double language) const;
  // The caller supplies both noun forms and should pass them in the language given last.
  Q_INVOKABLE QString format_count_noun(int count, const QString& singular, const QString& plural,
                                        double language) const;
  Q_INVOKABLE QString settings_notice_text(int kind, const QString& text, int count, double language) const;
  Q_INVOKABLE QString search_result_count(int n, double language) const;
  Q_INVOKABLE QString search_no_match(const QString& query, double language) const;
  Q_INVOKABLE QString open_page_of(const QString& name, double language) const;
};

}  // namespace kelv::app::ui
