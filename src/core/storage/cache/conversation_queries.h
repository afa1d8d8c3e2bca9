// The read side of conversations: sizes of the conversations of listed
// messages, all messages of one conversation with the copies of a message
// in several folders merged, a page of a conversation before a message,
// the other copies of one message, and unread counts per folder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct MessageLocation {
  std::string folder;
  std::vector<std::string> labels;
  std::uint32_t uid = 0;
  bool operator==(const MessageLocation&) const = default;
};

struct ConversationMessage {
  records::MailListItem item;
  std::optional<std::string> gm_msgid;
  std::string cache_id;
  std::optional<std::int32_t> tz_offset;
  std::vector<MessageLocation> locations;
};

// UID to (conversation id, number of distinct ordinary messages).
Result<std::map<std::uint32_t, std::pair<std::string, std::int64_t>>> thread_sizes(
    CacheDb& db, std::string_view account_id, std::string_view folder, const std::vector<std::uint32_t>& uids);

// Oldest first; reactions, receipts and reports left out, automatic
// replies kept.
Result<std::vector<ConversationMessage>> thread_messages(CacheDb& db, std::string_view account_id,
                                                         std::string_view thread_id);

struct Anchor {
  std::string folder;
  std::uint32_t uid = 0;
};
// Up to `limit` messages before the anchor (the newest ones without an
// anchor, or when it is not in the conversation), and how many older ones
// were left out.
Result<std::pair<std::vector<ConversationMessage>, std::size_t>> thread_page(CacheDb& db, std::string_view account_id,
                                                                             std::string_view thread_id,
                                                                             const std::optional<Anchor>& anchor,
                                                                             std::uint32_t limit);

// The other copies of a message, and whether all of them are the same
// Gmail message.
Result<std::pair<std::vector<MessageLocation>, bool>> message_copies(CacheDb& db, std::string_view account_id,
                                                                     std::string_view folder, std::uint32_t uid);

Result<std::map<std::string, std::uint32_t>> unread_counts_by_folder(CacheDb& db, std::string_view account_id);
// Per folder, how many unread messages share a conversation with another
// unread message (counting the remembered unread messages outside the
// cache); folders with 0 left out.
Result<std::map<std::string, std::uint32_t>> unread_threads_by_folder(CacheDb& db, std::string_view account_id);

struct RememberedLinks {
  std::vector<std::string> ids;
  std::vector<std::string> keys;
};
std::uint32_t unread_conversation_overlap(const std::vector<std::string>& keys,
                                          const std::vector<RememberedLinks>& remembered);

}  // namespace kelv::core::storage
