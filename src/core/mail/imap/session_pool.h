// Signed-in sessions handed on from one piece of sync work to the next of
// the same account: a page refresh, the bodies it prefetches, the next
// folder's refresh, a pass. A session given back waits a short while for
// the next taker instead of being logged out; a taker gets a waiting one
// (checked with a NOOP) before any new sign-in. At most a few wait per
// account, so that work running side by side still shares a small, bounded
// number of connections. A session may wait with its folder still
// selected: the next taker of that folder skips the SELECT (a large folder
// takes the server a good part of a second to open), and any other taker
// gets it with the folder closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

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

// The folder a session has selected, as far as its holder must know it to
// address messages by sequence number: the message count, kept current
// from the server's EXISTS and EXPUNGE answers, and the UIDVALIDITY the
// SELECT reported. What else the SELECT said (UIDNEXT, UNSEEN, flags,
// mod-sequences) is not carried: a holder that needs it selects anew.
struct SelectedFolder {
  std::string name;
  std::uint32_t exists = 0;
  std::optional<std::uint32_t> uid_validity;
  // The client's count of unsolicited answers lost to its sink's bound when
  // the count above was last brought up to date: any lost since, and the
  // count can no longer be trusted.
  std::size_t dropped = 0;
};

// The folder as a SELECT of `client` just reported it. The unsolicited
// answers the client still holds came before it (about whatever was
// selected then): they are dropped, so that only later ones count.
SelectedFolder selected_folder(std::string name, const MailboxInfo& info, ImapClient& client);

// Brings `folder` up to date with the unsolicited answers the server gave
// since (oldest first): EXISTS sets the count, each EXPUNGE lowers it. False
// when they leave it unknown: a VANISHED (counted in UIDs, not numbers), a
// different UIDVALIDITY, or answers lost to the sink's bound.
bool follow_selected(SelectedFolder& folder, const std::deque<Untagged>& answers, std::size_t dropped_now);

// How the taker names the folder's messages. By sequence number it needs
// the session's count current before its first command; by UID it needs
// only the same folder (the same UIDVALIDITY): the answers it gets carry
// the server's changes, and a later taker by number has them asked for.
enum class FolderAddressing { BySequence, ByUid };

// Who checks that a session still holding the folder open holds the same
// folder (one deleted and made again under its name need not be told to
// the sessions that have it open). The pool, by a STATUS of the folder; or
// the taker, which sends its own STATUS of the folder (UIDVALIDITY and
// MESSAGES among its items) before anything relies on `selected`, and
// drops the selection when the two differ: the pool's would be a second
// round trip for the same answer.
enum class FolderCheck { ByPool, ByTaker };

// A session for work in `folder`: a waiting one that still has it selected
// when there is one (by sequence number, its NOOP brings the count up to
// date; `selected` then says what the folder holds and no SELECT is
// needed), else a session as take_session gives it, with `selected` empty:
// the taker selects.
struct FolderSession {
  ImapClient client;
  std::optional<SelectedFolder> selected;
};
boost::asio::awaitable<Result<FolderSession>> take_session_for(ImapTarget target, SessionCredential credential,
                                                               std::string folder,
                                                               SessionReuse reuse = SessionReuse::Waiting,
                                                               FolderAddressing addressing = FolderAddressing::BySequence,
                                                               FolderCheck check = FolderCheck::ByPool);

// Hands the session on to the next taker, its folder closed with UNSELECT
// (which expunges nothing). One that failed (broken), whose server cannot
// UNSELECT, or that finds the account's places full is logged out. With
// `keep` (the folder the session has selected, as its holder last knew
// it), the folder stays selected for a taker of the same folder; the
// answers that came since bring it up to date first.
boost::asio::awaitable<void> give_back_session(ImapTarget target, SessionCredential credential, ImapClient client,
                                               std::optional<SelectedFolder> keep = std::nullopt);

// Logs out every waiting session (at the end of a test, or when an account
// goes).
boost::asio::awaitable<void> close_waiting_sessions();

}  // namespace kelv::core::mail::imap
