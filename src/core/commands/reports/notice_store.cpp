/*
 * Reports read from mail are checked against what the cache knows of the sent message before a row
 * is written. A receipt must come from someone who was asked for one; a delivery status must
 * concern a known sent copy and, recipient by recipient, an address it went to.
 */
#include "core/commands/reports/notice_store.h"

#include <algorithm>

#include "core/mail/mime/parsed.h"
#include "core/commands/reports/sent_guard.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/features/delivery_reports.h"
#include "core/storage/features/receipts.h"

namespace kelv::core::commands::reports {

using namespace mail;
using namespace mail::reports;

bool store_read_receipt(storage::CacheDb& db, std::string_view account_id, const MdnReport& report) {
  const auto asked = receipt_askees(db, account_id, report.message_id);
  // The reporter's address goes through sender_key before the comparison, so `asked` has to hold
  // keys of that same form.
  if (std::find(asked.begin(), asked.end(), storage::sender_key(report.recipient, true)) == asked.end()) return false;
  auto added =
      storage::read_receipt_insert(db, account_id, report.message_id, report.recipient, report.disposition, report.at);
  return added && *added;
}

bool store_delivery_status(storage::CacheDb& db, std::string_view account_id, std::string_view account_email,
                           const DeliveryStatus& status, const std::optional<std::string>& notice_id) {
  const auto copy = sent_copy(db, account_id, account_email, status.original_id);
  if (!copy.known) return false;
  // Linked before the recipients are checked, so the link is attempted even if none of them match.
  // It does not count towards the returned change.
  if (notice_id) (void)storage::delivery_notice_link(db, account_id, *notice_id, status.original_id);
  bool changed = false;
  for (const auto& rs : status.recipients) {
    // Skips just this recipient; the others in the same notice are still stored.
    if (!was_sent_to(copy, rs.recipient)) continue;
    auto wrote = storage::delivery_report_upsert(db, account_id, status.original_id, rs.recipient, rs.action,
                                                 rs.status, rs.diagnostic, status.at);
    if (wrote && *wrote) changed = true;
  }
  return changed;
}

bool store_local_message_extras(storage::CacheDb& db, std::string_view account_id, std::string_view account_email,
                           std::string_view raw, std::string_view kind) {
  if (kind == "receipt") {
    auto report = parse_mdn_report(raw);
    return report && store_read_receipt(db, account_id, *report);
  }
  if (kind == "dsn") {
    auto status = parse_delivery_status(raw);
    if (!status) return false;
    std::optional<std::string> own_id;
    if (auto parsed = mime::parse_message(raw); parsed) {
      // An empty id counts as absent, so that no link is made under an empty key.
      if (const auto& id = (*parsed)->message_id; id && !id->empty()) own_id = *id;
    }
    return store_delivery_status(db, account_id, account_email, *status, own_id);
  }
  return false;
}

}  // namespace kelv::core::commands::reports
