#include "core/commands/messages/action_queue.h"

#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "core/commands/mailbox/message_changes.h"
#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/message_moves.h"
#include "core/net/mail_error.h"
#include "core/storage/cache/message_reads.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
using storage::PendingAction;

namespace {

auto logger() { return log::get("commands"); }

// Accounts whose queue is being replayed, and those asked again meanwhile.
struct ReplayGuard {
  std::mutex mutex;
  std::set<std::string, std::less<>> running, again;
};
ReplayGuard& guard() {
  static ReplayGuard g;
  return g;
}

// `replayed`: the action was tried before (it is in the queue because that
// try never got the server's answer), so a move checks what the server
// already did.
asio::awaitable<Result<void>> carry_out(shim::AppHandle handle, state::AppState& state, const PendingAction& a,
                                        bool replayed) {
  // Each call named first: g++ 12 mishandles a co_await inside a
  // conditional expression.
  if (a.kind == "seen") {
    auto task = set_seen(handle, state, a.account_id, a.folder, a.uid, a.value);
    co_return co_await std::move(task);
  }
  if (a.kind == "flagged") {
    auto task = set_flagged(handle, state, a.account_id, a.folder, a.uid, a.value);
    co_return co_await std::move(task);
  }
  if (a.kind == "move") {
    auto task = move_emails_again(handle, state, a.account_id, a.folder, a.uid, a.target, replayed);
    co_return co_await std::move(task);
  }
  if (a.kind == "delete") {
    auto task = mailbox::delete_emails(handle, a.account_id, a.folder, a.uid);
    co_return co_await std::move(task);
  }
  co_return fail(CoreError::invalid("action en attente inconnue : " + a.kind));
}

bool is_mark(const PendingAction& a) { return a.kind == "seen" || a.kind == "flagged"; }

// The windows show a mark as soon as it is asked for, and again when it is
// taken back.
void announce_mark(const shim::AppHandle& handle, const PendingAction& a, bool value) {
  if (!is_mark(a)) return;
  (void)handle.emit("mail:message_marked", nlohmann::ordered_json{{"accountId", a.account_id},
                                                                 {"folder", a.folder},
                                                                 {"uid", a.uid},
                                                                 {"mark", a.kind},
                                                                 {"value", value}});
}

// The windows show which messages wait for their server, and try again.
void announce_queue(const shim::AppHandle& handle, const std::string& account_id) {
  (void)handle.emit("mail:pending_changed", nlohmann::ordered_json{{"accountId", account_id}});
}

// A mark waiting in the queue shows in the cache; a refused one goes back.
void show_mark(storage::CacheDb& db, const PendingAction& a, bool value) {
  if (!is_mark(a)) return;
  if (auto r = storage::message_flag_set(db, a.account_id, a.folder, a.uid, a.kind, value); !r) {
    logger()->warn("action en attente : marque du cache non changée : {}", r.error().text());
  }
}

}  // namespace

PendingAction message_action(std::string account_id, std::string folder, std::uint32_t uid, std::string kind,
                             bool value, std::string target) {
  PendingAction a;
  a.account_id = std::move(account_id);
  a.folder = std::move(folder);
  a.uid = uid;
  a.kind = std::move(kind);
  a.value = value;
  a.target = std::move(target);
  return a;
}

bool server_unreachable(const CoreError& e) {
  // An answer the server sent but that could not be read is its answer too.
  if (net::is_unreadable(e)) return false;
  switch (e.kind) {
    case ErrorKind::Io:
    case ErrorKind::Imap:
    case ErrorKind::Pop3:
    case ErrorKind::Tls:
    case ErrorKind::Keyring:
    case ErrorKind::SecretStore: return true;
    case ErrorKind::Classified: {
      // A server's NO or BAD, or a message it cannot give, is its answer;
      // a timeout or a sign-in that could not be made is not.
      const auto kind = net::mail_error_kind(e);
      return kind && *kind != net::MailErrorKind::Refused && *kind != net::MailErrorKind::Unreadable;
    }
    default: return false;
  }
}

asio::awaitable<Result<ActionOutcome>> run_or_queue(shim::AppHandle handle, state::AppState& state,
                                                    PendingAction action) {
  if (!storage::pending_kind_known(action.kind)) co_return fail(CoreError::invalid("action inconnue : " + action.kind));
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  auto waiting = storage::pending_action_count(**db, action.account_id);
  if (!waiting) co_return fail(std::move(waiting.error()));
  announce_mark(handle, action, action.value);
  if (*waiting == 0) {
    auto done = co_await carry_out(handle, state, action, false);
    if (done) co_return ActionOutcome::Done;
    if (!server_unreachable(done.error())) {
      announce_mark(handle, action, !action.value);
      co_return fail(std::move(done.error()));
    }
    logger()->info("serveur injoignable pour {} : action {} mise en attente ({})", action.account_id, action.kind,
                   done.error().text());
  }
  action.queued_at = shim::clock().unix_millis() / 1000;
  auto added = storage::pending_action_add(**db, action);
  if (!added) co_return fail(std::move(added.error()));
  show_mark(**db, action, action.value);
  announce_queue(handle, action.account_id);
  co_return ActionOutcome::Queued;
}

asio::awaitable<Result<std::optional<ActionOutcome>>> move_by_message_id(shim::AppHandle handle,
                                                                         state::AppState& state,
                                                                         std::string account_id, std::string folder,
                                                                         std::string message_id, std::string target) {
  using Outcome = std::optional<ActionOutcome>;
  // The UID comes from the server only: the cache may not list the moved
  // message yet (a move told no COPYUID leaves it to the target's refresh)
  // while it lists another of the same Message-ID, which must not go back
  // in its place.
  auto searched = co_await find_by_message_id(state, account_id, folder, message_id);
  if (!searched) co_return fail(std::move(searched.error()));
  const std::optional<std::uint32_t> uid = *searched;
  if (!uid) co_return Outcome{};
  auto moved = co_await run_or_queue(handle, state, message_action(account_id, folder, *uid, "move", false, target));
  if (!moved) co_return fail(std::move(moved.error()));
  co_return Outcome{*moved};
}

asio::awaitable<Result<ReplayReport>> replay_pending_actions(shim::AppHandle handle, state::AppState& state,
                                                             std::string account_id) {
  ReplayReport report;
  {
    std::lock_guard lock(guard().mutex);
    if (guard().running.contains(account_id)) {
      guard().again.insert(account_id);
      report.busy = true;
      co_return report;
    }
    guard().running.insert(account_id);
  }
  struct Release {
    std::string account;
    ~Release() {
      std::lock_guard lock(guard().mutex);
      guard().running.erase(account);
      guard().again.erase(account);
    }
  } release{account_id};
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  for (;;) {
    auto queue = storage::pending_actions_list(**db, account_id);
    if (!queue) co_return fail(std::move(queue.error()));
    if (queue->empty()) {
      std::lock_guard lock(guard().mutex);
      if (!guard().again.erase(account_id)) break;
      continue;
    }
    const PendingAction& a = queue->front();
    auto done = co_await carry_out(handle, state, a, true);
    if (!done && server_unreachable(done.error())) {
      report.left = queue->size();
      logger()->info("actions en attente de {} : serveur toujours injoignable ({} restante(s))", account_id,
                     report.left);
      break;
    }
    if (!done) {
      logger()->warn("action en attente {} refusée par le serveur : {}", a.kind, done.error().text());
      show_mark(**db, a, !a.value);
      announce_mark(handle, a, !a.value);
      report.refused.emplace_back(a, done.error());
    } else {
      ++report.done;
    }
    if (auto removed = storage::pending_action_remove(**db, a.id); !removed) co_return fail(std::move(removed.error()));
  }
  if (report.done > 0 || !report.refused.empty()) announce_queue(handle, account_id);
  co_return report;
}

}  // namespace kelv::core::commands::messages
