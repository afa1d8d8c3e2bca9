// One fetch of a POP3 mailbox into the account's local "INBOX": the UIDL
// listing against the ids already stored, at most 200 new messages per
// session (the highest message numbers first), each parsed and stored with
// its UIDL in one transaction on the session's own store thread as soon as
// it is read, and committed before the next RETR goes out (its full-text
// row follows with those of the next ones, see kSearchRowsPerCommit, and
// its kind lookup runs while the next one comes; nothing else but the
// listing, the known ids and the message in hand is held for the
// session), then every stored message made durable with one sync of the
// log (the stores commit without syncing it, storage::Pop3Commit), then
// DELE as the account's options say, QUIT, and only after a successful QUIT
// the UIDL rows of messages no longer on the server are forgotten (DELE
// takes effect at QUIT).
//
// A message the server refuses to deliver (RETR -ERR that is not marked
// temporary) or one over 64 MiB is recorded as not downloadable under the
// local number 0: it is not asked for again, never deleted from the server
// (there is no local copy), and the messages after it still arrive. The
// oversized one ends its session (its bytes cannot be skipped safely); the
// next session goes on without it.
//
// The commands go one at a time, each after the reply to the one before,
// and none but UIDL, RETR, DELE and QUIT is sent (no CAPA).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/pop3/connect.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::pop3 {

inline constexpr std::size_t kMaxRetrPerSession = 200;
// The full-text rows of the messages stored are written together, this
// many at a time at most (fewer when their texts pass 8 MiB), and before
// the session ends or fails: every commit of the full-text table adds a
// segment to its index, which holds at most 2000 until the indexer merges
// them once no mail has arrived for a while, so a commit per message would
// make a download of a few thousand messages fail.
inline constexpr std::size_t kSearchRowsPerCommit = 100;

struct Pop3SyncStats {
  std::uint64_t new_messages = 0;      // stored now, no message kind
  std::uint64_t special_messages = 0;  // stored now with a kind (reaction, calendar reply, receipt, ...)
  std::uint64_t deleted_messages = 0;  // deleted from the server by this session
  bool more_waiting = false;           // more than 200 were waiting: another session is needed
  std::uint64_t undownloadable = 0;    // recorded now as not downloadable (undownloadable_text)
  std::uint64_t receipts_changed = 0;  // receipts and delivery reports stored from kinded mail
  bool operator==(const Pop3SyncStats&) const = default;
};

struct Pop3FetchOptions {
  mail::pop3::Pop3ConnectTimeouts timeouts;
  // The certificate accepted for the server; the account's own pin unless set.
  std::optional<std::string> pinned_cert_sha256;
  std::size_t max_message = 64 * 1024 * 1024;
  // Called for each message once it is committed, in order, before the
  // next RETR is sent: (its place among this session's new messages,
  // counted from 1; to do).
  std::function<void(std::size_t, std::size_t)> on_progress;
};

// The caller holds the account's lock (pop3_account_lock).
boost::asio::awaitable<Result<Pop3SyncStats>> pop3_sync(storage::CacheDb& db, records::Account account,
                                                            mail::imap::SessionCredential credential,
                                                            Pop3FetchOptions options = {});
// The same steps in a session already opened and signed in; it ends with
// QUIT (or is dropped on failure).
boost::asio::awaitable<Result<Pop3SyncStats>> pop3_fetch_in_session(storage::CacheDb& db, records::Account account,
                                                                       mail::pop3::Pop3Session session,
                                                                       Pop3FetchOptions options = {});

// Stores a message kept only here (the local copy of a sent message) in
// `folder` under a new local number: raw bytes, cached detail, list row
// with its kind. A message that does not parse keeps its raw bytes only.
Result<std::uint32_t> store_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                          std::string_view raw, bool seen);

// Stores one fetched message of `account_id` under a new local number with
// its UIDL: raw bytes, cached detail, list row with its kind, full-text row.
// A message that does not parse keeps its raw bytes only. Returns the number.
Result<std::uint32_t> store_fetched_message(storage::CacheDb& db, std::string_view account_id, std::string_view uidl,
                                            std::string_view raw, std::int64_t fetched_at);

}  // namespace kelv::core::commands::pop3
