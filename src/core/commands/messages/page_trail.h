// Where the message list last stopped in each folder: the number of the
// page read last and the place of its last row in the list's order, so
// that the next page continues after that row (folder_page_after) instead
// of counting its offset from the top of the folder, a walk that grows
// with the depth of the page. A page read with no mark of the page before
// it (a jump, a first read) is counted from the top as before.
//
// The marks belong to one database: asked about another one, the trail
// starts again empty. At most kPageTrailFolders folders are followed; past
// that the trail starts again too (the next page of each is then counted
// once from the top). Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/message.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::messages {

inline constexpr std::size_t kPageTrailFolders = 256;

class PageTrail {
 public:
  // The place page `page` of the folder continues after: the last row of
  // page `page - 1` when that is the folder's page read last from `db`.
  std::optional<storage::FolderPageKey> continues_after(const std::shared_ptr<storage::CacheDb>& db,
                                                        std::string_view account_id, std::string_view folder,
                                                        std::uint32_t page);
  // Page `page` of the folder was read from `db` and showed `rows`.
  void note(const std::shared_ptr<storage::CacheDb>& db, std::string_view account_id, std::string_view folder,
            std::uint32_t page, const std::vector<records::MailListItem>& rows);

 private:
  struct Mark {
    std::uint32_t page = 0;
    storage::FolderPageKey last;
  };
  // Empties the marks when they are of another database than `db`.
  void follow(const std::shared_ptr<storage::CacheDb>& db);

  std::mutex mutex_;
  std::weak_ptr<storage::CacheDb> db_;
  std::map<std::pair<std::string, std::string>, Mark, std::less<>> marks_;
};

// The trail the message list's cached pages follow.
PageTrail& list_page_trail();

}  // namespace kelv::core::commands::messages
