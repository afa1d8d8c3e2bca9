// Whole messages fetched on an open folder session and written to the cache
// as they arrive, a batch per transaction (never one commit per message).
// Used by the offline download and by the folder refresh's background
// prefetch of the bodies a page lacks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/messages_batch.h"

namespace kelv::core::sync {

struct StoredBodies {
  std::size_t stored = 0;
  // The fetch failed part way (what arrived before the failure is stored).
  std::optional<CoreError> fetch_error;
  // With `WriteFailure::SkipMessage`: the messages the cache refused, and
  // the first refusal.
  std::size_t skipped = 0;
  std::optional<CoreError> write_error;
};

enum class WriteFailure {
  Stop,         // the first refused write ends the run with its error
  SkipMessage,  // a refused message is left out and the others are stored
};

// The folder is selected on `session`. A cache write failure is returned as
// the error (or, skipping, counted in `skipped`); a fetch failure is
// reported in `fetch_error` once what arrived before it is stored.
boost::asio::awaitable<Result<StoredBodies>> store_bodies_on(mail::imap::ImapClient& session, storage::CacheDb& db,
                                                             std::string account_id, std::string folder,
                                                             std::span<const std::uint32_t> uids,
                                                             storage::BatchLimits limits = {},
                                                             WriteFailure on_write_failure = WriteFailure::Stop);

// The background download of the bodies a refreshed page lacks, run now:
// one session of the account's (taken from those waiting, or a new one),
// the UIDs in the order given, peeked (nothing marked read); a message the
// cache refuses is left out and the others are stored. It ends with the
// log line "prefetched N bodies into cache for <address>/<folder>" or
// "body prefetch failed (N uids) for <address>/<folder>: <error>" (N the
// UIDs asked for); nothing is returned, retried or emitted. The database
// stays alive while it runs.
boost::asio::awaitable<void> prefetch_bodies(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                                             std::string address, mail::imap::ImapTarget target,
                                             mail::imap::SessionCredential credential, std::string folder,
                                             std::vector<std::uint32_t> uids);

// The same, in turn: the account's prefetches run one after another, so a
// refresh of many pages holds one batch of bodies and one session at a
// time however fast the pages come. A turn starts only once the account's
// page listings have been quiet for kListingQuiet (see PageListing).
// Returns at once.
void prefetch_bodies_in_turn(std::shared_ptr<storage::CacheDb> db, std::string account_id, std::string address,
                             mail::imap::ImapTarget target, mail::imap::SessionCredential credential,
                             std::string folder, std::vector<std::uint32_t> uids);

// A page of one of the account's folders being listed and stored, for the
// length of the object. The bodies the pages queue are background work:
// while pages come one after another (a list scrolled, every page of a
// folder in turn) the account's next prefetch turn waits until no listing
// has run for kListingQuiet, so that parsing and storing whole messages
// does not take the processor and the cache from the pages the user waits
// for. A turn already running goes on to its end.
inline constexpr std::chrono::milliseconds kListingQuiet{300};

class PageListing {
 public:
  explicit PageListing(std::string account_id);
  ~PageListing();
  PageListing(const PageListing&) = delete;
  PageListing& operator=(const PageListing&) = delete;

 private:
  std::string account_id_;
};

}  // namespace kelv::core::sync
