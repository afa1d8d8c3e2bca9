// Delivery status notifications per sent message and recipient: the latest
// report wins, except that a "delayed" report never replaces a final one
// ("failed", "delivered", "relayed", "expanded"), and an older final report
// never replaces a newer one. Also the link from a notice to its sent
// message, which lets the lists hide a notice once that message is cached
// (cache/row_marks.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct DeliveryReport {
  std::string recipient;
  std::string action;
  std::string status;
  std::optional<std::string> diagnostic;
  std::int64_t at = 0;
  bool operator==(const DeliveryReport&) const = default;
};

struct DeliveryReportRow {
  std::string message_id;
  DeliveryReport report;
};

// True when a row was added or changed.
Result<bool> delivery_report_upsert(CacheDb& db, std::string_view account_id, std::string_view sent_message_id,
                                    std::string_view recipient, std::string_view action, std::string_view status,
                                    const std::optional<std::string>& diagnostic, std::int64_t at);
// Oldest first.
Result<std::vector<DeliveryReportRow>> delivery_reports_list(CacheDb& db, std::string_view account_id);
Result<void> delivery_notice_link(CacheDb& db, std::string_view account_id, std::string_view notice_id,
                                  std::string_view sent_message_id);

}  // namespace kelv::core::storage
