/*
 * Fetches summaries with previews from INBOX and copies the snippets into rows the caller already
 * has. The session comes from the slot, either borrowed or opened on first use and kept there for
 * later calls. One batch is tried for all wanted rows; if its answer is unreadable, each message
 * is asked for alone over the same slot.
 */
#include "core/mail/imap/notify_snippets.h"

#include <algorithm>
#include <unordered_map>

#include "core/log_targets.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/summary.h"
#include "core/net/mail_error.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::mail::imap {

namespace {

using namespace std::chrono_literals;
constexpr auto kCommand = 60s;

// Matches by UID, whatever the order of the answer; a row with no match or no fetched snippet
// stays as it was. The map points into `fetched`, which must not change meanwhile.
void merge_snippets(std::vector<records::MailListItem>& rows, const std::vector<records::MailListItem>& fetched) {
  std::unordered_map<std::uint32_t, const records::MailListItem*> by_uid;
  for (const auto& f : fetched) by_uid.emplace(f.uid, &f);
  for (auto& row : rows)
    if (auto it = by_uid.find(row.uid); it != by_uid.end() && it->second->snippet) row.snippet = it->second->snippet;
}

}  // namespace

boost::asio::awaitable<Result<std::vector<records::MailListItem>>> fetch_inbox_summaries(
    InboxSessionSlot& slot, std::vector<std::uint32_t> uids) {
  if (!slot.borrowed && !slot.session) {
    auto s = co_await connect_imap(slot.target, slot.credential);
    if (!s) co_return fail(std::move(s.error()));
    auto opened = co_await s->examine("INBOX", kCommand);
    if (!opened) co_return fail(imap_error_text(opened.error()));
    // Stored only once INBOX is open, so a failed attempt leaves the slot empty and the next call
    // connects afresh.
    slot.session.emplace(std::move(*s));
  }
  // Checked after connecting: a call without UIDs still opens the slot's session.
  if (uids.empty()) co_return std::vector<records::MailListItem>{};
  // The watcher's session, else the one opened above.
  ImapClient* chosen = slot.borrowed;
  if (!chosen && slot.session) chosen = &*slot.session;
  if (!chosen) co_return fail(CoreError::invalid("no INBOX session"));
  ImapClient& session = *chosen;
  auto limit = std::chrono::milliseconds(kCommand);
  if (slot.borrowed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(slot.deadline - shim::clock().now());
    // 12 s before the deadline gives 12 s, 90 s before it gives the usual 60, and a deadline
    // already past gives 0 rather than a negative limit.
    limit = std::clamp(left, std::chrono::milliseconds(0), limit);
  }
  auto r = co_await session.uid_fetch(uids, kListAttributesPreview, limit);
  if (!r) co_return fail(imap_error_text(r.error()));
  auto items = collect_fetch_stream(std::move(*r));
  if (!items) co_return fail(items.error());
  co_return summaries_from_fetches("INBOX", *items);
}

boost::asio::awaitable<void> fill_notification_snippets(InboxSessionSlot& slot,
                                                        std::vector<records::MailListItem>& rows) {
  auto log = log::get(log_targets::kNoticeSnippets);
  std::vector<std::uint32_t> wanted;
  for (const auto& row : rows)
    if (!row.seen && !row.kind && !row.snippet) wanted.push_back(row.uid);
  if (wanted.empty()) co_return;
  auto all = co_await fetch_inbox_summaries(slot, wanted);
  if (all) {
    merge_snippets(rows, *all);
    co_return;
  }
  // Asking one by one helps only when a message spoiled the shared answer; any other failure ends
  // the attempt here.
  if (!net::is_unreadable(all.error())) {
    log->debug("extraits des nouveaux messages non lus : {}", all.error().text());
    co_return;
  }
  // If 6 is the unreadable one among 5, 6 and 7, then 5 and 7 still get their snippets.
  for (auto uid : wanted) {
    std::vector<std::uint32_t> one{uid};
    auto r = co_await fetch_inbox_summaries(slot, std::move(one));
    if (r) {
      merge_snippets(rows, *r);
    } else if (net::is_unreadable(r.error())) {
      log->debug("message {} : extrait illisible, annoncé par son objet", uid);
    } else {
      log->debug("extraits des nouveaux messages non lus : {}", r.error().text());
      // Snippets merged by earlier turns stay in the rows.
      co_return;
    }
  }
}

}  // namespace kelv::core::mail::imap
