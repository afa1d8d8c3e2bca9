#include "core/commands/pop3/fetch.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/mail/pop3/entries.h"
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
#include "core/storage/db/accounts.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"
#include "shim/serial_thread.h"

namespace kelv::core::commands::pop3 {

using namespace mail;
using namespace mail::pop3;

namespace {

// The local number of a message recorded as not downloadable.
constexpr std::uint32_t kNotDownloaded = 0;
constexpr std::int64_t kDay = 86400;
// The texts of the full-text rows kept back at most (see kSearchRowsPerCommit).
constexpr std::size_t kSearchRowsBytes = 8u << 20;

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
  const std::string detail = e.detail();
  return detail.find("[SYS/TEMP]") != std::string::npos || detail.find("[IN-USE]") != std::string::npos;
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

// A fetched message parsed for its store: the detail and list row of a
// message that parses, the raw bytes alone otherwise.
struct FetchedMessage {
  FetchedMessage(std::string id, std::string bytes) : uidl(std::move(id)), raw(std::move(bytes)) {
    auto parsed = imap::parse_email_detail(0, storage::kPop3Folder, raw, false, false);
    if (parsed) {
      detail = std::move(*parsed);
      row = row_with_kind(*detail, raw);
    } else {
      kelv::log::get("pop3")->warn("message POP3 illisible, conservé brut : {}", parsed.error().text());
    }
    incoming = {uidl, bytes_of(raw), detail ? &*detail : nullptr, row ? &*row : nullptr};
  }
  FetchedMessage(const FetchedMessage&) = delete;
  FetchedMessage& operator=(const FetchedMessage&) = delete;

  std::string uidl, raw;
  std::optional<records::MailDetail> detail;
  std::optional<records::MailListItem> row;
  storage::Pop3Incoming incoming;
};

// What the commit of one fetched message gave: its local number and the
// full-text rows it leaves to be written with others; the message itself
// rides along for the work that follows its commit.
struct CommitJob {
  std::string uidl;
  Result<std::uint32_t> uid = 0u;
  std::vector<storage::Pop3SearchRow> search_rows;
  std::unique_ptr<FetchedMessage> message;
};

// What the work after a message's commit found: whether its cached row has
// a kind and whether its receipt or report changed a stored one, and how
// the full-text rows handed to it were written.
struct AfterJob {
  bool kinded = false;
  bool receipt_changed = false;
  Result<void> rows_written;
};

// Parses one message as it came and stores it: its number, raw bytes,
// cached rows and UIDL row in one relaxed commit (made durable before any
// DELE, see pop3_fetch_in_session). Its full-text row is added to
// `search_rows`, written with others (kSearchRowsPerCommit).
Result<std::uint32_t> commit_downloaded(storage::CacheDb& db, const records::Account& account,
                                        const FetchedMessage& m, std::int64_t now,
                                        std::vector<storage::Pop3SearchRow>& search_rows) {
  auto uids = storage::pop3_messages_store(db, account.id, std::span(&m.incoming, 1), now, &search_rows,
                                           storage::Pop3Commit::Relaxed);
  if (!uids) return fail(uids.error());
  return uids->front();
}

// What follows a message's commit and nothing waits for: the kind lookup
// (whose failure counts it as ordinary mail) and, for a receipt or a
// delivery report, what it reports.
AfterJob after_commit(storage::CacheDb& db, const records::Account& account, const FetchedMessage& m,
                      std::uint32_t uid) {
  AfterJob after;
  // A row stored without a kind keeps none (the store only ever clears
  // one), and a message kept raw has no row: ordinary mail either way,
  // known without reading the row back.
  if (!m.row || !m.row->kind) return after;
  auto kinds = storage::cached_uids_with_kind(db, account.id, storage::kPop3Folder, {uid});
  if (!kinds) return after;
  auto it = kinds->find(uid);
  if (it == kinds->end()) return after;
  const auto& kind = it->second;
  if (!kind) return after;
  after.kinded = true;
  after.receipt_changed = reports::store_local_message_extras(db, account.id, account.email, m.raw, *kind);
  return after;
}

}  // namespace

Result<std::uint32_t> store_fetched_message(storage::CacheDb& db, std::string_view account_id, std::string_view uidl,
                                            std::string_view raw, std::int64_t fetched_at) {
  const FetchedMessage m{std::string(uidl), std::string(raw)};
  auto uid = storage::pop3_messages_store(db, account_id, std::span(&m.incoming, 1), fetched_at);
  if (!uid) return fail(uid.error());
  return uid->front();
}

Result<std::uint32_t> store_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                          std::string_view raw, bool seen) {
  auto detail = imap::parse_email_detail(0, folder, raw, seen, false);
  if (!detail) {
    kelv::log::get("pop3")->warn("message POP3 illisible, conservé brut : {}", detail.error().text());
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
  // A receipt or a delivery report kept here is recorded like a fetched
  // one; the records only ever concern the account's own sent messages.
  if (row.kind) {
    std::string email;
    if (auto account = storage::account_get(db, account_id)) email = account->email;
    (void)reports::store_local_message_extras(db, account_id, email, raw, *row.kind);
  }
  return uid;
}

asio::awaitable<Result<Pop3SyncStats>> pop3_sync(storage::CacheDb& db, records::Account account,
                                                     imap::SessionCredential credential, Pop3FetchOptions options) {
  // The account's accepted certificate unless the caller names another:
  // an empty option must not drop the pin the user accepted.
  Pop3Target target = pop3_target_of(account);
  if (options.pinned_cert_sha256) target.pinned_cert_sha256 = options.pinned_cert_sha256;
  auto opened = co_await pop3_connect(std::move(target), credential, options.timeouts);
  if (!opened) co_return fail(std::move(opened.error()));
  // Straight to the listing: the session uses no command beyond those the
  // fetch needs (no CAPA).
  co_return co_await pop3_fetch_in_session(db, std::move(account), std::move(*opened), std::move(options));
}

asio::awaitable<Result<Pop3SyncStats>> pop3_fetch_in_session(storage::CacheDb& db, records::Account account,
                                                                Pop3Session session, Pop3FetchOptions options) {
  if (auto r = co_await pop3_command(session, "UIDL", "UIDL"); !r) co_return fail(std::move(r.error()));
  auto block = co_await session.pop3_read_multiline(kMaxListing);
  if (!block) co_return fail(std::move(block.error()));
  const auto listing = parse_uidl_listing(*block);
  block->clear();
  block->shrink_to_fit();

  auto known = storage::pop3_uidl_list(db, account.id);
  if (!known) co_return fail(std::move(known.error()));
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();

  Pop3SyncStats summary;
  const auto fresh = new_pop3_entries(listing, *known);
  summary.more_waiting = fresh.size() > kMaxRetrPerSession;
  const std::size_t todo = std::min(fresh.size(), kMaxRetrPerSession);
  // The entries asked for, in listing order: an id the server lists twice
  // is asked for once.
  std::vector<std::size_t> wanted;
  {
    std::set<std::string_view> asked;
    for (std::size_t i = 0; i < todo; ++i)
      if (!known->contains(fresh[i].get().uidl) && asked.insert(fresh[i].get().uidl).second) wanted.push_back(i);
  }
  // The full-text rows of the messages stored and not written yet. Should
  // the program stop before they are, the start-up catch-up of the index
  // writes them.
  std::vector<storage::Pop3SearchRow> search_rows;
  std::size_t search_bytes = 0;
  auto write_search_rows = [&]() -> Result<void> {
    auto w = storage::pop3_search_rows_store(db, search_rows);
    search_rows.clear();
    search_bytes = 0;
    return w;
  };
  // One command at a time: each RETR waits for the reply to the one before
  // it, and for the commit of the message before it. A message is handed
  // as it comes to the session's own store thread, which parses it and
  // commits it; the next RETR goes out once that commit is done. What
  // follows the commit and nothing waits for (the kind lookup, a receipt's
  // record, a batch of full-text rows) is queued on the same thread behind
  // it, and runs while the next message comes; its outcome is taken in
  // before the next message's. A failure ends the session at once: what
  // was stored stays recorded and is not fetched again, and nothing is
  // deleted (no QUIT). The thread starts with the session's first message
  // (a poll that finds nothing new starts none).
  std::optional<shim::SerialThread> store_thread;
  std::optional<shim::JoinHandle<AfterJob>> after;
  // Takes in what the work after the last commit found.
  auto after_in_turn = [&]() -> asio::awaitable<Result<void>> {
    if (!after) co_return Result<void>{};
    auto job = std::move(*after);
    after.reset();
    const std::uint64_t job_id = job.id();
    auto done = co_await job.join();
    if (!done) co_return fail(task_error(job_id, done.error()));
    if (done->kinded) ++summary.special_messages;
    else ++summary.new_messages;
    if (done->receipt_changed) ++summary.receipts_changed;
    if (!done->rows_written) co_return fail(std::move(done->rows_written.error()));
    co_return Result<void>{};
  };
  // Ends the session with `error`, once the work after the last commit is
  // over and the rows kept back are written.
  auto give_up = [&](CoreError error) -> asio::awaitable<Result<Pop3SyncStats>> {
    (void)co_await after_in_turn();
    if (auto w = write_search_rows(); !w)
      kelv::log::get("pop3")->warn("index de recherche des messages POP3 non écrit : {}", w.error().text());
    co_return fail(std::move(error));
  };
  for (const std::size_t i : wanted) {
    const Pop3Entry& e = fresh[i];
    auto retr = co_await pop3_command(session, "RETR " + std::to_string(e.number), "RETR");
    Result<std::string> raw = fail(CoreError::message(""));
    if (retr) raw = co_await session.pop3_read_multiline(options.max_message);
    if (!retr) {
      if (net::mail_error_kind(retr.error()) != net::MailErrorKind::Refused || is_temporary_refusal(retr.error()))
        co_return co_await give_up(std::move(retr.error()));
      // The server will not deliver this one: remember it, go on.
      if (auto a = co_await after_in_turn(); !a) co_return co_await give_up(std::move(a.error()));
      if (auto p = storage::pop3_uidl_put(db, account.id, e.uidl, kNotDownloaded, now); !p)
        co_return co_await give_up(std::move(p.error()));
      (*known)[e.uidl] = storage::KnownUidl{kNotDownloaded, now};
      ++summary.undownloadable;
      continue;
    }
    if (!raw) {
      if (is_message_too_large(raw.error())) {
        // Its bytes are still on the way, so the session ends here; the
        // next one skips the message and fetches the rest.
        if (auto a = co_await after_in_turn(); !a) co_return co_await give_up(std::move(a.error()));
        if (auto p = storage::pop3_uidl_put(db, account.id, e.uidl, kNotDownloaded, now); !p)
          co_return co_await give_up(std::move(p.error()));
      }
      co_return co_await give_up(std::move(raw.error()));
    }
    // The job owns what it stores; the store and the account outlive it
    // (every way out of this function waits for the thread's work first).
    if (!store_thread) store_thread.emplace("kelv-pop3");
    auto committing = store_thread->run([&db, &account, uidl = e.uidl, bytes = std::move(*raw), now]() mutable {
      CommitJob job;
      job.uidl = uidl;
      job.message = std::make_unique<FetchedMessage>(std::move(uidl), std::move(bytes));
      job.uid = commit_downloaded(db, account, *job.message, now, job.search_rows);
      return job;
    });
    const std::uint64_t commit_id = committing.id();
    auto committed = co_await committing.join();
    // The work after the commit before ran ahead of this commit.
    if (auto a = co_await after_in_turn(); !a) co_return co_await give_up(std::move(a.error()));
    if (!committed) co_return co_await give_up(task_error(commit_id, committed.error()));
    if (!committed->uid) co_return co_await give_up(std::move(committed->uid.error()));
    const std::uint32_t uid = *committed->uid;
    (*known)[committed->uidl] = storage::KnownUidl{uid, now};
    for (auto& row : committed->search_rows) {
      search_bytes += row.text.subject.size() + row.text.body.size() + row.text.people.size();
      search_rows.push_back(std::move(row));
    }
    // The rows in hand after the session's last message go in the commit
    // that makes the session durable, whose one sync of the log is
    // cheaper than the copy of the whole log into the file it would
    // otherwise take.
    std::vector<storage::Pop3SearchRow> batch;
    const bool last = i == wanted.back();
    if (!last && (search_rows.size() >= kSearchRowsPerCommit || search_bytes >= kSearchRowsBytes)) {
      batch = std::move(search_rows);
      search_rows.clear();
      search_bytes = 0;
    }
    after = store_thread->run(
        [&db, &account, m = std::move(committed->message), uid, batch = std::move(batch)]() -> AfterJob {
          AfterJob job = after_commit(db, account, *m, uid);
          if (!batch.empty()) job.rows_written = storage::pop3_search_rows_store(db, batch);
          return job;
        });
    if (options.on_progress) options.on_progress(i + 1, todo);
  }
  if (auto a = co_await after_in_turn(); !a) co_return co_await give_up(std::move(a.error()));

  // The messages were stored in relaxed commits, which a power cut could
  // take back together with their UIDL rows (they would then be fetched
  // again). Mail leaves the server only at QUIT after DELE, so every
  // stored message, of this session and of the ones before, is made
  // durable here, before the first DELE and the QUIT: the rows kept back
  // are written in a commit that syncs the log, or, with none written,
  // the log is copied back into the file. Should that fail, the session
  // is dropped and nothing is deleted.
  auto synced = storage::pop3_search_rows_store_synced(db, search_rows);
  search_rows.clear();
  if (!synced) co_return fail(std::move(synced.error()));
  if (!*synced)
    if (auto d = storage::pop3_stores_sync(db); !d) co_return fail(std::move(d.error()));

  // DELE takes effect at QUIT only: a failure drops the session, and with
  // it every DELE sent before.
  std::vector<const Pop3Entry*> doomed;
  {
    std::set<std::string_view> seen;
    for (const auto& e : listing) {
      auto it = known->find(e.uidl);
      if (it == known->end()) continue;
      if (!should_delete(account.pop3, it->second, now) || !seen.insert(e.uidl).second) continue;
      doomed.push_back(&e);
    }
  }
  std::set<std::string> deleted;
  for (const Pop3Entry* e : doomed) {
    if (auto r = co_await pop3_command(session, "DELE " + std::to_string(e->number), "DELE"); !r)
      co_return fail(std::move(r.error()));
    deleted.insert(e->uidl);
  }

  if (auto q = co_await pop3_quit(std::move(session)); !q) co_return fail(std::move(q.error()));
  summary.deleted_messages = deleted.size();
  // The UIDL rows of messages deleted now or no longer listed are
  // forgotten. `known` holds every row of the account (those read at the
  // start and those this session wrote), so they are found there rather
  // than read again.
  // Looked up by hash, without copies of the ids: the listing holds the
  // whole mailbox, every session.
  std::unordered_set<std::string_view> kept;
  kept.reserve(listing.size());
  for (const auto& e : listing)
    if (!deleted.contains(e.uidl)) kept.insert(e.uidl);
  std::vector<std::string_view> gone;
  for (const auto& [uidl, _] : *known)
    if (!kept.contains(uidl)) gone.push_back(uidl);
  if (auto d = storage::pop3_uidl_forget(db, account.id, gone); !d) co_return fail(std::move(d.error()));
  co_return summary;
}

}  // namespace kelv::core::commands::pop3
