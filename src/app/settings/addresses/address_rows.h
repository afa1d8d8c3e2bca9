// The texts the e-mail address pages show that the application builds from
// stored data, without Qt: a signature's one-line preview, the six texts of
// an S/MIME identity row, the cache summary and the sentence that says how
// an offline download ended. Each is built in the language current at that
// moment and kept as finished text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/language.h"
#include "core/commands/secure/smime_identities.h"

namespace kelv::app::settings::addresses {

// The first line of `body` (lines end at a line feed, a carriage return
// before it dropped) whose trimmed text is neither empty nor "--", as
// written; empty when there is none.
std::string signature_preview(std::string_view body);

// A Unix time as "%d/%m/%Y" in the local time zone; empty when it cannot
// be shown.
std::string format_day_date(std::int64_t t);

struct IdentityRowTexts {
  std::string addresses;    // every address of the certificate, ", " between
  std::string fingerprint;  // SHA-256, "3F:0A:…"
  std::string summary;      // issuer, then until or expired and the end date
  std::string subject;      // common name, else the first address
  std::string issuer;
  std::string validity;     // start " → " end, the end alone, or empty
  bool operator==(const IdentityRowTexts&) const = default;
};

// The rows of the certificates that name `address` (ASCII letters compared
// without case), in the order given. A certificate whose end lies before
// `now` (strictly) is shown as expired.
std::vector<IdentityRowTexts> identity_rows_for_address(const std::vector<core::commands::secure::CertSummary>& all,
                                                     std::string_view address, std::int64_t now, texts::Lang lang);

// "Cached: 1532 messages, 1200 of them readable offline."
std::string cache_summary_text(texts::Lang lang, std::int64_t messages, std::int64_t readable);

// How a download ended, from the phase of its last event: "done",
// "cancelled", anything else the interruption with `error`.
std::string offline_outcome_text(texts::Lang lang, std::string_view phase, std::string_view error);

}  // namespace kelv::app::settings::addresses
