/*
 * Chooses a POP3 or IMAP session by the account's protocol and wraps it in a starter that spawns a
 * supervisor. The start functions pass one starter per account to restart_account_watcher, and
 * account_watcher_hook builds the same starter for a single account on request. The POP3 session
 * is a polling loop that leaves retries to the supervisor: a failed poll ends it with the error.
 */
#include "core/sync/watcher_start.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/commands/shared/mail_routines.h"
#include "core/commands/pop3/sync.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/sync/new_mail_notify.h"
#include "core/sync/watch_session.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<Result<void>> watch_pop3(WatchContext& ctx, const Pop3WatchOptions& opts) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto* app = ctx.handle.state_lookup<state::AppState>();
  if (!app) co_return fail(CoreError::message("état de l'application absent"));
  auto db = state::database_handle(*app);
  if (!db) co_return fail(std::move(db.error()));
  for (;;) {
    // Racing the poll against the token lets a cancellation interrupt a poll under way; index 1
    // means the token won, which counts as success and makes the supervisor stop.
    auto polled = co_await (commands::pop3::pop3_watch_poll(**db, ctx.account, opts.fetch, opts.credentials) ||
                            ctx.cancel.wait());
    if (polled.index() == 1) co_return Result<void>{};
    auto& summary = std::get<0>(polled);
    if (!summary) co_return fail(std::move(summary.error()));
    // Reached only after a successful poll, so a failed one neither resets the back-off nor
    // reports the account as reachable.
    mark_watcher_connected(ctx);
    if (summary->new_messages > 0) {
      commands::emit_inbox_changed(ctx.handle, ctx.account.id);
      notify_new_pop3_mail(ctx.handle, ctx.account, summary->new_messages);
    }
    const auto pause = summary->more_waiting ? 5s : 300s;
    auto waited = co_await (shim::clock().sleep_for(pause) || ctx.cancel.wait());
    if (waited.index() == 1) co_return Result<void>{};
  }
}

}  // namespace

WatchSession pop3_watch_session(Pop3WatchOptions options) {
  // The session function is called again after each pause and may be copied, so the options sit in
  // shared storage that the closure keeps alive while watch_pop3 uses them by reference.
  auto opts = std::make_shared<Pop3WatchOptions>(std::move(options));
  return [opts](WatchContext& ctx) -> asio::awaitable<Result<void>> { return watch_pop3(ctx, *opts); };
}

state::SupervisorStart watcher_supervisor_start(shim::AppHandle handle, records::Account account) {
  // Holds copies of the handle and account, so it can run after the caller has returned. Each call
  // builds a new session and supervisor, hence a back-off starting from its defaults.
  return [handle, account]() {
    WatchSession session = account.protocol == records::IncomingProtocol::Pop3 ? pop3_watch_session()
                                                                              : imap_watch_session();
    return watcher_supervisor_spawn(handle, account, std::move(session));
  };
}

asio::awaitable<Result<std::size_t>> start_account_watchers(shim::AppHandle handle,
                                                            std::vector<records::Account> accounts) {
  // Registered before any task starts: a missing state stops the process.
  auto& app = handle.state<state::AppState>();
  // Accounts are handed over one after another; the result is the size of the list, 0 when it is
  // empty, and not a count of connections made.
  for (const auto& account : accounts)
    co_await state::restart_account_watcher(app, account.id, watcher_supervisor_start(handle, account));
  co_return accounts.size();
}

asio::awaitable<Result<std::size_t>> start_account_watchers(shim::AppHandle handle) {
  auto* app = handle.state_lookup<state::AppState>();
  if (!app) co_return fail(CoreError::message("état de l'application absent"));
  auto db = state::database_handle(*app);
  if (!db) co_return fail(std::move(db.error()));
  // The whole list is read before the first watcher starts, so a read error returns with none
  // started.
  auto accounts = storage::account_list(**db);
  if (!accounts) co_return fail(std::move(accounts.error()));
  auto started = co_await start_account_watchers(std::move(handle), std::move(*accounts));
  co_return started;
}

std::function<state::SupervisorStart(const records::Account&)> account_watcher_hook(shim::AppHandle handle) {
  return [handle](const records::Account& account) { return watcher_supervisor_start(handle, account); };
}

}  // namespace kelv::core::sync
