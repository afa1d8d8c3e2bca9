/*
 * Builds from the application state the environments that the newsletter, bounce and mail-command
 * tasks run on, then starts those tasks. Each starter needs the database handle and gives up
 * without one; it fills an env whose callbacks obtain credentials, open a lists session or emit
 * events. The env is moved into work that can outlive the call, so the callbacks capture by value.
 * list_command_addresses_of is the exception: it starts no task and its caller awaits the answer.
 */
#include "core/lists/app_tasks.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/lists/list_bounces.h"
#include "core/lists/list_commands.h"
#include "core/lists/newsletter_delivery.h"
#include "core/lists/newsletter_sender.h"
#include "core/mail/imap/credentials.h"
#include "core/oauth/session_credentials.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::lists {

namespace {

using Credential = mail::imap::SessionCredential;

// The session is opened when the callback runs, not when the task is set up; the captured
// shared_ptr keeps the database open until then.
std::function<Result<ListsSession>()> lists_of(std::shared_ptr<storage::CacheDb> db) {
  return [db]() { return open_lists_session(*db); };
}

}  // namespace

void start_newsletter(const shim::AppHandle& app, std::string job_id) {
  auto db = state::database_handle(state::app_state(app));
  if (!db) {
    kelv::log::get("newsletter")->warn("newsletter {} non démarrée : {}", job_id, db.error().text());
    return;
  }
  NewsletterEnv env;
  env.db_owner = *db;
  // The raw pointer is valid only while the database is held open, so its owner travels in the
  // same env.
  env.db = db->get();
  std::shared_ptr<storage::CacheDb> shared = *db;
  env.account = [shared](std::string_view id) { return storage::account_get(*shared, id); };
  env.lists = lists_of(shared);
  env.open_sender = [](const records::Account& account) -> boost::asio::awaitable<Result<CopySender>> {
    // Asked for when the sender is opened, not when the job is started; a failure becomes the
    // sender's error.
    auto credential = co_await oauth::session_credentials(account);
    if (!credential) co_return fail(std::move(credential.error()));
    co_return smtp_copy_sender(account, *credential);
  };
  env.progress = [app](const records::NewsletterJob& job) { records::emit_newsletter_progress(app, job); };
  env.keep_sent_copy = [shared](const records::Account& account,
                                mail::mime::BuiltMessage copy) -> boost::asio::awaitable<void> {
    if (account.protocol == records::IncomingProtocol::Pop3) {
      // A POP3 account passes an empty credential and skips session_credentials. The others ask
      // for a real one, and without it the copy is not kept.
      co_await keep_newsletter_sent_copy(*shared, account, Credential{}, copy);
      co_return;
    }
    auto credential = co_await oauth::session_credentials(account);
    if (!credential) co_return;
    co_await keep_newsletter_sent_copy(*shared, account, *credential, copy);
  };
  start_newsletter_task(std::move(env), std::move(job_id));
}

void maybe_start_bounce_scan(const shim::AppHandle& app, const records::Account& account,
                             const std::vector<records::MailListItem>& new_messages) {
  // Decided before any wait for the database: a POP3 or Google account
  // never scans, whatever it sent.
  if (new_messages.empty() || account.protocol != records::IncomingProtocol::Imap ||
      mail::imap::account_is_google_oauth(account))
    return;
  auto db = state::database_handle(state::app_state(app));
  if (!db) return;
  // Wall-clock seconds since the epoch, because the value is compared with the stored creation
  // times of newsletter jobs.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
  auto uids = list_bounce_candidates(**db, account, new_messages, now);
  // Without a candidate no task starts and no IMAP connection is made.
  if (uids.empty()) return;
  ListBounceEnv env;
  env.db_owner = *db;
  env.db = db->get();
  env.account = account;
  env.fetch_raw = [account](std::vector<std::uint32_t> wanted)
      -> boost::asio::awaitable<Result<std::vector<std::string>>> {
    auto credential = co_await oauth::session_credentials(account);
    if (!credential) co_return fail(std::move(credential.error()));
    co_return co_await fetch_inbox_raw(account, *credential, std::move(wanted));
  };
  env.lists = lists_of(*db);
  env.emit = [app](const ListBounceEvent& e) { records::emit_list_bounce(app, {e.listName, e.email}); };
  // process_list_bounces takes its arguments by value, so moving the captures puts them in the
  // coroutine's own frame, where they no longer depend on this lambda. The lambda is mutable for
  // those moves and can hand its captures over only once.
  shim::spawn_detached([env = std::move(env), uids = std::move(uids)]() mutable {
    return process_list_bounces(std::move(env), std::move(uids));
  });
}

boost::asio::awaitable<std::vector<std::string>> list_command_addresses_of(const shim::AppHandle& app) {
  std::vector<std::string> out;
  // Asked from a watcher's session: the database it already uses, never a
  // wait for one being opened.
  auto* state = app.state_lookup<state::AppState>();
  auto db = state ? state->db->cache_db() : nullptr;
  // A missing application state and a database that is not open both give an empty list, the same
  // answer as for a user without command addresses.
  if (!db) co_return out;
  for (auto& l : co_await list_command_addresses(lists_of(std::move(db)))) out.push_back(std::move(l.commandAddress));
  co_return out;
}

void spawn_list_mail_commands(const shim::AppHandle& app, const records::Account& account,
                              std::vector<records::MailListItem> messages, std::uint32_t mark) {
  // Returning here also leaves the stored UID mark untouched, since the task is what writes it.
  if (mail::imap::account_is_google_oauth(account)) return;
  auto db = state::database_handle(state::app_state(app));
  if (!db) return;
  ListCommandEnv env;
  env.db_owner = *db;
  env.db = db->get();
  env.account = account;
  env.lists = lists_of(*db);
  env.auth_of = [account](std::vector<std::uint32_t> uids)
      -> boost::asio::awaitable<Result<std::map<std::uint32_t, records::AuthResults>>> {
    auto credential = co_await oauth::session_credentials(account);
    if (!credential) co_return fail(std::move(credential.error()));
    co_return co_await inbox_auth_results(account, *credential, std::move(uids));
  };
  env.emit = [app](const ListMailCommandEvent& e) {
    records::emit_list_mail_command(app, {e.listName, e.action, e.email, e.result});
  };
  shim::spawn_detached([env = std::move(env), messages = std::move(messages), mark]() mutable {
    return process_list_mail_commands(std::move(env), std::move(messages), mark);
  });
}

}  // namespace kelv::core::lists
