// Folder unread counts without the messages the list does not show as
// mail (receipts, reactions, automatic replies...), whether cached or still
// on the server only, with what the server told remembered in the cache.
// Every server step runs under a short budget on the core's clock: a slow
// server gives the counts that could be established, never a hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/hidden_unseen.h"
#include "core/records/account.h"
#include "core/records/mail.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::mailbox {

struct HiddenUnseenBudgets {
  std::chrono::milliseconds connect{10000}, verify{15000}, scan{6000}, scan_folder{5000}, logout{2000};
};

// mail::imap::subtract_hidden_unread with both counts read from the cache; a count that cannot be
// read counts as none (the cached one leaves the folders unchanged).
void adjust_folder_unread(storage::CacheDb& db, std::string_view account_id, std::vector<records::Folder>& folders);

// The cached ones among `uids` with their kind (none for ordinary mail),
// looked up on the runtime's blocking pool so that the awaiting task's
// thread goes on with other tasks while the database is busy; an empty map
// when the cache cannot be read (or the lookup's worker fails), so that
// every UID then counts as not cached.
boost::asio::awaitable<std::unordered_map<std::uint32_t, std::optional<std::string>>> cached_kinds_or_empty(
    std::shared_ptr<storage::CacheDb> db, std::string account_id, std::string folder, std::vector<std::uint32_t> uids);

using SessionOpener = std::function<boost::asio::awaitable<Result<mail::imap::ImapClient>>()>;

// Steps after the folder listing: verification and scan on one session
// opened by `open`, what was learnt stored, the counts corrected.
boost::asio::awaitable<std::vector<records::Folder>> correct_hidden_unseen(std::shared_ptr<storage::CacheDb> cache,
                                                                          records::Account account,
                                                                          std::vector<records::Folder> folders,
                                                                          SessionOpener open,
                                                                          HiddenUnseenBudgets budgets = {});

// The command: the account's folders with corrected unread counts. Cached
// folders the server no longer lists are followed first, on the listing's
// session (gone_folders.h). POP3 accounts get their local list.
boost::asio::awaitable<Result<std::vector<records::Folder>>> hidden_unseen_counts(shim::AppHandle handle,
                                                                                 std::string account_id);

}  // namespace kelv::core::commands::mailbox
