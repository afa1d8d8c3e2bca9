/*
 * Picks a catalogue key for each notice, label or question and fills its placeholders with the
 * caller's values. Texts with a count mostly go through count_text, which asks takes_singular for
 * the form; those that mix a count with names choose the key themselves and call format directly.
 * Values are matched to placeholders by position, so the argument order here and the order in all
 * three translations must agree. Nothing is kept between calls.
 */
#include "app/texts/builders.h"

#include <cmath>

#include <fmt/format.h>

#include "app/texts/catalogue.h"

namespace kelv::app::texts {

std::string count_digits(long long n) { return std::to_string(n); }

// The count 0 separates the languages: French takes the singular, English and German the plural.
// From 2 upwards all three take the plural.
bool takes_singular(Lang lang, double count) {
  if (lang == Lang::Fr) return same_code(count, 0) || same_code(count, 1);
  return same_code(count, 1);
}

std::string quoted(Lang lang, std::string_view name) { return format(TextKey::Builders_quoted, lang, name); }

// The count is passed for the singular text too, because French uses that form for 0 as well as 1
// and the number has to show which it is.
std::string count_text(Lang lang, int count, TextKey singular, TextKey plural) {
  return format(takes_singular(lang, count) ? singular : plural, lang, count);
}

// The separator is part of the catalogue text, so the space French puts before the colon needs no
// branch here.
std::string colon_join(Lang lang, std::string_view a, std::string_view b) {
  return format(TextKey::Builders_colon_join, lang, a, b);
}

std::string percent_text(Lang lang, std::string_view number) { return format(TextKey::Builders_percent, lang, number); }

// `amount` is inserted as text, without rounding or conversion. It must already be expressed in
// the unit that the index names.
std::string size_with_unit(Lang lang, std::string_view amount, int unit) {
  // 0 bytes, 1 kilobytes, any other index megabytes.
  const TextKey key = unit == 0   ? TextKey::Builders_size_bytes
                      : unit == 1 ? TextKey::Builders_size_kilobytes
                                  : TextKey::Builders_size_megabytes;
  return format(key, lang, amount);
}

// The two fields are the arguments size_with_unit expects. In English 1 500 000 bytes give {"1.5",
// 2}, which that function writes as "1.5 MB"; 999 bytes give {"999", 0}.
WrittenSize written_size(Lang lang, unsigned long long bytes) {
  // Below 1000 the count is exact. The steps are powers of ten, not of 1024, so 1000 bytes already
  // count as 1 kilobyte.
  if (bytes < 1000) return {std::to_string(bytes), 0};
  if (bytes < 1000000) {
    // Halves away from zero: 1 500 bytes are 2 KB.
    return {std::to_string((bytes + 500) / 1000), 1};
  }
  // fmt, not the C library: Qt's application object sets the C library's
  // number format to the user's locale, which would write "1,5" for an
  // English window on a French or German system.
  std::string amount = fmt::format("{:.1f}", static_cast<double>(bytes) / 1e6);
  // French and German both write a decimal comma: 1 260 000 bytes become "1.3" and then "1,3". The
  // format puts in no thousands separators, so the only point found is the decimal one.
  if (lang != Lang::En) {
    for (char& c : amount) {
      if (c == '.') c = ',';
    }
  }
  return {amount, 2};
}

std::string marked_read_count_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_marked_read_one, TextKey::Builders_marked_read_many);
}

std::string marked_unread_count_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_marked_unread_one, TextKey::Builders_marked_unread_many);
}

std::string processing_failed_count_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_processing_failed_one, TextKey::Builders_processing_failed_many);
}

std::string expired_offers_cleaned_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_offers_cleaned_one, TextKey::Builders_offers_cleaned_many);
}

std::string expired_offers_hint_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_offers_hint_one, TextKey::Builders_offers_hint_many);
}

std::string sender_blocked_text(Lang lang, std::string_view sender) {
  return format(TextKey::Builders_sender_blocked, lang, sender);
}

std::string sender_blocked_swept_text(Lang lang, std::string_view sender, int n) {
  // The form follows the number of messages, so the key is chosen here: count_text can pass on
  // only the count, and this text needs the sender before it.
  return format(takes_singular(lang, n) ? TextKey::Builders_sender_blocked_swept_one
                                        : TextKey::Builders_sender_blocked_swept_many,
                lang, sender, n);
}

std::string moved_to_folder_text(Lang lang, std::string_view folder) {
  return format(TextKey::Builders_moved_to_folder, lang, folder);
}

std::string filed_in_category_text(Lang lang, std::string_view category) {
  return format(TextKey::Builders_filed_in_category, lang, category);
}

std::string sender_category_rule_text(Lang lang, std::string_view category, std::string_view sender) {
  // The text takes the sender first although the parameters start with the category. Both are
  // string views, so a swap would compile and show the names in each other's place.
  return format(TextKey::Builders_sender_category_rule, lang, sender, category);
}

// The label fills the first placeholder and the count the second, the reverse of the parameter
// order.
std::string label_added_count_text(Lang lang, int n, std::string_view label) {
  // Only one message takes the singular here, in French too: "posée sur 0
  // mails." when no ticked message was kept.
  return format(n == 1 ? TextKey::Builders_label_added_one : TextKey::Builders_label_added_many, lang, label, n);
}

std::string group_deleted_text(Lang lang, std::string_view group) {
  return format(TextKey::Builders_group_deleted, lang, group);
}

// Same wording as tracker_count_text under a second name; a change there shows in both.
std::string tracker_count_label(Lang lang, int n) { return tracker_count_text(lang, n); }

std::string invitation_sent_text(Lang lang, int guests) {
  return count_text(lang, guests, TextKey::Builders_invitation_sent_one, TextKey::Builders_invitation_sent_many);
}

std::string invitation_update_sent_text(Lang lang, int guests) {
  return count_text(lang, guests, TextKey::Builders_invitation_update_sent_one,
                    TextKey::Builders_invitation_update_sent_many);
}

std::string invitation_not_sent_text(Lang lang, std::string_view detail) {
  return format(TextKey::Builders_invitation_not_sent, lang, detail);
}

std::string invalid_address_text(Lang lang, std::string_view address) {
  return format(TextKey::Builders_invalid_address, lang, address);
}

std::string mailing_started_text(Lang lang, std::string_view mailing, int subscribers, std::string_view list) {
  // Only the subscriber count decides the form. It is the middle value, so each translation has to
  // name the mailing first and the list last.
  return format(takes_singular(lang, subscribers) ? TextKey::Builders_mailing_started_one
                                                  : TextKey::Builders_mailing_started_many,
                lang, mailing, subscribers, list);
}

std::string domain_bulk_status_text(Lang lang, std::string_view domain, bool ready) {
  // The two states are separate whole sentences, each with the domain as its one value, so
  // translators are free to word them differently.
  return format(ready ? TextKey::Builders_domain_ready : TextKey::Builders_domain_not_ready, lang, domain);
}

std::string mailing_list_title_text(Lang lang, std::string_view name) {
  return format(TextKey::Builders_mailing_list_title, lang, name);
}

std::string reply_to_prompt_text(Lang lang, std::string_view name) {
  return format(TextKey::Builders_reply_to_prompt, lang, name);
}

std::string reaction_not_sent_text(Lang lang, std::string_view detail) {
  return format(TextKey::Builders_reaction_not_sent, lang, detail);
}

// These three fix the unit index for callers that know their unit. The indexes have to stay in
// step with the choice in size_with_unit.
std::string size_in_bytes_text(Lang lang, std::string_view number) { return size_with_unit(lang, number, 0); }
std::string size_in_kilobytes_text(Lang lang, std::string_view number) { return size_with_unit(lang, number, 1); }
std::string size_in_megabytes_text(Lang lang, std::string_view number) { return size_with_unit(lang, number, 2); }

std::string attachment_saved_text(Lang lang, std::string_view name) {
  return format(TextKey::Builders_attachment_saved, lang, name);
}

std::string save_failed_text(Lang lang, std::string_view detail) {
  return format(TextKey::Builders_save_failed, lang, detail);
}

std::string preview_failed_text(Lang lang, std::string_view reason) {
  return format(TextKey::Builders_preview_failed, lang, reason);
}

std::string attachment_preview_limit_text(Lang lang, std::string_view shown, std::string_view total) {
  // Both amounts arrive already written out, what is shown first and the whole second.
  return format(TextKey::Builders_preview_limit, lang, shown, total);
}

std::string failed_status_text(Lang lang, std::string_view detail) {
  return format(TextKey::Builders_failed_status, lang, detail);
}

std::string label_and_detail_text(Lang lang, std::string_view label, std::string_view detail) {
  // An empty detail is not treated specially: the label keeps its colon. Callers that want the
  // bare label must test for that first, as server_settings_message does for kind 2.
  return colon_join(lang, label, detail);
}

std::string server_host_label(Lang lang, std::string_view protocol) {
  return format(TextKey::Builders_server_host, lang, protocol);
}

std::string server_port_label(Lang lang, std::string_view protocol) {
  return format(TextKey::Builders_server_port, lang, protocol);
}

std::string item_removed_text(Lang lang, std::string_view name) {
  return format(TextKey::Builders_item_removed, lang, name);
}

std::string account_removal_failed_text(Lang lang, std::string_view detail) {
  return format(TextKey::Builders_account_removal_failed, lang, detail);
}

std::string address_count_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_addresses_one, TextKey::Builders_addresses_many);
}

std::string after_days_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_after_days_one, TextKey::Builders_after_days_many);
}

std::string remove_item_text(Lang lang, std::string_view name) {
  return format(TextKey::Builders_remove_item, lang, name);
}

std::string address_removal_question(Lang lang, std::string_view email) {
  return format(TextKey::Builders_address_removal_question, lang, email);
}

std::string group_deletion_question(Lang lang, std::string_view name) {
  return format(TextKey::Builders_group_deletion_question, lang, name);
}

std::string signed_by_other_address_text(Lang lang, std::string_view address) {
  return format(TextKey::Builders_signed_by_other_address, lang, address);
}

std::string tracker_count_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_trackers_one, TextKey::Builders_trackers_many);
}

std::string forward_note_text(Lang lang, int mode, std::string_view message_name, int attachment_count) {
  // A message attached as a file carries its own attachments, so the note names the message and
  // ignores the count.
  if (mode == 2) return format(TextKey::Builders_original_attached, lang, message_name);
  // An empty result means there is no note to show: any mode other than 1 and 2, or a forward in
  // the text with no attachments, or a negative count.
  if (mode != 1 || attachment_count < 1) return {};
  // Counts below 1 have already returned, so French needs no special treatment of 0 and a plain
  // test for 1 serves all languages.
  return format(same_code(attachment_count, 1) ? TextKey::Builders_original_attachments_one
                                               : TextKey::Builders_original_attachments_many,
                lang, attachment_count);
}

std::string reply_redirect_text(Lang lang, std::string_view goes_to, std::string_view not_to) {
  // Nothing to warn about until the address the reply goes to is known; the
  // address it does not go to is written as it is, even empty.
  if (goes_to.empty()) return {};
  return format(TextKey::Builders_reply_redirect, lang, goes_to, not_to);
}

std::string newsletter_audience_text(Lang lang, int n) {
  return count_text(lang, n, TextKey::Builders_newsletter_audience_one, TextKey::Builders_newsletter_audience_many);
}

}  // namespace kelv::app::texts
