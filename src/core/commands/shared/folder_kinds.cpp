/*
 * Finds a folder's role from the cached list or its name, and picks its live watch.
 */
#include "core/commands/shared/folder_kinds.h"

#include "core/mail/mime/contents.h"
#include "base/text/header_text.h"
#include "core/storage/cache/folders_cache.h"

namespace kelv::core::commands {

records::FolderRole folder_role_of(storage::CacheDb& db, std::string_view account_id, std::string_view folder) {
  if (auto list = storage::folders_cache_get(db, account_id); list) {
    // The result wraps an optional: a failed read and a list never stored are different cases, yet
    // both fall through to the name.
    if (const auto& folders = *list) {
      for (const auto& f : *folders)
        if (f.name == folder) return f.role;
    }
  }
  return mail::mime::folder_role_by_name(folder);
}

records::FolderRole folder_role_of(state::AppState& state, const std::string& account_id, std::string_view folder) {
  if (auto db = state::database_handle(state)) return folder_role_of(**db, account_id, folder);
  return mail::mime::folder_role_by_name(folder);
}

int live_watch_kind(bool pop3, bool idle, std::string_view folder) {
  // POP3 wins even when idle is true; otherwise "inbox" gives 1 and "Archive" gives 2.
  if (pop3 || !idle) return 0;
  return base::text::ascii_iequals(folder, "INBOX") ? 1 : 2;
}

}  // namespace kelv::core::commands
