/*
 * Holds the single live follow of a folder and manages its start, replacement and end. Starting
 * and stopping both keep the registry's async mutex for their whole run, so the old task is joined
 * before a new one is spawned. A start does the account lookup, sign-in, IDLE check and folder
 * opening in the foreground, where a failure reaches the caller, then gives the signed-in session
 * to a background task. That task does not touch the registry: when it ends by itself, its entry
 * stays until the next start or stop joins it.
 */
#include "core/sync/live_mode.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <nlohmann/json.hpp>

#include "core/log_targets.h"
#include "core/commands/shared/folder_kinds.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "base/text/header_text.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "core/state/watcher_slot.h"
#include "core/storage/db/accounts.h"
#include "core/sync/account_status.h"
#include "core/sync/live_session.h"
#include "shim/async_mutex.h"
#include "shim/log.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

struct LiveEntry {
  shim::CancelToken stop;
  shim::JoinHandle<void> task;
};

struct LiveRegistry {
  shim::AsyncMutex mutex;
  std::optional<LiveEntry> entry;
};

// Allocated once and not freed, so static destruction at exit cannot take the mutex or task handle
// from a coroutine still using them.
LiveRegistry& live_sessions_registry() {
  static auto* r = new LiveRegistry();
  return *r;
}

// The caller must hold `reg.mutex`. The token is fired before the join, which would otherwise wait
// until the task ended by itself.
asio::awaitable<void> stop_live_session(LiveRegistry& reg) {
  auto entry = std::exchange(reg.entry, std::nullopt);
  if (!entry) co_return;
  entry->stop.fire();
  if (entry->task.valid()) (void)co_await entry->task.join();
}

void emit_live_ended(const shim::AppHandle& handle, const std::string& account_id, const std::string& folder,
                     records::LiveEndReason reason) {
  records::emit_live_ended(handle, {account_id, folder, reason});
}

asio::awaitable<void> live_task(LiveInputs in) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto log = log::get(log_targets::kLiveCommands);
  // Copied out because `in` is moved into live_session below, while the events after the race
  // still need these.
  const auto handle = in.handle;
  const auto account = in.account;
  const auto folder = in.folder;
  in.slot = state::register_watcher_slot();
  // Whichever side finishes first cancels the other: index 0 means the 1860 s (31 minutes) ran
  // out, index 1 carries the session's own ending.
  auto raced = co_await (shim::clock().sleep_for(kLiveTimeCap) || live_session(std::move(in)));
  if (raced.index() == 0) {
    log->debug("en direct {} : durée maximale atteinte", account.email);
    emit_live_ended(handle, account.id, folder, records::LiveEndReason::Max);
    co_return;
  }
  switch (std::get<1>(raced)) {
    case LiveEnd::CredentialsRefused:
      log->warn("en direct {} : identifiants refusés, suivi arrêté", account.email);
      report_account_status(handle, account, AccountStatus::RefusedCredentials, "");
      emit_live_ended(handle, account.id, folder, records::LiveEndReason::Auth);
      break;
    case LiveEnd::FolderGone:
      emit_live_ended(handle, account.id, folder, records::LiveEndReason::Gone);
      break;
    // A stop comes from start_live or stop_live, whose caller already knows, so no event is sent.
    case LiveEnd::Stopped:
      break;
  }
}

}  // namespace

asio::awaitable<Result<bool>> start_live(shim::AppHandle handle, std::string account_id, std::string folder,
                                         LiveOptions options) {
  auto& reg = live_sessions_registry();
  auto guard = co_await reg.mutex.lock();
  // Done before the checks, so a start that fails further down still leaves the previous folder
  // unfollowed.
  co_await stop_live_session(reg);
  auto* app = handle.state_lookup<state::AppState>();
  if (!app) co_return fail(CoreError::message("état de l'application absent"));
  auto db = state::database_handle(*app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  const bool pop3 = account->protocol == records::IncomingProtocol::Pop3;
  // IDLE support is assumed here because no connection exists yet; 0 means unavailable whatever
  // the server offers. The question is put again below with the server's real answer.
  if (commands::live_watch_kind(pop3, true, folder) == 0) co_return true;
  Result<mail::imap::SessionCredential> credential = fail(CoreError::message(""));
  if (options.credentials) credential = co_await options.credentials(*account);
  else credential = co_await oauth::session_credentials(*account);
  if (!credential) co_return fail(std::move(credential.error()));
  const auto target = options.target ? *options.target : mail::imap::imap_target_of(*account);
  auto opened = co_await mail::imap::connect_imap(target, *credential);
  if (!opened) co_return fail(std::move(opened.error()));
  auto caps = co_await opened->capability(30s);
  // A failed CAPABILITY counts as no IDLE.
  const bool idle = caps && opened->has_capability("IDLE");
  // Without IDLE nothing is pushed; the inbox is already followed by the
  // account's own watch.
  if (const int kind = commands::live_watch_kind(false, idle, folder); kind != 2) {
    (void)co_await opened->logout(5s);
    co_return kind == 0;
  }
  // A folder the server does not open is not followed: a failure now,
  // rather than a live mode that only retries in the background.
  if (auto opened_folder = co_await opened->examine(folder, 30s); !opened_folder) {
    auto why = mail::imap::imap_error_text(opened_folder.error());
    (void)co_await opened->logout(5s);
    co_return fail(std::move(why));
  }
  LiveInputs in;
  // The first attempt reuses this connection instead of signing in twice; later ones connect again
  // with `target` and `credentials`.
  in.held.emplace(std::move(*opened));
  in.cancel = shim::CancelToken();
  in.handle = handle;
  in.account = *account;
  in.folder = folder;
  in.target = target;
  // Reconnections ask for the secret again (a fresh OAuth token).
  in.credentials = options.credentials;
  // The entry keeps its own copy of the token, made before `in` moves into the task, so a later
  // stop can reach the running session.
  LiveEntry entry{in.cancel, {}};
  entry.task = shim::spawn([in = std::move(in)]() mutable { return live_task(std::move(in)); });
  reg.entry = std::move(entry);
  co_return false;
}

asio::awaitable<void> stop_live() {
  auto& reg = live_sessions_registry();
  auto guard = co_await reg.mutex.lock();
  co_await stop_live_session(reg);
}

}  // namespace kelv::core::sync
