#include "app/ui/shared_texts_builders.h"

#include "app/texts/account_texts.h"
#include "app/texts/builders.h"
#include "app/texts/composer_status.h"
#include "app/texts/reader_labels.h"
#include "app/texts/window_lists.h"
#include "app/texts/status_texts.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

namespace {
QString q(const std::string& text) { return to_qstring(text); }
std::string u(const QString& text) { return to_utf8(text); }
t::Lang lang(double n) { return t::language_of(n); }
}  // namespace

QString SharedTextsBuilders::marked_read_count_text(int n, double language) const {
  return q(t::marked_read_count_text(lang(language), n));
}
QString SharedTextsBuilders::marked_unread_count_text(int n, double language) const {
  return q(t::marked_unread_count_text(lang(language), n));
}
QString SharedTextsBuilders::processing_failed_count_text(int n, double language) const {
  return q(t::processing_failed_count_text(lang(language), n));
}
QString SharedTextsBuilders::expired_offers_cleaned_text(int n, double language) const {
  return q(t::expired_offers_cleaned_text(lang(language), n));
}
QString SharedTextsBuilders::expired_offers_hint_text(int n, double language) const {
  return q(t::expired_offers_hint_text(lang(language), n));
}
QString SharedTextsBuilders::sender_blocked_text(const QString& sender, double language) const {
  return q(t::sender_blocked_text(lang(language), u(sender)));
}
QString SharedTextsBuilders::sender_blocked_swept_text(const QString& sender, int n, double language) const {
  return q(t::sender_blocked_swept_text(lang(language), u(sender), n));
}
QString SharedTextsBuilders::moved_to_folder_text(const QString& folder, double language) const {
  return q(t::moved_to_folder_text(lang(language), u(folder)));
}
QString SharedTextsBuilders::filed_in_category_text(const QString& category, double language) const {
  return q(t::filed_in_category_text(lang(language), u(category)));
}
QString SharedTextsBuilders::sender_category_rule_text(const QString& category, const QString& sender,
                                                       double language) const {
  return q(t::sender_category_rule_text(lang(language), u(category), u(sender)));
}
QString SharedTextsBuilders::label_added_count_text(int n, const QString& label, double language) const {
  return q(t::label_added_count_text(lang(language), n, u(label)));
}
QString SharedTextsBuilders::group_deleted_text(const QString& group, double language) const {
  return q(t::group_deleted_text(lang(language), u(group)));
}
QString SharedTextsBuilders::tracker_count_label(int n, double language) const {
  return q(t::tracker_count_label(lang(language), n));
}
QString SharedTextsBuilders::colon_join_text(const QString& a, const QString& b, double language) const {
  return q(t::colon_join(lang(language), u(a), u(b)));
}
QString SharedTextsBuilders::size_with_unit(const QString& amount, int unit, double language) const {
  return q(t::size_with_unit(lang(language), u(amount), unit));
}
QString SharedTextsBuilders::percent_text(const QString& number, double language) const {
  return q(t::percent_text(lang(language), u(number)));
}

QString SharedTextsBuilders::invitation_sent_text(int guests, double language) const {
  return q(t::invitation_sent_text(lang(language), guests));
}
QString SharedTextsBuilders::invitation_update_sent_text(int guests, double language) const {
  return q(t::invitation_update_sent_text(lang(language), guests));
}
QString SharedTextsBuilders::invitation_not_sent_text(const QString& detail, double language) const {
  return q(t::invitation_not_sent_text(lang(language), u(detail)));
}
QString SharedTextsBuilders::invalid_address_text(const QString& address, double language) const {
  return q(t::invalid_address_text(lang(language), u(address)));
}
QString SharedTextsBuilders::mailing_started_text(const QString& mailing, int subscribers, const QString& list, double language) const {
  return q(t::mailing_started_text(lang(language), u(mailing), subscribers, u(list)));
}
QString SharedTextsBuilders::domain_bulk_status_text(const QString& domain, bool ready, double language) const {
  return q(t::domain_bulk_status_text(lang(language), u(domain), ready));
}
QString SharedTextsBuilders::mailing_list_title_text(const QString& name, double language) const {
  return q(t::mailing_list_title_text(lang(language), u(name)));
}
QString SharedTextsBuilders::reply_to_prompt_text(const QString& name, double language) const {
  return q(t::reply_to_prompt_text(lang(language), u(name)));
}
QString SharedTextsBuilders::reaction_not_sent_text(const QString& detail, double language) const {
  return q(t::reaction_not_sent_text(lang(language), u(detail)));
}
QString SharedTextsBuilders::size_in_bytes_text(const QString& number, double language) const {
  return q(t::size_in_bytes_text(lang(language), u(number)));
}
QString SharedTextsBuilders::size_in_kilobytes_text(const QString& number, double language) const {
  return q(t::size_in_kilobytes_text(lang(language), u(number)));
}
QString SharedTextsBuilders::size_in_megabytes_text(const QString& number, double language) const {
  return q(t::size_in_megabytes_text(lang(language), u(number)));
}
QString SharedTextsBuilders::attachment_saved_text(const QString& name, double language) const {
  return q(t::attachment_saved_text(lang(language), u(name)));
}
QString SharedTextsBuilders::save_failed_text(const QString& detail, double language) const {
  return q(t::save_failed_text(lang(language), u(detail)));
}
QString SharedTextsBuilders::preview_failed_text(const QString& reason, double language) const {
  return q(t::preview_failed_text(lang(language), u(reason)));
}
QString SharedTextsBuilders::attachment_preview_limit_text(const QString& shown, const QString& total, double language) const {
  return q(t::attachment_preview_limit_text(lang(language), u(shown), u(total)));
}
QString SharedTextsBuilders::failed_status_text(const QString& detail, double language) const {
  return q(t::failed_status_text(lang(language), u(detail)));
}
QString SharedTextsBuilders::label_and_detail_text(const QString& label, const QString& detail, double language) const {
  return q(t::label_and_detail_text(lang(language), u(label), u(detail)));
}
QString SharedTextsBuilders::server_host_label_text(const QString& protocol, double language) const {
  return q(t::server_host_label_text(lang(language), u(protocol)));
}
QString SharedTextsBuilders::server_port_label_text(const QString& protocol, double language) const {
  return q(t::server_port_label_text(lang(language), u(protocol)));
}
QString SharedTextsBuilders::item_removed_text(const QString& name, double language) const {
  return q(t::item_removed_text(lang(language), u(name)));
}
QString SharedTextsBuilders::account_removal_failed_text(const QString& detail, double language) const {
  return q(t::account_removal_failed_text(lang(language), u(detail)));
}
QString SharedTextsBuilders::address_count_text(int n, double language) const {
  return q(t::address_count_text(lang(language), n));
}
QString SharedTextsBuilders::after_days_text(int n, double language) const {
  return q(t::after_days_text(lang(language), n));
}
QString SharedTextsBuilders::remove_item_text(const QString& name, double language) const {
  return q(t::remove_item_text(lang(language), u(name)));
}
QString SharedTextsBuilders::signed_by_other_address_text(const QString& address, double language) const {
  return q(t::signed_by_other_address_text(lang(language), u(address)));
}
QString SharedTextsBuilders::tracker_count_text(int n, double language) const {
  return q(t::tracker_count_text(lang(language), n));
}

QString SharedTextsBuilders::status_message_text(int kind, const QString& text, const QString& detail, int toast_count,
                                                const QString& toast_target, double language) const {
  const std::string target = u(toast_target);
  return q(t::status_message_text(lang(language), kind, u(text), u(detail), {toast_count, target}));
}
QString SharedTextsBuilders::list_action_text(const QString& kind_word, int count, const QString& detail,
                                             const QString& toast_target, double language) const {
  return q(t::list_action_text(lang(language), u(kind_word), count, u(detail), u(toast_target)));
}
QString SharedTextsBuilders::folder_role_name(const QString& role, const QString& fallback, double language) const {
  return q(t::folder_role_name(lang(language), u(role), u(fallback)));
}
QString SharedTextsBuilders::smart_category_label(const QString& id, double language) const {
  return q(t::smart_category_label(lang(language), u(id)));
}
QString SharedTextsBuilders::folder_display_name(const QString& role, const QString& name, double language) const {
  return q(t::folder_role_name(lang(language), u(role), u(name)));
}
QString SharedTextsBuilders::update_progress_text(double phase, bool delta, const QString& downloaded,
                                                  double downloaded_unit, const QString& total, double total_unit,
                                                  double language) const {
  const std::string done = u(downloaded), all = u(total);
  return q(t::update_progress_text(lang(language), {phase, delta, done, downloaded_unit, all, total_unit}));
}
QString SharedTextsBuilders::send_status_text(int kind, const QString& text, const QString& detail, int count,
                                             double language) const {
  return q(t::send_status_text(lang(language), kind, u(text), u(detail), count));
}
QString SharedTextsBuilders::attachment_kind_label(double kind, double language) const {
  return q(t::attachment_kind_label(lang(language), kind));
}
QString SharedTextsBuilders::attachment_caption(double kind, const QString& size_text, int size_unit,
                                                double language) const {
  return q(t::attachment_caption(lang(language), kind, u(size_text), size_unit));
}
QString SharedTextsBuilders::signature_status_text(int code, double language) const {
  return q(t::signature_status_text(lang(language), code));
}
QString SharedTextsBuilders::security_status_sentence(int code, bool partial_signature, double language) const {
  return q(t::security_status_sentence(lang(language), code, partial_signature));
}
QString SharedTextsBuilders::resolve_error_text(const QString& code, double language) const {
  return q(t::resolve_error_text(lang(language), u(code)));
}
QString SharedTextsBuilders::server_settings_message(int kind, const QString& text, const QString& detail,
                                                    double language) const {
  return q(t::server_settings_message(lang(language), kind, u(text), u(detail)));
}
QStringList SharedTextsBuilders::security_options(double language) const {
  QStringList out;
  for (const auto& option : t::security_options(lang(language))) out << q(option);
  return out;
}
QString SharedTextsBuilders::sign_in_method_label(double method, double language) const {
  return q(t::sign_in_method_label(lang(language), method));
}

}  // namespace kelv::app::ui
