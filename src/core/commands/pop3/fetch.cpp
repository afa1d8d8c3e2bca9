// g++ 12 takes asio's coroutine frame allocator for a mismatched new and
// delete once frames are inlined (a false positive with C++20 coroutines).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/commands/pop3/fetch.h"

#include <map>
#include <set>

#include "core/collections/pop3_entries.h"
#include "core/mail/imap/detail.h"
#include "core/mail/mime/kinds.h"
#include "core/mail/pop3/errors.h"
#include "core/mail/pop3/list_row.h"
#include "core/mail/pop3/reply.h"
#include "core/mail/pop3/session.h"
#include "core/commands/reports/notice_store.h"
#include "core/net/mail_error.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/pop3_store.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::commands::pop3 {

using namespace mail;
using namespace mail::pop3;

namespace {

// The local number of a message recorded as not downloadable.
constexpr std::uint32_t kNotDownloaded = 0;
constexpr std::int64_t kDay = 86400;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string_view header_block(std::string_view raw) {
  const std::size_t crlf = raw.find("\r\n\r\n");
  if (crlf != std::string_view::npos) return raw.substr(0, crlf + 2);
  const std::size_t lf = raw.find("\n\n");
  if (lf != std::string_view::npos) return raw.substr(0, lf + 1);
  return raw;
}

// A refusal the server marks as passing: the message may come next time.
bool is_temporary_refusal(const CoreError& e) {
  return e.detail.find("[SYS/TEMP]") != std::string::npos || e.detail.find("[IN-USE]") != std::string::npos;
}

bool should_delete(const records::Pop3Options& options, const storage::KnownUidl& known, std::int64_t now) {
  if (known.uid == kNotDownloaded) return false;  // no local copy: the server keeps it
  if (!options.leaveOnServer) return true;
  if (!options.deleteAfterDays) return false;
  return now - known.fetched_at >= static_cast<std::int64_t>(*options.deleteAfterDays) * kDay;
}

// The list row of a parsed message with the kind its raw header, summary
// and detail give (replacing the row's own guess).
records::MailListItem row_with_kind(const records::MailDetail& detail, std::string_view raw) {
  auto row = list_item_from_detail(detail);
  std::optional<mime::CalendarFacts> calendar;
  if (detail.calendar) calendar = mime::CalendarFacts{detail.calendar->method, detail.calendar->comment};
  row.kind = mime::classify_stored_message(header_block(raw), row.fromAddr, row.subject, calendar,
                                           detail.reaction.has_value());
  return row;
}

}  // namespace

Result<std::uint32_t> store_fetched_message(storage::CacheDb& db, std::string_view account_id, std::string_view uidl,
                                            std::string_view raw, std::int64_t fetched_at) {
  auto detail = imap::parse_email_detail(0, storage::kPop3Folder, raw, false, false);
  if (!detail) {
    kelv::log::get("pop3")->warn("message POP3 illisible, conservé brut : {}", detail.error().text());
    return storage::pop3_message_store(db, account_id, uidl, bytes_of(raw), nullptr, nullptr, fetched_at);
  }
  const auto row = row_with_kind(*detail, raw);
  return storage::pop3_message_store(db, account_id, uidl, bytes_of(raw), &*detail, &row, fetched_at);
}

Result<std::uint32_t> store_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                          std::string_view raw, bool seen) {
  auto detail = imap::parse_email_detail(0, folder, raw, seen, false);
  if (!detail) {
    kelv::log::get("pop3")->warn("message local illisible, conservé brut : {}", detail.error().text());
    auto uid = storage::next_local_uid(db, account_id, folder);
    if (!uid) return uid;
    if (auto p = storage::local_message_put(db, account_id, folder, *uid, bytes_of(raw)); !p) return fail(p.error());
    return uid;
  }
  auto uid = storage::local_message_store(db, account_id, folder, bytes_of(raw), *detail);
  if (!uid) return uid;
  auto row = row_with_kind(*detail, raw);
  row.uid = *uid;
  row.folder = std::string(folder);
  if (auto e = storage::envelopes_upsert(db, account_id, folder, row); !e) return fail(e.error());
  return uid;
}

asio::awaitable<Result<Pop3FetchSummary>> pop3_fetch(storage::CacheDb& db, records::Account account,
                                                     imap::SessionCredential credential, Pop3FetchOptions options) {
  // The account's accepted certificate unless the caller names another:
  // an empty option must not drop the pin the user accepted.
  Pop3Target target = pop3_target_of(account);
  if (options.pinned_cert_sha256) target.pinned_cert_sha256 = options.pinned_cert_sha256;
  auto opened = co_await pop3_connect(std::move(target), credential, options.timeouts);
  if (!opened) co_return fail(std::move(opened.error()));
  co_return co_await pop3_fetch_in_session(db, std::move(account), std::move(*opened), std::move(options));
}

asio::awaitable<Result<Pop3FetchSummary>> pop3_fetch_in_session(storage::CacheDb& db, records::Account account,
                                                                Pop3Session session, Pop3FetchOptions options) {
  if (auto r = co_await pop3_command(session, "UIDL", "UIDL"); !r) co_return fail(std::move(r.error()));
  auto block = co_await session.read_multiline(kMaxListing);
  if (!block) co_return fail(std::move(block.error()));
  const auto listing = parse_uidl_listing(*block);
  block->clear();
  block->shrink_to_fit();

  auto known = storage::pop3_uidl_list(db, account.id);
  if (!known) co_return fail(std::move(known.error()));
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();

  Pop3FetchSummary summary;
  const auto fresh = collections::new_pop3_entries(listing, *known);
  summary.more = fresh.size() > kMaxRetrPerSession;
  const std::size_t todo = std::min(fresh.size(), kMaxRetrPerSession);
  for (std::size_t i = 0; i < todo; ++i) {
    const collections::Pop3Entry& e = fresh[i];
    if (known->contains(e.uidl)) continue;  // listed twice by the server
    auto retr = co_await pop3_command(session, "RETR " + std::to_string(e.number), "RETR");
    if (!retr) {
      if (net::mail_error_kind(retr.error()) != net::MailErrorKind::Refused || is_temporary_refusal(retr.error()))
        co_return fail(std::move(retr.error()));
      // The server will not deliver this one: remember it, go on.
      if (auto p = storage::pop3_uidl_put(db, account.id, e.uidl, kNotDownloaded, now); !p)
        co_return fail(std::move(p.error()));
      (*known)[e.uidl] = storage::KnownUidl{kNotDownloaded, now};
      ++summary.undownloadable;
      continue;
    }
    auto raw = co_await session.read_multiline(options.max_message);
    if (!raw) {
      if (is_message_too_large(raw.error())) {
        // Its bytes are still on the way, so the session ends here; the
        // next one skips the message and fetches the rest.
        if (auto p = storage::pop3_uidl_put(db, account.id, e.uidl, kNotDownloaded, now); !p)
          co_return fail(std::move(p.error()));
      }
      co_return fail(std::move(raw.error()));
    }
    auto uid = store_fetched_message(db, account.id, e.uidl, *raw, now);
    if (!uid) co_return fail(std::move(uid.error()));
    (*known)[e.uidl] = storage::KnownUidl{*uid, now};
    auto kinds = storage::cached_uids_with_kind(db, account.id, storage::kPop3Folder, {*uid});
    if (kinds) {
      auto it = kinds->find(*uid);
      if (it != kinds->end() && it->second) {
        ++summary.kinded;
        // Receipts and delivery reports for the account's own messages.
        if (reports::store_received_notice(db, account.id, account.email, *raw, *it->second))
          ++summary.receipts_changed;
      } else {
        ++summary.new_mail;
      }
    } else {
      ++summary.new_mail;
    }
    if (options.on_progress) options.on_progress(i + 1, todo);
  }

  std::set<std::string> deleted;
  for (const auto& e : listing) {
    auto it = known->find(e.uidl);
    if (it == known->end() || deleted.contains(e.uidl) || !should_delete(account.pop3, it->second, now)) continue;
    auto r = co_await pop3_command(session, "DELE " + std::to_string(e.number), "DELE");
    if (!r) co_return fail(std::move(r.error()));
    deleted.insert(e.uidl);
  }

  if (auto q = co_await pop3_quit(std::move(session)); !q) co_return fail(std::move(q.error()));
  summary.deleted = deleted.size();
  std::set<std::string> keep;
  collections::listed_uids_except(listing, deleted, keep);
  if (auto d = storage::pop3_uidl_delete(db, account.id, keep); !d) co_return fail(std::move(d.error()));
  co_return summary;
}

}  // namespace kelv::core::commands::pop3
