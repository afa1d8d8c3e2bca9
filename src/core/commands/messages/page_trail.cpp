#include "core/commands/messages/page_trail.h"

namespace kelv::core::commands::messages {

void PageTrail::follow(const std::shared_ptr<storage::CacheDb>& db) {
  // Compared by owner, not by address: a database opened where a closed
  // one lay is another database, and the weak pointer keeps the closed
  // one's owner apart from it for as long as the marks name it.
  if (!db_.owner_before(db) && !db.owner_before(db_) && !db_.expired()) return;
  marks_.clear();
  db_ = db;
}

std::optional<storage::FolderPageKey> PageTrail::continues_after(const std::shared_ptr<storage::CacheDb>& db,
                                                                 std::string_view account_id,
                                                                 std::string_view folder, std::uint32_t page) {
  if (page == 0 || !db) return std::nullopt;
  std::lock_guard lock(mutex_);
  follow(db);
  auto it = marks_.find(std::pair{std::string(account_id), std::string(folder)});
  if (it == marks_.end() || it->second.page != page - 1) return std::nullopt;
  return it->second.last;
}

void PageTrail::note(const std::shared_ptr<storage::CacheDb>& db, std::string_view account_id,
                     std::string_view folder, std::uint32_t page, const std::vector<records::MailListItem>& rows) {
  if (!db) return;
  std::lock_guard lock(mutex_);
  follow(db);
  auto key = std::pair{std::string(account_id), std::string(folder)};
  if (rows.empty()) {
    marks_.erase(key);
    return;
  }
  if (marks_.size() >= kPageTrailFolders && !marks_.contains(key)) marks_.clear();
  marks_.insert_or_assign(std::move(key), Mark{page, storage::folder_page_key(rows.back())});
}

PageTrail& list_page_trail() {
  static PageTrail trail;
  return trail;
}

}  // namespace kelv::core::commands::messages
