// The read-receipt scan of an account's INBOX: receipts that arrived since
// the last run are read and stored for the messages that asked for them.
// The watch session calls it with INBOX selected. It goes from the first
// UID it has not scanned (kept in the store) up to the folder's next UID,
// in windows of kScanWindow UIDs, the mark stored after each; a scan that
// stops on the way (an answer refused, past its budget, a connection lost)
// says why, and the next one takes up from the last window done.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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

inline constexpr std::uint32_t kScanWindow = 20'000;
// How long one scan may go on before it stops after its current window: a
// server that floods every window keeps the watch session busy no longer.
inline constexpr std::chrono::seconds kScanTimeBudget{20};

struct ReceiptScan {
  // A new receipt row was added (the caller then emits
  // mail:receipts_changed with the account id).
  bool changed = false;
  // Why the scan stopped before the folder's end, as the user reads it.
  std::optional<std::string> stopped;
};

// `uid_next` is the folder's UIDNEXT; 0 when unknown, the scan then asks
// for everything from its mark on ("n:*") in one window. A scan still going
// after `budget` stops once its current window is done and says so.
boost::asio::awaitable<ReceiptScan> scan_read_receipts(storage::CacheDb& db, const ScanAccount& account,
                                                       mail::imap::ImapClient& session, std::uint64_t uid_next,
                                                       std::chrono::steady_clock::duration budget = kScanTimeBudget);

}  // namespace kelv::core::commands::reports
