#include "core/sync/offline_download.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <set>
#include <span>
#include <tuple>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/log_targets.h"
#include "core/collections/watcher_lists.h"
#include "core/mail/imap/collections.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/protocol/gmail_ids.h"
#include "core/mail/mime/drafts.h"
#include "core/net/mail_error.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "core/state/offline_registry.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/search/search_merge.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/settings.h"
#include "core/storage/cache/messages_batch.h"
#include "core/sync/body_store.h"
#include "core/commands/mailbox/folder_rows.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/folder_state.h"
#include "core/sync/memory_trim.h"
#include "core/sync/offline_session.h"
#include "core/sync/offline_writes.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/serial_thread.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;

constexpr auto kCommand = 120s;

struct Progress {
  const shim::AppHandle& handle;
  const std::string& account_id;
  std::string folder;
  std::size_t index = 0, count = 0;

  void emit(std::string_view phase, std::uint64_t done, std::uint64_t total) const {
    records::emit_record(handle, "mail:download",
                         records::DownloadProgress{account_id, std::string(phase), folder, index, count, done, total,
                                                   std::nullopt});
  }
};

void emit_final(const shim::AppHandle& handle, const std::string& account_id, std::string_view phase,
                const std::optional<std::string>& error) {
  records::emit_record(handle, "mail:download", records::download_final(account_id, std::string(phase), error));
}

// The row of a message whose summary cannot be read even on its own: its
// UID, size and flags, under a subject that says so. Stored, it is not
// asked for again on the next pass.
records::MailListItem unreadable_row(const std::string& folder, std::uint32_t uid, const mail::imap::FetchItem& it) {
  records::MailListItem row;
  row.uid = uid;
  row.folder = folder;
  row.subject = std::string(lang::text(lang::CoreText::Sync_unreadable_message));
  row.seen = it.has_flag("\\Seen");
  row.flagged = it.has_flag("\\Flagged");
  std::tie(row.answered, row.forwarded) = mail::imap::answered_forwarded_flags(it);
  return row;
}

// The summaries of a chunk that failed as a whole, message by message.
asio::awaitable<Result<std::vector<records::MailListItem>>> summaries_one_by_one(PassSession& fs,
                                                                                   const std::string& folder,
                                                                                   const std::vector<std::uint32_t>& chunk,
                                                                                   std::uint64_t& skipped) {
  auto log = log::get(log_targets::kOffline);
  std::vector<records::MailListItem> rows;
  // One message that breaks the session is skipped; sessions broken by
  // message after message, with nothing read of any, are a server that
  // cannot serve the folder now: going on would sign in again for each of
  // its messages, for hours in a large folder.
  constexpr int kLostInARow = 3;
  int lost_in_a_row = 0;
  for (auto uid : chunk) {
    auto session = co_await fs.usable_or_reopened();
    if (!session) co_return fail(std::move(session.error()));
    const std::vector<std::uint32_t> single{uid};
    auto one = co_await mail::imap::fetch_list_summaries(**session, folder, single, false);
    if (one) {
      lost_in_a_row = 0;
      rows.insert(rows.end(), one->begin(), one->end());
      continue;
    }
    auto again = co_await fs.usable_or_reopened();
    if (!again) co_return fail(std::move(again.error()));
    auto bare = co_await (*again)->uid_fetch(single, "(UID FLAGS RFC822.SIZE)", kCommand);
    auto items = bare ? mail::imap::collect_fetch_stream(std::move(*bare)) : fail(CoreError::imap(bare.error().text()));
    const mail::imap::FetchItem* front = items && !items->empty() ? &items->front() : nullptr;
    if (front && front->uid) {
      lost_in_a_row = 0;
      log->warn("boîte complète : message UID {} de {} illisible, gardé comme tel ({})", uid, folder,
                one.error().text());
      rows.push_back(unreadable_row(folder, *front->uid, *front));
    } else {
      log->warn("boîte complète : message UID {} de {} ignoré ({})", uid, folder, one.error().text());
      ++skipped;
      if (fs.usable()) lost_in_a_row = 0;
      else if (++lost_in_a_row >= kLostInARow) co_return fail(std::move(one.error()));
    }
  }
  co_return rows;
}

// The sizes of `uids` (1000 per command) into `sizes`.
asio::awaitable<Result<void>> query_sizes(ImapClient& session, const std::vector<std::uint32_t>& uids,
                                          std::map<std::uint32_t, std::uint64_t>& sizes) {
  for (std::size_t at = 0; at < uids.size(); at += kSizeQueryChunk) {
    std::vector<std::uint32_t> run(uids.begin() + at, uids.begin() + std::min(uids.size(), at + kSizeQueryChunk));
    auto r = co_await session.uid_fetch(run, "(UID RFC822.SIZE)", kCommand);
    if (!r) co_return fail(mail::imap::imap_error_text(r.error()));
    auto items = mail::imap::collect_fetch_stream(std::move(*r));
    if (!items) co_return fail(std::move(items.error()));
    for (const auto& it : *items)
      if (it.uid && it.rfc822_size) sizes[*it.uid] = *it.rfc822_size;
  }
  co_return Result<void>{};
}

// The bodies of one batch fetched on `session`, then queued on `writer`,
// what arrived before a failure of the fetch included. The failed fetch, if
// any (a write that failed is the error). The batch stays within
// kBodyBatchCount messages and kBodyBatchBytes, so it is held whole until
// its fetch ends: a fetch cut short still hands over what came before.
asio::awaitable<Result<std::optional<CoreError>>> fetch_bodies_into(BatchWriter& writer, ImapClient& session,
                                                                    const std::string& folder,
                                                                    std::span<const std::uint32_t> uids,
                                                                    const std::map<std::uint32_t, std::uint64_t>& sizes) {
  WholeBatch bodies;
  std::uint64_t bytes = 0;
  auto fetched = co_await mail::imap::fetch_full_bodies_on(
      session, folder, uids,
      [&](records::MailDetail&& d) -> Result<void> {
        if (auto it = sizes.find(d.uid); it != sizes.end()) bytes += it->second;
        bodies.details.push_back(std::move(d));
        return {};
      },
      kCommand);
  if (auto w = co_await writer.write(std::move(bodies), bytes); !w) co_return fail(std::move(w.error()));
  if (!fetched) co_return std::optional<CoreError>(std::move(fetched.error()));
  co_return std::optional<CoreError>{};
}

// What the folders of a pass share; the pass runs on one session, from
// folder to folder (a sign-in per folder, as a new session for each would
// be, gets an address locked out by servers that count sign-ins).
struct PassShared {
  PassShared(storage::CacheDb& d, records::Account a, mail::imap::ImapTarget t, mail::imap::SessionCredential c,
             std::shared_ptr<std::atomic<bool>> stop, shim::AppHandle h)
      : db(d), account(std::move(a)), target(std::move(t)), credential(std::move(c)), cancel(std::move(stop)),
        handle(std::move(h)) {}

  storage::CacheDb& db;
  records::Account account;
  mail::imap::ImapTarget target;
  mail::imap::SessionCredential credential;
  std::shared_ptr<std::atomic<bool>> cancel;
  shim::AppHandle handle;
  std::vector<records::Folder> folders;
  // Cached folders the listing no longer names: name → stored UIDVALIDITY.
  std::map<std::string, std::uint64_t> gone;
  // Every write of the pass, whichever session fetched it, one at a time.
  shim::SerialThread writes{"kelv-ecriture"};
  // What follows the writes (conversations, full-text merge); used on
  // `writes` alone.
  WriterState after_writes;
  std::size_t next = 0;  // the next folder no session has taken
  std::uint64_t skipped = 0;
  std::uint64_t missing = 0;  // messages of the server left without a body
  bool cancelled = false;
  std::optional<CoreError> failed;

  // A cancel is seen between two batches.
  bool stopping() const { return failed || cancelled || cancel->load(); }
};

enum class FolderEnd { Done, Stopped };

// A batch the server did not deliver is asked again after these pauses
// (doubled from round to round), then counted as missing.
constexpr std::size_t kRetryRounds = 3;

// A batch cut because the server fell silent for the whole time limit is
// not asked again in the same pass: a server that stalls on a message
// mostly stalls on it again, and each try would cost the pass another full
// limit. It counts as missing, and the next pass asks for it.
bool cut_for_silence(const CoreError& error) {
  return net::mail_error_kind(error) == net::MailErrorKind::Timeout;
}
constexpr auto kRetryPause = 500ms;
constexpr auto kStopCheck = 100ms;

// Waits `pause`, looking at the cancel flag on the way; false when the
// pass stops meanwhile.
asio::awaitable<bool> pause_unless_stopping(PassShared& pass, std::chrono::milliseconds pause) {
  for (auto waited = 0ms; waited < pause; waited += kStopCheck) {
    if (pass.stopping()) co_return false;
    co_await shim::clock().sleep_for(std::min(kStopCheck, pause - waited));
  }
  co_return !pass.stopping();
}

// Whether more of the account's rows wait for their conversation than an
// incremental assignment takes (read from the conversation index alone).
Result<bool> waiting_over_incremental_limit(storage::CacheDb& db, const std::string& account_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached("SELECT count(*) FROM (SELECT 1 FROM emails_cache WHERE account_id = ?1 "
                                             "AND thread_id IS NULL LIMIT ?2)"));
  KELV_TRY(st.bind_all(account_id, static_cast<std::int64_t>(storage::kIncrementalLimit + 1)));
  KELV_TRY_ASSIGN(const bool row, st.step());
  return row && st.int64_or(0, 0) > static_cast<std::int64_t>(storage::kIncrementalLimit);
}

// One folder of the pass: what its steps share, from the SELECT to the
// count of what it lacks.
struct FolderRun {
  FolderRun(PassSession& session, PassShared& shared, std::size_t fi)
      : fs(session), pass(shared), folder(shared.folders[fi]),
        progress{shared.handle, shared.account.id, folder.displayName, fi, shared.folders.size()},
        writer(shared.writes, shared.db, shared.after_writes, shared.account.id, folder.name) {}

  PassSession& fs;
  PassShared& pass;
  const records::Folder& folder;
  Progress progress;
  // The folder's writes go on behind the next fetch; the last one ends
  // before a step reads what is stored.
  BatchWriter writer;
  std::uint32_t validity = 0;         // the UIDVALIDITY the SELECT gave
  std::uint32_t cached_validity = 0;  // the one stored before it
  std::vector<std::uint32_t> server_uids;  // newest first
  std::vector<std::uint32_t> bodies;       // those without their body, newest first
  std::map<std::uint32_t, std::uint64_t> sizes;
  // The batches the server did not deliver, asked again once the others
  // are stored (a dropped link or a garbled answer is often gone a moment
  // later).
  std::vector<std::vector<std::uint32_t>> undelivered;
};

// What is queued is written before the folder ends, however it ends: a
// session that cannot be opened again keeps the bodies fetched before.
asio::awaitable<Result<FolderEnd>> stopped(FolderRun& run) {
  if (auto w = co_await run.writer.wait(); !w) co_return fail(std::move(w.error()));
  co_return FolderEnd::Stopped;
}

asio::awaitable<Result<FolderEnd>> unreachable(FolderRun& run, CoreError error) {
  (void)co_await run.writer.wait();
  co_return fail(std::move(error));
}

// 1. The SELECT; false when the folder ends there. A refused folder still
// has its two steps, with nothing to fetch: one deleted since the listing
// ends with its rows, one that is still listed is given up for this pass
// only.
asio::awaitable<Result<bool>> open_folder(FolderRun& run) {
  auto log = log::get(log_targets::kOffline);
  const auto& folder = run.folder;
  auto o = co_await run.fs.select(folder.name);
  if (o) co_return true;
  if (!run.fs.refused) co_return fail(std::move(o.error()));
  run.progress.emit("previews", 0, 0);
  run.progress.emit("bodies", 0, 0);
  if (!co_await run.fs.still_listed(folder.name)) {
    auto dropped = commands::mailbox::folder_rows_drop(run.pass.db, run.pass.account.id, folder.name);
    if (!dropped) co_return fail(std::move(dropped.error()));
    log->info("boîte complète : dossier {} supprimé sur le serveur, {} message(s) retirés du cache",
              folder.displayName, *dropped);
  } else {
    log->warn("boîte complète : dossier {} non ouvert, ignoré ({})", folder.displayName, o.error().text());
    ++run.pass.skipped;
    run.pass.missing += folder.total;
  }
  co_return false;
}

// 2. A cached folder the listing no longer names whose UIDVALIDITY alone
// matches this empty one moves here (renamed); rows of another
// UIDVALIDITY are dropped; the flags other clients changed are followed.
asio::awaitable<Result<void>> follow_server_state(FolderRun& run) {
  auto log = log::get(log_targets::kOffline);
  const auto& folder = run.folder;
  auto& db = run.pass.db;
  const auto& account = run.pass.account;
  auto& gone = run.pass.gone;
  auto& fs = run.fs;
  const std::uint32_t validity = run.validity = fs.info.uid_validity.value_or(0);
  if (!gone.empty() && validity != 0) {
    std::vector<std::string> same;
    for (const auto& [name, v] : gone)
      if (v == validity) same.push_back(name);
    auto here = storage::cached_uids(db, account.id, folder.name);
    if (same.size() == 1 && here && here->empty()) {
      auto moved = commands::mailbox::folder_rows_rename(db, account.id, same.front(), folder.name);
      if (moved) log->info("boîte complète : dossier {} renommé en {} ({} message(s) gardés)", same.front(),
                           folder.name, *moved);
      else log->warn("boîte complète : lignes de {} non reprises : {}", same.front(), moved.error().text());
      gone.erase(same.front());
    }
  }
  const auto validity_key = folder_uidvalidity_key(account.id, folder.name);
  run.cached_validity = static_cast<std::uint32_t>(commands::mailbox::folder_number_get(db, validity_key));
  if (auto v = folder_validity_check(db, account.id, folder.name, fs.info.uid_validity, true); !v)
    co_return fail(std::move(v.error()));
  if (auto flags = co_await follow_server_flags(fs.current(), db, account.id, folder.name, fs.info, fs.qresync); !flags) {
    log->warn("boîte complète : drapeaux de {} non suivis ({})", folder.displayName, flags.error().text());
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
  }
  co_return Result<void>{};
}

// 3. The server's UIDs, newest first, and the stale copies dropped: only a
// listing proven complete compares the whole folder; an empty or partial
// answer deletes nothing below its smallest UID.
asio::awaitable<Result<void>> list_server_uids(FolderRun& run) {
  auto& db = run.pass.db;
  const auto& account = run.pass.account;
  auto& fs = run.fs;
  auto searched = co_await fs.current().uid_search("ALL", kCommand);
  if (!searched) co_return fail(mail::imap::imap_error_text(searched.error()));
  auto& server_uids = run.server_uids;
  server_uids = std::move(*searched);
  std::sort(server_uids.begin(), server_uids.end(), std::greater<>());
  server_uids.erase(std::unique(server_uids.begin(), server_uids.end()), server_uids.end());
  storage::CompleteListing proof{run.cached_validity, run.validity, run.validity, fs.info.exists};
  auto stale = storage::cached_uids_missing(db, account.id, run.folder.name, server_uids, proof);
  if (!stale) co_return fail(std::move(stale.error()));
  for (auto uid : *stale)
    if (auto d = storage::messages_delete(db, account.id, run.folder.name, uid); !d) co_return fail(std::move(d.error()));
  co_return Result<void>{};
}

// 4. The previews: the summaries not cached yet, newest first, in chunks
// of 200 (each with the start of its first part as preview text). A chunk
// refused is asked again without the preview text, then message by
// message.
asio::awaitable<Result<FolderEnd>> fetch_previews(FolderRun& run) {
  auto log = log::get(log_targets::kOffline);
  const auto& folder = run.folder;
  auto& db = run.pass.db;
  const auto& account = run.pass.account;
  auto& fs = run.fs;
  auto& writer = run.writer;
  auto cached = storage::cached_uids(db, account.id, folder.name);
  if (!cached) co_return fail(std::move(cached.error()));
  const std::vector<std::uint32_t> missing = collections::uids_to_download(run.server_uids, *cached);
  cached = {};
  run.progress.emit("previews", 0, missing.size());
  std::uint64_t done = 0;
  for (std::size_t at = 0; at < missing.size(); at += kPreviewChunk) {
    if (run.pass.stopping()) co_return co_await stopped(run);
    const std::vector<std::uint32_t> chunk(missing.begin() + at,
                                           missing.begin() + std::min(missing.size(), at + kPreviewChunk));
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    auto rows = co_await mail::imap::fetch_list_summaries(fs.current(), folder.name, chunk, true);
    if (!rows) {
      // Asked again on a new session, without the preview text.
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
      rows = co_await mail::imap::fetch_list_summaries(fs.current(), folder.name, chunk, false);
      if (!rows) {
        // Still refused: message by message, so that one message the
        // server cannot describe does not keep the other 199 of its chunk
        // out of the cache on every run.
        log->warn("boîte complète : lot de {} aperçus illisible dans {} ({}), message par message", chunk.size(),
                  folder.displayName, rows.error().text());
        rows = co_await summaries_one_by_one(fs, folder.name, chunk, run.pass.skipped);
        if (!rows) co_return fail(std::move(rows.error()));
      }
    }
    message_ids_as_stored(*rows);
    // (Named before the co_await: g++ 12 mishandles temporaries inside a
    // co_await expression.)
    WholeBatch summaries{std::move(*rows), {}};
    if (auto w = co_await writer.write(std::move(summaries), 0); !w) co_return fail(std::move(w.error()));
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    auto ids = co_await mail::imap::fetch_gmail_ids(fs.current(), chunk);
    if (ids && !ids->empty()) {
      // They go onto the chunk's rows: those are written first.
      if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
      if (auto st = storage::gmail_ids_store(db, account.id, folder.name, stored_gmail_ids(*ids)); !st)
        co_return fail(std::move(st.error()));
    } else if (!ids) {
      log->warn("boîte complète : identifiants Gmail non relevés dans {} ({})", folder.displayName, ids.error().text());
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    }
    done += chunk.size();
    run.progress.emit("previews", done, missing.size());
  }
  if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
  co_return FolderEnd::Done;
}

// 5. The conversations of a large folder, while its rows are summaries.
// When more rows wait than an incremental run takes, they get their
// conversation now: a row's conversation columns come after its body
// columns, so once the bodies are stored the rebuild reads each row
// through its whole body and writes the body again with each new
// conversation (at 100,000 messages the assignment after the bodies took
// 8.5 s, most of it reading, decrypting and encrypting those pages). The
// bodies keep the conversation their summary was given. Fewer wait for the
// pass's end: an incremental run reads the conversations its rows touch
// whole, and run at the end of every small folder it would read most of
// the account each time.
void assign_large_folder_conversations(FolderRun& run) {
  auto log = log::get(log_targets::kOffline);
  auto& db = run.pass.db;
  const auto& account = run.pass.account;
  if (auto waiting = waiting_over_incremental_limit(db, account.id); !waiting) {
    log->warn("boîte complète : fils de discussion de {} non comptés : {}", run.folder.displayName,
              waiting.error().text());
  } else if (*waiting && state::begin_offline_write()) {
    auto assigned = storage::assign_conversations(db, account.id);
    state::end_offline_write();
    if (!assigned)
      log->warn("boîte complète : fils de discussion de {} non calculés : {}", run.folder.displayName,
                assigned.error().text());
  }
  release_freed_memory();
}

// 6. The sizes of the bodies not cached yet (those whose summary was just
// stored included), 1000 UIDs per command, for the batches' limits.
asio::awaitable<Result<void>> query_body_sizes(FolderRun& run) {
  auto with_body = storage::cached_body_uids(run.pass.db, run.pass.account.id, run.folder.name);
  if (!with_body) co_return fail(std::move(with_body.error()));
  for (auto uid : run.server_uids)
    if (!with_body->contains(uid)) run.bodies.push_back(uid);
  with_body = {};
  if (!run.fs.usable())
    if (auto o = co_await run.fs.reopen(); !o) co_return fail(std::move(o.error()));
  if (auto q = co_await query_sizes(run.fs.current(), run.bodies, run.sizes); !q) co_return fail(std::move(q.error()));
  co_return Result<void>{};
}

// 7. The bodies, newest first, in batches of at most 50 messages and
// 15 MiB. They come over the same session: the pass signs in once. A batch
// the server cannot deliver is skipped, kept for the retry rounds, and the
// next one starts on a fresh connection; the progress counts each batch
// once, when it is first tried.
asio::awaitable<Result<FolderEnd>> fetch_bodies(FolderRun& run) {
  auto log = log::get(log_targets::kOffline);
  auto& fs = run.fs;
  const std::uint64_t body_total = run.bodies.size();
  std::uint64_t done = 0;
  run.progress.emit("bodies", done, body_total);
  for (const auto& batch : mail::mime::uid_batches(run.bodies, run.sizes, kBodyBatchCount, kBodyBatchBytes)) {
    if (run.pass.stopping()) co_return co_await stopped(run);
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) {
        CoreError error = std::move(o.error());
        co_return co_await unreachable(run, std::move(error));
      }
    auto fetch_error = co_await fetch_bodies_into(run.writer, fs.current(), run.folder.name, batch, run.sizes);
    if (!fetch_error) co_return fail(std::move(fetch_error.error()));
    if (const std::optional<CoreError>& failed = *fetch_error) {
      log->warn("boîte complète : lot de {} corps ignoré dans {} ({})", batch.size(), run.folder.displayName,
                failed->text());
      ++run.pass.skipped;
      fs.client.reset();
      if (!cut_for_silence(*failed)) run.undelivered.push_back(batch);
    }
    done += batch.size();
    run.progress.emit("bodies", done, body_total);
    release_freed_memory();
  }
  co_return FolderEnd::Done;
}

// 8. The undelivered batches asked again after a pause doubled from round
// to round; what part of a batch arrived before its failure is stored, so
// only the rest is asked again.
asio::awaitable<Result<FolderEnd>> retry_undelivered(FolderRun& run) {
  auto log = log::get(log_targets::kOffline);
  auto& fs = run.fs;
  auto& undelivered = run.undelivered;
  for (std::size_t round = 0; round < kRetryRounds && !undelivered.empty(); ++round) {
    if (!co_await pause_unless_stopping(run.pass, kRetryPause * (1u << round))) co_return co_await stopped(run);
    if (auto w = co_await run.writer.wait(); !w) co_return fail(std::move(w.error()));
    auto have = storage::cached_body_uids(run.pass.db, run.pass.account.id, run.folder.name);
    if (!have) co_return fail(std::move(have.error()));
    std::vector<std::uint32_t> again;
    for (const auto& batch : undelivered)
      for (auto uid : batch)
        if (!have->contains(uid)) again.push_back(uid);
    undelivered.clear();
    for (const auto& batch : mail::mime::uid_batches(again, run.sizes, kBodyBatchCount, kBodyBatchBytes)) {
      if (run.pass.stopping()) co_return co_await stopped(run);
      // A session that cannot be opened again leaves the batch to the
      // next round, as a failed fetch does.
      if (!fs.usable())
        if (auto o = co_await fs.reopen(); !o) {
          log->warn("boîte complète : nouvel essai dans {} sans session ({})", run.folder.displayName,
                    o.error().text());
          fs.client.reset();
          undelivered.push_back(batch);
          continue;
        }
      auto fetch_error = co_await fetch_bodies_into(run.writer, fs.current(), run.folder.name, batch, run.sizes);
      if (!fetch_error) co_return fail(std::move(fetch_error.error()));
      if (const std::optional<CoreError>& failed = *fetch_error) {
        log->warn("boîte complète : nouvel essai de {} corps échoué dans {} ({})", batch.size(),
                  run.folder.displayName, failed->text());
        fs.client.reset();
        if (!cut_for_silence(*failed)) undelivered.push_back(batch);
      }
      release_freed_memory();
    }
  }
  co_return FolderEnd::Done;
}

// 9. What the folder still lacks, counted from the cache itself, so that
// the run's end says what the server has and the device does not.
asio::awaitable<Result<void>> count_lacking(FolderRun& run) {
  if (auto w = co_await run.writer.wait(); !w) co_return fail(std::move(w.error()));
  auto have = storage::cached_body_uids(run.pass.db, run.pass.account.id, run.folder.name);
  if (!have) co_return fail(std::move(have.error()));
  const auto lacking = static_cast<std::uint64_t>(std::count_if(
      run.server_uids.begin(), run.server_uids.end(), [&](std::uint32_t uid) { return !have->contains(uid); }));
  if (lacking > 0)
    log::get(log_targets::kOffline)
        ->warn("boîte complète : {} message(s) de {} toujours absents du cache", lacking, run.folder.displayName);
  run.pass.missing += lacking;
  co_return Result<void>{};
}

// One folder of the pass on `fs`, through the steps above in order.
asio::awaitable<Result<FolderEnd>> download_folder(PassSession& fs, PassShared& pass, std::size_t fi) {
  FolderRun run(fs, pass, fi);
  auto opened = co_await open_folder(run);
  if (!opened) co_return fail(std::move(opened.error()));
  if (!*opened) co_return FolderEnd::Done;
  if (auto r = co_await follow_server_state(run); !r) co_return fail(std::move(r.error()));
  if (auto r = co_await list_server_uids(run); !r) co_return fail(std::move(r.error()));
  auto previews = co_await fetch_previews(run);
  if (!previews || *previews == FolderEnd::Stopped) co_return previews;
  assign_large_folder_conversations(run);
  if (auto r = co_await query_body_sizes(run); !r) co_return fail(std::move(r.error()));
  auto bodies = co_await fetch_bodies(run);
  if (!bodies || *bodies == FolderEnd::Stopped) co_return bodies;
  auto retried = co_await retry_undelivered(run);
  if (!retried || *retried == FolderEnd::Stopped) co_return retried;
  if (auto r = co_await count_lacking(run); !r) co_return fail(std::move(r.error()));
  co_return FolderEnd::Done;
}


// Takes folder after folder until none is left or the pass stops. The
// session then logs out; after a failure it is dropped without a LOGOUT,
// as it may be unusable.
asio::awaitable<void> pass_worker(PassSession& fs, PassShared& pass) {
  while (!pass.failed && !pass.cancelled && pass.next < pass.folders.size()) {
    const std::size_t fi = pass.next++;
    auto r = co_await download_folder(fs, pass, fi);
    if (!r) {
      if (!pass.failed) pass.failed = std::move(r.error());
      break;
    }
    if (*r == FolderEnd::Stopped) {
      if (!pass.failed) pass.cancelled = true;
      break;
    }
  }
  if (pass.failed) {
    fs.client.reset();
    co_return;
  }
  co_await fs.log_out();
}

// The cache connection's page cache held small while a pass runs (8 MiB,
// what each read connection has): the pass writes each message's pages
// once, and a full page cache of them is memory the pass holds for
// nothing, on top of its batches and of the conversation grouping at its
// end (at 50,000 messages the pass peaked about 45 MB higher with the
// connection's 48 MiB, and ran no faster). The limit the connection had
// comes back when the pass ends, however it ends.
constexpr std::int64_t kPassPageCacheKib = 8192;

class PassPageCache {
 public:
  explicit PassPageCache(storage::CacheDb& db) : db_(db) {
    auto g = db_.lock();
    auto st = g->prepare("PRAGMA cache_size");
    if (!st || !st->step().value_or(false)) return;
    before_ = st->int64_or(0, 0);
    st = storage::Stmt();
    if (*before_ < 0 && -*before_ <= kPassPageCacheKib) before_.reset();
    else if (!g->exec("PRAGMA cache_size = -" + std::to_string(kPassPageCacheKib) + ";")) before_.reset();
  }
  ~PassPageCache() {
    if (!before_) return;
    auto g = db_.lock();
    (void)g->exec("PRAGMA cache_size = " + std::to_string(*before_) + ";");
  }
  PassPageCache(const PassPageCache&) = delete;
  PassPageCache& operator=(const PassPageCache&) = delete;

 private:
  storage::CacheDb& db_;
  std::optional<std::int64_t> before_;
};

}  // namespace

asio::awaitable<Result<OfflineOutcome>> offline_download(storage::CacheDb& db, records::Account account,
                                                         mail::imap::ImapTarget target,
                                                         mail::imap::SessionCredential credential,
                                                         std::shared_ptr<std::atomic<bool>> cancel,
                                                         shim::AppHandle handle, SessionOpener open) {
  auto log = log::get(log_targets::kOffline);
  PassPageCache page_cache(db);
  // Each folder's looks for the bodies it holds read these instead of its
  // rows; on a cache made before them they are built here, once.
  if (auto made = storage::body_uid_indexes_create(db); !made) co_return fail(std::move(made.error()));
  PassSession fs{target, credential, std::nullopt, false, {}, {}, false, std::move(open)};
  auto connected = co_await fs.connect();
  if (!connected) co_return fail(std::move(connected.error()));
  auto listed = co_await mail::imap::list_folders_on(**connected);
  if (!listed) co_return fail(std::move(listed.error()));
  auto pass = std::make_unique<PassShared>(db, account, target, credential, cancel, handle);
  std::set<std::string> on_server;
  for (const auto& f : *listed) on_server.insert(f.name);
  pass->folders = collections::offline_folders(*listed);
  // Cached folders the complete listing no longer names: renamed (their
  // rows move to the new name when its UIDVALIDITY matches one of them
  // alone) or deleted (their rows go once the pass has seen every folder).
  // Only folders stored from the server (with a UIDVALIDITY) are counted.
  if (auto cached = commands::mailbox::cached_folders(db, account.id))
    for (const auto& name : *cached)
      if (!on_server.contains(name))
        if (auto v = commands::mailbox::folder_number_get(db, folder_uidvalidity_key(account.id, name)); v != 0)
          pass->gone.emplace(name, v);
  // The session takes the folders one after another, each through its
  // previews, then its bodies. A failure or a cancel stops it between two
  // batches.
  co_await pass_worker(fs, *pass);
  if (auto& failed = pass->failed) co_return fail(std::move(*failed));
  OfflineOutcome outcome;
  outcome.skipped = pass->skipped;
  outcome.missing = pass->missing;
  if (pass->cancelled) {
    outcome.completed = false;
    co_return outcome;
  }
  // Every listed folder was visited: what is still unmatched is gone from
  // the server.
  for (const auto& [name, v] : pass->gone) {
    auto dropped = commands::mailbox::folder_rows_drop(db, account.id, name);
    if (dropped) log->info("boîte complète : dossier {} absent du serveur, {} message(s) retirés du cache", name, *dropped);
    else log->warn("boîte complète : dossier {} absent du serveur non retiré : {}", name, dropped.error().text());
  }
  // The writes assigned the conversations of what they stored; what still
  // waits (the rows of the writes after the pass stopped assigning, see
  // WriterState, or those a failed assignment left) is assigned before the
  // job ends, so that the list's first check after it finds none waiting.
  if (auto assigned = storage::assign_conversations(db, account.id); !assigned)
    log->warn("boîte complète : fils de discussion non recalculés : {}", assigned.error().text());
  // The writes merged their full-text segments by size tiers as they went:
  // what is left is the last writes' share, a few small segments, which
  // every search would read until the indexer's idle merge. Step by step,
  // each about as long as a write of the fetch, a write from the window
  // going in between.
  storage::SearchMergeSteps merge;
  while (!pass->cancel->load()) {
    auto more = merge.step(db);
    if (!more) {
      log->warn("boîte complète : index plein texte non fusionné : {}", more.error().text());
      break;
    }
    if (!*more) break;
  }
  co_return outcome;
}

std::string offline_last_download_key(std::string_view account_id) {
  return "offline_last_download:" + std::string(account_id);
}

Result<std::optional<std::int64_t>> offline_last_download(storage::CacheDb& db, std::string_view account_id) {
  auto stored = storage::kv_setting_get(db, offline_last_download_key(account_id));
  if (!stored) return fail(std::move(stored.error()));
  const auto& value = *stored;
  if (!value) return std::optional<std::int64_t>{};
  std::int64_t seconds = 0;
  const std::string& text = *value;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // A value this program did not write reads as no download at all.
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{seconds};
}

namespace {

asio::awaitable<void> offline_job(shim::AppHandle handle, std::string account_id,
                                  std::shared_ptr<std::atomic<bool>> cancel, OfflineOptions options) {
  Result<OfflineOutcome> outcome = fail(CoreError::message(""));
  auto* app = handle.state_lookup<state::AppState>();
  if (!app) {
    outcome = fail(CoreError::message("état de l'application absent"));
  } else if (auto db = state::database_handle(*app); !db) {
    outcome = fail(std::move(db.error()));
  } else if (auto account = storage::account_get(**db, account_id); !account) {
    outcome = fail(std::move(account.error()));
  } else if (account->protocol == records::IncomingProtocol::Pop3) {
    outcome = OfflineOutcome{};
  } else {
    Result<mail::imap::SessionCredential> credential = fail(CoreError::message(""));
    if (options.credentials) credential = co_await options.credentials(*account);
    else credential = co_await oauth::session_credentials(*account);
    if (!credential) {
      outcome = fail(std::move(credential.error()));
    } else {
      const auto target = options.target ? *options.target : mail::imap::imap_target_of(*account);
      outcome = co_await offline_download(**db, *account, target, *credential, cancel, handle, options.open);
      if (outcome && outcome->completed && outcome->missing == 0) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        if (auto kept = storage::kv_setting_set(**db, offline_last_download_key(account_id), std::to_string(now)); !kept)
          log::get(log_targets::kOffline)
              ->warn("boîte complète : date du téléchargement non gardée : {}", kept.error().text());
      }
    }
  }
  if (outcome && outcome->skipped > 0)
    log::get(log_targets::kOffline)
        ->warn("boîte complète : {} lot(s) ignoré(s), relancer pour réessayer", outcome->skipped);
  state::unregister_offline_download(account_id);
  if (!outcome) {
    emit_final(handle, account_id, "error", outcome.error().text());
  } else if (outcome->completed && outcome->missing > 0) {
    // Every folder was visited but not every message is on the device:
    // the run did not go through, and says how many are missing.
    auto last = records::download_final(account_id, "error",
                                        lang::format(lang::CoreText::Sync_messages_not_downloaded, outcome->missing));
    last.total = outcome->missing;
    records::emit_record(handle, "mail:download", last);
  } else {
    emit_final(handle, account_id, outcome->completed ? "done" : "cancelled", std::nullopt);
  }
}

}  // namespace

shim::JoinHandle<void> start_offline_download(shim::AppHandle handle, std::string account_id, OfflineOptions options) {
  auto flag = state::register_offline_download(account_id);
  if (!flag) return {};
  return shim::spawn([handle, account_id, flag, options]() { return offline_job(handle, account_id, flag, options); });
}

}  // namespace kelv::core::sync
