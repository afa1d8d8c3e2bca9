// Texts the settings window builds around numbers and values: count and
// size formatters, the sign-in kind of an account, and the notice texts the
// application layer asks for by kind number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts::settings {

std::string size_in_bytes(Lang lang, std::string_view number);
std::string size_in_kb(Lang lang, std::string_view number);
std::string size_in_mb(Lang lang, std::string_view number);
std::string sent_count(Lang lang, int n);
std::string received_count(Lang lang, int n);
std::string subscriber_count(Lang lang, int n);
std::string addresses_read(Lang lang, int n, std::string_view when);
std::string cached_messages(Lang lang, std::string_view total, std::string_view offline);
std::string cached_mail_counts(Lang lang, int mails, int bodies);
// Appended to the cached mail counts while the search index is rewritten:
// " · index de recherche mis à jour : 42 %" (done of total, rounded down).
std::string image_count(Lang lang, int n, std::string_view size);
std::string download_interrupted(Lang lang, std::string_view reason);
std::string failed_with(Lang lang, std::string_view reason);
std::string auto_verification_failed(Lang lang, std::string_view reason);
std::string code_sent_to(Lang lang, std::string_view address);
std::string reachable_version(Lang lang, std::string_view version);
std::string resets_text(Lang lang, std::string_view value);
std::string arrow_join(std::string_view left, std::string_view right);
std::string whole_domain(Lang lang, std::string_view value);
std::string until_date(Lang lang, std::string_view left, std::string_view date);
std::string expired_on(Lang lang, std::string_view left, std::string_view date);
std::string conversation_of(Lang lang, std::string_view date);
std::string seconds_text(std::string_view number);
// The smart sorting model's download line: "Downloading the model… 42%",
// the French and German with a space before the percent sign.
std::string model_download_text(Lang lang, int percent);

// Its own plural rule, on the language number itself: number 0 takes the
// singular below 2; every other number only for exactly 1.
std::string format_count_noun(double language, int count, std::string_view singular, std::string_view plural);
// 1 Google, 2 Microsoft, 3 POP3, else the translated word for password.
std::string account_kind_name(Lang lang, int kind);

// One line of the conversation measurement report: lines 0 to 10 take the
// figures they need from `texts` (up to six, already written); any other
// line is the failure sentence.
std::string conversation_report_line(Lang lang, int line, const std::string_view (&texts)[6]);

// Kinds 0 to 31; any other kind gives the empty text.
std::string notice_text(Lang lang, int kind, std::string_view text_a, std::string_view text_b, int count_a,
                        int count_b);

// What a notice of the settings window reports; its code is the notice's
// kind. Codes 4 and 17 to 20 have no sentence, nor has any code above 22.
enum class SettingsNoticeKind : std::uint8_t {
  none = 0,
  plain_text = 1,              // the notice's text as it stands, usually an error
  name_saved = 2,
  rules_saved = 3,             // with the number of messages sorted again
  certificate_imported = 5,    // with the certificate's name
  certificate_removed = 6,
  reindexed = 7,               // with the number of messages
  resorted = 8,                // with the number the model sorted, or below 0
  known_addresses = 9,         // with the number of addresses
  contacts_synced = 10,
  synced_except = 11,          // with what was left out
  addresses_imported = 12,     // with the source and the number
  server_read_failed = 13,     // with the error
  source_removed = 14,         // with the source
  suggestion_hidden = 15,      // with the address; the bar offers Undo
  suggestion_restored = 16,    // with the address
  developer_mode_on = 21,
  notifications_restored = 22, // with what they were restored for; Undo too
};

// The settings window's notice bar: the sentence of a notice of kind 0 to
// 22 with its text and number; kinds without a sentence give "".
std::string settings_notice_text(Lang lang, int kind, std::string_view text, int count);
// The settings search results: "3 settings found", "" for none.
std::string search_result_count(Lang lang, int n);
// The accessible name of an address's card in the settings' list.
std::string open_page_of(Lang lang, std::string_view name);
// The hint under an empty result list, the query quoted as typed.
std::string search_no_match(Lang lang, std::string_view query);

}  // namespace kelv::app::texts::settings
