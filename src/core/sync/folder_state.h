// Keeping a cached folder true to the server between downloads: the
// folder's UIDVALIDITY compared with the one its rows were stored under
// (another value means the UIDs now name other messages: the rows are
// dropped as a whole and the folder is fetched as new), and the flags other
// clients changed, followed on each pass: with CONDSTORE only the changes
// since the folder's remembered HIGHESTMODSEQ (and, with QRESYNC, the UIDs
// expunged meanwhile), else a FLAGS sweep of the cached UIDs in chunks.
// Where the pass could not learn the expunges that way, the caller compares
// the folder's UIDs (UID SEARCH ALL) with the cache.
#pragma once

#include <chrono>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/message.h"
#include "core/mail/imap/protocol/client.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::sync {

// UIDs per FLAGS command of a sweep.
inline constexpr std::size_t kFlagSweepChunk = 5000;

// Drops the folder's rows when `validity` differs from the stored one (a
// folder never stored, or a server giving none, drops nothing), then, with
// `remember`, stores `validity` (callers that prove a listing complete
// against the stored value remember it only after that proof). True when
// rows were dropped.
Result<bool> folder_validity_check(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                                   std::optional<std::uint32_t> validity, bool remember);

// The cached rows among `uids` (messages the server no longer has) deleted
// with their search rows, kDropChunk to a transaction; how many there were.
// UIDs the cache does not hold cost nothing.
inline constexpr std::size_t kDropChunk = 500;
Result<std::uint64_t> drop_cached_among(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                                        std::span<const std::uint32_t> uids);

// Summaries read from the server (ENVELOPE) carry the Message-ID in angle
// brackets; a whole message's store writes it bare. The summaries are
// written in that same form, so that a row read both ways keeps its
// Message-ID and, with it, its conversation.
void message_ids_as_stored(std::vector<records::MailListItem>& rows);

struct FlagPass {
  std::uint64_t changed = 0;  // rows whose flags changed
  std::uint64_t vanished = 0;  // rows dropped on a VANISHED answer
  bool by_modseq = false;      // CHANGEDSINCE was used instead of a sweep
  // Every message expunged since the remembered mod-sequence is known (and
  // its row dropped): QRESYNC reported them, or the mod-sequence has not
  // moved, which a QRESYNC server makes it do on every expunge. False after
  // a sweep or a CHANGEDSINCE without VANISHED: those only tell flags.
  bool expunges_followed = false;
};

// The flags of the folder selected on `client` (as `info` describes it)
// written to its cached rows. `qresync`: QRESYNC is enabled on the session.
boost::asio::awaitable<Result<FlagPass>> follow_server_flags(mail::imap::ImapClient& client, storage::CacheDb& db,
                                                             const std::string& account_id,
                                                             const std::string& folder,
                                                             const mail::imap::MailboxInfo& info, bool qresync,
                                                             std::chrono::milliseconds limit = std::chrono::seconds(120));

}  // namespace kelv::core::sync
