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

// A row's place in the list's order: newest first (the rows without a
// date last), then the highest UID first, which is unique in a folder.
struct FolderPageKey {
  std::optional<std::int64_t> received_at;
  std::uint32_t uid = 0;
  bool operator==(const FolderPageKey&) const = default;
};
FolderPageKey folder_page_key(const records::MailListItem& row);

// The `limit` rows that follow the place `after` in the list's order (the
// row there need not exist any more), as folder_page_list gives them: the
// page after one whose last row was at `after`, at the cost of the first
// page however deep it lies. Mail stored or deleted above `after` since
// moves none of these rows, where an offset counted from the top would
// show a row twice or pass one by.
Result<std::vector<records::MailListItem>> folder_page_after(CacheDb& db, std::string_view account_id,
                                                             std::string_view folder, const FolderPageKey& after,
                                                             std::uint32_t limit);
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
