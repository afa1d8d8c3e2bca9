/*
 * Pins live in two places that are kept in step here: the settings store, which lasts, and the
 * table filled by net::account_pins_put. Setting pins writes the store first and the table second,
 * while loading copies the stored pins of each listed account into the table. Fingerprints are
 * normalised on both writing and reading, so both places hold the same form.
 */
#include "core/commands/accounts/certificate_pins.h"

#include <utility>
#include <vector>

#include "base/text/fingerprint.h"
#include "core/net/account_pins.h"
#include "core/net/tls_stream.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"

namespace kelv::core::commands::accounts {

using storage::CacheDb;
namespace {

// Side "smtp" and account "a1" give "cert_pin.smtp.a1". Reading and writing both build the key
// here, so changing its form would lose the pins already stored.
std::string pin_key(std::string_view side, std::string_view account_id) {
  std::string key = "cert_pin.";
  key += side;
  key += '.';
  key += account_id;
  return key;
}

Result<std::optional<std::string>> read_pin(CacheDb& db, std::string_view side, std::string_view account_id) {
  auto v = storage::kv_setting_get(db, pin_key(side, account_id));
  if (!v) return fail(v.error());
  const auto& pin = *v;
  // An empty value counts as no pin, because certificate_pins_set writes an empty string for a
  // side that is not set.
  if (!pin || pin->empty()) return std::optional<std::string>{};
  return std::optional<std::string>(base::text::normalize_fingerprint(*pin));
}

}  // namespace

Result<CertificatePins> certificate_pins_get(CacheDb& db, std::string_view account_id) {
  CertificatePins out;
  auto incoming = read_pin(db, "incoming", account_id);
  if (!incoming) return fail(incoming.error());
  auto smtp = read_pin(db, "smtp", account_id);
  if (!smtp) return fail(smtp.error());
  out.incoming = std::move(*incoming);
  out.smtp = std::move(*smtp);
  return out;
}

Result<void> certificate_pins_set(CacheDb& db, std::string_view account_id, const CertificatePins& pins) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Both keys are written every time, so leaving a side unset clears its earlier pin. The order
  // matters below: pairs[0] is incoming, pairs[1] is smtp.
  pairs.emplace_back(pin_key("incoming", account_id), pins.incoming ? base::text::normalize_fingerprint(*pins.incoming) : "");
  pairs.emplace_back(pin_key("smtp", account_id), pins.smtp ? base::text::normalize_fingerprint(*pins.smtp) : "");
  // When the store fails, the function returns before the table is touched, and the pins in effect
  // stay as they were.
  if (auto stored = storage::kv_settings_set_many(db, pairs); !stored) return stored;
  net::account_pins_put(account_id, {pins.incoming ? std::optional(pairs[0].second) : std::nullopt,
                                     pins.smtp ? std::optional(pairs[1].second) : std::nullopt});
  return {};
}

Result<std::size_t> certificate_pins_load_all(CacheDb& db) {
  auto accounts = storage::account_list(db);
  if (!accounts) return fail(accounts.error());
  std::size_t pinned = 0;
  for (const auto& a : *accounts) {
    auto pins = certificate_pins_get(db, a.id);
    if (!pins) return fail(pins.error());
    // An account counts once even with both sides pinned: one account with two pins, one with a
    // single pin and one with none give 2.
    if (pins->incoming || pins->smtp) ++pinned;
    net::account_pins_put(a.id, {pins->incoming, pins->smtp});
  }
  return pinned;
}

}  // namespace kelv::core::commands::accounts
