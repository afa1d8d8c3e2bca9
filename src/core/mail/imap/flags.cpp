/*
 * Changes single messages on the server and asks whether one carries $MDNSent. The functions that
 * take a target open their own session through open_on, do their work and log out; those that take
 * a session expect the right folder to be selected already, and the first kind calls the second
 * where both exist. A move without MOVE is a copy followed by expunge_uid, the same two-step
 * removal that expunge_message uses. On an error the own session is dropped without a LOGOUT.
 */
#include "core/mail/imap/flags.h"

#include "core/mail/imap/collections.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/protocol/token.h"

namespace kelv::core::mail::imap {

namespace {

using namespace std::chrono_literals;
constexpr auto kCommand = 60s;
constexpr auto kLogout = 5s;

// Turns a protocol error into the CoreError that callers outside the protocol layer receive.
CoreError mapped(const ImapError& e) { return imap_error_text(e); }

// Connects and opens the folder, read-only with EXAMINE or writable with SELECT. The credential
// and folder are references held across suspensions, so callers await this at once while their own
// copies are alive.
boost::asio::awaitable<Result<ImapClient>> open_on(ImapTarget target, const SessionCredential& credential,
                                                    const std::string& folder, bool read_only) {
  auto s = co_await connect_imap(std::move(target), credential);
  if (!s) co_return fail(std::move(s.error()));
  // Two statements, not a conditional between two co_awaits, which g++ 12
  // miscompiles.
  ImapResult<MailboxInfo> opened;
  if (read_only) opened = co_await s->examine(folder, kCommand);
  else opened = co_await s->select(folder, kCommand);
  if (!opened) co_return fail(mapped(opened.error()));
  co_return std::move(*s);
}

}  // namespace

boost::asio::awaitable<Result<void>> store_flag(ImapTarget target, SessionCredential credential, std::string folder,
                                                std::uint32_t uid, std::string flag, bool add) {
  // Also tested in store_flag_on; testing here first avoids a connection for a UID that cannot
  // exist, as UIDs start at 1.
  if (uid == 0) co_return fail(CoreError::invalid("UID 0"));
  auto s = co_await open_on(std::move(target), credential, folder, false);
  if (!s) co_return fail(std::move(s.error()));
  auto stored = co_await store_flag_on(*s, uid, std::move(flag), add);
  if (!stored) co_return stored;
  (void)co_await s->logout(kLogout);
  co_return Result<void>{};
}

boost::asio::awaitable<Result<void>> store_flag_on(ImapClient& session, std::uint32_t uid, std::string flag,
                                                   bool add) {
  if (uid == 0) co_return fail(CoreError::invalid("UID 0"));
  // A NO or BAD is a failure: the caller changes its cached flag only when
  // the server took the change.
  auto stored = co_await session.uid_store(std::to_string(uid), add ? "+FLAGS" : "-FLAGS", "(" + flag + ")", kCommand);
  if (!stored) co_return fail(mapped(stored.error()));
  co_return Result<void>{};
}

// Letter case is ignored, as IMAP flag names are case-insensitive: "\SEEN" also gives "seen".
std::string cached_flag_name(std::string_view flag) {
  if (ascii_iequals(flag, "\\Seen")) return "seen";
  if (ascii_iequals(flag, "\\Flagged")) return "flagged";
  if (ascii_iequals(flag, "\\Answered")) return "answered";
  if (ascii_iequals(flag, "$Forwarded")) return "forwarded";
  return {};
}

boost::asio::awaitable<Result<bool>> server_has_mdn_sent(ImapTarget target, SessionCredential credential,
                                                         std::string folder, std::uint32_t uid) {
  if (uid == 0) co_return fail(CoreError::invalid("UID 0"));
  // Opened read-only, so the question cannot change the message.
  auto s = co_await open_on(std::move(target), credential, folder, true);
  if (!s) co_return fail(std::move(s.error()));
  const std::uint32_t one[] = {uid};
  auto r = co_await s->uid_fetch(one, "FLAGS", kCommand);
  if (!r) co_return fail(mapped(r.error()));
  auto items = collect_fetch_stream(std::move(*r));
  if (!items) co_return fail(items.error());
  (void)co_await s->logout(kLogout);
  for (const auto& it : *items)
    if (has_mdn_sent_flag(it)) co_return true;
  // Also the result when the server returns nothing for the UID: a missing message is not an error
  // here.
  co_return false;
}

// Needs a non-zero UID and a folder opened for writing; move_uids and expunge_message test the UID
// before calling.
boost::asio::awaitable<Result<void>> expunge_uid(ImapClient& session, std::uint32_t uid) {
  const std::string set = std::to_string(uid);
  // The mark must come first: UID EXPUNGE removes only messages that already carry \Deleted. If
  // the mark fails, nothing is expunged.
  auto stored = co_await session.uid_store(set, "+FLAGS", "(\\Deleted)", kCommand);
  if (!stored) co_return fail(mapped(stored.error()));
  // UID EXPUNGE is sent whatever the server says it offers. A server that
  // announced no UIDPLUS may refuse it: the message then stays there marked
  // deleted, hidden by every client, and a plain EXPUNGE, which would also
  // remove every other deleted message of the folder, is not sent. That
  // refusal is the server's known limit, not a failed removal.
  auto expunged = co_await session.uid_expunge(set, kCommand);
  if (!expunged) {
    const auto kind = expunged.error().kind;
    const bool refused = kind == ImapError::Kind::No || kind == ImapError::Kind::Bad;
    // A refusal is accepted only when the link still works and a known, non-empty capability list
    // lacks UIDPLUS. An empty list proves nothing, so a NO is then an error, as it is from a
    // server that does announce UIDPLUS.
    if (refused && !session.broken() && !session.capabilities().empty() && !session.has_capability("UIDPLUS"))
      co_return Result<void>{};
    // The message may still be marked \Deleted on the server when this error is returned.
    co_return fail(mapped(expunged.error()));
  }
  co_return Result<void>{};
}

boost::asio::awaitable<Result<void>> move_uids(ImapClient& session, std::string target_folder, std::uint32_t uid,
                                               bool has_move, std::function<void(const CopyUid&)> on_copied) {
  if (uid == 0) co_return fail(CoreError::invalid("UID 0"));
  const std::string set = std::to_string(uid);
  // has_move is the caller's word; the session's capabilities are not consulted here. on_copied is
  // moved into one branch or the other, never both.
  if (has_move) {
    auto moved = co_await session.move(set, target_folder, true, kCommand, std::move(on_copied));
    if (!moved) co_return fail(mapped(moved.error()));
    co_return Result<void>{};
  }
  auto copied = co_await session.copy(set, target_folder, true, kCommand, std::move(on_copied));
  // Without a confirmed copy the source is left untouched; removing it would lose the message.
  if (!copied) co_return fail(mapped(copied.error()));
  // A failure here leaves the copy in the target folder beside the source, so an error does not
  // mean that nothing was copied.
  co_return co_await expunge_uid(session, uid);
}

boost::asio::awaitable<Result<void>> expunge_message(ImapTarget target, SessionCredential credential,
                                                     std::string folder, std::uint32_t uid) {
  if (uid == 0) co_return fail(CoreError::invalid("UID 0"));
  auto s = co_await open_on(std::move(target), credential, folder, false);
  if (!s) co_return fail(std::move(s.error()));
  auto gone = co_await expunge_uid(*s, uid);
  if (!gone) co_return gone;
  (void)co_await s->logout(kLogout);
  co_return Result<void>{};
}

}  // namespace kelv::core::mail::imap
