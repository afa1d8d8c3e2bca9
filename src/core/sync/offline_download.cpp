// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/sync/offline_download.h"


#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/log_targets.h"
#include "core/collections/watcher_lists.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/gmail_ids.h"
#include "core/mail/mime/drafts.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "core/state/offline_registry.h"
#include "core/state/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/conversations.h"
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
#include "shim/log.h"
#include "shim/serial_thread.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;

constexpr auto kSelect = 30s;
constexpr auto kCommand = 120s;
constexpr auto kLogout = 5s;
// A batch of bodies is written once it has all arrived, or sooner when the
// server is slow, so that a long fetch keeps what it already got.
constexpr auto kBodyWriteWait = 2s;

// The progress of one folder of the pass.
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

// The one signed-in session of a pass, reused from folder to folder and for
// the bodies; a new one only after a failure left it unusable (or the
// server closed it, as it does with BYE when the selected folder is
// deleted). It ends with the pass.
struct PassSession {
  mail::imap::ImapTarget target;
  mail::imap::SessionCredential credential;
  std::optional<ImapClient> client;
  bool qresync = false;
  std::string name;  // the folder selected, empty before the first
  mail::imap::MailboxInfo info;
  bool refused = false;  // the last SELECT was answered NO

  bool usable() const { return client && !client->broken(); }

  asio::awaitable<Result<void>> connect() {
    client.reset();
    qresync = false;
    auto c = co_await mail::imap::connect_imap(target, credential);
    if (!c) co_return fail(std::move(c.error()));
    if (c->capabilities().empty()) (void)co_await c->capability(kSelect);
    if (c->has_capability("QRESYNC")) {
      auto e = co_await c->enable("QRESYNC", kSelect);
      qresync = e && *e;
    }
    client.emplace(std::move(*c));
    co_return Result<void>{};
  }

  // Selects `folder`, on the session when it is still usable, else on a new
  // one; a session lost while selecting is replaced once.
  asio::awaitable<Result<void>> select(std::string folder) {
    name = std::move(folder);
    refused = false;
    for (int attempt = 0;; ++attempt) {
      if (!usable())
        if (auto o = co_await connect(); !o) co_return o;
      auto s = co_await client->select(name, kSelect, client->has_capability("CONDSTORE"));
      if (s) {
        info = *s;
        co_return Result<void>{};
      }
      if (client->broken() && attempt == 0) continue;
      refused = s.error().kind == mail::imap::ImapError::Kind::No;
      co_return fail(mail::imap::imap_error_text(s.error(), state::ui_lang()));
    }
  }

  // Whether the server still lists `folder` under that exact name (a LIST
  // that fails counts as listed: nothing is dropped on a doubt).
  asio::awaitable<bool> still_listed(const std::string& folder) {
    if (!usable())
      if (auto o = co_await connect(); !o) co_return true;
    co_return co_await mail::imap::folder_still_listed(*client, folder, kSelect);
  }

  // The pass is over: a LOGOUT, whose answer changes nothing.
  asio::awaitable<void> log_out() {
    if (!usable()) co_return;
    auto c = std::move(*client);
    client.reset();
    (void)co_await c.logout(kLogout);
  }

  // A new session on the same folder, after a failed command.
  asio::awaitable<Result<void>> reopen() {
    client.reset();
    co_return co_await select(name);
  }
};

// The row of a message whose summary cannot be read even on its own: its
// UID, size and flags, under a subject that says so. Stored, it is not
// asked for again on the next pass.
records::MailListItem unreadable_row(const std::string& folder, const mail::imap::FetchItem& it) {
  records::MailListItem row;
  row.uid = *it.uid;
  row.folder = folder;
  row.subject = std::string(state::tr("(message illisible)", "(unreadable message)", "(unlesbare Nachricht)"));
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
  for (auto uid : chunk) {
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    const std::vector<std::uint32_t> single{uid};
    auto one = co_await mail::imap::fetch_list_summaries(*fs.client, folder, single, false);
    if (one) {
      rows.insert(rows.end(), one->begin(), one->end());
      continue;
    }
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    auto bare = co_await fs.client->uid_fetch(single, "(UID FLAGS RFC822.SIZE)", kCommand);
    auto items = bare ? mail::imap::collect_fetch_stream(std::move(*bare)) : fail(CoreError::imap(bare.error().text()));
    if (items && !items->empty() && items->front().uid) {
      log->warn("boîte complète : message UID {} de {} illisible, gardé comme tel ({})", uid, folder,
                one.error().text());
      rows.push_back(unreadable_row(folder, items->front()));
    } else {
      log->warn("boîte complète : message UID {} de {} ignoré ({})", uid, folder, one.error().text());
      ++skipped;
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
    if (!r) co_return fail(mail::imap::imap_error_text(r.error(), state::ui_lang()));
    auto items = mail::imap::collect_fetch_stream(std::move(*r));
    if (!items) co_return fail(std::move(items.error()));
    for (const auto& it : *items)
      if (it.uid && it.rfc822_size) sizes[*it.uid] = *it.rfc822_size;
  }
  co_return Result<void>{};
}

// The summaries' writes on the pass's writer thread while the next chunk
// comes over the wire, in order, one write at a time. Chunks that arrive
// while a write is under way wait and go together in the next one (up to
// kMergedMessages rows): a commit costs about as much for one chunk as for
// several, so a writer that falls behind catches up. Every write of a pass
// runs on the same thread, so the pass's writes grow one heap, not one per
// pool thread.
constexpr std::size_t kMergedMessages = kWriteMergedMessages;

class RowWriter {
 public:
  RowWriter(shim::SerialThread& thread, storage::CacheDb& db, std::string account_id, std::string folder)
      : thread_(thread), db_(db), account_id_(std::move(account_id)), folder_(std::move(folder)) {}

  // Queues `rows` behind the write under way, waiting for that write once
  // enough is queued.
  asio::awaitable<Result<void>> write(std::vector<records::MailListItem> rows) {
    std::move(rows.begin(), rows.end(), std::back_inserter(waiting_));
    const bool room = waiting_.size() < kMergedMessages;
    if (pending_ && !pending_->is_finished() && room) co_return Result<void>{};
    if (auto w = co_await joined(); !w) co_return w;
    start();
    co_return Result<void>{};
  }

  // Every queued row written; the first failure, if any.
  asio::awaitable<Result<void>> wait() {
    if (auto w = co_await joined(); !w) co_return w;
    if (waiting_.empty()) co_return Result<void>{};
    start();
    co_return co_await joined();
  }

 private:
  void start() {
    auto shared = std::make_shared<std::vector<records::MailListItem>>(std::exchange(waiting_, {}));
    pending_.emplace(thread_.run([&db = db_, account_id = account_id_, folder = folder_, shared]() mutable {
      auto written = storage::envelopes_upsert_batch(db, account_id, folder, *shared);
      shared.reset();  // the rows are freed here, before the next ones arrive
      return written;
    }));
  }

  // The result of the write under way (none: success).
  asio::awaitable<Result<void>> joined() {
    if (!pending_) co_return Result<void>{};
    auto done = co_await pending_->join();
    pending_.reset();
    if (!done) co_return fail(CoreError::message(done.error().text()));
    co_return std::move(*done);
  }

  shim::SerialThread& thread_;
  storage::CacheDb& db_;
  std::string account_id_, folder_;
  std::optional<shim::JoinHandle<Result<void>>> pending_;
  std::vector<records::MailListItem> waiting_;
};

// What the folders of a pass share, on the pass's one session.
struct PassShared {
  storage::CacheDb& db;
  records::Account account;
  std::shared_ptr<std::atomic<bool>> cancel;
  shim::AppHandle handle;
  std::vector<records::Folder> folders;
  // Cached folders the listing no longer names: name → stored UIDVALIDITY.
  std::map<std::string, std::uint64_t> gone;
  // Every write of the pass, one at a time.
  shim::SerialThread writes{"kelv-ecriture"};
  std::uint64_t skipped = 0;

  // A cancel is seen between two chunks or batches.
  bool stopping() const { return cancel->load(); }
};

enum class FolderEnd { Done, Stopped };

// One folder of the pass on `fs`: its flags followed, its stale rows
// dropped, then what it lacks fetched and stored.
asio::awaitable<Result<FolderEnd>> download_folder(PassSession& fs, PassShared& pass, std::size_t fi) {
  auto log = log::get(log_targets::kOffline);
  const auto& folder = pass.folders[fi];
  auto& db = pass.db;
  const auto& account = pass.account;
  auto& gone = pass.gone;
  Progress progress{pass.handle, account.id, folder.displayName, fi, pass.folders.size()};
  if (auto o = co_await fs.select(folder.name); !o) {
    if (!fs.refused) co_return fail(std::move(o.error()));
    // The folder still has its two steps, with nothing to fetch.
    progress.emit("previews", 0, 0);
    progress.emit("bodies", 0, 0);
    // Refused: a folder deleted since the listing ends here with its
    // rows; one that is still listed is given up for this pass only.
    if (!co_await fs.still_listed(folder.name)) {
      auto dropped = commands::mailbox::folder_rows_drop(db, account.id, folder.name);
      if (!dropped) co_return fail(std::move(dropped.error()));
      log->info("boîte complète : dossier {} supprimé sur le serveur, {} message(s) retirés du cache",
                folder.displayName, *dropped);
    } else {
      log->warn("boîte complète : dossier {} non ouvert, ignoré ({})", folder.displayName, o.error().text());
      ++pass.skipped;
    }
    co_return FolderEnd::Done;
  }
  const std::uint32_t validity = fs.info.uid_validity.value_or(0);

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
  const auto cached_validity = static_cast<std::uint32_t>(commands::mailbox::folder_number_get(db, validity_key));
  if (auto v = folder_validity_check(db, account.id, folder.name, fs.info.uid_validity, true); !v)
    co_return fail(std::move(v.error()));
  if (auto flags = co_await follow_server_flags(*fs.client, db, account.id, folder.name, fs.info, fs.qresync); !flags) {
    log->warn("boîte complète : drapeaux de {} non suivis ({})", folder.displayName, flags.error().text());
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
  }

  auto searched = co_await fs.client->uid_search("ALL", kCommand);
  if (!searched) co_return fail(mail::imap::imap_error_text(searched.error(), state::ui_lang()));
  std::vector<std::uint32_t> server_uids = std::move(*searched);
  std::sort(server_uids.begin(), server_uids.end(), std::greater<>());
  server_uids.erase(std::unique(server_uids.begin(), server_uids.end()), server_uids.end());

  // Stale copies: only a listing proven complete compares the whole
  // folder; an empty or partial answer deletes nothing below its
  // smallest UID.
  storage::CompleteListing proof{cached_validity, validity, validity, fs.info.exists};
  auto stale = storage::cached_uids_missing(db, account.id, folder.name, server_uids, proof);
  if (!stale) co_return fail(std::move(stale.error()));
  for (auto uid : *stale)
    if (auto d = storage::messages_delete(db, account.id, folder.name, uid); !d) co_return fail(std::move(d.error()));

  // Summaries not cached yet, newest first, 200 at a time.
  auto cached = storage::cached_uids(db, account.id, folder.name);
  if (!cached) co_return fail(std::move(cached.error()));
  const std::vector<std::uint32_t> missing = collections::uids_to_download(server_uids, *cached);
  progress.emit("previews", 0, missing.size());
  std::uint64_t done = 0;
  // The folder's writes go on behind the next chunk's fetch; each waits
  // for the writes before it, and the folder's last one ends before its
  // bodies phase reads what is stored.
  RowWriter writer(pass.writes, db, account.id, folder.name);
  for (std::size_t at = 0; at < missing.size(); at += kPreviewChunk) {
    if (pass.stopping()) {
      if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
      co_return FolderEnd::Stopped;
    }
    const std::vector<std::uint32_t> chunk(missing.begin() + at,
                                           missing.begin() + std::min(missing.size(), at + kPreviewChunk));
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    auto rows = co_await mail::imap::fetch_list_summaries(*fs.client, folder.name, chunk, true);
    if (!rows) {
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
      rows = co_await mail::imap::fetch_list_summaries(*fs.client, folder.name, chunk, false);
      if (!rows) {
        log->warn("boîte complète : lot de {} aperçus illisible dans {} ({}), message par message", chunk.size(),
                  folder.displayName, rows.error().text());
        rows = co_await summaries_one_by_one(fs, folder.name, chunk, pass.skipped);
        if (!rows) co_return fail(std::move(rows.error()));
      }
    }
    message_ids_as_stored(*rows);
    if (auto w = co_await writer.write(std::move(*rows)); !w) co_return fail(std::move(w.error()));
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    auto ids = co_await mail::imap::fetch_gmail_ids(*fs.client, chunk);
    if (ids && !ids->empty()) {
      // They go onto the chunk's rows: those are written first.
      if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
      if (auto s = storage::gmail_ids_store(db, account.id, folder.name, stored_gmail_ids(*ids)); !s)
        co_return fail(std::move(s.error()));
    } else if (!ids) {
      log->warn("boîte complète : identifiants Gmail non relevés dans {} ({})", folder.displayName, ids.error().text());
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    }
    done += chunk.size();
    progress.emit("previews", done, missing.size());
  }
  if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
  release_freed_memory();

  // Bodies not cached yet, newest first, those whose summary was just
  // stored included, with their declared sizes (1000 per command).
  auto with_body = storage::cached_body_uids(db, account.id, folder.name);
  if (!with_body) co_return fail(std::move(with_body.error()));
  const std::vector<std::uint32_t> bodies = collections::uids_to_download(server_uids, *with_body);
  std::map<std::uint32_t, std::uint64_t> sizes;
  if (!bodies.empty()) {
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    if (auto q = co_await query_sizes(*fs.client, bodies, sizes); !q) co_return fail(std::move(q.error()));
  }
  // The folder's bodies on the pass's session; a batch the server cannot
  // deliver is skipped and the next one starts on a fresh connection.
  const std::uint64_t body_total = bodies.size();
  done = 0;
  progress.emit("bodies", done, body_total);
  for (const auto& batch : mail::mime::uid_batches(bodies, sizes, kBodyBatchCount, kBodyBatchBytes)) {
    if (pass.stopping()) co_return FolderEnd::Stopped;
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
    auto stored = co_await store_bodies_on(*fs.client, db, account.id, folder.name, batch,
                                           storage::BatchLimits{kBodyBatchCount, kBodyWriteWait});
    if (!stored) co_return fail(std::move(stored.error()));
    if (stored->fetch_error) {
      log->warn("boîte complète : lot de {} corps ignoré dans {} ({})", batch.size(), folder.displayName,
                stored->fetch_error->text());
      ++pass.skipped;
      fs.client.reset();
    }
    done += batch.size();
    progress.emit("bodies", done, body_total);
    release_freed_memory();
  }
  co_return FolderEnd::Done;
}

}  // namespace

asio::awaitable<Result<OfflineOutcome>> offline_download(storage::CacheDb& db, records::Account account,
                                                         mail::imap::ImapTarget target,
                                                         mail::imap::SessionCredential credential,
                                                         std::shared_ptr<std::atomic<bool>> cancel,
                                                         shim::AppHandle handle) {
  auto log = log::get(log_targets::kOffline);
  // One session for the whole pass: its folder list, every folder and every
  // batch of bodies.
  PassSession fs{std::move(target), std::move(credential), std::nullopt, false, {}, {}};
  if (auto c = co_await fs.connect(); !c) co_return fail(std::move(c.error()));
  auto listed = co_await mail::imap::list_folders_on(*fs.client);
  if (!listed) co_return fail(std::move(listed.error()));
  PassShared pass{db, account, std::move(cancel), std::move(handle), {}, {}};
  std::set<std::string> on_server;
  for (const auto& f : *listed) on_server.insert(f.name);
  pass.folders = collections::offline_folders(*listed);
  // Cached folders the complete listing no longer names: renamed (their
  // rows move to the new name when its UIDVALIDITY matches one of them
  // alone) or deleted (their rows go once the pass has seen every folder).
  // Only folders stored from the server (with a UIDVALIDITY) are counted.
  if (auto cached = commands::mailbox::cached_folders(db, account.id))
    for (const auto& name : *cached)
      if (!on_server.contains(name))
        if (auto v = commands::mailbox::folder_number_get(db, folder_uidvalidity_key(account.id, name)); v != 0)
          pass.gone.emplace(name, v);
  // Folder after folder, in the listing's order. A failure ends the pass
  // and drops the session without a LOGOUT (it may be unusable); a cancel
  // ends it between two chunks or batches, with a LOGOUT.
  bool cancelled = false;
  for (std::size_t fi = 0; fi < pass.folders.size(); ++fi) {
    auto r = co_await download_folder(fs, pass, fi);
    if (!r) co_return fail(std::move(r.error()));
    if (*r == FolderEnd::Stopped) {
      cancelled = true;
      break;
    }
  }
  co_await fs.log_out();
  OfflineOutcome outcome;
  outcome.skipped = pass.skipped;
  if (cancelled) {
    outcome.completed = false;
    co_return outcome;
  }
  // Every listed folder was visited: what is still unmatched is gone from
  // the server.
  for (const auto& [name, v] : pass.gone) {
    auto dropped = commands::mailbox::folder_rows_drop(db, account.id, name);
    if (dropped) log->info("boîte complète : dossier {} absent du serveur, {} message(s) retirés du cache", name, *dropped);
    else log->warn("boîte complète : dossier {} absent du serveur non retiré : {}", name, dropped.error().text());
  }
  co_return outcome;
}

std::string offline_last_download_key(std::string_view account_id) {
  return "offline_last_download:" + std::string(account_id);
}

Result<std::optional<std::int64_t>> offline_last_download(storage::CacheDb& db, std::string_view account_id) {
  auto stored = storage::kv_setting_get(db, offline_last_download_key(account_id));
  if (!stored) return fail(std::move(stored.error()));
  if (!*stored) return std::optional<std::int64_t>{};
  std::int64_t seconds = 0;
  const std::string& text = **stored;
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
    else credential = co_await mail::imap::session_credentials(*account);
    if (!credential) {
      outcome = fail(std::move(credential.error()));
    } else {
      const auto target = options.target ? *options.target : mail::imap::imap_target_of(*account);
      outcome = co_await offline_download(**db, *account, target, *credential, cancel, handle);
      if (outcome && outcome->completed) {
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
  if (!outcome) emit_final(handle, account_id, "error", outcome.error().text());
  else emit_final(handle, account_id, outcome->completed ? "done" : "cancelled", std::nullopt);
}

}  // namespace

shim::JoinHandle<void> start_offline_download(shim::AppHandle handle, std::string account_id, OfflineOptions options) {
  auto flag = state::register_offline_download(account_id);
  if (!flag) return {};
  return shim::spawn([handle, account_id, flag, options]() { return offline_job(handle, account_id, flag, options); });
}

}  // namespace kelv::core::sync
