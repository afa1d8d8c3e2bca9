// Messages kept whole on this machine: the raw bytes in `local_messages`
// and the local numbers that stand in for IMAP UIDs. A number is never
// given out twice in a folder, even after its message was deleted
// (`local_uid_seq` remembers the last one).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

Result<std::optional<std::string>> local_message_raw_get(CacheDb& db, std::string_view account_id,
                                                         std::string_view folder, std::uint32_t uid);
Result<void> local_message_put(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                               std::span<const std::uint8_t> raw);

// One IMMEDIATE transaction; the number is recorded before the range test,
// so once 4294967295 is passed every later call for the folder fails.
Result<std::uint32_t> next_local_uid(CacheDb& db, std::string_view account_id, std::string_view folder);

// The same steps on a connection the caller holds inside its transaction.
Result<std::int64_t> local_uid_allocate(Connection& c, std::string_view account_id, std::string_view folder);
Result<void> local_message_put(Connection& c, std::string_view account_id, std::string_view folder,
                               std::uint32_t uid, std::span<const std::uint8_t> raw);
// "numérotation locale épuisée" in the core's language.
CoreError local_numbering_exhausted();

// Stores a message that lives only here: a new number in the folder, its
// raw bytes, its cache row and full-text row, in one transaction. `parsed`
// is the message as the MIME parser read it (its uid is replaced by the new
// number). Returns the number.
Result<std::uint32_t> local_message_store(CacheDb& db, std::string_view account_id, std::string_view folder,
                                          std::span<const std::uint8_t> raw, const records::MailDetail& parsed);

}  // namespace kelv::core::storage
