// Moving the account key (or an address key) to another device of the same
// account through a pairing relayed by the directory: the receiving device
// shows the 10-character code of its ephemeral key, the user types it on
// the device that holds the key, which seals the key to the pairing whose
// key gives that code; the receiving device opens it, checks that it
// belongs to the account, stores it and removes the pairing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::devices {

struct KeyPairingOffer {
  std::string pairingId;
  std::string code;  // 10 Crockford base32 characters
};
boost::asio::awaitable<Result<KeyPairingOffer>> create_key_pairing(std::shared_ptr<storage::CacheDb> db);

// `code` as the user typed it; the pending pairing whose key gives it
// (compared in constant time) receives the identity `fingerprint`.
boost::asio::awaitable<Result<void>> deliver_key_to_pairing(std::shared_ptr<storage::CacheDb> db, std::string code,
                                                            std::string fingerprint);

// Nothing until delivered; then the stored identity.
boost::asio::awaitable<Result<std::optional<kelvpass::IdentityPublicView>>> receive_paired_key(
    std::shared_ptr<storage::CacheDb> db, std::string pairing_id);

// Whether this process holds the secret of the pairing.
bool key_pairing_pending(const std::string& pairing_id);

}  // namespace kelv::core::api::devices
