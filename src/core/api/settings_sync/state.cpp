/*
 * Keeps the record of what has been synchronised and describes the device's data in the terms of
 * that record. The state is a single JSON setting, read and written whole, whose items are keyed
 * "collection/id". local_sync_keys lists the keys present on the device in the same form, and
 * sync_content_hash gives the value by which a run recognises changed content. A run sets these
 * against each other to decide what to push and what to report as deleted, so the key form must
 * agree everywhere.
 */
#include "core/api/settings_sync/state.h"

#include "core/crypto/classic.h"
#include "base/text/parsing_steps.h"
#include "core/records/codec.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/signatures.h"
#include "core/storage/features/model_examples.h"

namespace kelv::core::api::settings_sync {

Result<records::sync::State> load_sync_state(storage::CacheDb& db) {
  auto stored = storage::kv_setting_get(db, directory::kSyncStateKey);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return records::sync::load_state(*stored);
}

Result<void> store_sync_state(storage::CacheDb& db, const records::sync::State& state) {
  return storage::kv_setting_set(db, directory::kSyncStateKey, records::write_json(state));
}

bool is_sync_item_known(storage::CacheDb& db, std::string_view collection, std::string_view local_id) {
  auto state = load_sync_state(db);
  // A state that cannot be loaded counts as not known; the caller cannot tell the two cases apart.
  if (!state) return false;
  return state->items.contains(std::string(collection) + "/" + std::string(local_id));
}

// Either complete or an error: each listing that fails ends the function, because a key missing
// from the set can make a run push a tombstone for something that still exists.
Result<std::set<std::string>> local_sync_keys(storage::CacheDb& db) {
  std::set<std::string> keys;
  auto accounts = storage::account_list(db);
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  for (const auto& a : *accounts) {
    keys.insert("accounts/" + a.id);
    auto signatures = storage::signatures_list(db, a.id);
    if (!signatures) return std::unexpected(std::move(signatures.error()));
    for (const auto& s : *signatures) keys.insert("signatures/" + s.id);
  }
  auto prefs = storage::kv_setting_get(db, "prefs");
  if (!prefs) return std::unexpected(std::move(prefs.error()));
  // The preferences form a single item with the fixed id "main", listed only when the setting
  // exists.
  if (*prefs) keys.insert("prefs/main");
  auto examples = storage::example_ids_list(db);
  if (!examples) return std::unexpected(std::move(examples.error()));
  base::text::add_example_sync_keys(std::move(*examples), keys);
  auto senders = storage::category_senders_list(db);
  if (!senders) return std::unexpected(std::move(senders.error()));
  base::text::add_sender_sync_keys(std::move(*senders), keys);
  return keys;
}

std::string sync_content_hash(const nlohmann::json& value) {
  // nlohmann's objects keep their members sorted by name, and dump()
  // writes no white space: the same value gives the same text anywhere.
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto digest = core::crypto::sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  static const char* d = "0123456789abcdef";
  std::string out;
  // Half the digest is kept: 16 bytes, 32 digits. The result is compared with hashes saved in the
  // state, so changing the length or the text form would make every recorded item look changed and
  // be pushed again.
  for (int i = 0; i < 16; ++i) {
    out += d[digest[static_cast<std::size_t>(i)] >> 4];
    out += d[digest[static_cast<std::size_t>(i)] & 15];
  }
  return out;
}

}  // namespace kelv::core::api::settings_sync
