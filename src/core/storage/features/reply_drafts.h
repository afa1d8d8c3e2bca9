// Reply drafts kept while the user writes (one per replied message and
// account), and the unread messages of hidden kinds that the lists leave
// out but whose seen flags and counts still matter.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/reply_draft.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// A failed read is an error; a stored draft that does not decode counts as absent.
Result<std::optional<records::ReplyDraft>> reply_draft_read(CacheDb& db, std::string_view account_id,
                                                            std::string_view key);
// As reply_draft_read, with a failed read also counted as absent.
std::optional<records::ReplyDraft> reply_draft_get(CacheDb& db, std::string_view account_id, std::string_view key);
// Most recently updated first; unreadable drafts left out. Fails only when
// the query cannot be prepared or fails while it runs.
Result<std::vector<records::ReplyDraft>> reply_drafts_list(CacheDb& db, std::string_view account_id);
Result<void> reply_draft_save(CacheDb& db, std::string_view account_id, const records::ReplyDraft& draft);
// Deletes the draft; returns the Message-ID of its server copy when readable.
Result<std::optional<std::string>> reply_draft_take(CacheDb& db, std::string_view account_id, std::string_view key);

using UidSeen = std::pair<std::uint32_t, bool>;
Result<std::map<std::string, std::vector<UidSeen>>> hidden_unread_list(CacheDb& db, std::string_view account_id);
// All pairs or none.
Result<void> hidden_unread_set_seen(CacheDb& db, std::string_view account_id, std::string_view folder,
                                    const std::vector<UidSeen>& pairs);
Result<std::map<std::string, std::int64_t>> hidden_unread_counts(CacheDb& db, std::string_view account_id);

}  // namespace kelv::core::storage
