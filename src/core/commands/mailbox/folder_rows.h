// What the cache holds for one server folder as a whole: dropping every
// row of a folder whose messages are no longer those of the server (its
// UIDVALIDITY changed, or it is gone), moving the rows of a folder renamed
// on the server to its new name, and applying the flags the server reports
// for cached messages. Each is one IMMEDIATE transaction: a folder is never
// left half dropped or half renamed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::mailbox {

// Settings keys kept per folder beside its rows.
std::string folder_uidvalidity_key(std::string_view account_id, std::string_view folder);
std::string folder_modseq_key(std::string_view account_id, std::string_view folder);

// The stored value of a per-folder number key (0 when absent or unreadable).
std::uint64_t folder_number_get(storage::CacheDb& db, std::string_view key);

// Every cached message of the folder (rows, bodies, search, label and
// extras rows), its per-folder keys and the actions queued for its
// messages; how many messages were dropped.
Result<std::uint64_t> folder_rows_drop(storage::CacheDb& db, std::string_view account_id, std::string_view folder);

// The folder's rows and keys under the new name, and the queued actions
// naming it (as their message's folder or a move's destination), in one
// transaction; refused (nothing changed) when the new name already holds
// rows.
Result<std::uint64_t> folder_rows_rename(storage::CacheDb& db, std::string_view account_id, std::string_view from,
                                         std::string_view to);

// How many messages of the folder the cache holds.
Result<std::uint64_t> cached_row_count(storage::CacheDb& db, std::string_view account_id, std::string_view folder);

// The distinct folders that hold cached rows for the account.
Result<std::vector<std::string>> cached_folders(storage::CacheDb& db, std::string_view account_id);

// The flags the rows model, as the server reports them for one message.
struct ServerFlags {
  std::uint32_t uid = 0;
  bool seen = false, flagged = false, answered = false, forwarded = false, mdn_sent = false;
};
// Writes the flags of the cached rows among `flags` (others are ignored);
// how many rows changed. A set flag and a cleared one count alike; the
// receipt mark is only ever raised (a receipt sent stays sent).
Result<std::uint64_t> folder_flags_apply(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                         std::span<const ServerFlags> flags);

// A flag this device is setting on a message, from its request to the
// server until the cache holds it: a watcher that hears the server's echo
// in between knows it for this device's own mark, not news from elsewhere.
class OwnFlagChange {
 public:
  OwnFlagChange(std::string account_id, std::string folder, std::uint32_t uid);
  ~OwnFlagChange();
  OwnFlagChange(const OwnFlagChange&) = delete;
  OwnFlagChange& operator=(const OwnFlagChange&) = delete;

 private:
  std::string key_;
};
// Whether a flag change of this device on the message is under way.
bool own_flag_change_under_way(std::string_view account_id, std::string_view folder, std::uint32_t uid);

// How many of `uids` have a row in the folder's cache.
Result<std::uint64_t> cached_uid_count(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                       std::span<const std::uint32_t> uids);

// The cached UIDs of the folder from `low` to `high`, ascending.
Result<std::vector<std::uint32_t>> cached_uids_between(storage::CacheDb& db, std::string_view account_id,
                                                       std::string_view folder, std::uint32_t low,
                                                       std::uint32_t high);

}  // namespace kelv::core::commands::mailbox
