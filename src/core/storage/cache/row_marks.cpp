/*
 * Adds to a page of message rows what other tables know of them: label ids by uid, and whether a
 * "dsn" row keeps its kind. Both functions read under the cache's read lock and return before
 * taking it when the page gives them nothing to look up. A failed label query fails the whole
 * call, while the notice check edits the rows in place and reports no error.
 */
#include "core/storage/cache/row_marks.h"

#include <algorithm>

#include "base/text/header_text.h"
#include "core/storage/cache/cache_keys.h"

namespace kelv::core::storage {

Result<std::map<std::uint32_t, std::vector<std::string>>> message_labels(CacheDb& db, std::string_view account_id,
                                                                         std::string_view folder,
                                                                         const std::vector<std::uint32_t>& uids) {
  std::map<std::uint32_t, std::vector<std::string>> out;
  if (uids.empty()) return out;
  auto g = db.read_lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(
      "SELECT label_id FROM email_labels WHERE cache_id = ?1 AND source IN ('user','model') ORDER BY label_id"));
  for (auto uid : uids) {
    // One statement serves the whole page, and SQLite refuses a new binding on a statement that
    // was stepped and not reset.
    KELV_TRY(st.reset());
    KELV_TRY(st.bind(1, cache_id(account_id, folder, uid)));
    std::vector<std::string> labels;
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      KELV_TRY_ASSIGN(auto l, cur.text(0));
      labels.push_back(std::move(l));
      return {};
    }));
    if (!labels.empty()) out[uid] = std::move(labels);
  }
  return out;
}

void delivery_notice_check(CacheDb& db, std::string_view account_id, std::vector<records::MailListItem>& rows) {
  // Run for every page a folder refresh shows, most of them without a
  // single notice.
  if (std::none_of(rows.begin(), rows.end(), [](const records::MailListItem& r) { return r.kind && *r.kind == "dsn"; }))
    return;
  auto g = db.read_lock();
  auto st = g->prepare_cached(
      "SELECT 1 FROM delivery_notices n WHERE n.account_id = ?1 AND n.notice_id = ?2 AND EXISTS (SELECT 1 FROM "
      "emails_cache e WHERE e.account_id = n.account_id AND e.message_id IN ('<' || n.original_id || '>', "
      "n.original_id))");
  // Without the statement no row can be judged, so the kinds stay as they are.
  if (!st) return;
  for (auto& row : rows) {
    if (!row.kind || *row.kind != "dsn") continue;
    bool keep = false;
    if (row.messageId) {
      // A row with id <n1@host> is looked up as n1@host, while the query itself tries the sent
      // message's id with and without brackets. A row without an id, or whose lookup fails, loses
      // its kind.
      const auto id = base::text::strip_angle_brackets(*row.messageId);
      if (!id.empty() && st->reset() && st->bind_all(account_id, id)) {
        auto found = st->step();
        keep = found && *found;
      }
    }
    if (!keep) row.kind.reset();
  }
}

}  // namespace kelv::core::storage
