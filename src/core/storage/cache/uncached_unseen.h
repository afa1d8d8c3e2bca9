// Unread server messages the cache has not fetched yet, remembered per
// account in the settings value "uncached_unseen:<account id>" as a JSON
// object of folder name to entries. Reading drops the entries that have
// meanwhile reached the cache.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

using UncachedUnseen = records::Uncached;
using UncachedUnseenMap = std::map<std::string, std::vector<UncachedUnseen>>;

std::string uncached_unseen_key(std::string_view account_id);

// An unreadable stored value counts as empty.
Result<UncachedUnseenMap> uncached_unseen_load(CacheDb& db, std::string_view account_id);
Result<void> uncached_unseen_save(CacheDb& db, std::string_view account_id, const UncachedUnseenMap& map);

// Read, change and write the stored record in one IMMEDIATE transaction,
// so that two writers never lose each other's entries. `change` sees the
// record as uncached_unseen_load gives it (entries whose message the cache
// now holds dropped; an unreadable value as empty) and its result is stored
// as uncached_unseen_save stores a record.
// `validity`, when given, replaces the UIDVALIDITY each folder's entries
// were read under, in the same transaction.
using FolderValidity = std::map<std::string, std::uint32_t>;
Result<void> uncached_unseen_update(CacheDb& db, std::string_view account_id,
                                    const std::function<void(UncachedUnseenMap&)>& change,
                                    const FolderValidity* validity = nullptr);

// The UIDVALIDITY each folder's entries were read under, as the last update
// gave it; none when unreadable. Entries read under another one name other
// messages.
FolderValidity uncached_unseen_validity(CacheDb& db, std::string_view account_id);

// Per folder, the remembered unread messages of kinds the list hides;
// folders with none are left out.
Result<std::map<std::string, std::uint32_t>> hidden_uncached_unread_counts(CacheDb& db, std::string_view account_id);

}  // namespace kelv::core::storage
