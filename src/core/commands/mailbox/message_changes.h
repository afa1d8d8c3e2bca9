// Changing messages of the cache together with the server: the cache
// follows the server only after the server accepted. POP3 accounts' mail
// lives only here and changes locally.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::mailbox {

// store_flag, then the cached flag once the server accepted.
boost::asio::awaitable<Result<void>> set_message_flag(storage::CacheDb& db, std::string account_id,
                                                      mail::imap::ImapTarget target,
                                                      mail::imap::SessionCredential credential, std::string folder,
                                                      std::uint32_t uid, std::string flag, bool add);

// Deletes one message for good on the server, then from the cache (a
// failure of that removal is ignored). Any server failure leaves the cache.
boost::asio::awaitable<Result<void>> delete_message(storage::CacheDb& db, std::string account_id,
                                                    mail::imap::ImapTarget target,
                                                    mail::imap::SessionCredential credential, std::string folder,
                                                    std::uint32_t uid);

// The command: looks the account up; a POP3 account's message is removed
// from the local store (and mail:inbox_changed emitted), an IMAP one with
// delete_message.
boost::asio::awaitable<Result<void>> delete_emails(shim::AppHandle handle, std::string account_id, std::string folder,
                                                   std::uint32_t uid);

// The local side for POP3 accounts.
Result<void> delete_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::uint32_t uid);
Result<void> set_local_flag(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                            std::uint32_t uid, std::string_view flag, bool value);
// "INBOX" and "Envoyés" refuse (Pop3 error), so does any folder that is
// not a trash by its name; the trash deletes the message for good.
Result<void> move_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                std::uint32_t uid, std::string_view target);

}  // namespace kelv::core::commands::mailbox
