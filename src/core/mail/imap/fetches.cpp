/*
 * Fetches messages over IMAP and turns the answers into list rows, raw bodies or one parsed
 * detail. The list and new-message fetches run on a session whose folder the caller has already
 * selected; the sequence fetch keeps its session in the caller's LazyFolderSession; the raw-body
 * and single-message fetches connect, select and log out by themselves. FETCH answers pass through
 * collect_fetch_stream before rows or bodies are built from them. Failures come back as a
 * CoreError, except in the structure pass, which goes on without what it could not read.
 */
#include "core/mail/imap/fetches.h"

#include <algorithm>
#include <unordered_map>

#include "core/log_targets.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/mail/imap/summary.h"
#include "core/net/mail_error.h"
#include "shim/log.h"

namespace kelv::core::mail::imap {

namespace {

using namespace std::chrono_literals;
constexpr auto kCommand = 60s;
constexpr auto kBodies = 120s;
constexpr auto kSelect = 30s;
// LOGOUT is sent once the answer is already in hand, so its wait is short and its result is
// discarded.
constexpr auto kLogout = 5s;

// The largest UID there is: a start above it can have no new message.
constexpr std::uint64_t kMaxUid = 0xffffffffu;

CoreError mapped(const ImapError& e) { return imap_error_text(e); }

// A whole message the client could not hold says so in a sentence of its
// own: past the framer's literal cap it never will (a message that large,
// parsed and shown, would pass the process's memory by itself); past the
// memory budget only beside the other sessions' answers, so it is worth
// asking again once they are read. Any message under the cap fits the
// budget on its own (its two copies, as framed and parsed).
CoreError whole_message_error(const ImapError& e) {
  using base::texts::CoreText;
  // The limits are in bytes and the sentences show whole mebibytes: 67108864 / 1048576 gives 64.
  constexpr std::uint64_t kMiB = 1024 * 1024;
  switch (e.limit) {
    case ImapError::Limit::Memory:
      return CoreError::imap(base::texts::coded(CoreText::Imap_message_too_large_to_read_now,
                                                ResponseBudget::process().limit() / kMiB));
    case ImapError::Limit::Literal:
      return CoreError::imap(
          base::texts::coded(CoreText::Imap_message_too_large_to_read, FramingLimits{}.max_literal / kMiB));
    case ImapError::Limit::Other: break;
  }
  // Reached only for Limit::Other, where size was not the cause.
  return mapped(e);
}

// (UID, kind) pairs of the structure pass; never fails.
boost::asio::awaitable<std::vector<std::pair<std::uint32_t, std::string>>> structure_pass(
    ImapClient& session, const std::vector<std::uint32_t>& uids) {
  auto log = log::get(log_targets::kImap);
  std::vector<std::pair<std::uint32_t, std::string>> pairs;
  if (uids.empty()) co_return pairs;
  // The UIDs are cut into sets that fit the budget left by the text around them in the command, so
  // a long list becomes several commands.
  for (const auto& set : uid_set_chunks(uids, uid_set_budget("UID FETCH ", " (UID BODYSTRUCTURE)"))) {
    // On a lost link the pairs gathered so far are still returned.
    if (session.broken()) break;
    auto part = co_await fetch_structure_kinds(session, set);
    if (part) {
      pairs.insert(pairs.end(), part->begin(), part->end());
      continue;
    }
    // A set that does not expand counts as no UIDs, which skips the retry below and only logs.
    const auto asked = expand_sequence_set(set).value_or(std::vector<std::uint32_t>{});
    // One unreadable message can spoil the answer for its whole set, so the set is asked again UID
    // by UID and only the bad ones are lost. A set of one is not retried, as that would send the
    // same command again.
    if (net::is_unreadable(part.error()) && asked.size() >= 2 && !session.broken()) {
      log->debug("structure des nouveaux messages illisible, message par message : {}", part.error().text());
      for (auto uid : asked) {
        if (session.broken()) break;
        auto one = co_await fetch_structure_kinds(session, std::to_string(uid));
        if (one) pairs.insert(pairs.end(), one->begin(), one->end());
      }
      continue;
    }
    log->debug("structure du message {} illisible : {}", set, part.error().text());
  }
  co_return pairs;
}

}  // namespace

// BODY.PEEK reads the header fields without setting \Seen, so looking for new mail marks nothing
// as read. The header's extern declaration is what gives this constant external linkage: a const
// at namespace scope is otherwise private to its source file.
const std::string_view kNewMessageAttributes =
    "(UID FLAGS ENVELOPE BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE CONTENT-DISPOSITION REFERENCES LIST-UNSUBSCRIBE "
    "LIST-ID PRECEDENCE AUTO-SUBMITTED X-MAILER X-CAMPAIGN X-CAMPAIGNID X-MC-USER X-MAILCHIMP-CAMPAIGN X-SG-EID "
    "X-MAILGUN-TAG X-MAILIN-CAMPAIGN X-KLAVIYO X-HS-CAMPAIGN X-MARKETING X-AUTOREPLY X-AUTORESPOND IMPORTANCE "
    "PRIORITY X-PRIORITY EXPIRES)])";

boost::asio::awaitable<Result<std::vector<records::MailListItem>>> fetch_list_summaries(
    ImapClient& session, std::string folder, std::vector<std::uint32_t> uids, bool with_preview) {
  if (uids.empty()) co_return std::vector<records::MailListItem>{};
  // with_preview picks the attributes here and the row builder at the end; the two choices must
  // stay in step, since the preview builder works on the items asked for with the preview
  // attributes.
  auto r = co_await session.uid_fetch(uids, with_preview ? kListAttributesPreview : kListAttributes, kCommand);
  if (!r) co_return fail(mapped(r.error()));
  auto items = collect_fetch_stream(std::move(*r));
  if (!items) co_return fail(items.error());
  co_return with_preview ? summaries_with_previews(folder, *items) : summaries_from_fetches(folder, *items);
}

boost::asio::awaitable<Result<NewMessages>> fetch_new_since(ImapClient& session, std::string folder,
                                                            std::uint64_t since) {
  // UIDs start at 1, so a start of 0 is raised to 1, and that is also the value handed back when
  // nothing is found.
  since = std::max<std::uint64_t>(since, 1);
  NewMessages out;
  out.next = since;
  // 4294967295 is still asked for; 4294967296 returns no rows, unsent, with next unchanged.
  if (since > kMaxUid) co_return out;
  auto answer = co_await session.uid_search("UID " + std::to_string(since) + ":*", kCommand);
  if (!answer) co_return fail(mapped(answer.error()));
  // With since at 42 and 40 the highest UID in the folder, the server answers "42:*" with 40,
  // because a range may be read in either direction. The filter drops it, and the call ends with
  // no rows and next still 42.
  auto uids = new_uids_from(std::move(*answer), since);
  if (uids.empty()) co_return out;
  // The next start comes from the UIDs the search found, not from the rows built below. It reaches
  // the caller only if the FETCH succeeds: an error returns no NewMessages at all, so the caller
  // keeps its old start.
  out.next = next_start_uid(uids, since);

  auto fetched = co_await session.uid_fetch(uids, kNewMessageAttributes, kCommand);
  if (!fetched) co_return fail(mapped(fetched.error()));
  auto items = collect_fetch_stream(std::move(*fetched));
  if (!items) co_return fail(items.error());
  out.rows.reserve(items->size());
  for (const auto& it : *items) out.rows.push_back(summary_from_fetch(folder, it));

  // Only a plain multipart can hide a reaction or a calendar reply in one
  // of its parts: the others are not asked again, and a kind the headers
  // already gave is never replaced.
  auto kinds = co_await structure_pass(session, multipart_uids(*items));
  if (!kinds.empty()) {
    std::unordered_map<std::uint32_t, std::string> by_uid(kinds.begin(), kinds.end());
    for (auto& row : out.rows)
      if (auto k = by_uid.find(row.uid); k != by_uid.end()) row.kind = k->second;
  }
  // A server may answer a FETCH in any order, while the rows are promised in ascending UID.
  std::stable_sort(out.rows.begin(), out.rows.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
  co_return out;
}

boost::asio::awaitable<Result<std::vector<FetchItem>>> fetch_by_sequence(LazyFolderSession& lazy, std::string set,
                                                                         std::string attributes) {
  // A session held in lazy has the folder selected, because it is stored only after SELECT
  // succeeds. If connecting or selecting fails, lazy stays empty and the next call starts again.
  // The caller must keep lazy alive until this coroutine ends, since it is held by reference.
  if (!lazy.session || lazy.session->broken()) {
    lazy.session.reset();
    // The target is not moved from, unlike in the one-shot fetches below: a later reconnection
    // needs it again.
    auto s = co_await connect_imap(lazy.target, lazy.credential);
    if (!s) co_return fail(std::move(s.error()));
    auto selected = co_await s->select(lazy.folder, kSelect);
    if (!selected) co_return fail(mapped(selected.error()));
    lazy.session.emplace(std::move(*s));
  }
  // The false marks the set as sequence numbers rather than UIDs.
  auto r = co_await lazy.session->fetch(set, attributes, false, kCommand);
  Result<std::vector<FetchItem>> items = r ? collect_fetch_stream(std::move(*r)) : fail(mapped(r.error()));
  // An answer that cannot be read drops the session just as a refused command does, so the next
  // call begins on a fresh connection.
  if (!items) lazy.session.reset();
  co_return items;
}

boost::asio::awaitable<Result<std::vector<std::string>>> fetch_raw_bodies(ImapTarget target,
                                                                          SessionCredential credential,
                                                                          std::string folder,
                                                                          std::vector<std::uint32_t> uids) {
  // Tested before connecting, so an empty request costs no login.
  if (uids.empty()) co_return std::vector<std::string>{};
  auto s = co_await connect_imap(std::move(target), credential);
  if (!s) co_return fail(std::move(s.error()));
  auto selected = co_await s->select(folder, kSelect);
  if (!selected) co_return fail(mapped(selected.error()));
  // Bodies get the longer deadline, and all of them come in one command: a failure returns none of
  // them.
  auto r = co_await s->uid_fetch(uids, "(UID BODY.PEEK[])", kBodies);
  if (!r) co_return fail(mapped(r.error()));
  auto items = collect_fetch_stream(std::move(*r));
  if (!items) co_return fail(items.error());
  (void)co_await s->logout(kLogout);
  co_return fetched_bodies(*items);
}

boost::asio::awaitable<Result<records::MailDetail>> fetch_rfc822(ImapTarget target, SessionCredential credential,
                                                                 std::string folder, std::uint32_t uid,
                                                                 ReadMark mark) {
  if (uid == 0) co_return fail(CoreError::invalid("UID 0"));
  auto s = co_await connect_imap(std::move(target), credential);
  if (!s) co_return fail(std::move(s.error()));
  auto selected = co_await s->select(folder, kSelect);
  if (!selected) co_return fail(mapped(selected.error()));
  // The array lives in the coroutine's frame, so it stays valid while the fetch is suspended.
  const std::uint32_t one[] = {uid};
  // RFC822 makes the server set \Seen as a side effect, with no separate STORE; BODY.PEEK[]
  // returns the same text without it. The folder is opened with SELECT because a read-only EXAMINE
  // would not let the mark stick.
  auto r = co_await s->uid_fetch(one, mark == ReadMark::MarkSeen ? "(UID FLAGS RFC822)" : "(UID FLAGS BODY.PEEK[])",
                                 kBodies);
  if (!r) co_return fail(whole_message_error(r.error()));
  auto items = collect_fetch_stream(std::move(*r));
  if (!items) co_return fail(items.error());
  // No answer: the server has no such message. An answer without the
  // message's text is one the server gave but that cannot be read.
  if (items->empty()) co_return fail(CoreError::not_found("message uid=" + std::to_string(uid)));
  const FetchItem& item = items->front();
  // Points into items, which must therefore outlive the parsing below.
  const std::string* body = item.whole_message();
  if (!body)
    co_return fail(CoreError::parse(base::texts::CoreText::Imap_message_without_body));
  // The flags in the answer may not yet show the mark this very fetch sets, so MarkSeen counts as
  // read: an empty flag list with MarkSeen still gives seen = true.
  const bool seen = item.has_flag("\\Seen") || mark == ReadMark::MarkSeen;
  const bool flagged = item.has_flag("\\Flagged");
  const bool mdn_sent = has_mdn_sent_flag(item);
  const auto [answered, forwarded] = answered_forwarded_flags(item);
  (void)co_await s->logout(kLogout);
  auto detail = parse_email_detail(uid, folder, *body, seen, flagged);
  if (!detail) co_return detail;
  // These three come from the server's flags and not from the message text, so they are filled in
  // after parsing.
  detail->mdnSent = mdn_sent;
  detail->meta.answered = answered;
  detail->meta.forwarded = forwarded;
  co_return detail;
}

}  // namespace kelv::core::mail::imap
