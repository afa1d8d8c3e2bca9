/*
 * Runs the catch-up, scans and list tasks that a watch session triggers, and turns their outcome
 * into interface events, status lines or log entries instead of returned errors. At session start
 * the catch-up reads a stored UID mark, fetches INBOX mail from it and passes that to the
 * installed mail-command task; the read-receipt and delivery-notice scans then follow in turn on
 * the same IMAP session. The tasks sit in one process-wide slot behind a mutex and are copied out
 * at each use, so a later install reaches only later calls.
 */
#include "core/sync/handoffs.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/log_targets.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/imap/fetches.h"
#include "core/commands/reports/notice_scan.h"
#include "core/commands/reports/receipt_scan.h"
#include "core/commands/reports/uid_mark.h"
#include "base/text/header_text.h"
#include "core/state/app_state.h"
#include "core/storage/db/settings.h"
#include "core/sync/account_status.h"
#include "base/texts/coded_text.h"
#include "shim/log.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;

std::mutex& tasks_mutex() {
  static std::mutex m;
  return m;
}
ListTasks& tasks_slot() {
  static ListTasks t;
  return t;
}
// Hands out a copy so that the lock is released before a task is called or awaited; a std::mutex
// held across a co_await could block other threads or be unlocked on the wrong one.
ListTasks list_tasks() {
  std::lock_guard lock(tasks_mutex());
  return tasks_slot();
}

// The hand-offs run on the watch session's task, which must never block on
// the database: a wait there ignores the session's token, so the watcher
// could neither tell the interface of new mail nor be stopped. A session
// that signs in with the stored secret waited for the database already; one
// whose state has no open database (not opened yet, or never) skips the
// hand-offs, as the session's own cache steps do.
std::shared_ptr<storage::CacheDb> cache_of(const shim::AppHandle& handle) {
  return state::opened_database_of(handle);
}

void emit_receipts_changed(const shim::AppHandle& handle, const std::string& account_id) {
  (void)handle.emit("mail:receipts_changed", nlohmann::ordered_json{{"accountId", account_id}});
}

asio::awaitable<void> list_commands_catch_up(const shim::AppHandle& handle, const records::Account& account,
                                             storage::CacheDb& db, mail::imap::ImapClient& session,
                                             std::uint64_t last_uid_next) {
  if (!mail::imap::account_is_not_google_oauth(account)) co_return;
  const auto tasks = list_tasks();
  if (!tasks.command_addresses) co_return;
  const auto addresses = co_await tasks.command_addresses(handle);
  // Only an account whose own address is among the command addresses goes on. An empty list ends
  // here too, with the stored mark untouched.
  if (std::none_of(addresses.begin(), addresses.end(),
                   [&](const std::string& a) { return base::text::ascii_iequals(a, account.email); }))
    co_return;
  const auto key = lists::format_display_to_string(account.id);
  std::optional<std::string> stored;
  if (auto r = storage::kv_setting_get(db, key); r) stored = std::move(*r);
  const auto from = list_catch_up_from(stored, last_uid_next);
  if (!from) {
    // First session: old mail is not replayed.
    (void)storage::kv_setting_set(db, key, std::to_string(last_uid_next));
    co_return;
  }
  auto fresh = co_await mail::imap::fetch_new_since(session, "INBOX", *from);
  // A failed fetch leaves the stored mark where it was, so the next session start tries the same
  // range again.
  if (!fresh) {
    log::get(log_targets::kListCommands)
        ->warn("rattrapage des commandes par mail sur {} : {}", account.email, fresh.error().text());
    co_return;
  }
  // With 620 fresh rows the 120 lowest UIDs are dropped, and the mark handed on below lies past
  // them, so they are not picked up later.
  keep_newest(fresh->rows, kListCatchUpMax);
  // The fetch can see mail that arrived after `last_uid_next` was read; the larger of the two
  // values keeps the mark from falling behind what is handed over.
  if (tasks.mail_commands)
    tasks.mail_commands(handle, account, std::move(fresh->rows), std::max(fresh->next, last_uid_next));
}

}  // namespace

void install_list_tasks(ListTasks tasks) {
  std::lock_guard lock(tasks_mutex());
  tasks_slot() = std::move(tasks);
}

std::optional<std::uint32_t> list_catch_up_from(const std::optional<std::string>& stored,
                                                std::uint64_t last_uid_next) {
  if (!stored) return std::nullopt;
  auto mark = commands::reports::parse_uid_mark(*stored);
  // A mark of 120 with `last_uid_next` 150 gives 120; with 120 it gives none, as nothing is new; a
  // mark of 900 with 40 also gives none, so the caller starts over from 40.
  if (!mark || *mark >= last_uid_next) return std::nullopt;
  return mark;
}

void keep_newest(std::vector<records::MailListItem>& rows, std::size_t max) {
  std::sort(rows.begin(), rows.end(),
            [](const records::MailListItem& a, const records::MailListItem& b) { return a.uid < b.uid; });
  // UIDs 7, 3, 9 with a `max` of 2 sort to 3, 7, 9 and leave 7, 9.
  if (rows.size() > max) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(max));
}

asio::awaitable<void> receipts_changed_after_scan(const shim::AppHandle& handle, const records::Account& account,
                                                  mail::imap::ImapClient& session) {
  // The shared pointer held in this frame keeps the database alive while the scan is suspended on
  // the network.
  auto db = cache_of(handle);
  if (!db) co_return;
  const commands::reports::ScanAccount who{account.id, account.email};
  if (co_await commands::reports::scan_delivery_notices(*db, who, session)) emit_receipts_changed(handle, account.id);
}

asio::awaitable<void> report_scans(const shim::AppHandle& handle, const records::Account& account,
                                   mail::imap::ImapClient& session, std::uint64_t uid_next) {
  if (auto db = cache_of(handle)) {
    const commands::reports::ScanAccount who{account.id, account.email};
    const auto scan = co_await commands::reports::scan_read_receipts(*db, who, session, uid_next);
    // Checked apart from `stopped`, since a scan can report both changes and a stop.
    if (scan.changed) emit_receipts_changed(handle, account.id);
    // The server's answer stopped it: the account's line says so.
    if (scan.stopped) {
      report_account_status(handle, account, AccountStatus::Refused,
                            base::texts::coded(base::texts::CoreText::Sync_receipt_scan_stopped, *scan.stopped).render());
    }
  }
  co_await receipts_changed_after_scan(handle, account, session);
}

asio::awaitable<void> session_start_handoffs(const shim::AppHandle& handle, const records::Account& account,
                                             mail::imap::ImapClient& session, std::uint64_t last_uid_next) {
  if (auto db = cache_of(handle)) co_await list_commands_catch_up(handle, account, *db, session, last_uid_next);
  co_await report_scans(handle, account, session, last_uid_next);
}

void hand_over_bounces(const shim::AppHandle& handle, const records::Account& account,
                       const std::vector<records::MailListItem>& rows) {
  if (rows.empty()) return;
  if (auto tasks = list_tasks(); tasks.bounces) tasks.bounces(handle, account, rows);
}

void hand_over_mail_commands(const shim::AppHandle& handle, const records::Account& account,
                             const std::vector<records::MailListItem>& rows, std::uint64_t last_uid_next) {
  if (!mail::imap::account_is_not_google_oauth(account)) return;
  // Unlike the bounces, an empty `rows` is passed on, so that the task still receives the new
  // mark.
  if (auto tasks = list_tasks(); tasks.mail_commands) tasks.mail_commands(handle, account, rows, last_uid_next);
}

}  // namespace kelv::core::sync
