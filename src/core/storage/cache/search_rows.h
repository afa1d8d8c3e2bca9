// The message-list rows of search hits: one statement for all the hit ids
// (numbered placeholders, every id bound, never spliced), read into a map
// from cache id to row. The hybrid search orders the hits from the map.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "core/records/message.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// The search-row query for n hit ids (numbered placeholders ?1..?n), or
// for n rows of emails_cache (their rowid) when `by_row`.
std::string search_rows_sql(std::size_t n, bool by_row = false);
// Steps a prepared and bound search-row query: cache id to row. Unreadable
// rows are skipped; a failing step ends the scan with what was read.
std::map<std::string, records::MailListItem> summaries_by_id(Stmt& st);

}  // namespace kelv::core::storage
