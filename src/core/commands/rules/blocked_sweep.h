// The sweep that moves blocked senders' mail from the inbox to the spam
// folder, in a session its caller opened. It never fails: a refusal or an
// unreadable answer gives a smaller count, with a log line.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "core/mail/imap/protocol/client.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::rules {

inline constexpr std::size_t kSweepNewest = 500;

// The newest 500 inbox messages whose sender is blocked go to the spam
// folder and leave the cache; the number moved. The inbox must be selected.
boost::asio::awaitable<std::size_t> sweep_blocked_senders(core::mail::imap::ImapClient& session, storage::CacheDb& db,
                                                          records::Account account,
                                                          std::vector<std::string> blocked);

}  // namespace kelv::core::commands::rules
