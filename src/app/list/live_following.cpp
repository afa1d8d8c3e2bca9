// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "core/commands/pop3/sync.h"
#include "core/storage/cache/pop3_store.h"
#include "core/state/watcher_registry.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/list/live_following.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/list/list_loader.h"
#include "app/runtime/ui_timer.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/texts/status_texts.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"

namespace kelv::app::list {

int LiveFollowing::current_live_state() const { return s_.window->globals().mail_list().get_live_state(); }

void LiveFollowing::refresh_by_user() {
  // The user asks for news of every account: each watcher waiting out a
  // pause tries again now, and the shown account's folder list is read
  // from its server (a folder made elsewhere shows in the sidebar).
  core::state::wake_watchers();
  if (!s_.state.unified && s_.state.account_id) sidebar::refresh_account_folders(*s_.state.account_id);
  std::optional<std::chrono::seconds> wait;
  for (const auto& [account, folder] : s_.current_view_sources()) {
    if (folder != core::storage::kPop3Folder) continue;
    if (auto w = core::commands::pop3::pop3_refresh_wait(account); w && (!wait || *w > *wait)) wait = w;
  }
  loader_.request_list_reload();
  if (!wait) return;
  s_.window->globals().mail_list().set_toast_count(static_cast<int>(wait->count()));
  shell::show_toast(*s_.window, ui::Notice{QStringLiteral("pop3-wait"), QString(),
                                         static_cast<int>(texts::NoticeKind::BatchResult)});
}

void LiveFollowing::request_server_refresh() {
  // Only what the list shows is read again from its server, as after a
  // change the server reported: the watchers keep their pace and the
  // folder list is not asked for.
  live_reload();
}

void LiveFollowing::toggle_live_following() {
  auto& g = s_.window->globals().mail_list();
  if (g.get_live_state() > 0) {
    stop_live_following("live-stopped");
    return;
  }
  start_live_following(false);
}

void LiveFollowing::start_live_following(bool quiet, bool reload) {
  auto& g = s_.window->globals().mail_list();
  // Nothing to follow (one account whose folders are not known yet): the
  // switch stays off and the running generation stays valid.
  auto sources = s_.current_view_sources();
  if (sources.empty()) return;
  live_restart_generation_.reset();
  const std::uint64_t gen = s_.state.start_live_folder(sources);
  g.set_live_state(1);
  start_live_refresh();
  // The list shows at once what came while nothing was followed, after the
  // user's switch as after a restart (the session before it may have
  // missed changes while it ended).
  if (reload) live_reload();
  const auto weak = s_.handle(this);
  shim::spawn_detached([weak, gen, quiet, sources = std::move(sources)]() -> boost::asio::awaitable<void> {
    // Every target is started in turn; a failed one is logged and gives
    // no flag, and the others still start.
    std::vector<bool> unavailable;
    for (const auto& [account, folder] : sources) {
      auto started = co_await start_live_task(account, folder);
      if (started) unavailable.push_back(*started);
      else log::get("list")->warn("en direct {}/{} : {}", account, folder, started.error().text());
    }
    post_to(weak, [gen, quiet, unavailable = std::move(unavailable)](LiveFollowing& c) mutable {
      c.complete_live_start(gen, std::move(unavailable), quiet);
    });
  });
}

void LiveFollowing::start_live_refresh() {
  live_refresh_timer_ = std::make_unique<QTimer>();
  live_refresh_timer_->setInterval(std::chrono::seconds(10));
  const auto weak = s_.handle(this);
  QObject::connect(live_refresh_timer_.get(), &QTimer::timeout, [weak] {
    if (auto c = weak.lock()) c->live_list_refresh();
  });
  live_refresh_timer_->start();
}

void LiveFollowing::live_list_refresh() {
  if (s_.window->property_value("list_loading").toBool() || !s_.state.search_query.empty()) return;
  live_reload();
}

void LiveFollowing::stop_live_following(std::string_view toast) {
  live_restart_generation_.reset();
  live_refresh_timer_.reset();
  s_.state.stop_live_folder();
  s_.window->globals().mail_list().set_live_state(0);
  shim::spawn_detached([]() -> boost::asio::awaitable<void> { co_await stop_live_task(); });
  if (!toast.empty()) live_toast(toast);
}

void LiveFollowing::live_toast(std::string_view kind) {
  s_.window->globals().mail_list().set_toast_count(0);
  shell::show_toast(*s_.window, ui::Notice{QString::fromUtf8(kind.data(), static_cast<int>(kind.size())), QString(),
                                         static_cast<int>(texts::NoticeKind::BatchResult)});
}

void LiveFollowing::complete_live_start(std::uint64_t live_generation, std::vector<bool> unavailable, bool quiet) {
  if (live_generation != s_.state.live_generation || !s_.state.live_folder) return;
  // One target the server pushes for makes the view pushed; polled when
  // every target that started is (a server without IDLE, a POP3 account):
  // the ten-second read of the view, which runs in both modes, is then
  // what brings the changes, in any folder as in the inbox.
  if (!unavailable.empty()) {
    const bool pushed = std::find(unavailable.begin(), unavailable.end(), false) != unavailable.end();
    // 3: the server pushes its changes; 2: they are polled for.
    s_.window->globals().mail_list().set_live_state(pushed ? 3 : 2);
    log::get("list")->info("en direct : mode {}", pushed ? "serveur (IDLE)" : "relève (poll)");
    // A restart (another view, the time limit) goes on without a word.
    if (!quiet) live_toast("live-started");
    return;
  }
  // Nothing followed (every start failed): the switch goes back to off and
  // says so, rather than showing a live mode that is not there.
  stop_live_following("live-failed");
}

void LiveFollowing::on_live_folder_changed(const std::string& account_id, const std::string& folder) {
  const auto sources = s_.current_view_sources();
  const bool shown = std::find(sources.begin(), sources.end(), std::pair(account_id, folder)) != sources.end();
  const bool followed = s_.state.is_live_folder_event(account_id, folder);
  log::get("list")->info("en direct : mail:folder_changed {}/{} (suivi : {})", account_id, folder, followed);
  if (shown || (current_live_state() > 0 && followed))
    live_reload();
}

void LiveFollowing::on_inbox_changed(const std::string& account_id) {
  log::get("list")->info("en direct : changement signalé pour {} (mode {})", account_id,
                         current_live_state());
  bool shown = false;
  if (s_.state.unified) {
    shown = s_.state.combined_kind == "inbox" &&
            (s_.state.view_accounts.empty() ||
             std::find(s_.state.view_accounts.begin(), s_.state.view_accounts.end(), account_id) != s_.state.view_accounts.end());
  } else {
    shown = s_.state.account_id == account_id && s_.state.folder.has_value();
  }
  if (shown) reload_for_inbox_change();
}

void LiveFollowing::reload_for_inbox_change() {
  // A report while loading waits for the load's end, when what it saw is known.
  if (s_.window->property_value("list_loading").toBool()) {
    s_.inbox_reload_again = true;
    return;
  }
  const bool seen = !s_.state.unified && s_.state.account_id && loader_.reflects_server(*s_.state.account_id);
  if (seen) log::get("list")->info("en direct : rien de nouveau depuis le chargement, relecture du cache");
  live_reload(seen);
}

void LiveFollowing::categories_changed_event() {
  if (!s_.state.search_query.empty()) return;
  if (!s_.state.unified && (!s_.state.account_id || !s_.state.folder)) return;
  live_reload();
}

void LiveFollowing::live_reload(bool cache_only) {
  if (!s_.state.search_query.empty()) return;
  if (s_.window->property_value("list_loading").toBool()) {
    if (cache_only) s_.inbox_reload_again = true;
    else s_.reload_again = true;
    return;
  }
  // The rows already listed stay through the reload, whatever the pages
  // loaded: the server's first page replaces only what it covers. Kept to
  // the newest page, mail arriving while the folder is shown would push
  // older rows out of the list.
  const bool keep_pages = !s_.state.entries().empty();
  const std::uint32_t pages = s_.state.extra_pages;
  const bool more = s_.state.more_available;
  // Each listed folder is read by arrival: everything above the highest
  // UID seen, and the listed range read again from the cache, so that a
  // burst of more than a page and a late delivery with an old date both
  // land at their place, in one folder as in the combined inbox.
  ReloadPoints since;
  if (keep_pages && (s_.state.unified || (s_.state.account_id && s_.state.folder))) {
    since = reload_points(s_.state.entries());
    if (!s_.state.unified) std::erase_if(since, [&](const auto& point) {
      return point.first != std::pair(*s_.state.account_id, *s_.state.folder);
    });
  }
  loader_.request_list_reload(std::move(since), cache_only);
  if (keep_pages) {
    s_.merge_generation = s_.state.generation;
    s_.state.extra_pages = pages;
    s_.state.more_available = more;
  }
}

void LiveFollowing::follow_live_after_view_change() {
  if (current_live_state() <= 0) return;
  if (!s_.state.unified) {
    // The new folder is known: its session replaces the one before, and
    // the view's own load reads it.
    restart_live_on_view();
    return;
  }
  // The folders of a combined view come with its load. Until then the
  // switch shows a start and the folder left is no longer followed.
  live_refresh_timer_.reset();
  s_.state.stop_live_folder();
  s_.window->globals().mail_list().set_live_state(1);
  live_restart_generation_ = s_.state.generation;
  shim::spawn_detached([]() -> boost::asio::awaitable<void> { co_await stop_live_task(); });
}

void LiveFollowing::resume_live(std::uint64_t generation) {
  if (live_restart_generation_ != generation) return;
  live_restart_generation_.reset();
  restart_live_on_view();
}

void LiveFollowing::restart_live_on_view() {
  // A view with nothing to follow (no account has a folder of its kind, or
  // the accounts could not be read) ends following and says so, rather
  // than leave the switch starting over nothing.
  if (s_.current_view_sources().empty()) {
    stop_live_following("live-failed");
    return;
  }
  start_live_following(true, false);
}

void LiveFollowing::on_live_ended(const std::string& account_id, const std::string& folder, const std::string& reason) {
  // The end of another folder's session (one replaced by a restart) leaves
  // the followed one alone; in the combined views any end counts.
  const bool followed = s_.state.is_live_account_event(account_id, folder);
  log::get("list")->info("en direct : mail:live_ended {}/{} ({}, suivi : {})", account_id, folder, reason, followed);
  if (!followed || current_live_state() <= 0) return;
  // Refused credentials end it and say so; the time limit (an end without
  // a reason counts as one) restarts it without a word; a folder the server
  // no longer has is not followed again, which would only meet the same end.
  if (reason == "auth") {
    stop_live_following("live-auth");
    return;
  }
  stop_live_following({});
  if (reason.empty() || reason == "max") start_live_following(true);
}

void LiveFollowing::live_update_followup() {
  // The message sent to oneself is on its way back: the watchers, the shown
  // account's folder counts and the list all look for it, as after the
  // user's refresh; but the list is read again in place (its further pages,
  // the open message and a search shown all stay), since the user is
  // reading it and only a message more is expected.
  core::state::wake_watchers();
  if (!s_.state.unified && s_.state.account_id) sidebar::refresh_account_folders(*s_.state.account_id);
  if (!s_.state.search_query.empty()) loader_.search_again();
  else live_reload();
}

void LiveFollowing::message_sent(const std::string& account_id, bool to_own_address) {
  // The sending account's folders are read from its server: its Sent folder
  // has one more message.
  sidebar::refresh_account_folders(account_id);
  if (to_own_address) {
    const auto weak = s_.handle(this);
    runtime::ui_call_after(std::chrono::milliseconds(1500), [weak] {
      if (auto c = weak.lock()) c->live_update_followup();
    });
  }
  if (!s_.state.search_query.empty()) return;
  bool shows_its_sent = false;
  if (s_.state.unified) {
    const auto& in_view = s_.state.view_accounts;
    shows_its_sent = s_.state.combined_kind == "sent" &&
                     (in_view.empty() || std::find(in_view.begin(), in_view.end(), account_id) != in_view.end());
  } else if (s_.state.account_id == account_id && s_.state.folder) {
    shows_its_sent = folder_kind_in(s_.known_folders(account_id), *s_.state.folder) == "sent";
  }
  if (shows_its_sent) live_reload();
}

}  // namespace kelv::app::list
