// The keys and the sealed form of settings-sync items. Both keys come from
// the seeds of the transfer identity that holds the maker account's key, so
// every device of the account derives the same ones; the service only ever
// sees sealed texts and opaque identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "core/records/transfer.h"

namespace kelv::core::api::settings_sync {

// Fixed on every device (28 and 29 bytes).
inline constexpr std::string_view kEncKeyInfo = "kelvaran-sync-v1-encrypt-key";
inline constexpr std::string_view kIdKeyInfo = "kelvaran-sync-v1-identify-key";
inline constexpr std::string_view kItemIdInfo = "element:";

struct SyncKeys {
  std::string key_id;  // 16 lower-case hexadecimal digits
  std::array<std::uint8_t, 32> enc_key{};
  std::array<std::uint8_t, 32> id_key{};
  SyncKeys() = default;
  SyncKeys(const SyncKeys&) = default;
  SyncKeys& operator=(const SyncKeys&) = default;
  ~SyncKeys();
};

// The item was sealed under another account key: not an error, skipped.
struct OtherKey {};

SyncKeys derive_sync_keys(const records::IdentitySeeds& seeds);
Result<std::string> encrypt_sync_item(const SyncKeys& keys, std::span<const std::uint8_t> plaintext);
Result<std::variant<std::vector<std::uint8_t>, OtherKey>> decrypt_sync_item(const SyncKeys& keys,
                                                                            std::string_view sealed);
// 43 base64url characters.
std::string sync_item_id(const SyncKeys& keys, std::string_view collection, std::string_view local_id);

}  // namespace kelv::core::api::settings_sync
