// The account's archive folder: found among the listed ones, or created
// once and remembered (a failed creation is tried again a day later). Works
// in a session its caller opened and never fails: a refusal or an
// unreadable answer gives no folder, with a log line.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/imap/archive.h"
#include "core/mail/imap/protocol/client.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::mailbox {

// The setting that holds the time of the account's last refused creation.
std::string archive_failure_key(std::string_view account_id);
// The cached folder of role archive, else the remembered name; store
// failures read as none.
std::optional<std::string> archive_folder_get(storage::CacheDb& db, std::string_view account_id);
// Stores the name and, with `mark`, gives that folder the archive role in
// the cached folder list; store failures are ignored.
void archive_folder_remember(storage::CacheDb& db, std::string_view account_id, std::string_view name, bool mark);

// A creation is tried again only a day after the last refused one, unless
// `force`.
boost::asio::awaitable<std::optional<std::string>> ensure_archive_folder(mail::imap::ImapClient& session,
                                                                         storage::CacheDb& db, records::Account account,
                                                                         bool force);

}  // namespace kelv::core::commands::mailbox
