// Changing messages on the server, one UID at a time: a flag set or
// cleared, the $MDNSent question, a move, a deletion for good. A refusal
// of any command (NO or BAD) is an error, and the cache follows the server
// only after the server accepted.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/error.h"
#include "core/mail/imap/client.h"
#include "core/mail/imap/connect.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"

namespace kelv::core::mail::imap {

// UID STORE n +FLAGS (flag) or -FLAGS in the selected folder; NO or BAD is
// an error.
boost::asio::awaitable<Result<void>> store_flag_on(ImapClient& session, std::uint32_t uid, std::string flag,
                                                   bool add);

// The same on the folder, with its own session.
boost::asio::awaitable<Result<void>> store_flag(ImapTarget target, SessionCredential credential, std::string folder,
                                                std::uint32_t uid, std::string flag, bool add);

// The cached flag's name for a server flag ("\Seen" → "seen"...); empty for
// a flag the cache does not keep.
std::string cached_flag_name(std::string_view flag);

// store_flag, then the cached flag once the server accepted.
boost::asio::awaitable<Result<void>> set_message_flag(storage::CacheDb& db, std::string account_id, ImapTarget target,
                                                      SessionCredential credential, std::string folder,
                                                      std::uint32_t uid, std::string flag, bool add);

// Whether the message carries $MDNSent (any letter case); read-only.
boost::asio::awaitable<Result<bool>> server_has_mdn_sent(ImapTarget target, SessionCredential credential,
                                                         std::string folder, std::uint32_t uid);

// Moves one message of the selected folder: UID MOVE with the capability,
// else UID COPY, UID STORE +FLAGS (\Deleted), UID EXPUNGE, each only after
// the one before succeeded.
boost::asio::awaitable<Result<void>> move_uids(ImapClient& session, std::string target_folder, std::uint32_t uid,
                                               bool has_move);

// UID STORE +FLAGS (\Deleted) and UID EXPUNGE of one message of the
// selected folder, each checked.
boost::asio::awaitable<Result<void>> expunge_uid(ImapClient& session, std::uint32_t uid);

// Deletes one message for good on the server, then from the cache (a
// failure of that removal is ignored). Any server failure leaves the cache.
boost::asio::awaitable<Result<void>> delete_message(storage::CacheDb& db, std::string account_id, ImapTarget target,
                                                    SessionCredential credential, std::string folder,
                                                    std::uint32_t uid);

// The command: looks the account up; a POP3 account's message is removed
// from the local store (and mail:inbox_changed emitted), an IMAP one with
// delete_message.
boost::asio::awaitable<Result<void>> delete_emails(shim::AppHandle handle, std::string account_id,
                                                   std::string folder, std::uint32_t uid);

// The local side for POP3 accounts.
Result<void> delete_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::uint32_t uid);
Result<void> set_local_flag(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                            std::uint32_t uid, std::string_view flag, bool value);
// "INBOX" and "Envoyés" refuse (Pop3 error), so does any folder that is
// not a trash by its name; the trash deletes the message for good.
Result<void> move_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                std::uint32_t uid, std::string_view target);

}  // namespace kelv::core::mail::imap
