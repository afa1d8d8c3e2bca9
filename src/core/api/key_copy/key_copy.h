// Opening the password-protected copy of the transfer identities that the
// service keeps, and restoring what it holds. The envelope's scrypt cost is
// checked against the accepted maximum (logN 18, r 16, p 4) before any key
// derivation, so a hostile copy cannot make this device spend more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/crypto/key_backup.h"
#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"

namespace kelv::core::api::key_copy {

// The plaintext; or the copy's texts; or BackupDecryptionFailed (wrong
// password or altered data), which the caller words itself.
std::expected<crypto::Bytes, crypto::BackupOpenError> open_key_copy(std::string_view envelope,
                                                                    std::string_view password,
                                                                    std::string_view context);

// open_key_copy on the runtime's blocking pool (scrypt costs up to hundreds
// of MiB and seconds of CPU); the password's copy is wiped when it ends.
shim::JoinHandle<std::expected<crypto::Bytes, crypto::BackupOpenError>> open_key_copy_task(std::string envelope,
                                                                                         std::string password,
                                                                                         std::string context);

// Parse "key copy: <reason>" when the text is not {"identities":[...]}.
Result<std::uint32_t> restore_identities_from_copy(storage::CacheDb& db, std::string_view plaintext);

}  // namespace kelv::core::api::key_copy
