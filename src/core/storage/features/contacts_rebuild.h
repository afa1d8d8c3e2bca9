// Recomputes the mail-history side of the address book from the cached
// messages: sent counts from the To and Cc of Sent folders, received counts
// from the senders of every other folder but Drafts, Trash and Spam, with
// own, implausible and (on the received side) automated addresses left out.
// Addresses are grouped by SQLite and then merged again by their fully
// lower-cased form, so that non-ASCII capitals never make a second row.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// The number of contacts after the rebuild; the table is left as it was on
// any error.
Result<std::int64_t> contacts_rebuild(CacheDb& db);

}  // namespace kelv::core::storage
