#include "core/commands/reports/receipt_scan.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/log_targets.h"
#include "core/collections/watcher_lists.h"
#include "core/mail/imap/collections.h"
#include "core/mail/reports/delivery_status.h"
#include "core/mail/reports/mdn_reader.h"
#include "core/commands/reports/notice_store.h"
#include "core/commands/reports/uid_mark.h"
#include "core/mail/text/neighbour_helpers.h"
#include "shim/log.h"

namespace kelv::core::commands::reports {

using namespace mail;
using namespace mail::reports;

namespace {

using namespace std::chrono_literals;
constexpr auto kCommandTimeout = 120s;

std::vector<imap::FetchItem> items_or_none(imap::ImapResult<std::vector<imap::FetchOutcome>> r) {
  if (!r) return {};
  auto items = imap::collect_fetch_stream(std::move(*r));
  return items ? std::move(*items) : std::vector<imap::FetchItem>{};
}

}  // namespace

std::string mdn_uid_key(std::string_view account_id) { return "mdn_uid:" + std::string(account_id); }

boost::asio::awaitable<bool> scan_read_receipts(storage::CacheDb& db, const ScanAccount& account,
                                                imap::ImapClient& session) {
  auto log = kelv::log::get(log_targets::kReceipts);
  const std::string key = mdn_uid_key(account.id);
  const std::uint32_t start = read_uid_mark(db, key);

  // Commands are built before each co_await: no temporary of a class type
  // lives across a suspension (g++ 12 may destroy such one twice).
  const std::string open_range = std::to_string(start) + ":*";
  auto headers = co_await session.fetch(open_range, "(UID BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE)])", true,
                                        kCommandTimeout);
  if (!headers) {
    log->debug("recherche des accusés impossible sur {} : {}", account.email, headers.error().text());
    co_return false;
  }
  std::set<std::uint32_t> candidates;
  std::optional<std::uint32_t> highest;
  for (const auto& item : items_or_none(std::move(headers))) {
    if (!item.uid || *item.uid < start) continue;  // the last message answering an open range
    highest = std::max(highest.value_or(0), *item.uid);
    if (const auto* h = item.header_section(); h && text::is_disposition_notification(*h)) candidates.insert(*item.uid);
  }
  const std::string criteria = "UID " + open_range + " HEADER Content-Type \"disposition-notification\"";
  auto found = co_await session.uid_search(criteria, kCommandTimeout);
  if (found)
    for (auto uid : collections::receipt_scan_uids(*found, start)) candidates.insert(uid);

  bool changed = false;
  if (!candidates.empty()) {
    const std::vector<std::uint32_t> uids(candidates.begin(), candidates.end());
    const std::string set = uid_runs(uids, uids.size()).front();
    auto bodies = co_await session.fetch(set, "(UID BODY.PEEK[])", true, kCommandTimeout);
    if (!bodies) {
      log->debug("accusés illisibles sur {} : {}", account.email, bodies.error().text());
      co_return false;
    }
    const auto items = items_or_none(std::move(bodies));
    for (const auto& item : items) {
      const auto* raw = item.whole_message();
      if (!raw) continue;
      if (auto report = parse_mdn_report(*raw); report && store_read_receipt(db, account.id, *report)) changed = true;
    }
    log->debug("accusés de lecture sur {} : {} lu(s)", account.email, items.size());
  }
  std::optional<std::uint32_t> top = highest;
  if (!candidates.empty()) top = std::max(top.value_or(0), *candidates.rbegin());
  if (top) store_uid_mark(db, key, *top);
  co_return changed;
}

}  // namespace kelv::core::commands::reports
