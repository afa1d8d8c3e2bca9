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

#include "core/error.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// The subject as the index holds it: its list tag, one space and the
// subject without reply or forward prefixes ("[team] Re: Budget" gives
// "[team] Budget"); the empty text without a subject.
std::string search_subject_text(const std::optional<std::string>& subject);

// Writes the message's full-text row and queues it for a vector.
// `body` is the stored plain-text body, else the index text of the HTML
// body, else absent (indexed as empty); `from_text` is the sender's name and
// address joined by one space (`join_with_space`). `queued_at` is the
// current time in whole seconds. A failing lookup of the existing row is
// returned as an error, never taken for "not indexed yet" (that would give
// the message a second full-text row). Any failure returns the database
// error; the caller rolls its transaction back.
Result<void> search_index_upsert(Connection& c, std::string_view cache_id, const std::optional<std::string>& subject,
                                 const std::optional<std::string>& body, std::string_view from_text,
                                 std::int64_t queued_at);

}  // namespace kelv::core::storage
