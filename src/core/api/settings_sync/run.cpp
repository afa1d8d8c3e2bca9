/*
 * Carries out synchronisation runs and schedules them in the background. run_settings_sync takes
 * the run lock, checks that a run is possible, gets the keys and hands a Run to exchange, which
 * pulls, works out what to send, pushes, pulls again and retries the orphans. The Run object
 * carries the state, cursor and summary through these steps, and store_state saves progress after
 * each page and each pushed chunk, so a failed run keeps what it had finished. settings_sync_task
 * repeats runs on a timer or on a wake-up from request_settings_sync, while sync_now_command
 * forces one.
 */
#include "core/api/settings_sync/run.h"

#include <algorithm>
#include <set>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "core/api/directory/directory_request.h"
#include "core/api/directory/sync_items.h"
#include "core/api/directory_config.h"
#include "core/api/settings_sync/apply.h"
#include "core/api/settings_sync/state.h"
#include "core/keyring/keyring.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/records/sync.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/reply_draft_merge.h"
#include "shim/async_mutex.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::api::settings_sync {

namespace {

using namespace boost::asio::experimental::awaitable_operators;
using records::sync::SyncItemOut;

auto logger() { return kelv::log::get("settings_sync"); }

// One mutex for the whole process, created at first use, so the background task and a user's
// sync-now wait for each other.
shim::AsyncMutex& run_lock() {
  static shim::AsyncMutex m;
  return m;
}

using WakeChannel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

WakeChannel& wake_channel() {
  // One slot: a wake-up deposited while one is stored adds nothing.
  static WakeChannel channel(shim::runtime_handle().task_executor(), 1);
  return channel;
}

// Everything of a run after its keys are known.
struct Run {
  SyncContext ctx;
  std::string base;
  std::string token;
  SyncKeys keys;
  // The working copy: applying items and pushing change it in memory, and it reaches the database
  // only through store_state.
  records::sync::State state;
  SyncSummary summary;
  // The highest version fetched in this run; the stored cursor may stay
  // below it while a signature waits for its account.
  std::int64_t fetched = 0;
  // Items whose application gave Orphan, at most one per itemId; they hold the stored cursor back.
  std::vector<SyncItemOut> orphans;
  // Index of the first entry of summary.accountsDeleted not yet cleaned up, so repeated calls of
  // clean_deleted_accounts never handle an entry twice.
  std::size_t deleted_handled = 0;
  // What the setting holds now: an unchanged state is not written again.
  std::optional<records::sync::State> stored;
};

// A page or push answer in 2xx that does not read ends the run as an answer
// that could not be decoded; what the reader found goes to the log.
template <class T>
directory::DirResult<T> sync_answer(const ::kelv::net::HttpResponse& response) {
  auto read = directory::directory_typed_response<T>(response);
  // Errors outside 2xx keep the reader's own text; only a successful status with an unreadable
  // body gets the general message.
  if (read || response.status < 200 || response.status > 299) return read;
  logger()->warn("réponse de synchro illisible : {}", read.error().text());
  return fail(CoreError::message(directory::unreadable_response_text("error decoding response body")));
}

// The cursor to save is the highest fetched version, lowered to just below the oldest orphan. With
// fetched 20 and orphans at versions 12 and 15 it is min(20, 11, 14) = 11. It never goes below 0.
std::int64_t stored_cursor(const Run& run) {
  std::int64_t since = run.fetched;
  for (const auto& o : run.orphans) since = std::min(since, o.version - 1);
  return std::max<std::int64_t>(since, 0);
}

Result<void> store_state(Run& run) {
  run.state.since = stored_cursor(run);
  // The cursor is set before the comparison, so a moved cursor alone is enough to cause a write.
  // `stored` is updated only after the write succeeds, so after a failed one the state still
  // counts as unsaved.
  if (run.stored && *run.stored == run.state) return {};
  if (auto saved = store_sync_state(*run.ctx.db, run.state); !saved) return saved;
  run.stored = run.state;
  return {};
}

void keep_orphan(Run& run, const SyncItemOut& item) {
  for (auto& o : run.orphans) {
    if (o.itemId == item.itemId) {
      // A run pulls more than once, so the same item can come back. The newer version replaces the
      // waiting one and an older one is dropped; two entries would let a stale version be applied
      // at the retry.
      if (item.version >= o.version) o = item;
      return;
    }
  }
  run.orphans.push_back(item);
}

// A deleted account leaves nothing behind: its watcher stops and its
// password and tokens leave the credential store, as soon as the row is gone.
asio::awaitable<void> clean_deleted_accounts(Run& run) {
  while (run.deleted_handled < run.summary.accountsDeleted.size()) {
    // The index moves on before the first suspension, and the id is copied because the blocking
    // job needs its own. A failed clean-up is logged and not tried again in this run.
    const std::string id = run.summary.accountsDeleted[run.deleted_handled++];
    if (run.ctx.hooks.stop_watcher) co_await run.ctx.hooks.stop_watcher(id);
    auto removed = shim::spawn_blocking([id] {
      // Both deletions run before the results are combined: joining the calls directly with &&
      // would leave the tokens in place whenever the password could not be deleted.
      auto password = keyring::secret_delete(id);
      auto tokens = keyring::oauth_tokens_delete(id);
      return password && tokens;
    });
    auto done = co_await removed.join();
    if (!done || !*done) logger()->warn("synchro : identifiants du compte supprimé {} non effacés du trousseau", id);
  }
}

asio::awaitable<directory::DirResult<net::HttpResponse>> send(const Run& run, std::string method, std::string url,
                                                               std::optional<nlohmann::json> body) {
  auto request = directory::directory_request(std::move(method), std::move(url), run.token, body);
  auto sent = co_await directory::send_directory_request(std::move(request));
  co_return sent;
}

// Fetches page after page from run.fetched and applies the items in the order given by pull_order.
// An item that fails to apply ends the pull before the page's state is stored, so the next run
// starts from the last saved cursor and meets the page again. Items must therefore bear being
// applied twice.
asio::awaitable<Result<void>> pull_sync_changes(Run& run) {
  for (;;) {
    const std::string url = run.base + "/v1/sync?since=" + std::to_string(run.fetched);
    auto sent = co_await send(run, "GET", url, std::nullopt);
    if (!sent) co_return fail(sent.error());
    auto page = sync_answer<records::sync::SyncPage>(*sent);
    if (!page) co_return fail(page.error());
    for (const auto& item : records::sync::pull_order(page->items)) {
      auto applied = apply_sync_item(*run.ctx.db, run.keys, run.state, item, run.summary);
      if (!applied) co_return fail(applied.error());
      if (*applied == ApplyOutcome::Orphan) keep_orphan(run, item);
      // pull_order need not follow the versions, hence max: after versions 9 then 7, fetched stays
      // 9.
      run.fetched = std::max(run.fetched, item.version);
      co_await clean_deleted_accounts(run);
    }
    // The page's own version is taken only from the last page. While more pages are due, the
    // cursor moves by the versions of the items actually applied, so the next request continues
    // from there.
    if (!page->more) run.fetched = std::max(run.fetched, page->version);
    if (auto stored = store_state(run); !stored) co_return stored;
    // An empty page that still announces more also ends the loop: the cursor has not moved, so the
    // same request would be repeated without end.
    if (!page->more || page->items.empty()) co_return Result<void>{};
  }
}

// Orphans whose account arrived later in the run.
Result<void> retry_orphans(Run& run) {
  std::vector<SyncItemOut> waiting;
  for (const auto& item : run.orphans) {
    auto applied = apply_sync_item(*run.ctx.db, run.keys, run.state, item, run.summary);
    if (!applied) return fail(applied.error());
    if (*applied == ApplyOutcome::Orphan) waiting.push_back(item);
  }
  run.orphans = std::move(waiting);
  return store_state(run);
}

// Builds the entries to push by comparing the local data with run.state: first new or changed
// things, then tombstones for things that are gone. It leaves run.state untouched; push records an
// entry only after the service has accepted it, so entries of a failed push are found again by the
// next run.
Result<std::vector<SyncItemIn>> outgoing(Run& run) {
  auto items = directory::collect_sync_items(*run.ctx.db);
  if (!items) return fail(items.error());
  std::vector<SyncItemIn> out;
  std::set<std::string> seen;
  for (const auto& item : *items) {
    std::string key = item.collection + "/" + item.local_id;
    // Marked as seen before the hash test, so an unchanged item that is skipped is not taken for a
    // deleted one below.
    seen.insert(key);
    std::string hash = sync_content_hash(item.data);
    if (auto it = run.state.items.find(key); it != run.state.items.end() && it->second.hash == hash) continue;
    const std::string plain = thing_plaintext(item.collection, item.local_id, item.data);
    auto sealed = encrypt_sync_item(run.keys, {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
    if (!sealed) return fail(sealed.error());
    out.push_back({std::move(key), item.collection, sync_item_id(run.keys, item.collection, item.local_id),
                   std::move(*sealed), std::move(hash)});
  }
  auto local = local_sync_keys(*run.ctx.db);
  // Stopping here matters: without the full list of local keys, things that still exist could be
  // announced as deleted.
  if (!local) return fail(local.error());
  for (const auto& [key, known] : run.state.items) {
    // A key needs a tombstone only if it is missing from both sets. The local keys cover things
    // that exist on the device but that collect_sync_items did not return.
    if (seen.contains(key) || local->contains(key)) continue;
    auto parts = split_item_key(key);
    const std::string collection = parts ? parts->first : key;
    const std::string id = parts ? parts->second : std::string();
    const std::string plain = tombstone_plaintext(collection, id);
    auto sealed = encrypt_sync_item(run.keys, {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
    if (!sealed) return fail(sealed.error());
    // The tombstone goes out under the item id recorded earlier, so it addresses the same item.
    // The missing hash tells push to drop the entry from the state.
    out.push_back({key, collection, known.itemId, std::move(*sealed), std::nullopt});
  }
  return out;
}

// Sends the entries in chunks and records each one as soon as it is accepted: 900 entries go as
// 400, 400 and 100, and if the third request fails the first 800 stay recorded. With no entries,
// no request is made. The cursor does not depend on what is pushed, since store_state takes it
// from the fetched versions.
asio::awaitable<Result<void>> push(Run& run, const std::vector<SyncItemIn>& entries) {
  for (std::size_t from = 0; from < entries.size(); from += kPushChunk) {
    const std::size_t count = std::min(kPushChunk, entries.size() - from);
    auto sent = co_await send(run, "POST", run.base + "/v1/sync", push_body(entries, from, count));
    if (!sent) co_return fail(sent.error());
    auto answer = sync_answer<records::sync::SyncPushed>(*sent);
    if (!answer) co_return fail(answer.error());
    // A deletion leaves the state, so no second tombstone is made for it. Other entries keep the
    // hash of what was sent, which lets outgoing skip them until the content changes.
    for (std::size_t i = from; i < from + count; ++i) {
      const auto& e = entries[i];
      if (!e.hash) {
        run.state.items.erase(e.key);
      } else {
        run.state.items[e.key] = {e.itemId, *e.hash, records::sync::pushed_version(*answer, e.itemId)};
      }
    }
    run.summary.pushed += count;
    if (auto stored = store_state(run); !stored) co_return stored;
  }
  co_return Result<void>{};
}

asio::awaitable<Result<SyncSummary>> exchange(Run& run) {
  auto loaded = load_sync_state(*run.ctx.db);
  if (!loaded) co_return fail(loaded.error());
  run.state = std::move(*loaded);
  // Kept as loaded even when the state is reset below, so the reset state differs from it and is
  // written at the first store. If the first pull fails before that, the old key id remains in the
  // database and the next run starts over in the same way.
  run.stored = run.state;
  run.fetched = run.state.since;
  if (run.state.keyId != run.keys.key_id) {
    // A first run, or a new account key: take what the service holds first.
    run.state = records::sync::State{0, run.keys.key_id, {}};
    // Without this the pull would start at the cursor of the previous key's state and pass over
    // older items.
    run.fetched = 0;
    if (auto pulled = co_await pull_sync_changes(run); !pulled) co_return fail(pulled.error());
  }
  auto entries = outgoing(run);
  if (!entries) co_return fail(entries.error());
  if (auto pushed = co_await push(run, *entries); !pushed) co_return fail(pushed.error());
  if (auto pulled = co_await pull_sync_changes(run); !pulled) co_return fail(pulled.error());
  if (auto retried = retry_orphans(run); !retried) co_return fail(retried.error());
  // The retried items go through apply_sync_item too, so the list of deleted accounts may have
  // grown since the last clean-up.
  co_await clean_deleted_accounts(run);
  co_return run.summary;
}

std::string unix_seconds_text() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count());
}

}  // namespace

// Having no account key is a result, not an error: the caller gets the NoAccountKey value and can
// tell it from a failed lookup.
asio::awaitable<Result<KeysOrReason>> sync_keys_for_account(storage::CacheDb& db, const DirectoryConfig& config) {
  auto on_device = co_await directory::account_key_on_device(db, config);
  if (!on_device) co_return fail(on_device.error());
  if (auto* none = std::get_if<directory::NoAccountKey>(&*on_device)) co_return KeysOrReason{*none};
  const auto& s = std::get<storage::StoredIdentity>(*on_device);
  records::IdentitySeeds seeds = kelvpass::identity_seeds_of_row(s);
  KeysOrReason out{derive_sync_keys(seeds)};
  for (auto* v : {&seeds.x25519, &seeds.mlkem, &seeds.ed25519, &seeds.mldsa}) std::fill(v->begin(), v->end(), 0);
  co_return out;
}

asio::awaitable<Result<std::optional<SyncSummary>>> run_settings_sync(SyncContext ctx, bool force) {
  // Held until the coroutine ends, so the hooks called near the end also run under the lock.
  auto guard = co_await run_lock().lock();
  auto& db = *ctx.db;
  // `force` overrides this switch only; the session token and the account key are still required.
  if (!force && !storage::settings_sync_enabled(db)) co_return std::nullopt;
  auto config = load_directory_config(db);
  if (!config) co_return fail(config.error());
  const auto& token = config->session_token;
  if (!token) co_return std::nullopt;
  // Taken before the network work and stored only on success, so "sync_last" is the start time of
  // the last successful run.
  const std::string started = unix_seconds_text();

  // The pass ends with its error, stored for the device page; when even
  // that cannot be stored, with the store's error (the database is what
  // needs seeing to), the pass's own error kept in the log.
  auto failed = [&db](CoreError e) -> CoreError {
    auto w = storage::kv_setting_set(db, "sync_last_error", e.text());
    if (w) return e;
    logger()->warn("synchronisation : erreur non enregistrée : {}", e.text());
    return std::move(w.error());
  };
  auto keys = co_await sync_keys_for_account(db, *config);
  if (!keys) co_return fail(failed(keys.error()));
  // Ends quietly and leaves an earlier "sync_last_error" as it was, since nothing was attempted.
  if (std::holds_alternative<directory::NoAccountKey>(*keys)) co_return std::nullopt;

  Run run;
  run.ctx = ctx;
  run.base = api_base_url_trimmed(*config);
  run.token = *token;
  run.keys = std::get<SyncKeys>(*keys);
  auto summary = co_await exchange(run);
  if (!summary) co_return fail(failed(summary.error()));
  // Success also empties the error text; otherwise the message of an earlier failure would remain
  // beside the new time.
  if (auto w = storage::kv_settings_set_many(db, {{"sync_last", started}, {"sync_last_error", ""}}); !w)
    co_return fail(w.error());
  for (const auto& id : summary->accountsChanged) {
    // The row is read again after the exchange, so the watcher gets the account as the whole run
    // left it. An account that cannot be read is passed over.
    auto account = storage::account_get(db, id);
    if (account && ctx.hooks.restart_watcher) co_await ctx.hooks.restart_watcher(*account);
  }
  if (summary_worth_event(*summary) && ctx.hooks.changed) ctx.hooks.changed(*summary);
  co_return std::optional<SyncSummary>(std::move(*summary));
}

asio::awaitable<Result<SyncSummary>> sync_now_command(SyncContext ctx) {
  auto ran = co_await run_settings_sync(std::move(ctx), true);
  if (!ran) co_return fail(ran.error());
  auto& summary = *ran;
  if (!summary) {
    co_return fail(CoreError::invalid(base::texts::CoreText::ApiSettingsSync_sync_unavailable_on_this_device));
  }
  co_return std::move(*summary);
}

// try_send does not wait. It fails when the slot is taken, and that result can be ignored because
// the stored wake-up already leads to a run that will see this change.
void request_settings_sync() { (void)wake_channel().try_send(boost::system::error_code{}); }

asio::awaitable<void> settings_sync_wake() {
  // A plain function returning the channel's awaitable: no lambda
  // temporary inside a coroutine's co_await.
  return wake_channel().async_receive(asio::use_awaitable);
}

asio::awaitable<void> settings_sync_task(SyncContext ctx, shim::CancelToken stop) {
  // The index tells which operand finished first; stop.wait() comes first in each of these waits,
  // so 0 means the task must end.
  auto first = co_await (stop.wait() || shim::clock().sleep_for(kSyncFirstWait));
  if (first.index() == 0) co_return;
  for (;;) {
    auto ran = co_await run_settings_sync(ctx, false);
    // A failure is only logged and the loop goes on, so the next attempt comes after at most the
    // regular period.
    if (!ran) logger()->warn("synchronisation : {}", ran.error().text());
    // A stop does not interrupt a run in progress; it is noticed here, before the next wait.
    if (stop.fired()) co_return;
    auto woke = co_await (stop.wait() || settings_sync_wake() || shim::clock().sleep_for(kSyncPeriod));
    if (woke.index() == 0) co_return;
    if (woke.index() == 1) {
      // Lets a series of quick changes settle before the run. The wake-up has already been taken
      // from the channel, so requests made from here on, during the wait or the run, leave one new
      // wake-up and lead to one more run.
      auto burst = co_await (stop.wait() || shim::clock().sleep_for(kSyncBurstWait));
      if (burst.index() == 0) co_return;
    }
  }
}

}  // namespace kelv::core::api::settings_sync
