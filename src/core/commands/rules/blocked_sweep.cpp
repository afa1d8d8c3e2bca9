/*
 * Searches the selected inbox, fetches the envelopes of the newest messages, picks the rows whose
 * sender is blocked and moves them to the spam folder. The cache is changed last, and only for the
 * UIDs reported as moved.
 */
#include "core/commands/rules/blocked_sweep.h"

#include <algorithm>
#include <chrono>

#include "core/log_targets.h"
#include "core/commands/rules/blocked_senders.h"
#include "core/mail/imap/archive.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/summary.h"
#include "core/storage/cache/message_reads.h"
#include "shim/log.h"

namespace kelv::core::commands::rules {

namespace {
using namespace std::chrono_literals;
constexpr auto kCommand = 60s;
}  // namespace

using namespace mail::imap;

// The account and the list are taken by value, so they live in the coroutine across its
// suspensions; the session and the database are references and must outlive it.
boost::asio::awaitable<std::size_t> sweep_blocked_senders(ImapClient& session, storage::CacheDb& db,
                                                          records::Account account,
                                                          std::vector<std::string> blocked) {
  auto log = log::get(log_targets::kImap);
  if (blocked.empty()) co_return 0;
  // Looked up before anything is asked of the server: with no known spam folder there is nowhere
  // to move mail.
  auto spam = spam_folder_name(db, account.id);
  if (!spam) co_return 0;
  auto all = co_await session.uid_search("ALL", kCommand);
  if (!all) {
    log->warn("expéditeurs bloqués : recherche impossible : {}", imap_error_text(all.error()).text());
    co_return 0;
  }
  // A server may list search results in any order; sorted, the latest arrivals come last, as UIDs
  // grow.
  std::sort(all->begin(), all->end());
  auto newest = newest_uids(*all, kSweepNewest);
  if (newest.empty()) co_return 0;
  auto fetched = co_await session.uid_fetch(newest, kNewMessageAttributes, kCommand);
  // A refused fetch and an unreadable stream end in one Result, so a single check handles both.
  Result<std::vector<FetchItem>> items =
      fetched ? collect_fetch_stream(std::move(*fetched)) : fail(imap_error_text(fetched.error()));
  if (!items) {
    log->warn("expéditeurs bloqués : enveloppes illisibles : {}", items.error().text());
    co_return 0;
  }
  auto rows = summaries_from_fetches("INBOX", *items);
  std::vector<std::uint32_t> uids;
  for (const auto& row : select_blocked(rows, blocked)) uids.push_back(row.uid);
  auto moved = co_await move_blocked_uids(session, uids, *spam);
  // A message that was not moved keeps its cached row. A failed delete is ignored and the message
  // still counts.
  for (auto uid : moved) (void)storage::messages_delete(db, account.id, "INBOX", uid);
  co_return moved.size();
}

}  // namespace kelv::core::commands::rules
