/*
 * The scan narrows in stages over one IMAP session: a UID search from the stored mark, a header
 * fetch that picks out the messages classified as "dsn", a size fetch, and last the bodies, which
 * are parsed and handed to store_delivery_status. The UID mark is written at the very end. A
 * failed command returns before that, so the next run starts from the same mark and covers the
 * same messages again. Errors are logged and do not reach the caller.
 */
#include "core/commands/reports/notice_scan.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/log_targets.h"
#include "core/collections/watcher_lists.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/summary.h"
#include "core/mail/reports/delivery_status.h"
#include "core/commands/reports/notice_store.h"
#include "core/commands/reports/uid_mark.h"
#include "shim/log.h"

namespace kelv::core::commands::reports {

using namespace mail;
using namespace mail::reports;

namespace {

using namespace std::chrono_literals;
constexpr auto kCommandTimeout = 120s;
// UIDs per command for the light header and size fetches. Bodies use the smaller kReadRun, since
// each answer is collected in memory before it is parsed.
constexpr std::size_t kLookRun = 500;
constexpr std::size_t kReadRun = 20;
// The PEEK form reads headers without setting \Seen, so the scan leaves unread mail unread. The
// answer is what summary_from_fetch works from.
constexpr std::string_view kLookItems =
    "(UID FLAGS ENVELOPE BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE CONTENT-DISPOSITION REFERENCES LIST-UNSUBSCRIBE "
    "LIST-ID PRECEDENCE AUTO-SUBMITTED X-MAILER X-CAMPAIGN X-CAMPAIGNID X-MC-USER X-MAILCHIMP-CAMPAIGN X-SG-EID "
    "X-MAILGUN-TAG X-MAILIN-CAMPAIGN X-KLAVIYO X-HS-CAMPAIGN X-MARKETING X-AUTOREPLY X-AUTORESPOND IMPORTANCE "
    "PRIORITY X-PRIORITY EXPIRES)])";

}  // namespace

boost::asio::awaitable<bool> scan_delivery_notices(storage::CacheDb& db, const ScanAccount& account,
                                                   imap::ImapClient& session) {
  auto log = kelv::log::get(log_targets::kReceipts);
  const std::string key = dsn_uid_key(account.id);
  const std::uint32_t start = read_uid_mark(db, key);
  bool changed = false;

  // Commands are built before each co_await: no temporary of a class type
  // lives across a suspension (g++ 12 may destroy such one twice).
  const std::string criteria = "UID " + std::to_string(start) + ":*";
  auto searched = co_await session.uid_search(criteria, kCommandTimeout);
  if (!searched) {
    log->debug("recherche des avis de remise impossible sur {} : {}", account.email, searched.error().text());
    co_return false;
  }
  // The server answers an open range with its highest UID even when that
  // is below the start: that UID is not examined, but the mark follows it,
  // so that after the folder's UIDs began again the next notices are seen.
  std::optional<std::uint32_t> top;
  if (!searched->empty()) top = *std::max_element(searched->begin(), searched->end());
  // In ascending order for the runs.
  std::vector<std::uint32_t> uids = collections::notice_scan_uids(*searched, start);
  std::sort(uids.begin(), uids.end());
  // std::unique drops only neighbouring duplicates, so it relies on the sort just before it.
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());

  // Looking for notices among the headers.
  std::map<std::uint32_t, std::optional<std::string>> candidates;  // UID -> the notice's own Message-ID
  for (const auto& run : uid_runs(uids, kLookRun)) {
    auto r = co_await session.fetch(run, kLookItems, true, kCommandTimeout);
    if (!r) {
      log->debug("recherche des avis de remise impossible sur {} : {}", account.email, r.error().text());
      co_return false;
    }
    auto items = imap::collect_fetch_stream(std::move(*r));
    if (!items) continue;
    for (const auto& item : *items) {
      // A server may volunteer FETCH data for other messages, so items without a UID or from below
      // the start are passed over.
      if (!item.uid || *item.uid < start) continue;
      auto summary = imap::summary_from_fetch("INBOX", item);
      if (summary.kind && *summary.kind == "dsn") candidates[*item.uid] = summary.messageId;
    }
  }

  std::vector<std::uint32_t> notice_uids;
  // The map iterates in ascending UID order, so this list is sorted and its last entry is the
  // highest notice; the mark at the end depends on that.
  for (const auto& [uid, id] : candidates) notice_uids.push_back(uid);

  // Sizes decide whole or partial reading.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> sizes;
  for (const auto& run : uid_runs(notice_uids, kLookRun)) {
    auto r = co_await session.fetch(run, "(UID RFC822.SIZE)", true, kCommandTimeout);
    if (!r) {
      log->debug("avis de remise illisibles sur {} : {}", account.email, r.error().text());
      co_return false;
    }
    auto items = imap::collect_fetch_stream(std::move(*r));
    if (!items) {
      log->warn("taille des avis de remise illisible sur {} : {}", account.email, items.error().text());
      continue;
    }
    for (const auto& item : *items)
      if (item.uid && item.rfc822_size) sizes.emplace_back(*item.uid, *item.rfc822_size);
  }
  const auto [whole, partial] = split_by_recorded_size(notice_uids, sizes);

  std::size_t read = 0;
  // <0.N> asks for N bytes from offset 0, which bounds what a very large notice costs to read.
  const std::string partial_items = "(UID BODY.PEEK[]<0." + std::to_string(kWholeNoticeBytes) + ">)";
  // Both passes share the parsing below and differ only in what they fetch: pass 0 reads the
  // `whole` group complete, pass 1 the `partial` group cut to its first kWholeNoticeBytes bytes.
  for (int pass = 0; pass < 2; ++pass) {
    const std::string items_text = pass == 0 ? std::string("(UID BODY.PEEK[])") : partial_items;
    for (const auto& run : uid_runs(pass == 0 ? whole : partial, kReadRun)) {
      auto r = co_await session.fetch(run, items_text, true, kCommandTimeout);
      if (!r) {
        log->debug("avis de remise illisibles sur {} : {}", account.email, r.error().text());
        // Unlike the earlier exits this returns `changed`, because previous runs may already have
        // written rows the caller must announce.
        co_return changed;
      }
      auto items = imap::collect_fetch_stream(std::move(*r));
      if (!items) {
        log->warn("avis de remise illisibles sur {} ({}) : {}", account.email, items_text, items.error().text());
        continue;
      }
      read += items->size();
      for (const auto& item : *items) {
        const std::string* raw = item.whole_message();
        if (!raw) continue;
        auto status = parse_delivery_status(*raw);
        if (!status) continue;
        // The notice's own Message-ID comes from the header stage, looked up by UID; without one
        // the report is still stored, only unlinked.
        std::optional<std::string> notice_id;
        if (item.uid)
          if (auto it = candidates.find(*item.uid); it != candidates.end()) notice_id = it->second;
        if (store_delivery_status(db, account.id, account.email, *status, notice_id)) changed = true;
      }
    }
  }
  if (read > 0) log->debug("avis de remise sur {} : {} lu(s)", account.email, read);

  // A notice can lie above the search's highest UID if the server reported a newer message during
  // the fetches, hence the maximum. Example for a restarted folder: with a start of 51 and 7 as
  // its highest UID, the search answers 7, nothing is examined and the mark becomes 7. An empty
  // search without notices leaves the mark alone.
  if (!notice_uids.empty()) top = std::max(top.value_or(0), notice_uids.back());
  if (top) store_uid_mark(db, key, *top);
  co_return changed;
}

}  // namespace kelv::core::commands::reports
