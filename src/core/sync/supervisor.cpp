/*
 * Runs an account's session again and again until one succeeds, the token fires or the decision is
 * Stop or NoRetry. Each error goes through classify_watch_error to watch_backoff_next, which picks
 * the pause and the status to report, if there is one. The supervisor's coroutine owns the
 * back-off and the connection time; the session changes both through the references in
 * WatchContext.
 */
#include "core/sync/supervisor.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/log_targets.h"
#include "core/state/watcher_slot.h"
#include "core/sync/account_status.h"
#include "shim/log.h"

namespace kelv::core::sync {

void mark_watcher_connected(WatchContext& ctx) {
  // Only the first call of a session sets the time, so a session that calls this after each poll
  // still counts its held time from the start.
  if (!ctx.connected_at) ctx.connected_at = shim::clock().now();
  if (ctx.cancel.fired()) return;
  if (watch_backoff_connected(ctx.backoff))
    report_account_status(ctx.handle, ctx.account, AccountStatus::Reachable, "");
}

boost::asio::awaitable<void> watcher_supervisor(shim::AppHandle handle, records::Account account,
                                                shim::CancelToken cancel, WatchSession session) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto log = log::get(log_targets::kWatcher);
  WatchBackoff backoff;
  auto slot = state::register_watcher_slot();
  const std::string address = account.email;
  while (!cancel.fired()) {
    // Declared inside the loop so that each session starts without a time; one left over would
    // give a failed sign-in a held duration.
    std::optional<shim::Clock::Instant> connected_at;
    WatchContext ctx{handle, account, cancel, backoff, connected_at};
    Result<void> ended = co_await session(ctx);
    if (ended) break;
    log->warn("watcher {} disconnected: {}", address, ended.error().text());
    std::optional<std::chrono::milliseconds> held;
    if (connected_at)
      held = std::chrono::duration_cast<std::chrono::milliseconds>(shim::clock().now() - *connected_at);
    const WatchOutcome outcome = mail::imap::classify_watch_error(ended.error(), held);
    // The token is read again because it may have fired during the session; Stop then ends the
    // loop before a status is reported.
    const WaitDecision decision = watch_backoff_next(backoff, outcome, cancel.fired());
    if (decision.kind == WaitDecision::Kind::Stop) break;
    if (decision.status)
      report_account_status(handle, account, *decision.status, ended.error().text(),
                            net::refused_certificate(ended.error()));
    if (decision.kind == WaitDecision::Kind::NoRetry) {
      log->warn("watcher {} authentication failed — awaiting reconnection", address);
      break;
    }
    log->debug("watcher {} : {}, nouvel essai dans {}", address, outcome_debug_text(outcome),
               duration_debug_text(decision.wait));
    const bool nudgeable = !std::holds_alternative<WatchOutcome::Rejected>(outcome.value);
    auto raced = co_await (state::wait_or_nudge(decision.wait, slot, nudgeable) || cancel.wait());
    if (raced.index() == 1) break;
    if (std::get<0>(raced)) log->debug("watcher {} : attente abrégée (réseau ou appli de retour)", address);
  }
  log->debug("watcher for {} stopped", address);
}

state::WatcherHandle watcher_supervisor_spawn(shim::AppHandle handle, records::Account account,
                                              WatchSession session) {
  shim::CancelToken cancel;
  // The lambda only creates the coroutine, whose by-value parameters hold their own copies, so the
  // running task does not depend on the captures.
  auto task = shim::spawn([handle, account = std::move(account), cancel, session = std::move(session)]() {
    return watcher_supervisor(handle, account, cancel, session);
  });
  return state::WatcherHandle{cancel, std::move(task)};
}

}  // namespace kelv::core::sync
