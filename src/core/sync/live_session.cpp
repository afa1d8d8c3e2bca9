#include "core/sync/live_session.h"

#include <algorithm>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <nlohmann/json.hpp>

#include "core/log_targets.h"
#include "core/mail/imap/auth_failure.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/protocol/parser.h"
#include "core/oauth/session_credentials.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "shim/log.h"

namespace kelv::core::sync {

using mail::imap::classify_watch_error;
using mail::imap::connect_imap;
using mail::imap::folder_still_listed;
using mail::imap::ImapClient;
using mail::imap::ImapError;
using mail::imap::imap_error_text;
using mail::imap::imap_target_of;
using mail::imap::ImapTarget;
using mail::imap::is_auth_failure;
using mail::imap::SessionCredential;
using mail::imap::Status;
using mail::imap::Untagged;
using mail::imap::UntaggedStatus;
using mail::imap::WatchOutcome;

namespace {

using namespace std::chrono_literals;
constexpr auto kSelect = 30s;
constexpr auto kIdleCommand = 30s;
constexpr auto kLogout = 5s;

CoreError prefixed(std::string_view what, const ImapError& e) {
  return CoreError::imap(std::string(what) + e.text());
}

// Whether an answer read in IDLE ends the wait with new data: every
// untagged answer but an OK status line does (EXISTS, EXPUNGE, FETCH, but
// also RECENT, FLAGS, CAPABILITY, an untagged NO or BAD, a BYE).
bool wakes_live_view(const Untagged& u) {
  const auto* s = std::get_if<UntaggedStatus>(&u);
  return !s || s->status.status != Status::Ok;
}

// Why one session ended; `stopped` when the cancellation token ended it,
// `gone` when the server no longer has the folder.
struct SessionEnd {
  bool stopped = false;
  CoreError error;
  bool gone = false;
};

boost::asio::awaitable<SessionEnd> run_session(ImapClient& session, const LiveInputs& in) {
  auto selected = co_await session.select(in.folder, kSelect);
  if (!selected) {
    SessionEnd end{false, imap_error_text(selected.error())};
    if (selected.error().kind == ImapError::Kind::No) end.gone = !co_await folder_still_listed(session, in.folder, kSelect);
    co_return end;
  }
  for (;;) {
    auto started = co_await session.idle_start(kIdleCommand);
    if (!started) co_return SessionEnd{false, prefixed("IDLE init: ", started.error())};
    // What arrived before the server took IDLE is not a wake-up: each wait
    // below judges only what it read itself.
    session.unsolicited().clear();
    bool new_data = false, stopping = false;
    std::optional<ImapError> wait_error;
    for (;;) {
      auto ev = co_await session.idle_wait_event(kIdleLimit, in.cancel);
      if (!ev) {
        wait_error = ev.error();
        break;
      }
      if (*ev == ImapClient::IdleEvent::Stopped) {
        stopping = true;
        break;
      }
      if (*ev == ImapClient::IdleEvent::Quiet) break;
      // A keep-alive ("* OK Still here"), a continuation or a tagged
      // completion is dropped and the 240 s start again; any other untagged
      // answer is news about the folder.
      auto& sink = session.unsolicited();
      if (std::none_of(sink.begin(), sink.end(), wakes_live_view)) {
        sink.clear();
        continue;
      }
      new_data = true;
      break;
    }
    auto done = co_await session.idle_done(kIdleCommand);
    if (!done) co_return SessionEnd{false, prefixed("IDLE done: ", done.error())};
    if (stopping) {
      (void)co_await session.logout(kLogout);
      co_return SessionEnd{true, CoreError::message("")};
    }
    if (wait_error) co_return SessionEnd{false, prefixed("IDLE wait: ", *wait_error)};
    // Later notifications of the same wake-up are in the sink: one event.
    session.unsolicited().clear();
    if (new_data) emit_folder_changed(in.handle, in.account.id, in.folder);
  }
}

boost::asio::awaitable<Result<SessionCredential>> stored_credentials(shim::AppHandle handle,
                                                                     const records::Account& account) {
  auto& app = handle.state<state::AppState>();
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  co_return co_await oauth::session_credentials(account);
}

}  // namespace

bool live_error_retryable(const CoreError& error, bool credentials_only) {
  if (credentials_only) return !is_auth_failure(error);
  const auto outcome = classify_watch_error(error, std::nullopt).value;
  return std::holds_alternative<WatchOutcome::Unreachable>(outcome) ||
         std::holds_alternative<WatchOutcome::Dropped>(outcome);
}

void emit_folder_changed(const shim::AppHandle& handle, const std::string& account_id, const std::string& folder) {
  records::emit_folder_changed(handle, {account_id, folder});
}

boost::asio::awaitable<LiveEnd> live_session(LiveInputs in) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto log = log::get(log_targets::kImap);
  LiveBackoff backoff(in.first_delay, in.longest_delay);
  if (!in.slot) in.slot = state::register_watcher_slot();
  const ImapTarget target = in.target ? *in.target : imap_target_of(in.account);
  for (;;) {
    std::optional<ImapClient> session;
    if (in.held) {
      session.emplace(std::move(*in.held));
      in.held.reset();
    }
    bool connected = false;
    std::optional<CoreError> error;
    std::optional<shim::Clock::Duration> lived;
    if (!session) {
      // Two statements: g++ 12 miscompiles a conditional between co_awaits.
      Result<SessionCredential> credential = fail(CoreError::message(""));
      if (in.credentials) credential = co_await in.credentials(in.account);
      else credential = co_await stored_credentials(in.handle, in.account);
      if (!credential) {
        error = std::move(credential.error());
      } else {
        auto opened = co_await connect_imap(target, *credential);
        if (opened) session.emplace(std::move(*opened));
        else error = std::move(opened.error());
      }
    }
    if (session) {
      connected = true;
      const auto since = shim::clock().now();
      auto end = co_await run_session(*session, in);
      if (end.stopped) co_return LiveEnd::Stopped;
      if (end.gone) {
        log->warn("en direct {} / {} : dossier absent du serveur, suivi arrêté", in.account.email, in.folder);
        (void)co_await session->logout(kLogout);
        co_return LiveEnd::FolderGone;
      }
      session.reset();  // dropped without LOGOUT
      lived = shim::clock().now() - since;
      emit_folder_changed(in.handle, in.account.id, in.folder);
      error = std::move(end.error);
    }

    log->warn("en direct {} / {} : {}", in.account.email, in.folder, error->text());
    if (in.cancel.fired()) co_return LiveEnd::Stopped;
    if (is_auth_failure(*error)) co_return LiveEnd::CredentialsRefused;
    const bool nudgeable = live_error_retryable(*error, connected);
    const auto delay = backoff.after_failure(lived);
    auto raced = co_await (state::wait_or_nudge(delay, in.slot, nudgeable) || in.cancel.wait());
    if (raced.index() == 1) co_return LiveEnd::Stopped;
    backoff.waited();
  }
}

}  // namespace kelv::core::sync
