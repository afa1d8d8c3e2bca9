/*
 * Gives the views their sentences and labels in a chosen language by calling the text functions of
 * kelv::app::texts. The usual path is the same: the language number becomes a t::Lang through
 * lang(), QString arguments pass through u(), the t:: function builds the wording, and q() brings
 * it back as a QString. message_actions_label departs from this by joining two texts itself, and
 * size_with_unit by choosing an index first. The methods are const and store nothing between
 * calls, so a change of language takes effect when the caller asks again.
 */
#include "app/ui/shared_texts_builders.h"

#include "app/texts/account_texts.h"
#include "app/texts/attachment_texts.h"
#include "app/texts/builders.h"
#include "app/texts/calendar_texts.h"
#include "app/texts/composer_status.h"
#include "app/texts/language.h"
#include "app/texts/package_texts.h"
#include "app/texts/reader_labels.h"
#include "app/texts/receipt_texts.h"
#include "app/texts/remote_image_texts.h"
#include "app/texts/window_lists.h"
#include "app/texts/status_texts.h"
#include "app/ui/qt_text.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

namespace {
// The language arrives as a double, and every method but message_actions_label turns it into a
// t::Lang here, so that the number is read in one place. message_actions_label hands the double to
// t::text as it is.
t::Lang lang(double n) { return t::language_of(n); }
}  // namespace

// An empty name is replaced with the unknown-sender text in the same language before the prefix
// goes in front. Nothing is put between the two here, so a space has to come from the prefix text
// itself. The name follows the prefix in every language.
QString SharedTextsBuilders::message_actions_label(const QString& name, double language) const {
  using K = t::TextKey;
  const QString shown = name.isEmpty() ? to_qstring(t::text(K::SharedTexts_unknown_sender_text, language)) : name;
  return to_qstring(t::text(K::ActionTexts_message_actions_prefix, language)) + shown;
}
// The count goes on as it is, zero and negative numbers included; nothing on this side picks a
// singular or plural form.
QString SharedTextsBuilders::marked_read_count_text(int n, double language) const {
  return q(t::marked_read_count_text(lang(language), n));
}
QString SharedTextsBuilders::marked_unread_count_text(int n, double language) const {
  return q(t::marked_unread_count_text(lang(language), n));
}
QString SharedTextsBuilders::processing_failed_count_text(int n, double language) const {
  return q(t::processing_failed_count_text(lang(language), n));
}
// Takes the same arguments as expired_offers_hint_text below but asks for another sentence, so
// mixing up the two compiles and shows the wrong one.
QString SharedTextsBuilders::expired_offers_cleaned_text(int n, double language) const {
  return q(t::expired_offers_cleaned_text(lang(language), n));
}
QString SharedTextsBuilders::expired_offers_hint_text(int n, double language) const {
  return q(t::expired_offers_hint_text(lang(language), n));
}
QString SharedTextsBuilders::sender_blocked_text(const QString& sender, double language) const {
  return q(t::sender_blocked_text(lang(language), u(sender)));
}
// The sender comes before the count, while label_added_count_text puts its count first. Look at
// the signature before copying a call from one to the other.
QString SharedTextsBuilders::sender_blocked_swept_text(const QString& sender, int n, double language) const {
  return q(t::sender_blocked_swept_text(lang(language), u(sender), n));
}
// The folder text goes on as given, without the role lookup that folder_display_name goes through.
QString SharedTextsBuilders::moved_to_folder_text(const QString& folder, double language) const {
  return q(t::moved_to_folder_text(lang(language), u(folder)));
}
QString SharedTextsBuilders::filed_in_category_text(const QString& category, double language) const {
  return q(t::filed_in_category_text(lang(language), u(category)));
}
// Category first, then sender. Both are QStrings, so swapped arguments compile and show up only in
// the finished sentence.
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
// An empty a or b is passed on, not skipped here, so a caller that may lack one of them has to
// test for that first.
QString SharedTextsBuilders::colon_join_text(const QString& a, const QString& b, double language) const {
  return q(t::colon_join(lang(language), u(a), u(b)));
}
// The amount is finished text and is not rescaled; the unit only selects the index. What matches
// neither 0 nor 1 falls to the last case, so 2 and 7 both end as 2.
QString SharedTextsBuilders::size_with_unit(const QString& amount, double unit, double language) const {
  // The unit index is a number of the views: read like the language number,
  // so 0.9999999 is kilobytes, not bytes cut down to 0.
  const int index = t::same_code(unit, 0) ? 0 : t::same_code(unit, 1) ? 1 : 2;
  return q(t::size_with_unit(lang(language), u(amount), index));
}
// The number is already text, so no rounding happens here: "12.5" is handed on as "12.5".
QString SharedTextsBuilders::percent_text(const QString& number, double language) const {
  return q(t::percent_text(lang(language), u(number)));
}

QString SharedTextsBuilders::invitation_sent_text(int guests, double language) const {
  return q(t::invitation_sent_text(lang(language), guests));
}
// A first invitation and an update have separate methods with the same arguments, and the caller
// has to know which of the two was sent.
QString SharedTextsBuilders::invitation_update_sent_text(int guests, double language) const {
  return q(t::invitation_update_sent_text(lang(language), guests));
}
// The detail is passed on even when it is empty. No general reason takes its place here, unlike
// the empty name in message_actions_label.
QString SharedTextsBuilders::invitation_not_sent_text(const QString& detail, double language) const {
  return q(t::invitation_not_sent_text(lang(language), u(detail)));
}
QString SharedTextsBuilders::invalid_address_text(const QString& address, double language) const {
  return q(t::invalid_address_text(lang(language), u(address)));
}
// The count stands between the two names: mailing, subscribers, list. Both names are strings, so
// the compiler does not notice when they are exchanged.
QString SharedTextsBuilders::mailing_started_text(const QString& mailing, int subscribers, const QString& list, double language) const {
  return q(t::mailing_started_text(lang(language), u(mailing), subscribers, u(list)));
}
// The caller brings the verdict in ready; nothing about the domain is looked up here.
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
// The caller scales the number to the unit the method names: "2048" goes on as "2048", not as 2.
// The same holds for the byte and megabyte methods beside it.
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
// The part comes before the whole: shown, then total. As both are texts they are not compared, so
// equal values do not suppress the sentence here.
QString SharedTextsBuilders::attachment_preview_limit_text(const QString& shown, const QString& total, double language) const {
  return q(t::attachment_preview_limit_text(lang(language), u(shown), u(total)));
}
QString SharedTextsBuilders::failed_status_text(const QString& detail, double language) const {
  return q(t::failed_status_text(lang(language), u(detail)));
}
QString SharedTextsBuilders::label_and_detail_text(const QString& label, const QString& detail, double language) const {
  return q(t::label_and_detail_text(lang(language), u(label), u(detail)));
}
QString SharedTextsBuilders::server_host_label(const QString& protocol, double language) const {
  return q(t::server_host_label(lang(language), u(protocol)));
}
QString SharedTextsBuilders::server_port_label(const QString& protocol, double language) const {
  return q(t::server_port_label(lang(language), u(protocol)));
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
// Returns the question and does nothing else; asking it, and removing the address after a yes,
// stay with the caller. The same goes for group_deletion_question.
QString SharedTextsBuilders::address_removal_question(const QString& email, double language) const {
  return q(t::address_removal_question(lang(language), u(email)));
}
QString SharedTextsBuilders::group_deletion_question(const QString& name, double language) const {
  return q(t::group_deletion_question(lang(language), u(name)));
}
QString SharedTextsBuilders::signed_by_other_address_text(const QString& address, double language) const {
  return q(t::signed_by_other_address_text(lang(language), u(address)));
}
// Not interchangeable with tracker_count_label: the arguments are the same, but each asks a
// different t:: function for its wording.
QString SharedTextsBuilders::tracker_count_text(int n, double language) const {
  return q(t::tracker_count_text(lang(language), n));
}
QString SharedTextsBuilders::attachment_count_text(int n, double language) const {
  return q(t::attachment_count_text(lang(language), n));
}
QString SharedTextsBuilders::save_attachment_label(const QString& name, double language) const {
  return q(t::save_attachment_label(lang(language), u(name)));
}
QString SharedTextsBuilders::digest_title_text(int n, double language) const {
  return q(t::digest_title_text(lang(language), n));
}
QString SharedTextsBuilders::digest_reply_accessible_text(const QString& subject, double language) const {
  return q(t::digest_reply_accessible_text(lang(language), u(subject)));
}
// page and total go on without a shift or a comparison, so a caller that counts pages from 0 gets
// no 1 added here.
QString SharedTextsBuilders::pdf_page_accessible_text(const QString& name, int page, int total, double language) const {
  return q(t::pdf_page_accessible_text(lang(language), u(name), page, total));
}

// The kind is a word here, not a number as in send_status_text, so a misspelt one compiles. detail
// and toast_target are both strings as well and must keep their order.
QString SharedTextsBuilders::list_action_text(const QString& kind_word, int count, const QString& detail,
                                             const QString& toast_target, double language) const {
  return q(t::list_action_text(lang(language), u(kind_word), count, u(detail), u(toast_target)));
}
// Role and fallback are both handed over, and the choice between them is made in
// t::folder_role_name. A role it does not know is therefore not caught on this side.
QString SharedTextsBuilders::folder_role_name(const QString& role, const QString& fallback, double language) const {
  return q(t::folder_role_name(lang(language), u(role), u(fallback)));
}
QString SharedTextsBuilders::smart_category_label(const QString& id, double language) const {
  return q(t::smart_category_label(lang(language), u(id)));
}
// Makes the same call as folder_role_name, with the folder's own name as the fallback. Equal
// arguments give equal results, and a change to t::folder_role_name reaches both.
QString SharedTextsBuilders::folder_display_name(const QString& role, const QString& name, double language) const {
  return q(t::folder_role_name(lang(language), u(role), u(name)));
}
// The braces fill the struct by position, so phase, delta and then each size followed by its unit
// must match the order of its members. The units stay doubles and are not reduced to an index as
// in size_with_unit.
QString SharedTextsBuilders::update_progress_text(double phase, bool delta, const QString& downloaded,
                                                  double downloaded_unit, const QString& total, double total_unit,
                                                  double language) const {
  // Named strings outlive the call, so they stay valid whether the struct copies the texts or only
  // refers to them.
  const std::string done = u(downloaded), all = u(total);
  return q(t::update_progress_text(lang(language), {phase, delta, done, downloaded_unit, all, total_unit}));
}
// kind is an int here, while several kinds below are doubles. A C++ caller passing 0.9999999 would
// arrive with 0, because the conversion drops the fraction.
QString SharedTextsBuilders::send_status_text(int kind, const QString& text, const QString& detail, int count,
                                             double language) const {
  return q(t::send_status_text(lang(language), kind, u(text), u(detail), count));
}
QString SharedTextsBuilders::resolve_error_text(const QString& code, double language) const {
  return q(t::resolve_error_text(lang(language), u(code)));
}
// text and detail are passed for every kind, empty or not; which of them the message uses is not
// decided here.
QString SharedTextsBuilders::server_settings_message(int kind, const QString& text, const QString& detail,
                                                    double language) const {
  return q(t::server_settings_message(lang(language), kind, u(text), u(detail)));
}
// Keeps the labels in the order t:: gives them, converting them one by one. A view that takes an
// entry's position for its value depends on that order. No labels give an empty list.
QStringList SharedTextsBuilders::security_choice_labels(double language) const {
  QStringList out;
  for (const auto& option : t::security_choice_labels(lang(language))) out << q(option);
  return out;
}
// The method number stays a double all the way, so it is neither rounded nor cut off before t::
// reads it.
QString SharedTextsBuilders::sign_in_method_label(double method, double language) const {
  return q(t::sign_in_method_label(lang(language), method));
}
// The fields are filled by name, so a reader can tell the number of trackers from the kind. A
// field left out of the braces takes its default.
QString SharedTextsBuilders::remote_tracker_count_text(double kind, int trackers, bool gmail, double language) const {
  return q(t::remote_tracker_count_text(lang(language), {.kind = kind, .trackers = trackers, .gmail = gmail}));
}
// The braces begin with reason although kind is the first parameter, because C++ wants designated
// fields in the order the struct declares them. A new field has to be slotted in by that order
// too.
QString SharedTextsBuilders::remote_images_status(double kind, const QString& reason, int trackers, bool gmail,
                                                  bool quota, double language) const {
  const std::string why = u(reason);
  return q(t::remote_images_status(
      lang(language), {.reason = why, .kind = kind, .trackers = trackers, .gmail = gmail, .quota = quota}));
}
// The names and their number come separately and are not compared, so the caller keeps them in
// step: three names with trackers = 2 go on just like that.
QString SharedTextsBuilders::remote_images_explanation(double kind, const QString& tracker_names, int trackers,
                                                       bool gmail, double language) const {
  const std::string names = u(tracker_names);
  return q(t::remote_images_explanation(
      lang(language), {.tracker_names = names, .kind = kind, .trackers = trackers, .gmail = gmail}));
}
QString SharedTextsBuilders::me_label(double language) const { return q(t::me_label(lang(language))); }
// kind is a double like the language number and goes on unrounded, so reading it, and dealing with
// a number that fits no field, is left to t::.
QString SharedTextsBuilders::header_field_label(double kind, double language) const {
  return q(t::header_field_label(lang(language), kind));
}
// Importance is a plain yes or no here; a caller with a finer scale has to reduce it before the
// call.
QString SharedTextsBuilders::importance_label(bool high, double language) const {
  return q(t::importance_label(lang(language), high));
}
QString SharedTextsBuilders::mailing_list_label(const QString& name, bool has_archive, double language) const {
  return q(t::mailing_list_label(lang(language), u(name), has_archive));
}
QString SharedTextsBuilders::open_in_text(const QString& service, double language) const {
  return q(t::open_in_text(lang(language), u(service)));
}
// The emoji travels as a whole string because one visible emoji may consist of several code
// points, which a single character could not hold.
QString SharedTextsBuilders::react_with_text(const QString& emoji, double language) const {
  return q(t::react_with_text(lang(language), u(emoji)));
}
// This method and the partial and unverifiable ones below take the same arguments and differ only
// in the sentence. No signature is checked here, so the caller must pick the one that matches the
// outcome, or the reader is told something untrue about the message.
QString SharedTextsBuilders::signed_by_text(const QString& signer, double language) const {
  return q(t::signed_by_text(lang(language), u(signer)));
}
QString SharedTextsBuilders::signed_by_partial_text(const QString& signer, double language) const {
  return q(t::signed_by_partial_text(lang(language), u(signer)));
}
QString SharedTextsBuilders::signed_by_unverifiable_text(const QString& signer, double language) const {
  return q(t::signed_by_unverifiable_text(lang(language), u(signer)));
}
QString SharedTextsBuilders::signature_unverifiable_text(double language) const {
  return q(t::signature_unverifiable_text(lang(language)));
}
QString SharedTextsBuilders::partial_signature_note(double language) const {
  return q(t::partial_signature_note(lang(language)));
}
// start and end are finished texts, so their order is not checked and no date is formatted here.
QString SharedTextsBuilders::validity_period_text(const QString& start, const QString& end, double language) const {
  return q(t::validity_period_text(lang(language), u(start), u(end)));
}
// several is set by the caller and not worked out from recipients, which is text. The two have to
// agree for the sentence to make sense.
QString SharedTextsBuilders::read_status_text(bool several, const QString& read, const QString& recipients, double language) const {
  return q(t::read_status_text(lang(language), several, u(read), u(recipients)));
}
QString SharedTextsBuilders::read_by_text(const QString& reader, const QString& date, double language) const {
  return q(t::read_by_text(lang(language), u(reader), u(date)));
}
// Takes reader and date in the same order as read_by_text, so a caller can switch between the two
// methods without touching the arguments.
QString SharedTextsBuilders::deleted_without_reading_text(const QString& reader, const QString& date, double language) const {
  return q(t::deleted_without_reading_text(lang(language), u(reader), u(date)));
}
QString SharedTextsBuilders::deleted_unread_label(double language) const {
  return q(t::deleted_unread_label(lang(language)));
}
// Nothing is subtracted here: with five people of whom one is already named, the caller passes 4.
QString SharedTextsBuilders::others_count_text(int count, double language) const {
  return q(t::others_count_text(lang(language), count));
}
QString SharedTextsBuilders::receipt_requested_label(double language) const {
  return q(t::receipt_requested_label(lang(language)));
}
// The address goes along even when other_address is false, so callers need not blank it out for
// the call.
QString SharedTextsBuilders::receipt_request_text(bool other_address, const QString& address, double language) const {
  return q(t::receipt_request_text(lang(language), other_address, u(address)));
}
QString SharedTextsBuilders::not_delivered_text(const QString& recipient, double language) const {
  return q(t::not_delivered_text(lang(language), u(recipient)));
}
QString SharedTextsBuilders::relayed_text(const QString& recipient, const QString& date, double language) const {
  return q(t::relayed_text(lang(language), u(recipient), u(date)));
}
QString SharedTextsBuilders::retrying_text(const QString& text, double language) const {
  return q(t::retrying_text(lang(language), u(text)));
}
QString SharedTextsBuilders::fix_address_label(double language) const {
  return q(t::fix_address_label(lang(language)));
}
QString SharedTextsBuilders::answer_sent_text(const QString& recipient, double language) const {
  return q(t::answer_sent_text(lang(language), u(recipient)));
}
QString SharedTextsBuilders::answer_not_sent_text(const QString& error, double language) const {
  return q(t::answer_not_sent_text(lang(language), u(error)));
}
// Success needs nothing but the language, while the failed counterpart below also carries the
// error text.
QString SharedTextsBuilders::cancellation_sent_text(double language) const {
  return q(t::cancellation_sent_text(lang(language)));
}
QString SharedTextsBuilders::cancellation_not_sent_text(const QString& error, double language) const {
  return q(t::cancellation_not_sent_text(lang(language), u(error)));
}
QString SharedTextsBuilders::organized_by_text(const QString& organizer, double language) const {
  return q(t::organized_by_text(lang(language), u(organizer)));
}
QString SharedTextsBuilders::save_event_title(double language) const {
  return q(t::save_event_title(lang(language)));
}
// The check has been made before this call; its result comes in as a code, and the detail is
// handed on even when empty.
QString SharedTextsBuilders::sender_check_text(double code, const QString& detail, double language) const {
  return q(t::sender_check_text(lang(language), code, u(detail)));
}
QString SharedTextsBuilders::invalid_signature_label(double language) const {
  return q(t::invalid_signature_label(lang(language)));
}
QString SharedTextsBuilders::partly_signed_label(double language) const {
  return q(t::partly_signed_label(lang(language)));
}
// percent is passed on as it stands, so a sign the caller has already added would remain in the
// text.
QString SharedTextsBuilders::similarity_text(const QString& percent, double language) const {
  return q(t::similarity_text(lang(language), u(percent)));
}
// Forwards to t::auto_reply_label, not to a function of its own name. An empty until goes on
// empty.
QString SharedTextsBuilders::auto_reply_text(const QString& name, const QString& until, double language) const {
  return q(t::auto_reply_label(lang(language), u(name), u(until)));
}
QString SharedTextsBuilders::delivered_to_text(const QString& recipient, const QString& date, double language) const {
  return q(t::delivered_to_text(lang(language), u(recipient), u(date)));
}
// The count is text here, unlike the int counts of most methods around it, so an int has to be
// turned into a string by a C++ caller first.
QString SharedTextsBuilders::not_delivered_count_text(const QString& count, double language) const {
  return q(t::not_delivered_count_text(lang(language), u(count)));
}
// States and failure reasons are separate sets of numbers, but both are doubles, so handing a
// reason to this method compiles and gives an unrelated label.
QString SharedTextsBuilders::delivery_state_label(double state, double language) const {
  return q(t::delivery_state_label(lang(language), state));
}
QString SharedTextsBuilders::delivery_failure_reason(double reason, double language) const {
  return q(t::delivery_failure_reason(lang(language), reason));
}
QString SharedTextsBuilders::receipt_pending_text(double language) const {
  return q(t::receipt_pending_text(lang(language)));
}
QString SharedTextsBuilders::event_kind_label(double kind, double language) const {
  return q(t::event_kind_label(lang(language), kind));
}
QString SharedTextsBuilders::untitled_event_label(double language) const {
  return q(t::untitled_event_label(lang(language)));
}
QString SharedTextsBuilders::all_day_label(double language) const {
  return q(t::all_day_label(lang(language)));
}
QString SharedTextsBuilders::calendar_answer_text(double code, double language) const {
  return q(t::calendar_answer_text(lang(language), code));
}
QString SharedTextsBuilders::attendee_answer_text(double code, const QString& name, double language) const {
  return q(t::attendee_answer_text(lang(language), code, u(name)));
}
// Accepted, maybe, declined and no-reply numbers each have a method of their own. No sum is formed
// or compared with attendee_count_text, so the caller keeps the figures in agreement.
QString SharedTextsBuilders::accepted_count_text(int count, double language) const {
  return q(t::accepted_count_text(lang(language), count));
}
QString SharedTextsBuilders::maybe_count_text(int count, double language) const {
  return q(t::maybe_count_text(lang(language), count));
}
QString SharedTextsBuilders::declined_count_text(int count, double language) const {
  return q(t::declined_count_text(lang(language), count));
}
QString SharedTextsBuilders::no_reply_count_text(int count, double language) const {
  return q(t::no_reply_count_text(lang(language), count));
}
QString SharedTextsBuilders::attendee_count_text(int count, double language) const {
  return q(t::attendee_count_text(lang(language), count));
}
QString SharedTextsBuilders::draft_content_label(double code, double language) const {
  return q(t::draft_content_label(lang(language), code));
}
// what is a text, not a code: a caller holding a code turns it into words with draft_content_label
// first, in the same language, or the sentence would mix two.
QString SharedTextsBuilders::draft_loss_text(const QString& what, double language) const {
  return q(t::draft_loss_text(lang(language), u(what)));
}
QString SharedTextsBuilders::online_attachments_text(int count, double language) const {
  return q(t::online_attachments_text(lang(language), count));
}
QString SharedTextsBuilders::collapsed_messages_text(int count, double language) const {
  return q(t::collapsed_messages_text(lang(language), count));
}
// A separate wording from collapsed_messages_text. A view that uses both has to pass the same
// count and language, or the shown and the spoken text disagree.
QString SharedTextsBuilders::collapsed_messages_accessible_text(int count, double language) const {
  return q(t::collapsed_messages_accessible_text(lang(language), count));
}
QString SharedTextsBuilders::conversation_list_label(int count, double language) const {
  return q(t::conversation_list_label(lang(language), count));
}
QString SharedTextsBuilders::render_failed_text(const QString& detail, double language) const {
  return q(t::render_failed_text(lang(language), u(detail)));
}
QString SharedTextsBuilders::encryption_label(const QString& scheme, double language) const {
  return q(t::encryption_label(lang(language), u(scheme)));
}
// Takes the same scheme text as encryption_label; a view showing both passes one value to the two
// calls so that label and description belong together.
QString SharedTextsBuilders::encryption_description(const QString& scheme, double language) const {
  return q(t::encryption_description(lang(language), u(scheme)));
}
// The reason is a number and the detail free text, and both are handed on, so a detail is not lost
// here when the reason is one t:: does not know.
QString SharedTextsBuilders::undecryptable_message_text(double reason, const QString& detail, double language) const {
  return q(t::undecryptable_message_text(lang(language), reason, u(detail)));
}
QString SharedTextsBuilders::key_added_text(const QString& key, double language) const {
  return q(t::key_added_text(lang(language), u(key)));
}
QString SharedTextsBuilders::key_not_added_text(double reason, double language) const {
  return q(t::key_not_added_text(lang(language), reason));
}
// Three strings in a row: the address, the current key, then the announced one. Exchanging the
// last two compiles but tells the reader the reverse about which key is new.
QString SharedTextsBuilders::keyring_conflict_text(const QString& address, const QString& current_key, const QString& announced_key, double language) const {
  return q(t::keyring_conflict_text(lang(language), u(address), u(current_key), u(announced_key)));
}
QString SharedTextsBuilders::package_check_title(double code, double language) const {
  return q(t::package_check_title(lang(language), code));
}
// Title and detail are fetched by separate calls, so both need the same code and language to
// describe one outcome.
QString SharedTextsBuilders::package_check_detail(double code, double language) const {
  return q(t::package_check_detail(lang(language), code));
}
// Neither this nor unverified_sender_text looks at the result of a verification. The choice
// between them is the caller's, and it decides what the reader believes about the signer.
QString SharedTextsBuilders::verified_sender_text(const QString& signer, double language) const {
  return q(t::verified_sender_text(lang(language), u(signer)));
}
QString SharedTextsBuilders::unverified_sender_text(const QString& signer, double language) const {
  return q(t::unverified_sender_text(lang(language), u(signer)));
}
QString SharedTextsBuilders::not_a_recipient_text(double language) const {
  return q(t::not_a_recipient_text(lang(language)));
}
QString SharedTextsBuilders::legacy_package_text(double language) const {
  return q(t::legacy_package_text(lang(language)));
}
// size is finished text, unit included if one is wanted; size_with_unit can supply it in the same
// language.
QString SharedTextsBuilders::deferred_package_text(const QString& size, double language) const {
  return q(t::deferred_package_text(lang(language), u(size)));
}
QString SharedTextsBuilders::files_count_text(int count, double language) const {
  return q(t::files_count_text(lang(language), count));
}
// Sender first, then author. Swapped names compile and reverse who acted for whom.
QString SharedTextsBuilders::sent_on_behalf_text(const QString& sender, const QString& author, double language) const {
  return q(t::sent_on_behalf_text(lang(language), u(sender), u(author)));
}
// Position and count are texts, so neither is shifted or compared here. All four arguments are
// strings, which leaves their order, position, count, from, date, to the caller's care.
QString SharedTextsBuilders::conversation_position_text(const QString& position, const QString& count, const QString& from, const QString& date, double language) const {
  return q(t::conversation_position_text(lang(language), u(position), u(count), u(from), u(date)));
}
// The caller decides that the offer has expired; the date is text and is not compared with the
// clock.
QString SharedTextsBuilders::offer_expired_text(const QString& date, double language) const {
  return q(t::offer_expired_text(lang(language), u(date)));
}
// Hour and minutes come as separate texts and are not padded here: minutes of "5" go on as "5",
// not "05".
QString SharedTextsBuilders::sender_local_time_text(const QString& hour, const QString& minutes, const QString& zone, double language) const {
  return q(t::sender_local_time_text(lang(language), u(hour), u(minutes), u(zone)));
}
QString SharedTextsBuilders::unverified_draft_text(double language) const {
  return q(t::unverified_draft_text(lang(language)));
}
// Not a second me_label: both need only the language, but each asks for its own word.
QString SharedTextsBuilders::you_text(double language) const {
  return q(t::you_text(lang(language)));
}

}  // namespace kelv::app::ui
