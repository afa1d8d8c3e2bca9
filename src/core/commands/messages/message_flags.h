// Read, flagged, answered and forwarded marks of one message. IMAP: the
// server first, then the cache; read and flagged also reach the other
// cached copies of the message (same Message-ID in other folders, or the
// same Gmail message under several labels). POP3: only the cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::messages {

enum class ReplyMark : std::uint8_t { Answered = 0, Forwarded = 1 };

// A POP3 message changed emits mail:inbox_changed; an IMAP one nothing. A
// server refusal on the message itself fails and leaves the cache alone.
boost::asio::awaitable<Result<void>> set_seen(shim::AppHandle handle, state::AppState& state, std::string account_id,
                                              std::string folder, std::uint32_t uid, bool seen);
boost::asio::awaitable<Result<void>> set_flagged(shim::AppHandle handle, state::AppState& state,
                                                 std::string account_id, std::string folder, std::uint32_t uid,
                                                 bool flagged);

// Sets \Answered or $Forwarded (never clears); no copies, no event.
boost::asio::awaitable<Result<void>> mark_answered_or_forwarded(state::AppState& state, std::string account_id,
                                                                std::string folder, std::uint32_t uid,
                                                                ReplyMark mark);

// The server flag of a cache column: "\Seen" for "seen", else "\Flagged".
std::string_view server_flag_of_column(std::string_view column);

// The message on the server then in the cache, then each copy: in the cache
// only when all copies are the same Gmail message, else on the server over
// a connection of its own and then in the cache. A copy's refusal is
// logged and skipped.
boost::asio::awaitable<Result<void>> store_flag_with_copies(storage::CacheDb& db, records::Account account,
                                                            core::mail::imap::SessionCredential credential,
                                                            std::string folder, std::uint32_t uid,
                                                            std::string column, bool value);

}  // namespace kelv::core::commands::messages
