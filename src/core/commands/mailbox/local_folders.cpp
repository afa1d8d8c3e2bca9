/*
 * Serves mail kept on this machine from the local store alone, with no server call. Folder entries
 * are built from stored counts, and a sent message is written as a raw copy under
 * kLocalSentFolder. Opening a message goes through load_cached_detail, which takes the cached
 * detail first and falls back on local_message_detail to parse the raw copy, storing the result
 * for the next opening. The read mark comes last, once there is a detail to return.
 */
#include "core/commands/mailbox/local_folders.h"

#include <span>

#include "core/log_targets.h"
#include "core/commands/pop3/fetch.h"
#include "core/mail/imap/detail.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/mail_extras.h"
#include "shim/log.h"

namespace kelv::core::commands::mailbox {

// Rows under other folder names are skipped, and INBOX keeps its default counts when it has no
// row. With rows Envoyés (0 unread, 3 total) and INBOX (2, 10), the result is INBOX (2, 10) then
// the sent folder (0, 3).
Result<std::vector<records::Folder>> local_folder_list(storage::CacheDb& db, std::string_view account_id) {
  auto counts = storage::folder_counts_list(db, account_id);
  if (!counts) return fail(std::move(counts.error()));
  records::Folder inbox;
  inbox.name = "INBOX";
  inbox.displayName = std::string(lang::text(lang::CoreText::CommandsMailbox_inbox));
  inbox.role = records::FolderRole::Inbox;
  std::optional<records::Folder> sent;
  for (const auto& c : *counts) {
    if (c.folder == "INBOX") {
      inbox.unread = c.unread;
      inbox.total = c.total;
    } else if (c.folder == kLocalSentFolder) {
      sent.emplace();
      sent->name = std::string(kLocalSentFolder);
      sent->displayName = std::string(lang::text(lang::CoreText::CommandsMailbox_sent));
      sent->role = records::FolderRole::Sent;
      sent->unread = c.unread;
      sent->total = c.total;
    }
  }
  // INBOX goes first whatever order the counts came in.
  std::vector<records::Folder> out{std::move(inbox)};
  if (sent) out.push_back(std::move(*sent));
  return out;
}

// The caller learns of a failure only through the Failed outcome; the error text goes to the log.
records::SentCopyOutcome save_local_sent_copy(storage::CacheDb& db, std::string_view account_id,
                                              std::string_view message) {
  auto fail_with = [](const CoreError& e) {
    log::get(log_targets::kImap)->warn("copie locale de l'envoi impossible : {}", e.text());
    return records::SentCopyOutcome::Failed;
  };
  // A copy that does not parse is still kept raw: the reader rebuilds it
  // from those bytes.
  auto stored = pop3::store_local_message(db, account_id, kLocalSentFolder, message, true);
  if (!stored) return fail_with(stored.error());
  return records::SentCopyOutcome::Local;
}

Result<records::MailDetail> local_message_detail(storage::CacheDb& db, std::string_view account_id,
                                                 std::string_view folder, std::uint32_t uid) {
  auto raw = storage::local_message_raw_get(db, account_id, folder, uid);
  if (!raw) return fail(std::move(raw.error()));
  const auto& bytes = *raw;
  // The read can succeed and still find no raw copy; that case becomes NotFound, apart from a
  // storage error.
  if (!bytes) {
    return fail(CoreError::not_found(base::texts::coded(base::texts::CoreText::CommandsMailbox_local_message_uid, uid)));
  }
  auto flags = storage::message_flags_get(db, account_id, folder, uid);
  if (!flags) return fail(std::move(flags.error()));
  // A message without stored flags counts as unread and unflagged.
  const auto [seen, flagged] = flags->value_or(std::pair{false, false});
  return mail::imap::parse_email_detail(uid, folder, *bytes, seen, flagged);
}

Result<OpenedDetail> load_cached_detail(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                        std::uint32_t uid) {
  auto cached = storage::message_get(db, account_id, folder, uid);
  if (!cached) return fail(std::move(cached.error()));
  records::MailDetail detail;
  // Nothing cached yet: the raw copy is the only source, so failing to build from it ends the
  // call. Failing to store the built detail does not, since the detail is already in hand.
  if (auto& stored = *cached; !stored) {
    auto built = local_message_detail(db, account_id, folder, uid);
    if (!built) return fail(std::move(built.error()));
    detail = std::move(*built);
    (void)storage::messages_store_full(db, account_id, folder, detail);
  } else {
    detail = std::move(*stored);
    auto rebuild = storage::mail_extra_for_message(db, account_id, folder, detail);
    if (!rebuild) return fail(std::move(rebuild.error()));
    if (*rebuild) {
      // Here a failed rebuild is no error: the cached detail is still there and is returned as it
      // is.
      if (auto fresh = local_message_detail(db, account_id, folder, uid)) {
        // The marks loaded with the cached detail are kept, so a rebuild renews the contents
        // without changing the read state tested below.
        fresh->seen = detail.seen;
        fresh->flagged = detail.flagged;
        detail = std::move(*fresh);
        (void)storage::messages_store_full(db, account_id, folder, detail);
      }
    }
  }
  // The second member is true only when this call did the marking: an unread message gives
  // {detail, true}, and opening it again gives {detail, false}.
  if (detail.seen) return OpenedDetail{std::move(detail), false};
  // Stored before the detail says so; if the write fails, the caller gets the error instead of the
  // message.
  if (auto r = storage::message_flag_set(db, account_id, folder, uid, "seen", true); !r)
    return fail(std::move(r.error()));
  detail.seen = true;
  return OpenedDetail{std::move(detail), true};
}

}  // namespace kelv::core::commands::mailbox
