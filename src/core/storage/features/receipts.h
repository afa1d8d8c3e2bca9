// Read receipts: the requests sent with a message, the disposition
// notifications received for it, and one summary per sent message that
// also carries its delivery reports. A receipt is kept only for a message
// that asked for one: a notification for any other Message-ID (forged or
// stray) is not stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/delivery_reports.h"

namespace kelv::core::storage {

struct ReadReceipt {
  std::string recipient;
  std::string disposition;
  std::int64_t at = 0;
  bool operator==(const ReadReceipt&) const = default;
};

struct ReceiptSummary {
  std::string messageId;
  bool requested = false;
  std::vector<std::string> recipients;
  std::vector<ReadReceipt> reads;
  std::vector<DeliveryReport> deliveries;
};

Result<void> receipts_requested_save(CacheDb& db, std::string_view account_id, std::string_view message_id,
                                     const std::vector<std::string>& recipients, std::int64_t at);
// True when the receipt was new; false for a repeat or for a message that
// asked for no receipt.
Result<bool> read_receipt_insert(CacheDb& db, std::string_view account_id, std::string_view message_id,
                                 std::string_view recipient, std::string_view disposition, std::int64_t at);
Result<std::vector<ReceiptSummary>> receipts_for_account(CacheDb& db, std::string_view account_id);

}  // namespace kelv::core::storage
