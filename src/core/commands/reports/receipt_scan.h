// The read-receipt scan of an account's INBOX: receipts that arrived since
// the last run are read and stored for the messages that asked for them.
// The watch session calls it with INBOX selected; it never fails.
#pragma once

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/mail/imap/protocol/client.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::reports {

std::string mdn_uid_key(std::string_view account_id);

struct ScanAccount {
  std::string id;
  std::string email;
};

// True when a new receipt row was added (the caller then emits
// mail:receipts_changed with the account id).
boost::asio::awaitable<bool> scan_read_receipts(storage::CacheDb& db, const ScanAccount& account,
                                                mail::imap::ImapClient& session);

}  // namespace kelv::core::commands::reports
