/*
 * Derives the sync keys from the identity seeds and uses them to seal items, open them and name
 * them. derive_sync_keys makes two independent keys from the same input by changing only the HKDF
 * info text: enc_key serves the AES-256-GCM seal, id_key the item identifiers. A sealed text has
 * four parts joined by dots: format, key id, nonce and ciphertext. Since the key id travels in
 * clear, decrypt_sync_item can set aside an item of another key before decoding anything.
 */
#include "core/api/settings_sync/item_crypto.h"

#include <openssl/crypto.h>

#include <cstring>

#include "core/crypto/base64.h"
#include "core/crypto/classic.h"
#include "core/crypto/random.h"

namespace kelv::core::api::settings_sync {

namespace crypto = core::crypto;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// HKDF-Expand(PRK, info) after an unsalted extract: one call of the
// library's HKDF with an empty salt.
void expand(std::span<const std::uint8_t> ikm, std::string_view info, std::span<std::uint8_t> out) {
  crypto::hkdf_sha256(ikm, {}, bytes_of(info), out);
}

// Writes the first 8 digest bytes as 16 digits, high half first: 0x3f becomes "3f".
std::string hex8(const std::array<std::uint8_t, 32>& digest) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out += d[digest[static_cast<std::size_t>(i)] >> 4];
    out += d[digest[static_cast<std::size_t>(i)] & 15];
  }
  return out;
}

CoreError blob_error(const std::string& why) {
  return CoreError::parse(base::texts::coded(base::texts::CoreText::ApiSettingsSync_sync_blob, why));
}

}  // namespace

// Copies are allowed and each wipes its own keys when it dies. With this destructor and the
// declared copies there is no implicit move, so std::move on a SyncKeys copies it. key_id is left
// alone because it appears in every sealed text.
SyncKeys::~SyncKeys() {
  OPENSSL_cleanse(enc_key.data(), enc_key.size());
  OPENSSL_cleanse(id_key.data(), id_key.size());
}

SyncKeys derive_sync_keys(const records::IdentitySeeds& seeds) {
  std::vector<std::uint8_t> ikm;
  // As long as the seeds total at most 160 bytes, the buffer never reallocates; a reallocation
  // would leave seed bytes in freed memory that the cleanse below cannot reach.
  ikm.reserve(160);
  // The order is part of the derivation: swapping two seeds would give different keys, and devices
  // would no longer open each other's items.
  for (const auto* part : {&seeds.x25519, &seeds.mlkem, &seeds.ed25519, &seeds.mldsa}) {
    ikm.insert(ikm.end(), part->begin(), part->end());
  }
  SyncKeys k;
  expand(ikm, kEncKeyInfo, k.enc_key);
  expand(ikm, kIdKeyInfo, k.id_key);
  OPENSSL_cleanse(ikm.data(), ikm.size());
  k.key_id = hex8(crypto::sha256(k.enc_key));
  return k;
}

Result<std::string> encrypt_sync_item(const SyncKeys& keys, std::span<const std::uint8_t> plaintext) {
  // GCM needs a fresh nonce for each message under one key. Sealing the same plaintext twice
  // therefore gives different texts, which is why changes are detected by content hash and not by
  // comparing sealed texts.
  const auto nonce = crypto::random_array<12>();
  auto sealed = crypto::aes256gcm_seal(keys.enc_key, nonce, plaintext);
  if (!sealed) {
    return std::unexpected(CoreError::message(base::texts::CoreText::ApiSettingsSync_aes_gcm_encryption_failed));
  }
  return "v1." + keys.key_id + "." + crypto::base64url_encode(nonce) + "." + crypto::base64url_encode(*sealed);
}

Result<std::variant<std::vector<std::uint8_t>, OtherKey>> decrypt_sync_item(const SyncKeys& keys,
                                                                            std::string_view sealed) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Empty parts are kept, so "v1..x" has three parts and a trailing dot adds one. The base64url
  // alphabet has no dot, so the encoded parts cannot upset the split.
  while (true) {
    const std::size_t dot = sealed.find('.', start);
    parts.push_back(sealed.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 4) {
    return std::unexpected(CoreError::parse(base::texts::CoreText::ApiSettingsSync_unreadable_sync_blob));
  }
  if (parts[0] != "v1") {
    return std::unexpected(CoreError::parse(base::texts::coded(base::texts::CoreText::ApiSettingsSync_unknown_sync_format, parts[0])));
  }
  // Tested before the nonce and body are decoded, so an item under another key gives OtherKey even
  // when those parts are malformed.
  if (parts[1] != keys.key_id) return OtherKey{};
  auto nonce = crypto::base64url_decode(parts[2]);
  if (!nonce) return std::unexpected(blob_error(nonce.error()));
  // The fixed-size span below takes 12 bytes from the pointer without checking, so the length must
  // be settled first.
  if (nonce->size() != 12) {
    return std::unexpected(CoreError::parse(base::texts::CoreText::ApiSettingsSync_invalid_sync_nonce));
  }
  auto body = crypto::base64url_decode(parts[3]);
  if (!body) return std::unexpected(blob_error(body.error()));
  auto plain = crypto::aes256gcm_open(keys.enc_key, std::span<const std::uint8_t, 12>(nonce->data(), 12), *body);
  if (!plain) {
    return std::unexpected(CoreError::message(base::texts::CoreText::ApiSettingsSync_aes_gcm_decryption_failed_tampered_data));
  }
  return std::move(*plain);
}

std::string sync_item_id(const SyncKeys& keys, std::string_view collection, std::string_view local_id) {
  // Deterministic, unlike the sealed text: "accounts" and "a1" give the info
  // "element:accounts/a1", so each device with the same id_key arrives at the same identifier. The
  // 32 output bytes fill 43 characters without padding.
  std::string info(kItemIdInfo);
  info += collection;
  info += '/';
  info += local_id;
  std::array<std::uint8_t, 32> okm{};
  expand(keys.id_key, info, okm);
  return crypto::base64url_encode(okm);
}

}  // namespace kelv::core::api::settings_sync
