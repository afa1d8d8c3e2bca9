// The device bundle: everything a joining device needs to work at once
// (mail accounts with their passwords and tokens, signatures, transfer
// identities, preferences), gathered on the giving device and restored on
// the joining one. It holds secrets in clear and only ever travels sealed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/api/key_copy/identity_import.h"
#include "base/error.h"
#include "core/records/transfer.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::devices {

struct GatheredBundle {
  records::DeviceBundle bundle;
  // Accounts that travel without the password or tokens they sign in with:
  // absent from the credential store, or the store did not answer. The
  // delivery says so instead of reporting a complete hand-over.
  std::vector<std::string> without_credentials;
};
Result<GatheredBundle> build_device_bundle(storage::CacheDb& db, const std::string& directory_base);

struct RestoreCounts {
  std::uint32_t accounts = 0;
  std::uint32_t signatures = 0;
  std::uint32_t identities = 0;  // new on this device
  bool operator==(const RestoreCounts&) const = default;
};

// Version 1 only; the identities' seeds and the bundle's directory base are
// checked before anything is written.
Result<RestoreCounts> apply_device_bundle(storage::CacheDb& db, const records::DeviceBundle& bundle);

}  // namespace kelv::core::api::devices
