/*
 * Turns stored signatures, certificates, cache counts and download phases into finished display
 * strings. The functions share no state and can be called in any order; the language and, for
 * expiry, the current time come from the caller. Identity rows get their dates from the day
 * formatter here, so a date it cannot show enters the row as empty text.
 */
#include "app/settings/addresses/address_rows.h"

#include <fmt/format.h>

#include "app/helpers/local_time.h"
#include "app/helpers/trim.h"
#include "app/texts/settings_texts.h"

namespace kelv::app::settings::addresses {

std::string signature_preview(std::string_view body) {
  std::size_t at = 0;
  // A start equal to the size is allowed: an empty body, or one ending in a line feed, gets a last
  // empty line, and the break below ends the loop. For "--\r\nAnn" the first line is skipped, the
  // next starts at 4 and "Ann" is returned.
  while (at <= body.size()) {
    std::size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = helpers::trim_whitespace(line);
    if (!trimmed.empty() && trimmed != "--") return std::string(line);
    if (end == body.size()) break;
    at = end + 1;
  }
  return {};
}

std::string format_day_date(std::int64_t t) {
  const auto local = helpers::local_civil_time(t);
  // Keeps the year within the four digits of the format below.
  if (!local || local->year < 0 || local->year > 9999) return {};
  return fmt::format("{:02}/{:02}/{:04}", local->day, local->month, local->year);
}

std::vector<IdentityRowTexts> identity_rows_for_address(const std::vector<core::commands::secure::CertSummary>& all,
                                                     std::string_view address, std::int64_t now, texts::Lang lang) {
  std::vector<IdentityRowTexts> rows;
  for (const auto& c : core::commands::secure::summaries_for_address(all, address)) {
    IdentityRowTexts r;
    for (const auto& e : c.emails) r.addresses += (r.addresses.empty() ? "" : ", ") + e;
    r.fingerprint = c.fingerprint;
    r.issuer = c.issuer;
    if (c.common_name) r.subject = *c.common_name;
    else if (!c.emails.empty()) r.subject = c.emails.front();
    if (c.not_after) {
      const std::string end = format_day_date(*c.not_after);
      r.summary = *c.not_after < now ? texts::settings::expired_on(lang, c.issuer, end)
                                     : texts::settings::until_date(lang, c.issuer, end);
      r.validity = c.not_before ? texts::settings::arrow_join(format_day_date(*c.not_before), end) : end;
    } else {
      // Without an end date, validity stays empty even when a start date is known.
      r.summary = c.issuer;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string cache_summary_text(texts::Lang lang, std::int64_t messages, std::int64_t readable) {
  return texts::settings::cached_messages(lang, std::to_string(messages), std::to_string(readable));
}

// The error text is used only for an interruption.
std::string offline_outcome_text(texts::Lang lang, std::string_view phase, std::string_view error) {
  if (phase == "cancelled") return texts::settings::notice_text(lang, 26, {}, {}, 0, 0);
  if (phase == "done") return texts::settings::notice_text(lang, 25, {}, {}, 0, 0);
  return texts::settings::download_interrupted(lang, error);
}

}  // namespace kelv::app::settings::addresses
