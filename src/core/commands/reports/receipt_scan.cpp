/*
 * The scan walks the inbox in UID windows from the stored mark up to uid_next. In each window it
 * gathers candidates from the Content-Type headers and from a server search, reads their bodies
 * and stores the receipts that parse. The mark moves after every completed window, so an
 * interrupted scan resumes at the window it had reached. It ends at uid_next, on a failed window
 * or when the time budget is spent; the last two fill `stopped` and keep the changes made so far.
 */
#include "core/commands/reports/receipt_scan.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <set>
#include <string>

#include "core/log_targets.h"
#include "core/collections/watcher_lists.h"
#include "core/mail/imap/collections.h"
#include "core/mail/reports/delivery_status.h"
#include "core/mail/reports/mdn_reader.h"
#include "core/commands/reports/notice_store.h"
#include "core/commands/reports/uid_mark.h"
#include "base/text/neighbour_helpers.h"
#include "base/texts/coded_text.h"
#include "shim/log.h"

namespace kelv::core::commands::reports {

using namespace mail;
using namespace mail::reports;

namespace {

using namespace std::chrono_literals;
constexpr auto kCommandTimeout = 120s;

// Both a failed command and an unreadable answer become an empty list. Callers that must tell a
// failed command apart test the result before passing it in.
std::vector<imap::FetchItem> items_or_none(imap::ImapResult<std::vector<imap::FetchOutcome>> r) {
  if (!r) return {};
  auto items = imap::collect_fetch_stream(std::move(*r));
  return items ? std::move(*items) : std::vector<imap::FetchItem>{};
}

}  // namespace

std::string mdn_uid_key(std::string_view account_id) { return "mdn_uid:" + std::string(account_id); }

namespace {

struct Window {
  bool changed = false;
  std::optional<std::uint32_t> highest;  // the highest UID met
};

// One window of the scan, the UIDs of `range` from `start` on.
boost::asio::awaitable<std::expected<Window, std::string>> scan_window(storage::CacheDb& db,
                                                                        const ScanAccount& account,
                                                                        imap::ImapClient& session,
                                                                        const std::string& range,
                                                                        std::uint32_t start) {
  auto log = kelv::log::get(log_targets::kReceipts);
  Window out;
  // Commands are built before each co_await: no temporary of a class type
  // lives across a suspension (g++ 12 may destroy such one twice).
  auto headers =
      co_await session.fetch(range, "(UID BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE)])", true, kCommandTimeout);
  if (!headers) co_return std::unexpected(imap::imap_error_text(headers.error()).text());
  std::set<std::uint32_t> candidates;
  for (const auto& item : items_or_none(std::move(headers))) {
    if (!item.uid || *item.uid < start) continue;  // the last message answering an open range
    out.highest = std::max(out.highest.value_or(0), *item.uid);
    if (const auto* h = item.header_section(); h && base::text::is_disposition_notification(*h)) candidates.insert(*item.uid);
  }
  // A second source of candidates beside the local header check; the set merges the two. If the
  // search fails, the header matches still stand and the window goes on.
  const std::string criteria = "UID " + range + " HEADER Content-Type \"disposition-notification\"";
  auto found = co_await session.uid_search(criteria, kCommandTimeout);
  if (found)
    for (auto uid : collections::receipt_scan_uids(*found, start)) candidates.insert(uid);

  if (!candidates.empty()) {
    const std::vector<std::uint32_t> uids(candidates.begin(), candidates.end());
    // With the list's own size as the limit everything fits into one run, so front() holds all
    // candidates. The check for an empty set above is what makes front() valid.
    const std::string set = uid_runs(uids, uids.size()).front();
    auto bodies = co_await session.fetch(set, "(UID BODY.PEEK[])", true, kCommandTimeout);
    // Failing the window here keeps the mark where it was, so these candidates are looked at again
    // next time.
    if (!bodies) co_return std::unexpected(imap::imap_error_text(bodies.error()).text());
    const auto items = items_or_none(std::move(bodies));
    for (const auto& item : items) {
      const auto* raw = item.whole_message();
      if (!raw) continue;
      if (auto report = parse_mdn_report(*raw); report && store_read_receipt(db, account.id, *report)) out.changed = true;
    }
    log->debug("accusés de lecture sur {} : {} lu(s)", account.email, items.size());
    // A std::set is ordered, so rbegin() is the highest candidate; the search may have found one
    // that the header answer did not list.
    out.highest = std::max(out.highest.value_or(0), *candidates.rbegin());
  }
  co_return out;
}

}  // namespace

// A uid_next of 0 means the end is not known: the scan then makes a single pass over the open
// range "from:*". Otherwise it goes window by window.
boost::asio::awaitable<ReceiptScan> scan_read_receipts(storage::CacheDb& db, const ScanAccount& account,
                                                       imap::ImapClient& session, std::uint64_t uid_next,
                                                       std::chrono::steady_clock::duration budget) {
  auto log = kelv::log::get(log_targets::kReceipts);
  const auto started = std::chrono::steady_clock::now();
  const std::string key = mdn_uid_key(account.id);
  ReceiptScan out;
  std::uint32_t from = read_uid_mark(db, key);
  // No UID at or above uid_next has been assigned yet, so there is nothing to scan. This also
  // guarantees from <= uid_next - 1 for the range below.
  if (uid_next != 0 && from >= uid_next) co_return out;
  for (;;) {
    const bool open = uid_next == 0;
    // Computed in 64 bits so that adding the window cannot wrap near the top of the 32-bit UID
    // range. If the window were 1000, a scan from 1 with uid_next 2501 would cover 1:1000,
    // 1001:2000 and 2001:2500, and then stop because 2500 + 1 reaches uid_next.
    const std::uint64_t to = open ? 0 : std::min<std::uint64_t>(std::uint64_t{from} + kScanWindow - 1, uid_next - 1);
    const std::string range = std::to_string(from) + ":" + (open ? std::string("*") : std::to_string(to));
    auto window = co_await scan_window(db, account, session, range, from);
    if (!window) {
      log->warn("recherche des accusés arrêtée sur {} à l'UID {} : {}", account.email, from, window.error());
      // Moved out only after the log line above has used the text.
      out.stopped = std::move(window.error());
      co_return out;
    }
    out.changed = out.changed || window->changed;
    // Everything up to the window's end is scanned, whether or not a
    // message stands at its last UID.
    const std::optional<std::uint32_t> top = open ? window->highest : std::optional(static_cast<std::uint32_t>(to));
    // An open range has no known end, so its mark follows the highest UID met, and an empty answer
    // leaves the mark unchanged.
    if (top) store_uid_mark(db, key, *top);
    if (open || to + 1 >= uid_next) break;
    from = static_cast<std::uint32_t>(to + 1);
    // Tested between windows, after the check for the end: at least one window runs whatever the
    // budget, a window in progress is not cut short, and a scan that has just finished is not
    // reported as stopped. `from` already names the first UID not yet scanned, which the message
    // shows.
    if (std::chrono::steady_clock::now() - started >= budget) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(budget).count();
      out.stopped = base::texts::coded(base::texts::CoreText::CommandsReports_receipt_scan_past_time_budget,
                                       std::to_string(seconds), std::to_string(from))
                        .render();
      log->warn("recherche des accusés arrêtée sur {} à l'UID {} : durée permise dépassée", account.email, from);
      co_return out;
    }
  }
  co_return out;
}

}  // namespace kelv::core::commands::reports
