// What one synchronisation run exchanges beyond the sealed form: the
// plaintext of an item (a thing, or the tombstone of a deleted thing), the
// push request body, and the run's summary, which is also the payload of
// the "sync:changed" event.
//
// Deletions travel sealed like every other item: the service's own
// "deleted" mark is not authenticated, so a device deletes a local thing
// only on a tombstone that opens under the account's sync key and names the
// same collection and id as its item id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/api/settings_sync/item_crypto.h"
#include "base/error.h"

namespace kelv::core::api::settings_sync {

inline constexpr std::size_t kPushChunk = 400;

struct SyncSummary {
  std::uint64_t pushed = 0;
  std::uint64_t pulled = 0;
  std::vector<std::string> accountsChanged;
  std::vector<std::string> accountsDeleted;
  bool signaturesChanged = false;
  bool prefsChanged = false;
  bool modelChanged = false;
  std::uint64_t undecryptable = 0;
  // Items that could not be read (bad sealed text, content or record):
  // left aside so that they do not stop every later run.
  std::uint64_t setAside = 0;
  bool operator==(const SyncSummary&) const = default;
};
// Members in the order above.
nlohmann::ordered_json summary_json(const SyncSummary& s);
// Whether the run changed something the windows show.
bool summary_worth_event(const SyncSummary& s);

// An opened item: a thing to store, or the deletion of one.
struct ItemThing {
  std::string collection;
  std::string id;
  nlohmann::json data;
};
struct ItemTombstone {
  std::string collection;
  std::string id;
};
using OpenedItem = std::variant<ItemThing, ItemTombstone>;

// {"collection","id","data"} and {"collection","id","deleted":true}, compact.
std::string thing_plaintext(std::string_view collection, std::string_view id, const nlohmann::json& data);
std::string tombstone_plaintext(std::string_view collection, std::string_view id);
// Parse "sync item: <reason>" when the text is neither form.
Result<OpenedItem> read_item_plaintext(std::span<const std::uint8_t> plaintext);

// One entry of a push request; no ciphertext is never sent by this program
// (deletions carry a sealed tombstone), but the wire form allows null.
struct SyncItemIn {
  std::string key;  // "collection/id", never sent
  std::string collection;
  std::string itemId;
  std::string ciphertext;
  std::optional<std::string> hash;  // none for a deletion
};
// {"items":[{"collection","itemId","ciphertext"}...]} of entries [from, from + count).
nlohmann::json push_body(const std::vector<SyncItemIn>& entries, std::size_t from, std::size_t count);

// "collection/id" split at the first "/"; none without one.
std::optional<std::pair<std::string, std::string>> split_item_key(std::string_view key);

}  // namespace kelv::core::api::settings_sync
