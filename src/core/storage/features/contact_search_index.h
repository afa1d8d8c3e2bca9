// The composer's suggestions are asked for at every key stroke, over tens
// of thousands of contacts, and a substring match cannot use an SQL index:
// scanning the encrypted table costs several milliseconds. The searchable
// columns are therefore kept in memory per open cache, and reloaded only
// after the contacts table changed. Changes are counted by temporary
// triggers of the connection (every writer of the process goes through the
// one connection), so no writer has to remember to invalidate anything.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/contacts.h"

namespace kelv::core::storage {

// The search of contacts_search / contacts_search_shareable over an already
// folded text: visible rows (shareable ones only when asked) whose search
// text contains it (the empty text: rows with sent mail or a book); first
// the matches at the start of the text or of a word, then by rank, then by
// the latest exchange (absent last). A negative limit means no limit.
Result<std::vector<Contact>> contact_search_index_query(CacheDb& db, std::string_view folded, std::int64_t limit,
                                                        bool shareable_only);

}  // namespace kelv::core::storage
