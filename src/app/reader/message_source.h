// Where the reader gets an opened message and how it marks one read, kept in
// one place so that the opening command can take over without touching the
// reader's handlers. Today: the message cache, then the raw copy kept on
// this machine, parsed like a fetched message.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/conversation_queries.h"

namespace kelv::app::reader {

// "message introuvable" / "message not found" / "Nachricht nicht gefunden".
core::CoreError message_missing_error(int lang = -1);

core::Result<core::records::MailDetail> load_message_detail(core::storage::CacheDb& db, std::string_view account_id,
                                                            std::string_view folder, std::uint32_t uid);

// The messages of a conversation, oldest first, with their copies.
core::Result<std::vector<core::storage::ConversationMessage>> load_conversation_messages(core::storage::CacheDb& db,
                                                                               std::string_view account_id,
                                                                               std::string_view thread_id);

core::Result<void> mark_message_seen(core::storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                     std::uint32_t uid);

}  // namespace kelv::app::reader
