#include "app/reader/message_source.h"

#include <optional>
#include <string>

#include "core/mail/imap/detail.h"
#include "core/records/lang.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/message_reads.h"

namespace kelv::app::reader {

core::CoreError message_missing_error(int lang) {
  return core::CoreError::not_found(
      core::records::pick(lang, "message introuvable", "message not found", "Nachricht nicht gefunden"));
}

core::Result<core::records::MailDetail> load_message_detail(core::storage::CacheDb& db, std::string_view account_id,
                                                            std::string_view folder, std::uint32_t uid) {
  auto cached = core::storage::message_get(db, account_id, folder, uid);
  if (!cached) return std::unexpected(cached.error());
  // A cached row without any body is only a summary: the raw copy, when one
  // is kept, has the whole message.
  std::optional<core::records::MailDetail> summary = std::move(*cached);
  if (summary && (summary->bodyText || summary->bodyHtml)) return std::move(*summary);
  auto raw = core::storage::local_message_raw_get(db, account_id, folder, uid);
  if (!raw) return std::unexpected(raw.error());
  if (!*raw) {
    if (summary) return std::move(*summary);
    return std::unexpected(message_missing_error());
  }
  return core::mail::imap::parse_email_detail(uid, folder, **raw, summary ? summary->seen : false,
                                              summary ? summary->flagged : false);
}

core::Result<std::vector<core::storage::ConversationMessage>> load_conversation_messages(core::storage::CacheDb& db,
                                                                               std::string_view account_id,
                                                                               std::string_view thread_id) {
  return core::storage::thread_messages(db, account_id, thread_id);
}

core::Result<void> mark_message_seen(core::storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                     std::uint32_t uid) {
  return core::storage::message_flag_set(db, account_id, folder, uid, "seen", true);
}

}  // namespace kelv::app::reader
