// Keeping the cache useful in the background: the bodies of newly listed
// messages fetched in one go, which UIDs are cached with which kind, and
// the search index rebuilt from the cached bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/mailbox/hidden_unseen.h"
#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::messages {

// One UID FETCH of every UID with BODY.PEEK[] (nothing marked read), the
// messages written in batches (a message the cache refuses is left out,
// the others are stored). Failures go to the log only; nothing is retried
// and no event is sent. The folder refresh queues the same download for
// the bodies a page lacks (sync::prefetch_bodies_in_turn).
boost::asio::awaitable<void> prefetch_bodies(records::Account account, core::mail::imap::SessionCredential credential,
                                             std::string folder, std::vector<std::uint32_t> uids,
                                             std::shared_ptr<storage::CacheDb> db);

// The lookup the unread counts outside the cache use.
using mailbox::cached_kinds_or_empty;

// Empties the full-text, vector and link tables, then indexes every cached
// body again (the vectors follow from the background indexer); the number
// of messages indexed. On the blocking pool.
boost::asio::awaitable<Result<std::int64_t>> rebuild_search_index(state::AppState& state);

}  // namespace kelv::core::commands::messages
