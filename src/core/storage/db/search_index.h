// The full-text row of one cached message. The store of a fully fetched
// message and the start-up catch-up call `search_index_upsert` inside their
// own "BEGIN IMMEDIATE" transaction, on the connection they hold: it takes
// no lock and opens no transaction of its own.
//
// A message keeps one row number for life: the first upsert lets
// `emails_fts` choose it and records it in `emails_search_meta`; a later
// upsert deletes and re-inserts the contentless full-text row under the same
// number. Either way the message is (re)queued for the embedding indexer
// (`indexed_at` NULL, `queued_at` the caller's time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/message_index_row.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// The subject as the index holds it: its list tag, one space and the
// subject without reply or forward prefixes ("[team] Re: Budget" gives
// "[team] Budget"); the empty text without a subject.
std::string search_subject_text(const std::optional<std::string>& subject);

// Writes the message's full-text row (`search_row_text`,
// message_index_row.h) and queues it for a vector. `queued_at` is the
// current time in whole seconds. A failing lookup of the existing row is
// returned as an error, never taken for "not indexed yet" (that would give
// the message a second full-text row). Any failure returns the database
// error; the caller rolls its transaction back.
Result<void> search_index_upsert(Connection& c, std::string_view cache_id, const SearchRowText& text,
                                 std::int64_t queued_at);

// Writes the full-text row `rowid` again with `text`, leaving the message's
// queue state and vector as they are (for a new form of the row text).
Result<void> search_index_rewrite(Connection& c, std::int64_t rowid, const SearchRowText& text);

}  // namespace kelv::core::storage
