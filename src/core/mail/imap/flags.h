// Changing messages on the server, one UID at a time: a flag set or
// cleared, the $MDNSent question, a move, a deletion for good. A refusal
// of any command (NO or BAD) is an error.
#pragma once

#include <functional>

#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"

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

// Whether the message carries $MDNSent (any letter case); read-only.
boost::asio::awaitable<Result<bool>> server_has_mdn_sent(ImapTarget target, SessionCredential credential,
                                                         std::string folder, std::uint32_t uid);

// Moves one message of the selected folder: UID MOVE with the capability,
// else UID COPY, UID STORE +FLAGS (\Deleted), UID EXPUNGE, each only after
// the one before succeeded. `on_copied` hears the server's COPYUID as soon
// as it is read, when the server gave one: before the source's removal is
// asked for, and with MOVE before the command's completion, which a lost
// link may never bring.
boost::asio::awaitable<Result<void>> move_uids(ImapClient& session, std::string target_folder, std::uint32_t uid,
                                               bool has_move,
                                               std::function<void(const CopyUid&)> on_copied = {});

// UID STORE +FLAGS (\Deleted) and UID EXPUNGE of one message of the
// selected folder, each checked.
boost::asio::awaitable<Result<void>> expunge_uid(ImapClient& session, std::uint32_t uid);

// UID STORE +FLAGS (\Deleted) and UID EXPUNGE of one message of `folder`,
// with its own session.
boost::asio::awaitable<Result<void>> expunge_message(ImapTarget target, SessionCredential credential,
                                                     std::string folder, std::uint32_t uid);

}  // namespace kelv::core::mail::imap
