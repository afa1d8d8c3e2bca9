// The certificates a user accepted for an account although they do not
// verify: one SHA-256 fingerprint per side (incoming, outgoing), kept in the
// settings store under "cert_pin.<side>.<account id>". A pinned certificate
// is accepted as itself only; any other certificate is refused again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::accounts {

struct CertificatePins {
  std::optional<std::string> incoming;  // "AB:CD:..."
  std::optional<std::string> smtp;
  bool operator==(const CertificatePins&) const = default;
};

Result<CertificatePins> certificate_pins_get(storage::CacheDb& db, std::string_view account_id);
// Stores the sides that are set; a side left empty keeps no pin. The pins
// take effect at once for every later connection of the account.
Result<void> certificate_pins_set(storage::CacheDb& db, std::string_view account_id, const CertificatePins& pins);
// Makes the stored pins of every account effective (once the database is
// open); returns the number of accounts with a pin.
Result<std::size_t> certificate_pins_load_all(storage::CacheDb& db);

}  // namespace kelv::core::commands::accounts
