// The full-text row of one stored message, written on the caller's
// connection inside the caller's transaction. This is the message cache's
// own writer of the index row until the search area provides its
// `search_index_upsert`; the rows it writes are the ones the search reads:
// `emails_fts` (base subject, body, sender text) under the row number kept
// in `emails_search_meta`, which is queued again for a vector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/storage/sqlite.h"

namespace kelv::core::storage {

// "name address", or whichever exists, or "".
std::string from_text_for_index(const std::optional<std::string>& name, const std::optional<std::string>& addr);

// The body the index gets: the text body, else the HTML body turned into
// words, else none.
std::optional<std::string> body_for_index(const std::optional<std::string>& text, const std::optional<std::string>& html);

// Writes or rewrites the message's full-text row and queues it for a vector.
// A failing look-up of the existing row is an error (never taken for "not
// indexed yet", which would leave a second row behind).
Result<void> message_index_row_upsert(Connection& c, std::string_view cache_id, const std::optional<std::string>& subject,
                                      const std::optional<std::string>& body, std::string_view from_text,
                                      std::int64_t queued_at);

}  // namespace kelv::core::storage
