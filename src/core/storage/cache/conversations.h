// Conversation assignment: messages sharing a Message-ID through
// In-Reply-To or References, or a Gmail thread id, form one conversation;
// a reply that carries no reference headers joins, by its subject name,
// the latest ordinary message of that name at most four days before it.
// Each conversation is named by 16 hex digits of SHA-256 of its smallest
// key, so the name does not depend on the order messages arrived in.
//
// Assignment is incremental (the rows whose `thread_id` is NULL and the
// conversations they link to); more than 5000 waiting rows switch to a
// full rebuild of the account in batches. The columns read and written are
// those of `emails_cache`; the name index `thread_names` finds the
// conversations a waiting message links to (those carrying one of its
// keys, and by its subject name the one it joins or those whose replies it
// takes over), which are then read whole, so that a run's cost follows the
// rows waiting and the conversations they reach, not the account's size.
// That holds the stored conversations to the grouping of all the rows only
// while no link goes without its conversation being grouped again: a
// message deleted or moved has its conversation regrouped then
// (regroup_conversations). One run at a time: a run that finds another in
// progress returns 0 at once.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/conversation_keys.h"

namespace kelv::core::storage {

inline constexpr std::size_t kIncrementalLimit = 5000;
// A rebuild writes in transactions of at most this many rows and frees the
// connection between them, so that a refresh, an envelope update or a page
// of the list waits for one batch at most, never for the whole account.
inline constexpr std::size_t kRebuildBatch = 2000;

using ConversationMap = std::unordered_map<std::string, std::string>;

// Cache id to conversation id, one entry per candidate; a function of the
// candidate set alone.
ConversationMap group_conversations(const std::vector<ThreadCandidate>& candidates);

// Number of rows whose `thread_id` was written.
Result<std::uint64_t> assign_conversations(CacheDb& db, std::string_view account_id);
// The two halves of an incremental run, for a caller that holds the
// threading lock and runs them inside its own transaction: the waiting rows
// of the account (one more than kIncrementalLimit tells a rebuild is due),
// then their assignment (at most kIncrementalLimit of them).
Result<std::vector<ThreadCandidate>> waiting_candidates(Connection& c, std::string_view account_id);
Result<std::uint64_t> assign_waiting(Connection& c, std::string_view account_id, std::vector<ThreadCandidate> waiting);
// The conversations `ids` grouped again from the rows they have left and
// the conversations their subject names now link those to, inside the
// caller's transaction: run where a message is deleted or moved, which may
// have been what joined their parts. Number of rows whose `thread_id` was
// written.
Result<std::uint64_t> regroup_conversations(Connection& c, std::string_view account_id,
                                            const std::set<std::string>& ids);
// The caller holds the threading lock. The hook runs between batches, when
// the connection is free.
Result<std::uint64_t> rebuild_conversations(CacheDb& db, std::string_view account_id,
                                            const std::function<void()>& between_batches);
// Inside the caller's transaction.
Result<std::uint64_t> write_thread_ids(Connection& c, const std::vector<ThreadCandidate>& candidates,
                                       const ConversationMap& ids);

struct GmailIds {
  std::uint32_t uid = 0;
  std::uint64_t msgid = 0;
  std::uint64_t thrid = 0;
};
// Stores Gmail ids; a changed thread id hands the row back to assignment.
Result<std::uint64_t> gmail_ids_store(CacheDb& db, std::string_view account_id, std::string_view folder,
                                      const std::vector<GmailIds>& items);
// The same inside the caller's transaction.
Result<std::uint64_t> gmail_ids_write(Connection& c, std::string_view account_id, std::string_view folder,
                                      const std::vector<GmailIds>& items);

}  // namespace kelv::core::storage
