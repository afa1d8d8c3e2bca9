// Storing what the report readers found, for the inbox scans and the POP3
// store alike: only receipts from people who were asked, only delivery
// reports about the account's own messages and their recipients.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/mail/reports/delivery_status.h"
#include "core/mail/reports/mdn_reader.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::reports {

// True when a new receipt row was added. Storage failures are dropped.
bool store_read_receipt(storage::CacheDb& db, std::string_view account_id, const mail::reports::MdnReport& report);

// True when a delivery report row was written. `notice_id` (the notice's own
// Message-ID) links the notice to the sent message. Storage failures are
// dropped.
bool store_delivery_status(storage::CacheDb& db, std::string_view account_id, std::string_view account_email,
                           const mail::reports::DeliveryStatus& status, const std::optional<std::string>& notice_id);

// A message stored with the kind "receipt" or "dsn" (by the POP3 store):
// reads it and stores what it reports. True when a row changed.
bool store_local_message_extras(storage::CacheDb& db, std::string_view account_id, std::string_view account_email,
                           std::string_view raw, std::string_view kind);

}  // namespace kelv::core::commands::reports
