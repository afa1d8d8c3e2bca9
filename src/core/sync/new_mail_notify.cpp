/*
 * Turns newly arrived mail into desktop notices. Two entry points, one given message rows and one
 * given a bare count, look up the application state, check the address against the stored
 * preferences and end in the same display call. The preference readers each load the preferences
 * again, so nothing is kept here between calls. A missing state, a preference that says no or a
 * window in the foreground ends the work quietly, as no function here returns an error.
 */
#include "core/sync/new_mail_notify.h"

#include "core/log_targets.h"
#include "base/text/header_text.h"
#include "core/state/app_state.h"
#include "core/storage/features/local_prefs.h"
#include "shim/log.h"

namespace kelv::core::sync {

namespace {

std::optional<nlohmann::json> prefs_of(storage::CacheDb& db) {
  auto p = storage::load_local_prefs(db);
  if (!p) return std::nullopt;
  return std::move(*p);
}

// Null when no application state is registered, so callers test the result before they use it.
storage::CacheDb* open_db(const shim::AppHandle& handle) {
  auto* app = handle.state_lookup<state::AppState>();
  if (!app) return nullptr;
  return app->db->cache_db().get();
}

}  // namespace

void show_desktop_notification(const shim::AppHandle& handle, const mail::mime::MailNotice& notice) {
  auto* cell = handle.state_lookup<DesktopNotifierCell>();
  // A registered cell may still hold an empty pointer; both cases drop the notice with a debug
  // line.
  if (!cell || !cell->notifier) {
    log::get(log_targets::kWatcher)->debug("pas de service de notification : avis {} non montré", notice.notice_id);
    return;
  }
  cell->notifier->show(notice);
}

bool is_notify_off(storage::CacheDb& db, std::string_view address) {
  auto prefs = prefs_of(db);
  if (!prefs) return false;
  auto it = prefs->find("notifyOff");
  if (it == prefs->end() || !it->is_array()) return false;
  const std::string wanted = base::text::ascii_lower(base::text::trim_ascii_space(address));
  for (const auto& e : *it)
    if (e.is_string() && e.get_ref<const std::string&>() == wanted) return true;
  return false;
}

bool muted_archive_enabled(storage::CacheDb& db) {
  auto prefs = prefs_of(db);
  if (!prefs) return false;
  auto it = prefs->find("mutedArchive");
  // The type is tested before get<bool>(), which throws on any other type; a stored 1 or "true"
  // therefore reads as false.
  return it != prefs->end() && it->is_boolean() && it->get<bool>();
}

mail::mime::ConversationIds muted_thread_ids(storage::CacheDb& db) {
  mail::mime::ConversationIds out;
  auto prefs = prefs_of(db);
  if (!prefs) return out;
  auto it = prefs->find("mutedThreads");
  if (it == prefs->end() || !it->is_array()) return out;
  for (const auto& e : *it)
    if (e.is_string()) out.insert(e.get<std::string>());
  return out;
}

std::vector<mail::mime::MailNotice> new_mail_notices(const records::Account& account,
                                                     const std::vector<records::MailListItem>& rows,
                                                     const mail::mime::ConversationIds& muted) {
  std::vector<records::MailListItem> shown;
  for (const auto& r : rows)
    if (!r.seen && !r.kind && !mail::mime::message_key_in_set(muted, r)) shown.push_back(r);
  if (shown.empty()) return {};
  return mail::mime::conversation_notices(account, "INBOX", std::move(shown));
}

void notify_new_unread(const shim::AppHandle& handle, const records::Account& account,
                       const std::vector<records::MailListItem>& rows) {
  auto* app = handle.state_lookup<state::AppState>();
  auto* db = open_db(handle);
  if (!app || !db) return;
  if (is_notify_off(*db, account.email)) return;
  auto notices = new_mail_notices(account, rows, muted_thread_ids(*db));
  if (notices.empty()) return;
  // Checked after the notices are built, so the debug line appears only when something would have
  // been shown.
  if (app->in_foreground.load()) {
    log::get(log_targets::kWatcher)->debug("app au premier plan : pas de notification pour {}", account.email);
    return;
  }
  for (const auto& n : notices) show_desktop_notification(handle, n);
}

void notify_new_pop3_mail(const shim::AppHandle& handle, const records::Account& account, std::uint64_t count) {
  if (count == 0) return;
  auto* app = handle.state_lookup<state::AppState>();
  if (!app || app->in_foreground.load()) return;
  auto* db = open_db(handle);
  // Without a database no preference can be read, and the notice is still shown.
  if (db && is_notify_off(*db, account.email)) return;
  // One notice carries the whole count: 12 new messages give one notice, not 12.
  show_desktop_notification(handle, mail::mime::count_notice(account, "INBOX", count));
}

}  // namespace kelv::core::sync
