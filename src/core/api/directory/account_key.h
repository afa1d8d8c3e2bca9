// The account key on this device: which local transfer identity holds the
// account's published key (the first, oldest first, whose Ed25519 public
// key in padded base64 equals the view's "ed25519"), the password-sealed
// copy of this device's identities that the service keeps, and putting the
// identities of an opened copy back into the store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/directory/directory_request.h"
#include "core/api/directory_config.h"
#include "base/error.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/records/directory.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/identities.h"

namespace kelv::core::api::directory {

std::optional<storage::StoredIdentity> find_current_key_holder(
    const std::vector<storage::StoredIdentity>& identities, const records::AccountView& view);

// The holder, or the reason this device has no usable account key ("no key
// yet" / "not on this device"), or the failure of the account view or of
// the store.
struct NoAccountKey {
  base::texts::CodedText reason;
};
using AccountKeyOnDevice = std::variant<storage::StoredIdentity, NoAccountKey>;
asio::awaitable<DirResult<AccountKeyOnDevice>> account_key_on_device(storage::CacheDb& db,
                                                                     const DirectoryConfig& config);

// The payload {"identities":[...]} of every local identity, sealed with the
// password and the account id; nothing when this device does not hold the
// current key or the sealing fails.
asio::awaitable<std::optional<std::string>> seal_account_key_backup(storage::CacheDb& db,
                                                                    const DirectoryConfig& config,
                                                                    std::string password);

// The account view beside this device's identities.
struct AccountKeyState {
  records::AccountView view;
  std::vector<storage::StoredIdentity> identities;
};
asio::awaitable<Result<AccountKeyState>> load_account_key_state(storage::CacheDb& db, const DirectoryConfig& config);

// The account key's state on this device, for the key pages.
struct AddressKeyRow {
  std::string email;
  bool covered = false;  // the current key lists this address
};
struct KeyStatus {
  std::vector<AddressKeyRow> addresses;                      // the verified ones
  std::vector<kelvpass::IdentityPublicView> other_identities;  // local, of other keys
  std::optional<std::string> account_key_fingerprint;         // of the local holder
  bool has_key = false;
  bool held_here = false;
};
KeyStatus account_key_status(const std::vector<storage::StoredIdentity>& identities,
                             const records::AccountView& view);
asio::awaitable<Result<KeyStatus>> account_key_status_command(std::shared_ptr<storage::CacheDb> db);

// The verified addresses the current key does not list yet, joined by ","
// in the rows' order; empty unless this device holds the key.
std::string missing_key_addresses(const KeyStatus& status);
// Whether a status read should publish the key for `missing` by itself:
// true once per process for each new non-empty set, whatever the outcome
// of that publication, so that a refused one is not sent again on every
// refresh of the pages (a different set, or the next start, tries again).
bool claim_missing_key_addresses(const std::string& missing);

base::texts::CodedText key_copy_failed_text();
base::texts::CodedText key_copy_wrong_password_text();

}  // namespace kelv::core::api::directory
