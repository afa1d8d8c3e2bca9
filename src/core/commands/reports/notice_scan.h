// The delivery-notice scan of an account's INBOX: delivery reports that
// arrived since the last run are read and stored per recipient of the sent
// message, with the link from each notice to that message. The watch
// session calls it with INBOX selected; it never fails.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/mail/imap/protocol/client.h"
#include "core/commands/reports/receipt_scan.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::reports {

// True when a delivery report row was written (the caller then emits
// mail:receipts_changed with the account id).
boost::asio::awaitable<bool> scan_delivery_notices(storage::CacheDb& db, const ScanAccount& account,
                                                   mail::imap::ImapClient& session);

}  // namespace kelv::core::commands::reports
