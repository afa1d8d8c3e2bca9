/*
 * Opens a password-protected key copy and stores the identities found in it. These are two
 * separate steps: a caller first decrypts with open_key_copy or its background task, then passes
 * the plaintext to restore_identities_from_copy, which parses it and leaves checking and
 * duplicates to import_identity_seeds.
 */
#include "core/api/key_copy/key_copy.h"

#include <openssl/crypto.h>

#include "core/api/key_copy/identity_import.h"
#include "core/records/transfer.h"

namespace kelv::core::api::key_copy {

std::expected<crypto::Bytes, crypto::BackupOpenError> open_key_copy(std::string_view envelope,
                                                                    std::string_view password,
                                                                    std::string_view context) {
  return crypto::open_key_backup(envelope, {reinterpret_cast<const std::uint8_t*>(password.data()), password.size()},
                                 {reinterpret_cast<const std::uint8_t*>(context.data()), context.size()});
}

shim::JoinHandle<std::expected<crypto::Bytes, crypto::BackupOpenError>> open_key_copy_task(std::string envelope,
                                                                                         std::string password,
                                                                                         std::string context) {
  // The lambda owns all three texts, because it may still run after this function has returned;
  // mutable lets it overwrite its password.
  return shim::spawn_blocking([envelope = std::move(envelope), password = std::move(password),
                               context = std::move(context)]() mutable {
    auto opened = open_key_copy(envelope, password, context);
    // Comes after the opening, which still reads the password; unlike a plain memset, this call is
    // not optimised away.
    OPENSSL_cleanse(password.data(), password.size());
    return opened;
  });
}

Result<std::uint32_t> restore_identities_from_copy(storage::CacheDb& db, std::string_view plaintext) {
  auto payload = records::key_backup::parse_backup_payload(
      {reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()});
  if (!payload) {
    return fail(CoreError::parse(base::texts::coded(base::texts::CoreText::ApiKeyCopy_key_copy, payload.error().text())));
  }
  return import_identity_seeds(db, payload->identities);
}

}  // namespace kelv::core::api::key_copy
