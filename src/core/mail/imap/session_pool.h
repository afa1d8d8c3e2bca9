// Signed-in sessions handed on from one piece of sync work to the next of
// the same account: a page refresh, the bodies it prefetches, the next
// folder's refresh, a pass. A session given back waits a short while for
// the next taker instead of being logged out; a taker gets a waiting one
// (checked with a NOOP) before any new sign-in. At most a few wait per
// account, so that work running side by side still shares a small, bounded
// number of connections.
#pragma once

#include <chrono>
#include <cstddef>

#include <boost/asio/awaitable.hpp>

#include "core/error.h"
#include "core/mail/imap/client.h"
#include "core/mail/imap/connect.h"

namespace kelv::core::mail::imap {

// How many sessions of one account may wait at once, and for how long.
inline constexpr std::size_t kSessionsWaitingPerAccount = 2;
inline constexpr std::chrono::seconds kSessionWaitLimit{60};

// Whether a taker may have a waiting session or needs a new sign-in: a
// check the user asked for must meet the server as it is now, not a
// session it still serves while it no longer takes connections.
enum class SessionReuse : bool { Waiting, New };

// A waiting session of the account (signed in as `target.user` with the
// same secret, no folder selected), else a new one. When a new one cannot
// be had, the account's waiting sessions are closed too: a server that
// no longer takes connections is going away, and its older sessions would
// hide that from the next takers.
boost::asio::awaitable<Result<ImapClient>> take_session(ImapTarget target, SessionCredential credential,
                                                        SessionReuse reuse = SessionReuse::Waiting);

// Hands the session on to the next taker, its folder closed with UNSELECT
// (which expunges nothing). One that failed (broken), whose server cannot
// UNSELECT, or that finds the account's places full is logged out.
boost::asio::awaitable<void> give_back_session(ImapTarget target, SessionCredential credential, ImapClient client);

// Logs out every waiting session (at the end of a test, or when an account
// goes).
boost::asio::awaitable<void> close_waiting_sessions();

}  // namespace kelv::core::mail::imap
