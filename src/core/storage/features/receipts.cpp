/*
 * Records which sent messages asked for a read receipt, takes in the receipts that match such a
 * request, and merges requests, receipts and delivery reports into one summary per message. The
 * Message-ID ties the three together, and both write functions strip its angle brackets before
 * storing it so that a receipt finds its request.
 */
#include "core/storage/features/receipts.h"

#include <unordered_map>

#include "base/text/header_text.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {

Result<void> receipts_requested_save(CacheDb& db, std::string_view account_id, std::string_view message_id,
                                     const std::vector<std::string>& recipients, std::int64_t at) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT OR REPLACE INTO receipts_requested (account_id, message_id, recipients, at) VALUES "
                      "(?1, ?2, ?3, ?4)",
                      account_id, base::text::strip_angle_brackets(message_id), json_string_array(recipients), at));
  return {};
}

Result<bool> read_receipt_insert(CacheDb& db, std::string_view account_id, std::string_view message_id,
                                 std::string_view recipient, std::string_view disposition, std::int64_t at) {
  const auto mid = base::text::strip_angle_brackets(message_id);
  const auto who = sender_key(recipient, true);
  auto g = db.lock();
  // The EXISTS test and the insert are one statement, so a receipt is stored only for a message
  // this account asked about. The result is false without such a request and also when the receipt
  // is already stored, since both add 0 rows.
  KELV_TRY_ASSIGN(auto n,
                  exec_bound(g.conn(),
                             "INSERT OR IGNORE INTO read_receipts (account_id, message_id, recipient, disposition, at) "
                             "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM receipts_requested "
                             "WHERE account_id = ?1 AND message_id = ?2)",
                             account_id, mid, who, disposition, at));
  return n > 0;
}

Result<std::vector<ReceiptSummary>> receipts_for_account(CacheDb& db, std::string_view account_id) {
  // The reports are read through the CacheDb before this function takes its own lock, and merged
  // after that lock is released.
  KELV_TRY_ASSIGN(auto reports, delivery_reports_list(db, account_id));
  std::unordered_map<std::string, ReceiptSummary> by_id;
  // Finds or creates the summary for an id, so any of the three sources can be the first to name a
  // message. References into an unordered_map stay valid when later inserts rehash it.
  const auto summary = [&](const std::string& id) -> ReceiptSummary& {
    auto [it, added] = by_id.try_emplace(id);
    if (added) it->second.messageId = id;
    return it->second;
  };
  {
    auto g = db.lock();
    auto st =
        prepare_bound(*g, "SELECT message_id, recipients FROM receipts_requested WHERE account_id = ?1", account_id);
    if (!st) return fail(st.error());
    KELV_TRY(for_each_row(*st, [&](const Stmt& cur) -> Result<void> {
      auto mid = cur.text(0), list = cur.text(1);
      KELV_TRY(all_read(mid, list));
      auto& s = summary(*mid);
      s.requested = true;
      s.recipients = json_string_array_parse(*list);
      return {};
    }));
    // Reads are appended as they come, so ordering by at puts those of each message in time order.
    KELV_TRY_ASSIGN(auto rd, prepare_bound(
        *g, "SELECT message_id, recipient, disposition, at FROM read_receipts WHERE account_id = ?1 ORDER BY at",
        account_id));
    KELV_TRY(for_each_row(rd, [&](const Stmt& cur) -> Result<void> {
      auto mid = cur.text(0), who = cur.text(1), disp = cur.text(2);
      auto at = cur.int64(3);
      KELV_TRY(all_read(mid, who, disp, at));
      summary(*mid).reads.push_back({std::move(*who), std::move(*disp), *at});
      return {};
    }));
  }
  for (auto& r : reports) summary(r.message_id).deliveries.push_back(std::move(r.report));
  std::vector<ReceiptSummary> out;
  out.reserve(by_id.size());
  // The map has no defined order, so neither has the returned list.
  for (auto& [_, s] : by_id) out.push_back(std::move(s));
  return out;
}

}  // namespace kelv::core::storage
