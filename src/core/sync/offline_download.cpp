#include "core/sync/offline_download.h"


#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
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
#include "shim/clock.h"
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

// One signed-in session of a pass, reused from folder to folder; a new
// one only after a failure left it unusable (or the server closed it, as it
// does with BYE when the selected folder is deleted). It ends with the pass.
struct PassSession {
  mail::imap::ImapTarget target;
  mail::imap::SessionCredential credential;
  std::optional<ImapClient> client;
  bool qresync = false;
  std::string name;  // the folder selected, empty before the first
  mail::imap::MailboxInfo info;
  bool refused = false;  // the last SELECT was answered NO

  bool usable() const { return client && !client->broken(); }

  // A new session, in place of the last one.
  asio::awaitable<Result<ImapClient*>> connect() {
    client.reset();
    qresync = false;
    auto c = co_await mail::imap::connect_imap(target, credential);
    if (!c) co_return fail(std::move(c.error()));
    if (c->capabilities().empty()) (void)co_await c->capability(kSelect);
    if (c->has_capability("QRESYNC")) {
      auto e = co_await c->enable("QRESYNC", kSelect);
      qresync = e && *e;
    }
    co_return &client.emplace(std::move(*c));
  }

  // The session when it is still usable, else a new one.
  asio::awaitable<Result<ImapClient*>> connected() {
    if (client && !client->broken()) co_return &*client;
    co_return co_await connect();
  }

  // Selects `folder`, on the session when it is still usable, else on a new
  // one; a session lost while selecting is replaced once.
  asio::awaitable<Result<ImapClient*>> select(std::string folder) {
    name = std::move(folder);
    refused = false;
    for (int attempt = 0;; ++attempt) {
      auto c = co_await connected();
      if (!c) co_return c;
      ImapClient& session = **c;
      auto s = co_await session.select(name, kSelect, session.has_capability("CONDSTORE"));
      if (s) {
        info = *s;
        co_return &session;
      }
      if (session.broken() && attempt == 0) continue;
      refused = s.error().kind == mail::imap::ImapError::Kind::No;
      co_return fail(mail::imap::imap_error_text(s.error()));
    }
  }

  // Whether the server still lists `folder` under that exact name (a LIST
  // that fails counts as listed: nothing is dropped on a doubt).
  asio::awaitable<bool> still_listed(const std::string& folder) {
    auto c = co_await connected();
    if (!c) co_return true;
    co_return co_await mail::imap::folder_still_listed(**c, folder, kSelect);
  }

  // The pass is over: a LOGOUT, whose answer changes nothing.
  asio::awaitable<void> log_out() {
    if (!client || client->broken()) co_return;
    auto c = std::move(*client);
    client.reset();
    (void)co_await c.logout(kLogout);
  }

  // A new session on the same folder, after a failed command.
  asio::awaitable<Result<ImapClient*>> reopen() {
    client.reset();
    co_return co_await select(name);
  }

  // The session when it is still usable, else a new one on the same folder.
  asio::awaitable<Result<ImapClient*>> usable_or_reopened() {
    if (client && !client->broken()) co_return &*client;
    co_return co_await reopen();
  }
};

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

// Rows to store, in one transaction per write: the summaries of a chunk,
// or the whole messages of a batch of bodies.
struct WholeBatch {
  std::vector<records::MailListItem> rows;
  std::vector<records::MailDetail> details;
};

// Nothing is written once the program closes: its last step empties the
// store's log, which a write after it would fill again.
Result<void> write_whole_batch(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                               const WholeBatch& batch) {
  if (!state::begin_offline_write()) return fail(CoreError::message("arrêt du programme : lot non écrit"));
  auto written = storage::messages_store_with_rows_batch(db, account_id, folder, batch.rows, batch.details);
  state::end_offline_write();
  return written;
}

// The writes of the summary chunks and of the batches of bodies on the
// pass's writer thread while the next ones come over the wire, in order,
// one write at a time. A write starts once kGatherMessages messages or
// kGatherBytes message bytes are queued (or when the folder's phase ends);
// batches that arrive while a write is under way wait and go together in
// the next one (up to kMergedMessages messages). A commit costs about as
// much for one batch as for several: the same interior and index pages are
// written once instead of once per batch, and each write leaves one
// full-text segment, so larger writes leave fewer segments to merge. A
// fetch that fails keeps what arrived before it: that part is queued all
// the same. Every write of a pass runs on the same thread, so the pass's
// writes grow one heap, not one per pool thread. After each write the same
// thread assigns the conversations of the rows it stored, while that stays
// cheap (WriterState), and merges the full-text segments the writes made
// (SearchMergePacer), so that the merge does not wait for the end of the
// pass.
constexpr std::size_t kMergedMessages = kWriteMergedMessages;
constexpr std::uint64_t kMergedBytes = kWriteMergedBytes;
constexpr std::size_t kGatherMessages = 500;
constexpr std::uint64_t kGatherBytes = 8ull << 20;

// What the writer thread keeps from one write to the next.
//
// A write's conversations are assigned incrementally: the conversations its
// rows touch are read whole and grouped again with them. Where many
// messages share a subject name within the window of the subject rule (a
// list's recurring subjects), those are most of the account at every
// write, and the assignment after each write grows with the account. Once
// the assignments have cost more than half as much as the writes they
// followed, counted from the pass's start, the pass stops assigning after
// its writes: what waits then is assigned at the end of a folder's
// previews when a rebuild is due (past kIncrementalLimit rows), else at
// the pass's end. Either way each row ends in the conversation one
// assignment of every row gives.
struct WriterState {
  storage::SearchMergePacer merge;
  bool assign_per_write = true;
  std::chrono::steady_clock::duration writing{}, assigning{};  // so far
};

// What follows each write on the writer thread: the conversations, then the
// full-text merge the write owes. Their failures are logged and the pass
// goes on (its end assigns what is still waiting, the indexer's idle merge
// takes the segments).
void after_write(storage::CacheDb& db, const std::string& account_id, WriterState& state, std::size_t messages,
                 std::chrono::steady_clock::duration write_time) {
  auto log = log::get(log_targets::kOffline);
  // Each piece is a write of its own: none starts once the program closes.
  if (state.assign_per_write && state::begin_offline_write()) {
    const auto start = std::chrono::steady_clock::now();
    auto assigned = storage::assign_conversations(db, account_id);
    state::end_offline_write();
    if (!assigned) log->warn("boîte complète : fils de discussion non calculés : {}", assigned.error().text());
    state.writing += write_time;
    state.assigning += std::chrono::steady_clock::now() - start;
    if (state.assigning * 2 > state.writing) {
      state.assign_per_write = false;
      log->info("boîte complète : fils de discussion calculés après les aperçus ou en fin de passage");
    }
  }
  state.merge.owe(messages);
  while (state::begin_offline_write()) {
    auto more = state.merge.step(db);
    state::end_offline_write();
    if (!more) log->warn("boîte complète : index plein texte non fusionné : {}", more.error().text());
    if (!more || !*more) break;
  }
}

class BatchWriter {
 public:
  BatchWriter(shim::SerialThread& thread, storage::CacheDb& db, WriterState& state, std::string account_id,
              std::string folder)
      : thread_(thread), db_(db), state_(state), account_id_(std::move(account_id)), folder_(std::move(folder)) {}

  // Queues `batch` (of `bytes` message bytes) behind the write under way,
  // waiting for that write once enough is queued.
  asio::awaitable<Result<void>> write(WholeBatch batch, std::uint64_t bytes) {
    std::move(batch.rows.begin(), batch.rows.end(), std::back_inserter(waiting_.rows));
    std::move(batch.details.begin(), batch.details.end(), std::back_inserter(waiting_.details));
    waiting_bytes_ += bytes;
    const std::size_t queued = waiting_.rows.size() + waiting_.details.size();
    const bool room = queued < kMergedMessages && waiting_bytes_ < kMergedBytes;
    const bool gathered = queued >= kGatherMessages || waiting_bytes_ >= kGatherBytes;
    if (room && (!gathered || (pending_ && !pending_->is_finished()))) co_return Result<void>{};
    if (auto w = co_await joined(); !w) co_return w;
    start();
    co_return Result<void>{};
  }

  // Every queued batch written; the first failure, if any.
  asio::awaitable<Result<void>> wait() {
    if (auto w = co_await joined(); !w) co_return w;
    if (waiting_.rows.empty() && waiting_.details.empty()) co_return Result<void>{};
    start();
    co_return co_await joined();
  }

 private:
  void start() {
    auto shared = std::make_shared<WholeBatch>(std::exchange(waiting_, WholeBatch{}));
    waiting_bytes_ = 0;
    pending_.emplace(
        thread_.run([&db = db_, &state = state_, account_id = account_id_, folder = folder_, shared]() mutable {
          const auto start = std::chrono::steady_clock::now();
          auto written = write_whole_batch(db, account_id, folder, *shared);
          const auto write_time = std::chrono::steady_clock::now() - start;
          const std::size_t messages = shared->details.size();
          shared.reset();  // the batches are freed here, before the next ones arrive
          if (written) after_write(db, account_id, state, messages, write_time);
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
  WriterState& state_;
  std::string account_id_, folder_;
  std::optional<shim::JoinHandle<Result<void>>> pending_;
  WholeBatch waiting_;
  std::uint64_t waiting_bytes_ = 0;
};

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
      pass.missing += folder.total;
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
  if (!searched) co_return fail(mail::imap::imap_error_text(searched.error()));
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

  // 1. The previews: the summaries not cached yet, newest first, in chunks
  // of 200 (each with the start of its first part as preview text).
  auto cached = storage::cached_uids(db, account.id, folder.name);
  if (!cached) co_return fail(std::move(cached.error()));
  const std::vector<std::uint32_t> missing = collections::uids_to_download(server_uids, *cached);
  cached = {};
  progress.emit("previews", 0, missing.size());
  std::uint64_t done = 0;
  // The folder's writes go on behind the next chunk's fetch; the last one
  // ends before the bodies phase reads what is stored.
  BatchWriter writer(pass.writes, db, pass.after_writes, account.id, folder.name);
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
      // Asked again on a new session, without the preview text.
      if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
      rows = co_await mail::imap::fetch_list_summaries(*fs.client, folder.name, chunk, false);
      if (!rows) {
        // Still refused: message by message, so that one message the
        // server cannot describe does not keep the other 199 of its chunk
        // out of the cache on every run.
        log->warn("boîte complète : lot de {} aperçus illisible dans {} ({}), message par message", chunk.size(),
                  folder.displayName, rows.error().text());
        rows = co_await summaries_one_by_one(fs, folder.name, chunk, pass.skipped);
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
    auto ids = co_await mail::imap::fetch_gmail_ids(*fs.client, chunk);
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
    progress.emit("previews", done, missing.size());
  }
  if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
  // When more rows wait than an incremental run takes, they get their
  // conversation now, while they are summaries: a row's conversation
  // columns come after its body columns, so once the bodies are stored the
  // rebuild reads each row through its whole body and writes the body again
  // with each new conversation (at 100,000 messages the assignment after
  // the bodies took 8.5 s, most of it reading, decrypting and encrypting
  // those pages). The bodies keep the conversation their summary was given.
  // Fewer wait for the pass's end: an incremental run reads the
  // conversations its rows touch whole, and run at the end of every small
  // folder it would read most of the account each time.
  if (auto waiting = waiting_over_incremental_limit(db, account.id); !waiting) {
    log->warn("boîte complète : fils de discussion de {} non comptés : {}", folder.displayName,
              waiting.error().text());
  } else if (*waiting && state::begin_offline_write()) {
    auto assigned = storage::assign_conversations(db, account.id);
    state::end_offline_write();
    if (!assigned)
      log->warn("boîte complète : fils de discussion de {} non calculés : {}", folder.displayName,
                assigned.error().text());
  }
  release_freed_memory();

  // 2. The sizes of the bodies not cached yet (those whose summary was
  // just stored included), 1000 UIDs per command, for the batches' limits.
  auto with_body = storage::cached_body_uids(db, account.id, folder.name);
  if (!with_body) co_return fail(std::move(with_body.error()));
  std::vector<std::uint32_t> bodies;
  for (auto uid : server_uids)
    if (!with_body->contains(uid)) bodies.push_back(uid);
  with_body = {};
  std::map<std::uint32_t, std::uint64_t> sizes;
  if (!fs.usable())
    if (auto o = co_await fs.reopen(); !o) co_return fail(std::move(o.error()));
  if (auto q = co_await query_sizes(*fs.client, bodies, sizes); !q) co_return fail(std::move(q.error()));

  // 3. The bodies, newest first, in batches of at most 50 messages and
  // 15 MiB. They come over the same session: the pass signs in once.
  // A batch the server cannot deliver is skipped and the next one starts
  // on a fresh connection.
  const std::uint64_t body_total = bodies.size();
  done = 0;
  progress.emit("bodies", done, body_total);
  // The batches the server did not deliver, asked again once the others
  // are stored (a dropped link or a garbled answer is often gone a moment
  // later); `done` counts each batch once, when it is first tried.
  std::vector<std::vector<std::uint32_t>> undelivered;
  // What is queued is written before the folder ends, however it ends: a
  // session that cannot be opened again keeps the bodies fetched before.
  const auto stopped = [&]() -> asio::awaitable<Result<FolderEnd>> {
    if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
    co_return FolderEnd::Stopped;
  };
  const auto unreachable = [&](CoreError error) -> asio::awaitable<Result<FolderEnd>> {
    (void)co_await writer.wait();
    co_return fail(std::move(error));
  };
  for (const auto& batch : mail::mime::uid_batches(bodies, sizes, kBodyBatchCount, kBodyBatchBytes)) {
    if (pass.stopping()) co_return co_await stopped();
    if (!fs.usable())
      if (auto o = co_await fs.reopen(); !o) {
        CoreError error = std::move(o.error());
        co_return co_await unreachable(std::move(error));
      }
    auto fetch_error = co_await fetch_bodies_into(writer, *fs.client, folder.name, batch, sizes);
    if (!fetch_error) co_return fail(std::move(fetch_error.error()));
    if (*fetch_error) {
      log->warn("boîte complète : lot de {} corps ignoré dans {} ({})", batch.size(), folder.displayName,
                (*fetch_error)->text());
      ++pass.skipped;
      fs.client.reset();
      if (!cut_for_silence(**fetch_error)) undelivered.push_back(batch);
    }
    done += batch.size();
    progress.emit("bodies", done, body_total);
    release_freed_memory();
  }
  for (std::size_t round = 0; round < kRetryRounds && !undelivered.empty(); ++round) {
    if (!co_await pause_unless_stopping(pass, kRetryPause * (1u << round))) co_return co_await stopped();
    if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
    // What part of a batch arrived before its failure is stored: only the
    // rest is asked again.
    auto have = storage::cached_body_uids(db, account.id, folder.name);
    if (!have) co_return fail(std::move(have.error()));
    std::vector<std::uint32_t> again;
    for (const auto& batch : undelivered)
      for (auto uid : batch)
        if (!have->contains(uid)) again.push_back(uid);
    undelivered.clear();
    for (const auto& batch : mail::mime::uid_batches(again, sizes, kBodyBatchCount, kBodyBatchBytes)) {
      if (pass.stopping()) co_return co_await stopped();
      // A session that cannot be opened again leaves the batch to the
      // next round, as a failed fetch does.
      if (!fs.usable())
        if (auto o = co_await fs.reopen(); !o) {
          log->warn("boîte complète : nouvel essai dans {} sans session ({})", folder.displayName, o.error().text());
          fs.client.reset();
          undelivered.push_back(batch);
          continue;
        }
      auto fetch_error = co_await fetch_bodies_into(writer, *fs.client, folder.name, batch, sizes);
      if (!fetch_error) co_return fail(std::move(fetch_error.error()));
      if (*fetch_error) {
        log->warn("boîte complète : nouvel essai de {} corps échoué dans {} ({})", batch.size(), folder.displayName,
                  (*fetch_error)->text());
        fs.client.reset();
        if (!cut_for_silence(**fetch_error)) undelivered.push_back(batch);
      }
      release_freed_memory();
    }
  }
  // What the folder still lacks is counted from the cache itself, so that
  // the run's end says what the server has and the device does not.
  if (auto w = co_await writer.wait(); !w) co_return fail(std::move(w.error()));
  auto have = storage::cached_body_uids(db, account.id, folder.name);
  if (!have) co_return fail(std::move(have.error()));
  const auto lacking = static_cast<std::uint64_t>(
      std::count_if(server_uids.begin(), server_uids.end(), [&](std::uint32_t uid) { return !have->contains(uid); }));
  if (lacking > 0)
    log->warn("boîte complète : {} message(s) de {} toujours absents du cache", lacking, folder.displayName);
  pass.missing += lacking;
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
                                                         shim::AppHandle handle) {
  auto log = log::get(log_targets::kOffline);
  PassPageCache page_cache(db);
  // Each folder's looks for the bodies it holds read these instead of its
  // rows; on a cache made before them they are built here, once.
  if (auto made = storage::body_uid_indexes_create(db); !made) co_return fail(std::move(made.error()));
  PassSession fs{target, credential, std::nullopt, false, {}, {}};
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
      outcome = co_await offline_download(**db, *account, target, *credential, cancel, handle);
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
