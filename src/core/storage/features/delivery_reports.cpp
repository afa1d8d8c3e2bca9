/*
 * Stores the delivery status per account, sent message and recipient, and links notices to the
 * messages they are about. Message ids lose their angle brackets and recipients are folded before
 * they are written, so different spellings reach the same row. The choice between an old and a new
 * report is made inside the upsert statement itself.
 */
#include "core/storage/features/delivery_reports.h"

#include <algorithm>

#include "base/text/header_text.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {

// With "failed" stored at 100, a "delayed" at 200 satisfies neither arm of the condition and is
// dropped. With "delayed" stored at 200, a "failed" at 100 passes the first arm although it is
// older, while a "delayed" at 150 is refused. The IS NOT test stops a repeat with equal action,
// status and time from counting as a change.
Result<bool> delivery_report_upsert(CacheDb& db, std::string_view account_id, std::string_view sent_message_id,
                                    std::string_view recipient, std::string_view action, std::string_view status,
                                    const std::optional<std::string>& diagnostic, std::int64_t at) {
  const auto mid = base::text::strip_angle_brackets(sent_message_id);
  const auto who = sender_key(recipient, true);
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto n, exec_bound(
      g.conn(),
      "INSERT INTO delivery_reports (account_id, message_id, recipient, action, status, diagnostic, at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
      "ON CONFLICT (account_id, message_id, recipient) DO UPDATE SET action = excluded.action, status = "
      "excluded.status, diagnostic = excluded.diagnostic, at = excluded.at\n"
      "WHERE (delivery_reports.action, delivery_reports.status, delivery_reports.at) IS NOT (excluded.action, "
      "excluded.status, excluded.at)\n"
      "AND ((delivery_reports.action = 'delayed' AND (excluded.action <> 'delayed' OR excluded.at >= "
      "delivery_reports.at))\n"
      "OR (excluded.action <> 'delayed' AND excluded.at >= delivery_reports.at))",
      account_id, mid, who, action, status, diagnostic, at));
  // A refused update touches no row, so the count is 0 and the caller learns that nothing changed.
  return n > 0;
}

Result<std::vector<DeliveryReportRow>> delivery_reports_list(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(
      *g,
      "SELECT message_id, recipient, action, status, diagnostic, at FROM delivery_reports WHERE account_id = ?1 "
      "ORDER BY at",
      account_id));
  KELV_TRY_ASSIGN(auto read, rows::collect_list(st, rows::delivery_report_from_row));
  std::vector<DeliveryReportRow> out;
  out.reserve(read.size());
  for (auto& r : read)
    out.push_back({std::move(r.message_id),
                   {std::move(r.recipient), std::move(r.action), std::move(r.status), std::move(r.diagnostic), r.at}});
  return out;
}

// A notice points to one message: linking it again replaces the earlier target. original_id is
// stripped the same way as message_id in delivery_report_upsert, so the two can be compared
// directly.
Result<void> delivery_notice_link(CacheDb& db, std::string_view account_id, std::string_view notice_id,
                                  std::string_view sent_message_id) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT INTO delivery_notices (account_id, notice_id, original_id) VALUES (?1, ?2, ?3)\n"
                      "ON CONFLICT (account_id, notice_id) DO UPDATE SET original_id = excluded.original_id",
                      account_id, base::text::strip_angle_brackets(notice_id),
                      base::text::strip_angle_brackets(sent_message_id)));
  return {};
}

}  // namespace kelv::core::storage
