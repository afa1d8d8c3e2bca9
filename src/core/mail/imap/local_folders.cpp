/*
 * Builds the folder list from the message counts stored in the cache database, without asking any
 * server; counts under names other than the two handled here are ignored.
 */
#include "core/mail/imap/local_folders.h"

#include "core/state/ui_lang.h"
#include "core/storage/folder_pages.h"

namespace kelv::core::mail::imap {

Result<std::vector<records::Folder>> local_folder_list(storage::CacheDb& db, std::string_view account_id) {
  auto counts = storage::folder_counts_list(db, account_id);
  if (!counts) return fail(std::move(counts.error()));
  records::Folder inbox;
  // Filled in before the counts are read, so an account without stored mail still gets its inbox.
  inbox.name = "INBOX";
  inbox.displayName = std::string(state::tr("Boîte de réception", "Inbox", "Posteingang"));
  inbox.role = records::FolderRole::Inbox;
  std::optional<records::Folder> sent;
  for (const auto& c : *counts) {
    if (c.folder == "INBOX") {
      inbox.unread = c.unread;
      inbox.total = c.total;
    } else if (c.folder == kLocalSentFolder) {
      sent.emplace();
      // The name stays the fixed storage key in every language; only displayName is translated.
      sent->name = std::string(kLocalSentFolder);
      sent->displayName = std::string(state::tr("Envoyés", "Sent", "Gesendet"));
      sent->role = records::FolderRole::Sent;
      sent->unread = c.unread;
      sent->total = c.total;
    }
  }
  // Inbox first, whatever order the counts came in.
  std::vector<records::Folder> out{std::move(inbox)};
  if (sent) out.push_back(std::move(*sent));
  return out;
}

}  // namespace kelv::core::mail::imap
