// Cache rows as message-list rows: pages of a folder (newest first), the
// rows of search hits, per-folder counts, one message's flags, and the
// cached UIDs a server listing no longer has.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/search_rows.h"

namespace kelv::core::storage {

// The message list asks for pages of this many rows.
inline constexpr std::uint32_t kFolderPageSize = 50;

Result<std::vector<records::MailListItem>> folder_page_list(CacheDb& db, std::string_view account_id,
                                                            std::string_view folder, std::uint32_t limit,
                                                            std::uint32_t offset);
// Page n of kFolderPageSize rows.
Result<std::vector<records::MailListItem>> folder_page(CacheDb& db, std::string_view account_id,
                                                       std::string_view folder, std::uint32_t page);

// (folder, unread, total) per folder of the account.
using FolderCounts = rows::FolderCounts;
Result<std::vector<FolderCounts>> folder_counts_list(CacheDb& db, std::string_view account_id);

// (seen, flagged), absent when the row does not exist.
Result<std::optional<std::pair<bool, bool>>> message_flags_get(CacheDb& db, std::string_view account_id,
                                                               std::string_view folder, std::uint32_t uid);

// The proof that a server listing names every message of the folder: the
// UIDVALIDITY the cache was filled under, the one reported when the listing
// started and when it ended, and the folder's message count (EXISTS).
struct CompleteListing {
  std::uint32_t uidvalidity_cached = 0;
  std::uint32_t uidvalidity_at_start = 0;
  std::uint32_t uidvalidity_at_end = 0;
  std::uint64_t exists = 0;
};
// True when the three UIDVALIDITY values agree (and are not 0) and the
// listing holds exactly `exists` distinct UIDs.
bool listing_is_complete(const CompleteListing& proof, const std::vector<std::uint32_t>& server_uids);

// Cached UIDs of the folder that the server listing lacks, in row order.
// Without a proof (or with one that fails) only UIDs from the smallest
// listed one upwards are considered, so an empty or partial listing never
// empties a folder; with a valid proof the whole folder is compared.
Result<std::vector<std::uint32_t>> cached_uids_missing(CacheDb& db, std::string_view account_id,
                                                       std::string_view folder,
                                                       const std::vector<std::uint32_t>& server_uids,
                                                       const std::optional<CompleteListing>& whole_folder);

// Rows of (folder, count): counts that do not fit 32 bits become 0,
// unreadable rows are skipped, a failing step ends the scan.
std::map<std::string, std::uint32_t> folder_count_map(Stmt& st);

// Reads one page-query row (19 columns, the last the To list) into a list row.
Result<records::MailListItem> page_row(const Stmt& st, std::string_view folder);

}  // namespace kelv::core::storage
