// The user's contacts-server accounts ("sources"), kept as one JSON array
// in the setting "carddav_sources", and their synchronisation into the
// contacts table under the book key "carddav:" + source id.
//
// Every change of the list reads, changes and writes it inside one
// transaction under the database lock, so that an add, a removal and the
// end of a synchronisation running at once never drop each other's work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/carddav/client.h"
#include "base/error.h"
#include "core/records/oauth.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::carddav {

inline constexpr std::string_view kSourcesSetting = "carddav_sources";
inline constexpr std::string_view kPasswordEntryPrefix = "carddav-";
inline constexpr std::string_view kBookKeyPrefix = "carddav:";

// As stored, one element of the JSON array (the record's codec).
using records::Source;

// Compact JSON, keys in the stored order, all present.
std::string write_sources_json(const std::vector<Source>& sources);
// None when the text is not such an array.
std::optional<std::vector<Source>> sources_from_json(std::string_view text);

// Never fails: a missing or unreadable setting is an empty list.
std::vector<Source> load_carddav_sources(storage::CacheDb& db);
Result<void> save_carddav_sources(storage::CacheDb& db, const std::vector<Source>& sources);
// Reads the list, lets `change` edit it and writes it back, all in one
// transaction under the database lock. `change` must not touch the database.
Result<void> edit_carddav_sources(storage::CacheDb& db, const std::function<void(std::vector<Source>&)>& change);

std::string source_book_key(std::string_view source_id);
std::string source_password_entry(std::string_view source_id);

// Drops the source from the list (and its own keyring entry), then takes
// its book key from every contact.
boost::asio::awaitable<Result<void>> remove_carddav_source(std::shared_ptr<storage::CacheDb> db, std::string id);

// The stored password of a mail account a source is linked to: only a
// password account has one to lend.
boost::asio::awaitable<Result<std::string>> linked_account_password(std::shared_ptr<storage::CacheDb> db,
                                                                    std::string account_id);

// The source's own keyring entry, or the linked mail account's password
// (only ever a password account's).
boost::asio::awaitable<Result<std::string>> carddav_source_password(std::shared_ptr<storage::CacheDb> db,
                                                                    Source source);

// Downloads every book of the source and replaces its members. Never fails:
// the outcome goes into `source` (lastSync, lastCount or lastError) and into
// the stored entry of the same id, when it still exists.
boost::asio::awaitable<void> sync_carddav_source(std::shared_ptr<storage::CacheDb> db, Source& source,
                                                 CardDavClientOptions options = {});

// Every stored source, one after the other; the list as stored afterwards.
boost::asio::awaitable<std::vector<Source>> sync_carddav_sources(std::shared_ptr<storage::CacheDb> db,
                                                                 CardDavClientOptions options = {});

}  // namespace kelv::core::carddav
