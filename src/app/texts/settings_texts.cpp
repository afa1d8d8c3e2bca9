/*
 * Turns numbers, dates, names and error reasons into the sentences of the settings window, with
 * patterns and words read from the catalogue. Most functions pick a key and hand their values to
 * format or to a shared builder. Two dispatchers sit on top: notice_text chooses by a kind number
 * and mostly calls the small functions above it, while settings_notice_text serves the codes of
 * SettingsNoticeKind. The two numberings are unrelated, so a number meant for one gives a wrong
 * sentence in the other. No state is kept; unknown numbers give an empty string in both.
 */
#include "app/texts/settings_texts.h"

#include <algorithm>

#include "app/texts/account_texts.h"
#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts::settings {

namespace {

// Joins the pieces as they are, without separators. The views are read before the call returns, so
// temporary strings may be passed in the list.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view p : pieces) out.append(p);
  return out;
}

std::string strings(TextKey key, Lang lang) { return std::string(text(key, lang)); }

// French singular for 0 and 1, else for exactly 1 (the builders' rule).
std::string counted(Lang lang, int n, TextKey one, TextKey many) { return count_text(lang, n, one, many); }

}  // namespace

// The three size functions differ only in the unit index: 0 for bytes, 1 for KB, 2 for MB. The
// number arrives already written and is not converted, so the caller must have scaled it to the
// unit.
std::string size_in_bytes(Lang lang, std::string_view number) { return size_with_unit(lang, number, 0); }
std::string size_in_kb(Lang lang, std::string_view number) { return size_with_unit(lang, number, 1); }
std::string size_in_mb(Lang lang, std::string_view number) { return size_with_unit(lang, number, 2); }

std::string sent_count(Lang lang, int n) {
  return counted(lang, n, TextKey::SettingsTexts_sent_one, TextKey::SettingsTexts_sent_many);
}

std::string received_count(Lang lang, int n) {
  return counted(lang, n, TextKey::SettingsTexts_received_one, TextKey::SettingsTexts_received_many);
}

std::string subscriber_count(Lang lang, int n) {
  return counted(lang, n, TextKey::SettingsTexts_subscribers_one, TextKey::SettingsTexts_subscribers_many);
}

// The count goes into the pattern before the time text; a translation has to expect them in that
// order.
std::string addresses_read(Lang lang, int n, std::string_view when) {
  // French has one form for every count.
  return format(takes_singular(lang, n) ? TextKey::SettingsTexts_addresses_read_one
                                        : TextKey::SettingsTexts_addresses_read_many,
                lang, n, when);
}

std::string cached_messages(Lang lang, std::string_view total, std::string_view offline) {
  return format(TextKey::SettingsTexts_cached_messages, lang, total, offline);
}

// Each count chooses its own singular or plural first; the two finished phrases are then placed in
// one pattern. With 1 mail and 5 bodies, the first is singular and the second plural.
std::string cached_mail_counts(Lang lang, int mails, int bodies) {
  return format(TextKey::SettingsTexts_cached_counts, lang,
                counted(lang, mails, TextKey::SettingsTexts_mails_one, TextKey::SettingsTexts_mails_many),
                counted(lang, bodies, TextKey::SettingsTexts_bodies_one, TextKey::SettingsTexts_bodies_many));
}

// The separator is added even when size is empty, so the caller should pass a written size.
std::string image_count(Lang lang, int n, std::string_view size) {
  return cat({counted(lang, n, TextKey::SettingsTexts_images_one, TextKey::SettingsTexts_images_many), " · ", size});
}

std::string download_interrupted(Lang lang, std::string_view reason) {
  return format(TextKey::SettingsTexts_download_interrupted, lang, reason);
}

std::string failed_with(Lang lang, std::string_view reason) { return failed_status_text(lang, reason); }

std::string auto_verification_failed(Lang lang, std::string_view reason) {
  return format(TextKey::SettingsTexts_auto_verification_failed, lang, reason);
}

std::string code_sent_to(Lang lang, std::string_view address) {
  return format(TextKey::SettingsTexts_code_sent_to, lang, address);
}

std::string reachable_version(Lang lang, std::string_view version) {
  return format(TextKey::SettingsTexts_reachable_version, lang, version);
}

std::string resets_text(Lang lang, std::string_view value) { return format(TextKey::SettingsTexts_resets, lang, value); }

std::string arrow_join(std::string_view left, std::string_view right) { return cat({left, " \u2192 ", right}); }

std::string whole_domain(Lang lang, std::string_view value) {
  return format(TextKey::SettingsTexts_whole_domain, lang, value);
}

std::string until_date(Lang lang, std::string_view left, std::string_view date) {
  return format(TextKey::SettingsTexts_until_date, lang, left, date);
}

std::string expired_on(Lang lang, std::string_view left, std::string_view date) {
  return format(TextKey::SettingsTexts_expired_on, lang, left, date);
}

std::string conversation_of(Lang lang, std::string_view date) {
  return format(TextKey::SettingsTexts_conversation_of, lang, date);
}

// Takes no language: the unit is written the same way for all of them.
std::string seconds_text(std::string_view number) { return cat({number, " s"}); }

// The number stands between two catalogue texts. Any space before the percent sign belongs to the
// second text, which lets languages differ without a case here.
std::string model_download_text(Lang lang, int percent) {
  return cat({text(TextKey::InboxSettingsTexts_smart_downloading, lang), std::to_string(percent),
              text(TextKey::InboxSettingsTexts_smart_percent, lang)});
}

std::string format_count_noun(double language, int count, std::string_view singular, std::string_view plural) {
  // For language number 0, counts of 0 and 1 take the singular, and so would a negative one. For
  // other numbers 0 is plural: count 0 gives the plural noun there and the singular noun under
  // language 0.
  const bool one = same_code(language, 0) ? count < 2 : count == 1;
  return cat({count_digits(count), " ", one ? singular : plural});
}

std::string account_kind_name(Lang lang, int kind) { return sign_in_method_label(lang, kind); }

// The parameter is a reference to an array of exactly six views, so a shorter array does not
// compile. Each line reads its figures from x[0] upward and ignores the rest; the caller refills
// the array for each line, and unused places may stay empty.
std::string conversation_report_line(Lang lang, int line, const std::string_view (&x)[6]) {
  switch (line) {
    case 0: return strings(TextKey::SettingsTexts_report_title, lang);
    case 1: return format(TextKey::SettingsTexts_report_account, lang, x[0], x[1]);
    case 2: return format(TextKey::SettingsTexts_report_messages, lang, x[0], x[1]);
    case 3: return format(TextKey::SettingsTexts_report_receipts, lang, x[0]);
    case 4: return format(TextKey::SettingsTexts_report_conversations, lang, x[0], x[1], x[2]);
    case 5: return format(TextKey::SettingsTexts_report_lone_replies, lang, x[0], x[1]);
    case 6: return format(TextKey::SettingsTexts_report_receipt_subjects, lang, x[0]);
    case 7: return format(TextKey::SettingsTexts_report_server_mails, lang, x[0]);
    // The one line that uses all six figures. Their order must agree with the pattern in every
    // language.
    case 8: return format(TextKey::SettingsTexts_report_forwards, lang, x[0], x[1], x[2], x[3], x[4], x[5]);
    case 9: return format(TextKey::SettingsTexts_report_threads, lang, x[0], x[1], x[2]);
    case 10: return strings(TextKey::SettingsTexts_report_hashed_ids, lang);
    default: return strings(TextKey::SettingsTexts_report_failed, lang);
  }
}

// The meaning of the arguments depends on the kind: a and b are texts such as a date, version,
// size or reason, and count_a and count_b are numbers. Kinds 0 and 1 use count_a as an index into
// a table instead of a count. Arguments a kind does not need are ignored.
std::string notice_text(Lang lang, int kind, std::string_view a, std::string_view b, int count_a, int count_b) {
  switch (kind) {
    case 0: {
      static constexpr TextKey kFields[] = {
          TextKey::SettingsStrings_condition_sender_contains, TextKey::SettingsStrings_condition_sender_domain,
          TextKey::SettingsStrings_condition_subject_contains, TextKey::SettingsStrings_condition_text_start_contains};
      // The bounds check protects the array access. Indexes 0 to 3 choose from the table; 4, a
      // negative number or anything else gives the attachment condition.
      return strings(count_a >= 0 && count_a < 4 ? kFields[count_a] : TextKey::SettingsStrings_condition_has_attachment,
                     lang);
    }
    case 1: {
      static constexpr TextKey kCategories[] = {TextKey::SettingsStrings_category_primary,
                                                TextKey::SettingsStrings_category_newsletters,
                                                TextKey::SettingsStrings_category_promotions};
      // As with the conditions, the last choice doubles as the fallback: 0 to 2 come from the
      // table, and any other number gives the notifications category.
      return strings(count_a >= 0 && count_a < 3 ? kCategories[count_a] : TextKey::SettingsStrings_category_notifications,
                     lang);
    }
    case 2: return strings(TextKey::SettingsTexts_and, lang);
    case 3: return strings(TextKey::SettingsTexts_or, lang);
    case 4: return quoted(lang, a);
    case 5: return arrow_join(a, b);
    case 6: return until_date(lang, a, b);
    case 7: return expired_on(lang, a, b);
    case 8: return sent_count(lang, count_a);
    case 9: return received_count(lang, count_a);
    case 10: return strings(TextKey::SettingsTexts_phone, lang);
    case 11: return addresses_read(lang, count_a, a);
    case 12: return strings(TextKey::SettingsTexts_never, lang);
    case 13: return cached_messages(lang, a, b);
    case 14: return strings(TextKey::SettingsTexts_up_to_date, lang);
    case 15:
      // The word order, name then version then the rest, is fixed here for all languages; only the
      // two outer texts are translated.
      return cat({text(TextKey::SettingsStrings_product_name, lang), " ", a, " ",
                  text(TextKey::SettingsStrings_is_available, lang)});
    case 16: return cached_mail_counts(lang, count_a, count_b);
    case 17: return image_count(lang, count_a, a);
    case 18: return size_in_bytes(lang, a);
    case 19: return size_in_kb(lang, a);
    case 20: return size_in_mb(lang, a);
    case 21: return whole_domain(lang, a);
    case 22: return reachable_version(lang, a);
    case 23: return format(TextKey::SettingsTexts_installed_by_apt, lang, a);
    // Same pattern as kind 22, with an empty version.
    case 24: return reachable_version(lang, "");
    case 25: return strings(TextKey::SettingsTexts_whole_mailbox_here, lang);
    case 26: return strings(TextKey::SettingsTexts_download_stopped, lang);
    case 27: return download_interrupted(lang, a);
    case 28: return strings(TextKey::SettingsTexts_enable_failed, lang);
    case 29: return strings(TextKey::SettingsTexts_sorting_failed, lang);
    case 30: return failed_with(lang, a);
    // Without a date there is nothing to put into the pattern, so a fixed sentence is used.
    case 31: return a.empty() ? strings(TextKey::SettingsStrings_muted_before_dates_kept, lang) : conversation_of(lang, a);
    default: return {};
  }
}

namespace {

// English and German: singular for exactly 1; French: for 0 and 1.
bool singular(Lang lang, int n) { return lang == Lang::Fr ? (n == 0 || n == 1) : n == 1; }

}  // namespace

std::string settings_notice_text(Lang lang, int code, std::string_view d, int n) {
  // Checked before the conversion: the code comes from outside the enum.
  if (code < 0 || code > static_cast<int>(SettingsNoticeKind::notifications_restored)) return {};
  // Settled once for all cases below. With n = 0 this is true in French and false in English and
  // German; a negative n is false in all three.
  const bool one = singular(lang, n);
  // For sentences whose only value is the count. Those that also need d call format themselves.
  auto counted_text = [&](TextKey singular_key, TextKey plural_key) {
    return format(one ? singular_key : plural_key, lang, n);
  };
  using enum SettingsNoticeKind;
  // The range check above makes this cast exact. Without it, 257 would wrap to 1 in the eight-bit
  // enum and show d as plain text. Codes 0, 4 and 17 to 20 pass the check and end in the default
  // case.
  switch (static_cast<SettingsNoticeKind>(code)) {
    case plain_text: return std::string(d);
    case name_saved: return strings(TextKey::SettingsTexts_name_saved, lang);
    case rules_saved: return counted_text(TextKey::SettingsTexts_rules_saved_one, TextKey::SettingsTexts_rules_saved_many);
    case certificate_imported: return format(TextKey::SettingsTexts_certificate_imported, lang, d);
    case certificate_removed: return strings(TextKey::SettingsTexts_certificate_removed, lang);
    case reindexed: return counted_text(TextKey::SettingsTexts_reindexed_one, TextKey::SettingsTexts_reindexed_many);
    case resorted:
      // A negative count stands for the general sentence, in every language.
      if (n < 0) return strings(TextKey::SettingsTexts_resorted, lang);
      // n is 0 or more here; a negative one would otherwise have chosen the plural and been
      // written into the sentence.
      return counted_text(TextKey::SettingsTexts_resorted_one, TextKey::SettingsTexts_resorted_many);
    case known_addresses:
      // French keeps the plural for every count.
      return counted_text(TextKey::SettingsTexts_known_addresses_one, TextKey::SettingsTexts_known_addresses_many);
    case contacts_synced: return strings(TextKey::SettingsTexts_contacts_synced, lang);
    case synced_except: return format(TextKey::SettingsTexts_synced_except, lang, d);
    case addresses_imported:
      // Needs the source as well as the number, in that order, so counted_text does not fit.
      return format(one ? TextKey::SettingsTexts_addresses_imported_one : TextKey::SettingsTexts_addresses_imported_many,
                    lang, d, n);
    case server_read_failed: return format(TextKey::SettingsTexts_server_read_failed, lang, d);
    case source_removed: return format(TextKey::SettingsTexts_source_removed, lang, d);
    case suggestion_hidden: return format(TextKey::SettingsTexts_suggestion_hidden, lang, d);
    case suggestion_restored: return format(TextKey::SettingsTexts_suggestion_restored, lang, d);
    case developer_mode_on: return strings(TextKey::SettingsTexts_developer_mode_on, lang);
    case notifications_restored: return format(TextKey::SettingsTexts_notifications_restored, lang, d);
    default: return {};
  }
}

std::string search_result_count(Lang lang, int n) {
  // Since 0 leaves here, the test for 1 below is enough in French too, where 0 would otherwise
  // take the singular.
  if (n == 0) return {};
  return format(n == 1 ? TextKey::SettingsTexts_search_results_one : TextKey::SettingsTexts_search_results_many, lang,
                n);
}

std::string open_page_of(Lang lang, std::string_view name) {
  return format(TextKey::SettingsTexts_open_page_of, lang, name);
}

std::string search_no_match(Lang lang, std::string_view query) {
  return format(TextKey::SettingsTexts_search_no_match, lang, query);
}

}  // namespace kelv::app::texts::settings
