#include "core/storage/cache/folder_pages.h"

#include <unordered_set>

#include "core/storage/cache/row_marks.h"
#include "core/records/codec.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/effective_category.h"
#include "core/storage/cache/row_readers.h"

namespace kelv::core::storage {

using records::MailListItem;

Result<MailListItem> page_row(const Stmt& st, std::string_view folder) {
  auto m = rows::list_item_from_row(st, folder);
  if (!m) return m;
  KELV_TRY_ASSIGN(auto to, rows::col_opt_text(st, 18));
  if (to) {
    // A list that cannot be read leaves the row without recipients.
    if (auto list = records::read_json<std::vector<records::EmailAddress>>(*to)) m->to = std::move(*list);
  }
  return m;
}

namespace {

// The list's columns; the recipients (to_json) follow them.
std::string page_columns() {
  return "SELECT uid, message_id, from_addr, from_name, subject, snippet, received_at,\n"
         "       seen, flagged, has_attachments, " +
         std::string(effective_category_expr) +
         ", kind, in_reply_to, thread_refs,\n"
         "       answered, forwarded, priority, expires_at, to_json\n";
}

// Appends the rows of a page statement, bound by the caller, to `rows`.
Result<void> read_page_rows(Stmt& st, std::string_view folder, std::vector<MailListItem>& rows) {
  return for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto row, page_row(cur, folder));
    rows.push_back(std::move(row));
    return {};
  });
}

// What the cache knows of a page's rows beside them: their labels and
// whether their delivery notices still name a cached message.
Result<void> mark_page_rows(CacheDb& db, std::string_view account_id, std::string_view folder,
                            std::vector<MailListItem>& rows) {
  if (rows.empty()) return {};
  std::vector<std::uint32_t> uids;
  uids.reserve(rows.size());
  for (const auto& r : rows) uids.push_back(r.uid);
  KELV_TRY_ASSIGN(auto labels, message_labels(db, account_id, folder, uids));
  for (auto& r : rows)
    if (auto it = labels.find(r.uid); it != labels.end()) r.labels = it->second;
  delivery_notice_check(db, account_id, rows);
  return {};
}

}  // namespace

FolderPageKey folder_page_key(const MailListItem& row) { return FolderPageKey{row.receivedAt, row.uid}; }

Result<std::vector<MailListItem>> folder_page_list(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                   std::uint32_t limit, std::uint32_t offset) {
  // The page's rows are found first by the list's index alone (it holds
  // the order and the row numbers), then only those rows are read. Asked
  // of the table directly, the offset made SQLite read every row it
  // skipped, a page of the file each with its bodies: a page deep in a
  // large folder read thousands of them, and once they no longer fitted
  // in the page cache each was read and decrypted again (about 50 ms a
  // page from page 160 of 100,000 messages). The order is total within a
  // folder (date, then UID, which is unique there), so that every page
  // holds the rows it held before, ties at its borders included.
  static const std::string sql = page_columns() +
      "FROM emails_cache WHERE rowid IN (\n"
      "  SELECT rowid FROM emails_cache WHERE account_id = ?1 AND folder = ?2\n"
      "  ORDER BY received_at DESC, uid DESC LIMIT ?3 OFFSET ?4)\n"
      "ORDER BY received_at DESC, uid DESC";
  std::vector<MailListItem> rows;
  {
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto st, g->prepare(sql));
    KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(limit), static_cast<std::int64_t>(offset)));
    KELV_TRY(read_page_rows(st, folder, rows));
  }
  KELV_TRY(mark_page_rows(db, account_id, folder, rows));
  return rows;
}

Result<std::vector<MailListItem>> folder_page_after(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                    const FolderPageKey& after, std::uint32_t limit) {
  // Each step is one range of the list's index from its first row on, so
  // that a page costs the same at any depth: the offset walk above reads
  // every index entry before the page (a millisecond per 100,000 rows).
  // The rows with a date come before those without one (NULL sorts last
  // in a descending order), which a comparison with a date never finds:
  // they are a range of their own, read once the dated rows run out.
  static const std::string dated = page_columns() +
      "FROM emails_cache WHERE rowid IN (\n"
      "  SELECT rowid FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND (received_at, uid) < (?3, ?4)\n"
      "  ORDER BY received_at DESC, uid DESC LIMIT ?5)\n"
      "ORDER BY received_at DESC, uid DESC";
  static const std::string undated = page_columns() +
      "FROM emails_cache WHERE rowid IN (\n"
      "  SELECT rowid FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND received_at IS NULL AND uid < ?3\n"
      "  ORDER BY uid DESC LIMIT ?4)\n"
      "ORDER BY uid DESC";
  std::vector<MailListItem> rows;
  if (limit == 0) return rows;
  {
    auto g = db.lock();
    std::int64_t below = after.uid;
    if (after.received_at) {
      KELV_TRY_ASSIGN(auto st, g->prepare(dated));
      KELV_TRY(st.bind_all(account_id, folder, *after.received_at, static_cast<std::int64_t>(after.uid),
                           static_cast<std::int64_t>(limit)));
      KELV_TRY(read_page_rows(st, folder, rows));
      below = std::int64_t{1} << 32;  // every undated row follows a dated one
    }
    if (rows.size() < limit) {
      KELV_TRY_ASSIGN(auto st, g->prepare(undated));
      KELV_TRY(st.bind_all(account_id, folder, below, static_cast<std::int64_t>(limit - rows.size())));
      KELV_TRY(read_page_rows(st, folder, rows));
    }
  }
  KELV_TRY(mark_page_rows(db, account_id, folder, rows));
  return rows;
}

Result<std::vector<MailListItem>> folder_page(CacheDb& db, std::string_view account_id, std::string_view folder,
                                              std::uint32_t page) {
  const std::uint64_t offset = std::uint64_t{page} * kFolderPageSize;
  if (offset > 0xffffffffULL) return std::vector<MailListItem>{};
  return folder_page_list(db, account_id, folder, kFolderPageSize, static_cast<std::uint32_t>(offset));
}

Result<std::vector<FolderCounts>> folder_counts_list(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "SELECT folder, SUM(CASE WHEN seen = 0 AND kind IS NULL THEN 1 ELSE 0 END), COUNT(*)\n"
      "FROM emails_cache WHERE account_id = ?1 GROUP BY folder"));
  KELV_TRY(st.bind(1, account_id));
  return rows::collect_list(st, rows::folder_counts_from_row);
}

Result<std::optional<std::pair<bool, bool>>> message_flags_get(CacheDb& db, std::string_view account_id,
                                                               std::string_view folder, std::uint32_t uid) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT seen, flagged FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND uid = ?3"));
  KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(uid)));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<std::pair<bool, bool>>{};
  KELV_TRY_ASSIGN(auto s, st.int64(0));
  KELV_TRY_ASSIGN(auto f, st.int64(1));
  return std::optional<std::pair<bool, bool>>(std::pair{s != 0, f != 0});
}

bool listing_is_complete(const CompleteListing& p, const std::vector<std::uint32_t>& server_uids) {
  if (p.uidvalidity_cached == 0 || p.uidvalidity_cached != p.uidvalidity_at_start ||
      p.uidvalidity_at_start != p.uidvalidity_at_end)
    return false;
  std::unordered_set<std::uint32_t> distinct(server_uids.begin(), server_uids.end());
  return distinct.size() == p.exists;
}

Result<std::vector<std::uint32_t>> cached_uids_missing(CacheDb& db, std::string_view account_id,
                                                       std::string_view folder,
                                                       const std::vector<std::uint32_t>& server_uids,
                                                       const std::optional<CompleteListing>& whole_folder) {
  const bool whole = whole_folder && listing_is_complete(*whole_folder, server_uids);
  std::int64_t bound = 4294967295LL;
  if (whole) bound = 0;
  else
    for (auto u : server_uids) bound = std::min<std::int64_t>(bound, u);
  std::unordered_set<std::uint32_t> listed(server_uids.begin(), server_uids.end());
  std::vector<std::uint32_t> out;
  out.reserve(4);
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT uid FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND uid >= ?3"));
  KELV_TRY(st.bind_all(account_id, folder, bound));
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto uid, rows::uid_from_row(cur));
    if (!listed.contains(uid)) out.push_back(uid);
    return {};
  }));
  return out;
}

std::map<std::string, std::uint32_t> folder_count_map(Stmt& st) {
  std::map<std::string, std::uint32_t> out;
  while (true) {
    auto more = st.step();
    if (!more || !*more) break;
    auto f = st.text(0);
    auto n = st.int64(1);
    if (!f || !n) continue;
    out[std::move(*f)] = count_u32(*n);
  }
  return out;
}

}  // namespace kelv::core::storage
