// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "core/commands/pop3/sync.h"
#include "core/mail/text/header_text.h"
#include "core/storage/cache/pop3_store.h"
#include "core/storage/cache/folder_pages.h"
#include "core/startup/first_paint_gate.h"
#include "core/state/watcher_registry.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/list/list_controller.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QThread>

#include "app/helpers/list_filters.h"
#include "app/list/after_remove.h"
#include "app/helpers/trim.h"
#include "app/runtime/ui_post.h"
#include "app/runtime/ui_timer.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/shell/notices.h"
#include "app/shell/toast.h"
#include "app/texts/status_texts.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/sidebar/unread_figures.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"

namespace kelv::app::list {

namespace {

const std::vector<std::string>& labels_of_entry(const ListEntry& e) { return e.item.labels; }

std::vector<ListEntry> entries_of(const std::string& account_id, std::vector<core::records::MailListItem> items) {
  std::vector<ListEntry> out;
  out.reserve(items.size());
  for (auto& it : items) out.push_back(ListEntry{account_id, std::move(it)});
  return out;
}

// Queues `fn(controller)` on the user-interface thread while the
// controller lives.
// The controller for a callback of the window's list: only on the
// interface's thread and while the controller (and so its window) is there.
std::shared_ptr<ListController> on_ui_thread(const std::weak_ptr<ListController>& weak) {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
  return weak.lock();
}

template <class F>
void post_to(const std::weak_ptr<ListController>& weak, F fn) {
  runtime::post_to_ui([weak, fn = std::move(fn)]() mutable {
    if (auto c = weak.lock()) fn(*c);
  });
}

}  // namespace

ListController::ListController(shell::MainWindow& window)
    : window_(&window), model_(new ui::RowModel<ui::MessageRow>(window.window())) {}

std::shared_ptr<ListController> ListController::install(shell::MainWindow& window) {
  std::shared_ptr<ListController> c(new ListController(window));
  std::weak_ptr<ListController> weak = c;
  auto& mail_list = window.globals().mail_list();
  // The window's rows model until the first view opens with its own.
  window.set_messages(c->model_);
  mail_list.on_row_clicked([weak](int index, bool toggle, bool extend) {
    if (auto s = on_ui_thread(weak)) s->row_clicked(index, toggle, extend);
  });
  mail_list.on_row_check_toggled([weak](int index) {
    if (auto s = on_ui_thread(weak)) s->row_clicked(index, true, false);
  });
  mail_list.on_row_menu_requested([weak](int index) {
    // The row menu acts on the row under the pointer; the menu itself
    // reads the targets when it opens.
    if (auto s = on_ui_thread(weak)) s->state_.set_menu_targets(index);
  });
  mail_list.on_check_all_rows([weak] {
    if (auto s = on_ui_thread(weak)) s->select_all_rows();
  });
  mail_list.on_leave_selection([weak] {
    if (auto s = on_ui_thread(weak)) s->clear_checked_rows();
  });
  mail_list.on_list_pane_width_committed([](float width) {
    (void)shim::spawn_blocking([width] {
      if (auto r = store_pane_width(width); !r) log::get("list")->warn("largeur de la liste : {}", r.error().text());
    });
  });
  mail_list.on_toggle_live([weak] {
    if (auto s = on_ui_thread(weak)) s->toggle_live_following();
  });
  // Changes of a folder followed live reload the list; the end of live
  // following (time limit, refused sign-in) switches the button back.
  // A payload without a folder, or not an object, names no folder: it
  // follows nothing, not even the combined inbox.
  auto on_folder_event = [weak](const shim::EventPayload& p) {
    if (auto s = weak.lock())
      s->on_live_folder_changed(shell::payload_text(p, "accountId"), shell::payload_text(p, "folder"));
  };
  shell::add_event_handler("mail:folder_changed", on_folder_event);
  shell::add_event_handler("mail:inbox_changed", [weak](const shim::EventPayload& p) {
    if (auto s = weak.lock()) s->on_inbox_changed(shell::payload_text(p, "accountId"));
  });
  shell::add_event_handler("mail:categories_changed", [weak](const shim::EventPayload&) {
    if (auto s = weak.lock()) s->categories_changed_event();
  });
  // A read mark or star asked for anywhere (or taken back) shows at once.
  shell::add_event_handler("mail:message_marked", [weak](const shim::EventPayload& p) {
    auto s = weak.lock();
    if (!s || !p.is_object()) return;
    const auto account = p.find("accountId"), folder = p.find("folder"), uid = p.find("uid"), mark = p.find("mark"),
               value = p.find("value");
    if (account == p.end() || folder == p.end() || uid == p.end() || mark == p.end() || value == p.end()) return;
    if (!account->is_string() || !folder->is_string() || !uid->is_number_unsigned() || !mark->is_string() ||
        !value->is_boolean())
      return;
    const auto n = uid->get<std::uint64_t>();
    if (n == 0 || n > UINT32_MAX) return;
    s->message_marked(account->get<std::string>(), folder->get<std::string>(), static_cast<std::uint32_t>(n),
                      mark->get<std::string>(), value->get<bool>());
    // The open message shows it too, whoever asked for it (the browser
    // session, a refusal taking a mark back).
    if (s->mark_shown_)
      s->mark_shown_(account->get<std::string>(), folder->get<std::string>(), static_cast<std::uint32_t>(n),
                     mark->get<std::string>(), value->get<bool>());
  });
  // Actions joined the queue for a server out of reach, or left it.
  shell::add_event_handler("mail:pending_changed", [weak](const shim::EventPayload&) {
    if (auto s = weak.lock()) s->refresh_pending();
  });
  shell::add_event_handler("mail:live_ended", [weak](const shim::EventPayload& p) {
    if (auto s = weak.lock())
      s->on_live_ended(shell::payload_text(p, "accountId"), shell::payload_text(p, "folder"),
                       shell::payload_text(p, "reason", "max"));
  });
  mail_list.on_prepare_list_menu([weak] {
    if (auto s = on_ui_thread(weak)) s->prepare_list_menu();
  });
  mail_list.on_menu_move_to([weak](int index) {
    if (auto s = on_ui_thread(weak)) s->move_checked_to(index);
  });
  mail_list.on_menu_toggle_label([weak](int index) {
    if (auto s = on_ui_thread(weak)) s->toggle_label_on_checked(index);
  });
  mail_list.on_put_away_expired_offers([weak] {
    if (auto s = on_ui_thread(weak)) s->put_away_expired_offers();
  });
  // The smart categories under the inbox narrow the list to one category.
  // An id the list does not know narrows it as "primary" does.
  QObject::connect(&mail_list, &ui::MailList::selected_categoryChanged, window.window(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    const std::string id = s->window_->globals().mail_list().get_selected_category().toStdString();
    std::optional<std::string> category;
    if (!id.empty()) {
      const bool known = std::find(std::begin(kCategories), std::end(kCategories), id) != std::end(kCategories);
      category = known ? id : std::string(kCategories[0]);
    }
    s->set_category(std::move(category));
  });
  // The label filter page names a row of the labels, or -1 for all of them;
  // the rebuild writes label_filter_index back from the filter in force.
  mail_list.on_choose_label_filter([weak](int index) {
    if (auto s = on_ui_thread(weak)) s->set_label_filter(index);
  });
  // The navigation tells which view to show: one account's folder, or a
  // folder kind across all addresses or a group of them.
  window.callbacks().navigation.view_changed.install([weak] {
    if (auto s = weak.lock()) s->follow_navigation();
  });
  window.callbacks().navigation.figures_changed.install([weak] {
    if (auto s = weak.lock()) s->publish_unread_figure();
  });
  // The navigation picks an account through the global: its inbox shows.
  // The navigation sets the global as it changes its view and then tells
  // the list which view it chose, so the global is followed one turn of
  // the event loop later, once that view has been taken: a view change
  // opens and reads its folder once, not once for the global and once for
  // the navigation.
  QObject::connect(&mail_list, &ui::MailList::selected_account_idChanged, window.window(), [weak] {
    auto s = weak.lock();
    if (!s || s->publishing_account_) return;
    const QString chosen = s->window_->globals().mail_list().get_selected_account_id();
    if (chosen.isEmpty()) return;
    post_to(weak, [chosen](ListController& c) {
      // A later change of the global has its own turn.
      if (c.window_->globals().mail_list().get_selected_account_id() != chosen) return;
      const std::string id = chosen.toStdString();
      if (c.state_.account_id == id && !c.state_.unified) return;
      // The account a folder choice narrowed the list to is that choice's
      // own: the folder chosen shows, not this account's inbox.
      const bool chosen_filter = sidebar::navigation_state().with(
          [&](const sidebar::NavigationState& n) { return n.account_filter == id; });
      if (chosen_filter) return;
      if (auto inbox = c.folder_of_role(id, "inbox")) c.show_folder(id, *inbox);
    });
  });
  window.callbacks().search_submitted.install([weak](QString text) {
    if (auto s = on_ui_thread(weak)) s->submit_search(text.toStdString());
  });
  // The search field emptied by hand ends the search shown: the message
  // opened from its results closes with it, and the folder is read again.
  window.callbacks().search_edited.install([weak](QString text) {
    auto s = on_ui_thread(weak);
    if (!s || !text.isEmpty() || s->state_.search_query.empty()) return;
    s->leave_search();
  });
  window.callbacks().server_refresh_requested.install([weak] {
    if (auto s = on_ui_thread(weak)) s->request_server_refresh();
  });
  window.callbacks().list_filter_changed.install([weak](int segment) {
    if (auto s = on_ui_thread(weak)) s->set_filter(segment);
  });
  // Dates are written in the window's language: a switch rewrites the rows.
  QObject::connect(&window.globals().language(), &ui::Language::languageChanged, window.window(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->refresh_all_list_rows();
  });
  // Keys of the list: Control+A checks every row; Escape leaves the
  // selection.
  window.callbacks().list_key.install([weak](QString text, int key, int modifiers) {
    auto s = on_ui_thread(weak);
    if (!s) return false;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (ctrl && (key == Qt::Key_A || text.compare(QStringLiteral("a"), Qt::CaseInsensitive) == 0 ||
                 text == QStringLiteral("\u0001"))) {
      s->select_all_rows();
      return true;
    }
    return false;
  });
  // Escape in the main view arrives as the named shortcut "esc".
  window.callbacks().escape_pressed.install([weak](QString name) {
    if (name != QStringLiteral("esc")) return;
    if (auto s = on_ui_thread(weak)) s->escape();
  });
  window.callbacks().accounts_read.install(
      [weak](const std::vector<std::string>& ids,
             const std::map<std::string, std::vector<core::records::Folder>, std::less<>>& folders) {
        auto s = weak.lock();
        if (!s) return;
        s->state_.listed_accounts.emplace(ids.begin(), ids.end());
        // The rows of the view of all accounts carry each account's
        // address and colour as the sidebar shows them.
        auto tags = account_tags_of(sidebar::navigation_state().with(
            [](const sidebar::NavigationState& n) { return n.accounts; }));
        if (tags != s->state_.account_tags) {
          s->state_.account_tags = std::move(tags);
          if (s->state_.unified) s->refresh_all_list_rows();
        }
        // The first read only names the accounts, unless the shown one is
        // already gone.
        if (ids != s->known_accounts_) {
          const bool first = s->known_accounts_.empty();
          s->known_accounts_ = ids;
          const bool shown_gone = s->state_.account_id && !s->state_.unified &&
                                  std::find(ids.begin(), ids.end(), *s->state_.account_id) == ids.end();
          if (!first || shown_gone) s->accounts_changed(ids);
        }
        // A folder list that no longer holds the folder shown leaves it
        // shown: the navigation picks a folder only when none is open.
        (void)folders;
      });
  window.callbacks().load_more_messages.install([weak] {
    if (auto s = on_ui_thread(weak)) s->request_more_messages(true);
  });
  window.callbacks().refresh_requested.install([weak] {
    if (auto s = on_ui_thread(weak)) s->refresh_by_user();
  });
  return c;
}

std::uint8_t ListController::language() const { return static_cast<std::uint8_t>(window_->language()); }

std::int64_t ListController::now_seconds() { return shim::clock().unix_millis() / 1000; }

void ListController::publish_account(const std::string& account_id) {
  publishing_account_ = true;
  window_->globals().mail_list().set_selected_account_id(QString::fromStdString(account_id));
  publishing_account_ = false;
}

int ListController::current_live_state() const { return window_->globals().mail_list().get_live_state(); }

void ListController::set_loading(bool on) { window_->set_property("list_loading", on); }

void ListController::show_folder(const std::string& account_id, const std::string& folder) {
  state_.unified = false;
  state_.account_id = account_id;
  state_.folder = folder;
  const auto folders = known_folders(account_id);
  const std::string kind = folder_kind_in(folders, folder);
  state_.folder_is_inbox = kind == "inbox";
  state_.folder_lists_recipients = kind == "sent" || kind == "drafts";
  window_->set_property("list_folder_kind", QString::fromStdString(kind));
  window_->set_property("list_folder_name", QString::fromStdString(folder_shown_name(folders, folder)));
  publish_account(account_id);
  open_view();
}

void ListController::show_unified_inbox() { show_combined("inbox", {}); }

void ListController::show_combined(const std::string& kind, std::vector<std::string> account_ids) {
  state_.unified = true;
  state_.account_id.reset();
  state_.folder.reset();
  state_.combined_kind = kind;
  state_.view_accounts = std::move(account_ids);
  state_.folder_is_inbox = kind == "inbox";
  state_.folder_lists_recipients = kind == "sent" || kind == "drafts";
  // The header names the kind across the addresses; the combined inbox
  // keeps its own title.
  window_->set_property("list_folder_kind", kind == "inbox" ? QString() : QString::fromStdString(kind));
  window_->set_property("list_folder_name", QString());
  open_view();
}

std::vector<std::string> ListController::view_account_order() const {
  std::vector<std::string> ids;
  for (const auto& [account, folder] : combined_sources_) ids.push_back(account);
  return ids;
}

std::vector<std::pair<std::string, std::string>> ListController::current_view_sources() const {
  if (state_.unified) return combined_sources_;
  if (state_.account_id && state_.folder) return {{*state_.account_id, *state_.folder}};
  return {};
}

void ListController::refresh_by_user() {
  // The user asks for news of every account: each watcher waiting out a
  // pause tries again now, and the shown account's folder list is read
  // from its server (a folder made elsewhere shows in the sidebar).
  core::state::wake_watchers();
  if (!state_.unified && state_.account_id) sidebar::refresh_account_folders(*state_.account_id);
  std::optional<std::chrono::seconds> wait;
  for (const auto& [account, folder] : current_view_sources()) {
    if (folder != core::storage::kPop3Folder) continue;
    if (auto w = core::commands::pop3::pop3_refresh_wait(account); w && (!wait || *w > *wait)) wait = w;
  }
  request_list_reload();
  if (!wait) return;
  window_->globals().mail_list().set_toast_count(static_cast<int>(wait->count()));
  shell::show_toast(*window_, ui::Notice{QStringLiteral("pop3-wait"), QString(),
                                         static_cast<int>(texts::NoticeKind::BatchResult)});
}

void ListController::request_server_refresh() {
  // Only what the list shows is read again from its server, as after a
  // change the server reported: the watchers keep their pace and the
  // folder list is not asked for.
  live_reload();
}

void ListController::toggle_live_following() {
  auto& g = window_->globals().mail_list();
  if (g.get_live_state() > 0) {
    stop_live_following("live-stopped");
    return;
  }
  start_live_following(false);
}

void ListController::start_live_following(bool quiet, bool reload) {
  auto& g = window_->globals().mail_list();
  // Nothing to follow (one account whose folders are not known yet): the
  // switch stays off and the running generation stays valid.
  auto sources = current_view_sources();
  if (sources.empty()) return;
  live_restart_generation_.reset();
  const std::uint64_t gen = state_.start_live_folder(sources);
  g.set_live_state(1);
  start_live_refresh();
  // The list shows at once what came while nothing was followed, after the
  // user's switch as after a restart (the session before it may have
  // missed changes while it ended).
  if (reload) live_reload();
  std::weak_ptr<ListController> weak = weak_from_this();
  shim::spawn_detached([weak, gen, quiet, sources = std::move(sources)]() -> boost::asio::awaitable<void> {
    // Every target is started in turn; a failed one is logged and gives
    // no flag, and the others still start.
    std::vector<bool> unavailable;
    for (const auto& [account, folder] : sources) {
      auto started = co_await start_live_task(account, folder);
      if (started) unavailable.push_back(*started);
      else log::get("list")->warn("en direct {}/{} : {}", account, folder, started.error().text());
    }
    post_to(weak, [gen, quiet, unavailable = std::move(unavailable)](ListController& c) mutable {
      c.complete_live_start(gen, std::move(unavailable), quiet);
    });
  });
}

void ListController::start_live_refresh() {
  live_refresh_timer_ = std::make_unique<QTimer>();
  live_refresh_timer_->setInterval(std::chrono::seconds(10));
  std::weak_ptr<ListController> weak = weak_from_this();
  QObject::connect(live_refresh_timer_.get(), &QTimer::timeout, [weak] {
    if (auto c = weak.lock()) c->live_list_refresh();
  });
  live_refresh_timer_->start();
}

void ListController::live_list_refresh() {
  if (window_->property_value("list_loading").toBool() || !state_.search_query.empty()) return;
  live_reload();
}

void ListController::stop_live_following(std::string_view toast) {
  live_restart_generation_.reset();
  live_refresh_timer_.reset();
  state_.stop_live_folder();
  window_->globals().mail_list().set_live_state(0);
  shim::spawn_detached([]() -> boost::asio::awaitable<void> { co_await stop_live_task(); });
  if (!toast.empty()) live_toast(toast);
}

void ListController::live_toast(std::string_view kind) {
  window_->globals().mail_list().set_toast_count(0);
  shell::show_toast(*window_, ui::Notice{QString::fromUtf8(kind.data(), static_cast<int>(kind.size())), QString(),
                                         static_cast<int>(texts::NoticeKind::BatchResult)});
}

void ListController::complete_live_start(std::uint64_t live_generation, std::vector<bool> unavailable, bool quiet) {
  if (live_generation != state_.live_generation || !state_.live_folder) return;
  // One target the server pushes for makes the view pushed; polled when
  // every target that started is (a server without IDLE, a POP3 account):
  // the ten-second read of the view, which runs in both modes, is then
  // what brings the changes, in any folder as in the inbox.
  if (!unavailable.empty()) {
    const bool pushed = std::find(unavailable.begin(), unavailable.end(), false) != unavailable.end();
    // 3: the server pushes its changes; 2: they are polled for.
    window_->globals().mail_list().set_live_state(pushed ? 3 : 2);
    log::get("list")->info("en direct : mode {}", pushed ? "serveur (IDLE)" : "relève (poll)");
    // A restart (another view, the time limit) goes on without a word.
    if (!quiet) live_toast("live-started");
    return;
  }
  // Nothing followed (every start failed): the switch goes back to off and
  // says so, rather than showing a live mode that is not there.
  stop_live_following("live-failed");
}

void ListController::on_live_folder_changed(const std::string& account_id, const std::string& folder) {
  const auto sources = current_view_sources();
  const bool shown = std::find(sources.begin(), sources.end(), std::pair(account_id, folder)) != sources.end();
  const bool followed = state_.is_live_folder_event(account_id, folder);
  log::get("list")->info("en direct : mail:folder_changed {}/{} (suivi : {})", account_id, folder, followed);
  if (shown || (current_live_state() > 0 && followed))
    live_reload();
}

void ListController::on_inbox_changed(const std::string& account_id) {
  log::get("list")->info("en direct : changement signalé pour {} (mode {})", account_id,
                         current_live_state());
  bool shown = false;
  if (state_.unified) {
    shown = state_.combined_kind == "inbox" &&
            (state_.view_accounts.empty() ||
             std::find(state_.view_accounts.begin(), state_.view_accounts.end(), account_id) != state_.view_accounts.end());
  } else {
    shown = state_.account_id == account_id && state_.folder.has_value();
  }
  if (shown) live_reload();
}

void ListController::categories_changed_event() {
  if (!state_.search_query.empty()) return;
  if (!state_.unified && (!state_.account_id || !state_.folder)) return;
  live_reload();
}

void ListController::live_reload() {
  if (!state_.search_query.empty()) return;
  if (window_->property_value("list_loading").toBool()) {
    reload_again_ = true;
    return;
  }
  // The rows already listed stay through the reload, whatever the pages
  // loaded: the server's first page replaces only what it covers. Kept to
  // the newest page, mail arriving while the folder is shown would push
  // older rows out of the list.
  const bool keep_pages = !state_.entries().empty();
  const std::uint32_t pages = state_.extra_pages;
  const bool more = state_.more_available;
  // Each listed folder is read by arrival: everything above the highest
  // UID seen, and the listed range read again from the cache, so that a
  // burst of more than a page and a late delivery with an old date both
  // land at their place, in one folder as in the combined inbox.
  ReloadPoints since;
  if (keep_pages && (state_.unified || (state_.account_id && state_.folder))) {
    since = reload_points(state_.entries());
    if (!state_.unified) std::erase_if(since, [&](const auto& point) {
      return point.first != std::pair(*state_.account_id, *state_.folder);
    });
  }
  request_list_reload(std::move(since));
  if (keep_pages) {
    merge_generation_ = state_.generation;
    state_.extra_pages = pages;
    state_.more_available = more;
  }
}

void ListController::load_finished() {
  set_loading(false);
  if (!reload_again_) return;
  reload_again_ = false;
  // After the handler that ended the load has placed its rows.
  post_to(weak_from_this(), [](ListController& c) { c.live_reload(); });
}

void ListController::message_marked(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                                    const std::string& mark, bool value) {
  if (mark == "seen") apply_seen_to_ui(account_id, folder, uid, value);
  else if (mark == "flagged") apply_starred_to_ui(account_id, folder, uid, value);
}

void ListController::apply_seen_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                                      bool seen) {
  const std::set<std::string, std::less<>> keys{helpers::message_row_key(account_id, folder, uid)};
  shift_unread_for_mark(account_id, folder, uid, seen);
  state_.set_seen_for_keys(keys, seen, now_seconds());
  refresh_message_list();
}

void ListController::apply_starred_to_ui(const std::string& account_id, const std::string& folder,
                                         std::uint32_t uid, bool starred) {
  const std::set<std::string, std::less<>> keys{helpers::message_row_key(account_id, folder, uid)};
  state_.set_flagged(keys, starred, now_seconds());
  refresh_message_list();
}

void ListController::refresh_pending() {
  std::weak_ptr<ListController> weak = weak_from_this();
  (void)shim::spawn_blocking([weak] {
    auto keys = pending_row_keys();
    if (!keys) {
      log::get("list")->debug("actions en attente : {}", keys.error().text());
      return;
    }
    post_to(weak, [keys = std::move(*keys)](ListController& c) mutable { c.receive_pending(std::move(keys)); });
  });
}

void ListController::receive_pending(PendingByKey pending) {
  if (pending == state_.pending) return;
  state_.set_pending(std::move(pending), now_seconds());
  refresh_message_list();
}

void ListController::follow_live_after_view_change() {
  if (current_live_state() <= 0) return;
  if (!state_.unified) {
    // The new folder is known: its session replaces the one before, and
    // the view's own load reads it.
    restart_live_on_view();
    return;
  }
  // The folders of a combined view come with its load. Until then the
  // switch shows a start and the folder left is no longer followed.
  live_refresh_timer_.reset();
  state_.stop_live_folder();
  window_->globals().mail_list().set_live_state(1);
  live_restart_generation_ = state_.generation;
  shim::spawn_detached([]() -> boost::asio::awaitable<void> { co_await stop_live_task(); });
}

void ListController::resume_live(std::uint64_t generation) {
  if (live_restart_generation_ != generation) return;
  live_restart_generation_.reset();
  restart_live_on_view();
}

void ListController::restart_live_on_view() {
  // A view with nothing to follow (no account has a folder of its kind, or
  // the accounts could not be read) ends following and says so, rather
  // than leave the switch starting over nothing.
  if (current_view_sources().empty()) {
    stop_live_following("live-failed");
    return;
  }
  start_live_following(true, false);
}

void ListController::on_live_ended(const std::string& account_id, const std::string& folder, const std::string& reason) {
  // The end of another folder's session (one replaced by a restart) leaves
  // the followed one alone; in the combined views any end counts.
  const bool followed = state_.is_live_account_event(account_id, folder);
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

void ListController::open_view() {
  // Another view opens with all its messages: the unread filter of the
  // view left does not carry over.
  if (state_.filters.unread_only) {
    state_.filters.unread_only = false;
    window_->set_property("list_pane_index", 0);
  }
  empty_view_left();
  refresh_message_list();
  sync_selection_state();
  request_list_reload();
  // Following live goes on with the new view.
  follow_live_after_view_change();
}

void ListController::empty_view_left() {
  state_.search_query.clear();
  state_.search_counts.clear();
  window_->set_property("search_active", false);
  window_->set_property("search_query", QString());
  state_.clear_checks();
  // The message open in the reader belongs to the view left: it closes,
  // with what lies over it, rather than stay beside a list that does not
  // show it.
  message_list_reset();
  state_.replace_entries({}, now_seconds());
  install_fresh_model();
  // The view left's further pages say nothing of this one's.
  state_.more_available = false;
  window_->set_property("has_more_messages", false);
}

void ListController::install_fresh_model() {
  auto* old = model_;
  model_ = new ui::RowModel<ui::MessageRow>(window_->window());
  shown_keys_.clear();
  // A model someone else put in the window's place stays there; ours goes.
  if (window_->get_messages() == old) window_->set_messages(model_);
  old->deleteLater();
}

void ListController::show_account_awaiting_folders(const std::string& account_id) {
  // Already waiting for this account's folders: nothing to empty again.
  if (!state_.unified && state_.account_id == account_id && !state_.folder) return;
  state_.unified = false;
  state_.account_id = account_id;
  state_.folder.reset();
  state_.folder_is_inbox = false;
  state_.folder_lists_recipients = false;
  // A load of the view left may still answer: its generation is no longer
  // the list's, so its rows are dropped.
  ++state_.generation;
  merge_generation_ = 0;
  reload_again_ = false;
  set_loading(false);
  window_->set_property("list_folder_kind", QString());
  window_->set_property("list_folder_name", QString());
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  empty_view_left();
  publish_account(account_id);
  refresh_message_list();
  sync_selection_state();
}

void ListController::follow_navigation() {
  struct View {
    bool all = false;
    std::string account;
    std::optional<std::string> folder;
    bool conversations = true, count_conversations = true;
  } v;
  bool chosen = false;
  bool lift_label = false;
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) {
    chosen = std::exchange(n.view_chosen, false);
    lift_label = std::exchange(n.label_filter_lifted, false);
    v.all = n.all_accounts_view;
    v.folder = n.current_folder;
    v.conversations = n.conversation_view;
    v.count_conversations = n.unread_by_conversation;
    if (!n.all_accounts_view && n.selected_account && *n.selected_account < n.accounts.size()) {
      v.account = n.accounts[*n.selected_account].id;
    }
  });
  if (lift_label) set_label_filter(-1);
  if (v.all) {
    const std::string kind = v.folder.value_or("inbox");
    auto accounts = sidebar::account_ids_in_scope();
    if (!chosen && state_.unified && state_.combined_kind == kind && state_.view_accounts == accounts) {
      // The same view: the grouping may have changed, messages may have
      // moved; it is read again.
      set_conversation_view(v.conversations, v.count_conversations);
      request_list_reload();
      return;
    }
    state_.conversations = v.conversations;
    state_.count_conversations = v.count_conversations;
    show_combined(kind, std::move(accounts));
    return;
  }
  if (v.account.empty()) return;
  // An account just chosen: its folders are on their way and open its
  // inbox when they come; meanwhile it shows nothing.
  if (!v.folder) {
    show_account_awaiting_folders(v.account);
    return;
  }
  const std::optional<std::string> folder = v.folder;
  if (!chosen && !state_.unified && state_.account_id == v.account && state_.folder == folder) {
    set_conversation_view(v.conversations, v.count_conversations);
    request_list_reload();
    return;
  }
  state_.conversations = v.conversations;
  state_.count_conversations = v.count_conversations;
  show_folder(v.account, *folder);
}

void ListController::show_start_view() {
  // The pane's width as the user left it, once the store can be read.
  if (!width_restored_) {
    width_restored_ = true;
    if (auto w = stored_pane_width()) window_->globals().mail_list().set_list_pane_width(static_cast<float>(*w));
  }
  // The navigation read the store first and has chosen the view (the one
  // remembered, or the same default): it is loading already and stays.
  if (state_.unified || state_.account_id) return;
  auto ids = stored_account_ids();
  if (!ids || ids->empty()) return;
  if (ids->size() > 1) {
    show_unified_inbox();
    return;
  }
  if (auto inbox = folder_of_role(ids->front(), "inbox")) show_folder(ids->front(), *inbox);
}

std::vector<core::records::Folder> ListController::known_folders(const std::string& account_id) const {
  return state::ui_state().with([&](const state::UiState& u) {
    auto it = u.folders_by_account.find(account_id);
    return it == u.folders_by_account.end() ? std::vector<core::records::Folder>{} : it->second;
  });
}

std::optional<std::string> ListController::folder_of_role(const std::string& account_id, std::string_view kind) const {
  return find_folder_of_kind(known_folders(account_id), kind);
}

void ListController::accounts_changed(const std::vector<std::string>& account_ids) {
  if (state_.clear_checks()) refresh_message_list();
  sync_selection_state();
  if (state_.unified || !state_.account_id) return;
  if (std::find(account_ids.begin(), account_ids.end(), *state_.account_id) != account_ids.end()) return;
  state_.account_id.reset();
  state_.folder.reset();
  state_.open_key.reset();
  state_.replace_entries({}, now_seconds());
  refresh_message_list();
  show_start_view();
}

void ListController::request_list_reload() { request_list_reload(ReloadPoints{}); }

void ListController::request_list_reload(ReloadPoints since) {
  if (!state_.search_query.empty()) {
    search_again();
    return;
  }
  if (!state_.unified && (!state_.account_id || !state_.folder)) return;
  const std::uint64_t gen = ++state_.generation;
  state_.extra_pages = 0;
  merge_generation_ = 0;
  set_loading(true);
  window_->globals().mail_list().set_list_counter_a(0);
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  refresh_pending();
  std::weak_ptr<ListController> weak = weak_from_this();
  if (state_.unified) {
    window_->globals().mail_list().set_no_folder_of_kind(false);
    shim::spawn_detached([weak, gen, kind = state_.combined_kind, wanted = state_.view_accounts,
                          since = std::move(since)]() -> boost::asio::awaitable<void> {
      post_to(weak, [prefs = list_preferences()](ListController& c) mutable { c.apply_preferences(std::move(prefs)); });
      std::vector<std::string> accounts = wanted;
      if (accounts.empty()) {
        auto ids = stored_account_ids();
        if (!ids) {
          post_to(weak, [gen, e = ids.error()](ListController& c) { c.receive_error(gen, e); });
          co_return;
        }
        accounts = std::move(*ids);
      }
      // Each account's folder of the kind, from its stored folder list, or
      // from its server's when none is stored yet. An account whose folders
      // cannot be had is left out of the view and says nothing about the
      // kind.
      std::vector<std::pair<std::string, std::string>> sources;
      std::vector<std::pair<std::string, std::vector<core::records::Folder>>> listed_now;
      // Every account's folder list as the load found it: the cached page
      // carries these, the refreshed one its servers' lists.
      ListController::AccountFolderLists found;
      std::set<std::string, std::less<>> from_server;
      std::size_t listed = 0;
      for (const auto& id : accounts) {
        auto stored = co_await account_folders(id);
        std::vector<core::records::Folder> folders;
        if (!stored) log::get("list")->warn("dossiers de {} : {}", id, stored.error().text());
        else if (*stored) folders = std::move(**stored);
        if (folders.empty()) {
          auto server = co_await server_folder_list(id);
          if (!server) log::get("list")->warn("dossiers de {} : {}", id, server.error().text());
          if (server && !server->empty()) {
            folders = *server;
            listed_now.emplace_back(id, std::move(*server));
            from_server.insert(id);
          }
        }
        if (folders.empty()) continue;
        ++listed;
        if (auto f = find_folder_of_kind(folders, kind)) sources.emplace_back(id, *f);
        found.emplace_back(id, std::move(folders));
      }
      post_to(weak, [gen, sources, listed_now = std::move(listed_now)](ListController& c) mutable {
        // The sidebar learns the folders its store did not hold yet.
        for (auto& [id, folders] : listed_now) sidebar::apply_folder_list(*c.window_, id, std::move(folders));
        // A restart waiting for this view's folders takes them even when a
        // search has since taken the list.
        if (gen == c.state_.generation || c.live_restart_generation_ == gen) c.combined_sources_ = sources;
        c.resume_live(gen);
      });
      const bool no_folder = combined_kind_missing(listed, sources.size());
      if (!since.empty()) {
        // A live reload: every shown folder with listed rows is read by
        // arrival as one folder alone is, the others from their first
        // page; each then replaces its own listed rows.
        struct Reread {
          std::string account, folder;
          ReloadedRows rows;
        };
        std::vector<Reread> rereads;
        std::optional<core::CoreError> failure;
        std::size_t total = 0;
        for (const auto& [id, folder] : sources) {
          ReloadedRows rows;
          if (auto point = since.find({id, folder}); point != since.end()) {
            auto got = co_await server_rows_since(id, folder, point->second);
            if (!got) {
              // Its listed rows stay as they are.
              log::get("list")->warn("boîte unifiée : {} : {}", id, got.error().text());
              if (!failure) failure = got.error();
              continue;
            }
            rows = std::move(*got);
          } else {
            auto page = co_await server_folder_page(id, folder, 0);
            if (!page) {
              log::get("list")->warn("boîte unifiée : {} : {}", id, page.error().text());
              if (!failure) failure = page.error();
              page = co_await cached_folder_page(id, folder, 0);
              if (!page) continue;
            }
            // Nothing of the folder is listed: its page covers it all.
            rows = ReloadedRows{std::move(*page), true};
          }
          total += rows.items.size();
          rereads.push_back(Reread{id, folder, std::move(rows)});
        }
        log::get("list")->info("boîte unifiée ({}) relue : {} comptes, {} mails", kind, listed, total);
        post_to(weak, [gen, rereads = std::move(rereads), failure, no_folder,
                       found = std::move(found)](ListController& c) mutable {
          c.store_folders_of_accounts(std::move(found));
          if (gen != c.state_.generation) return;
          std::vector<ListEntry> merged(c.state_.entries().begin(), c.state_.entries().end());
          for (auto& r : rereads)
            merged = merge_reread(merged, r.account, r.folder, entries_of(r.account, std::move(r.rows.items)),
                                  r.rows.covers_listed, c.view_account_order());
          c.receive_combined(gen, std::move(merged), true, c.state_.more_available, no_folder, true);
          if (failure) c.receive_error(gen, *failure);
        });
        co_return;
      }
      // Each source's cached page is read once: it shows first, and stays
      // for a source whose server cannot be reached.
      std::vector<std::optional<std::vector<ListEntry>>> cached(sources.size());
      for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& [id, folder] = sources[i];
        if (auto page = co_await cached_folder_page(id, folder, 0)) cached[i] = entries_of(id, std::move(*page));
      }
      std::vector<std::vector<ListEntry>> shown;
      for (const auto& page : cached) {
        if (page) shown.push_back(*page);
      }
      auto first = merge_account_pages(std::move(shown), accounts);
      if (!first.empty()) {
        post_to(weak, [gen, rows = std::move(first), found](ListController& c) mutable {
          c.store_folders_of_accounts(std::move(found));
          c.receive_combined(gen, std::move(rows), false, false, std::nullopt);
        });
      }
      std::vector<std::vector<ListEntry>> fresh;
      bool more = false;
      std::optional<core::CoreError> failure;
      std::size_t total = 0;
      // Every account's server is asked at the same time, for its page and
      // for its folder list: the view waits for the slowest one, not for
      // their sum. A list the load just had from the server is not asked
      // again.
      std::vector<std::function<boost::asio::awaitable<core::Result<std::vector<core::records::Folder>>>()>> listings;
      std::vector<std::string> listing_ids;
      for (const auto& [id, folders] : found) {
        if (from_server.contains(id)) continue;
        listing_ids.push_back(id);
        listings.push_back([id]() { return server_folder_list(id); });
      }
      auto listing_task = shim::spawn([listings = std::move(listings)]() mutable {
        return gather_in_order(std::move(listings));
      });
      auto pages = co_await server_folder_pages(sources, 0);
      ListController::AccountFolderLists refreshed_lists;
      {
        auto lists = co_await listing_task.join();
        std::map<std::string, std::vector<core::records::Folder>, std::less<>> by_id;
        if (lists) {
          for (std::size_t i = 0; i < lists->size() && i < listing_ids.size(); ++i) {
            auto& got = (*lists)[i];
            if (!got) continue;
            if (!*got) {
              log::get("list")->warn("dossiers de {} : {}", listing_ids[i], got->error().text());
              continue;
            }
            if (!(*got)->empty()) by_id.emplace(listing_ids[i], std::move(**got));
          }
        }
        // An account whose server did not list its folders carries the
        // list the load found for it.
        for (auto& [id, folders] : found) {
          auto it = by_id.find(id);
          refreshed_lists.emplace_back(id, it != by_id.end() ? std::move(it->second) : folders);
        }
      }
      for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& id = sources[i].first;
        auto& page = pages[i];
        if (!page) {
          log::get("list")->warn("boîte unifiée : {} : {}", id, page.error().text());
          if (!failure) failure = page.error();
          // The cached page stays in the list rather than vanishing.
          if (!cached[i]) continue;
          total += cached[i]->size();
          fresh.push_back(std::move(*cached[i]));
          continue;
        }
        more = more || page->size() >= core::storage::kFolderPageSize;
        total += page->size();
        fresh.push_back(entries_of(id, std::move(*page)));
      }
      log::get("list")->info("boîte unifiée ({}) : {} comptes, {} mails", kind, listed, total);
      auto merged = merge_account_pages(std::move(fresh), accounts);
      post_to(weak, [gen, rows = std::move(merged), failure, more, no_folder,
                     lists = std::move(refreshed_lists)](ListController& c) mutable {
        c.store_folders_of_accounts(std::move(lists));
        c.receive_combined(gen, std::move(rows), true, more, no_folder);
        if (failure) c.receive_error(gen, *failure);
      });
    });
    return;
  }
  if (auto point = since.find({*state_.account_id, *state_.folder}); point != since.end()) {
    shim::spawn_detached([weak, gen, account = *state_.account_id, folder = *state_.folder,
                          since = point->second]() -> boost::asio::awaitable<void> {
      post_to(weak, [prefs = list_preferences()](ListController& c) mutable { c.apply_preferences(std::move(prefs)); });
      auto rows = co_await server_rows_since(account, folder, since);
      if (!rows) {
        log::get("list")->warn("fetch_emails : {}", rows.error().text());
        post_to(weak, [gen, e = rows.error()](ListController& c) { c.receive_error(gen, e); });
        co_return;
      }
      log::get("list")->info("liste relue : {} mails", rows->items.size());
      post_to(weak, [gen, account, folder, rows = std::move(*rows)](ListController& c) mutable {
        if (gen != c.state_.generation) return;
        auto merged = merge_reread(c.state_.entries(), account, folder, entries_of(account, std::move(rows.items)),
                                   rows.covers_listed);
        c.receive_rows(gen, std::move(merged), true, true);
      });
    });
    return;
  }
  shim::spawn_detached([weak, gen, account = *state_.account_id,
                        folder = *state_.folder]() -> boost::asio::awaitable<void> {
    post_to(weak, [prefs = list_preferences()](ListController& c) mutable { c.apply_preferences(std::move(prefs)); });
    auto cached = co_await cached_folder_page(account, folder, 0);
    if (!cached) {
      log::get("list")->warn("cache de la liste : {}", cached.error().text());
    } else if (!cached->empty()) {
      post_to(weak, [gen, rows = entries_of(account, std::move(*cached))](ListController& c) mutable {
        c.receive_rows(gen, std::move(rows), false);
      });
    }
    auto fresh = co_await server_folder_page(account, folder, 0);
    if (!fresh) {
      log::get("list")->warn("fetch_emails : {}", fresh.error().text());
      post_to(weak, [gen, e = fresh.error()](ListController& c) { c.receive_error(gen, e); });
      co_return;
    }
    log::get("list")->info("liste reçue : {} mails", fresh->size());
    post_to(weak, [gen, rows = entries_of(account, std::move(*fresh))](ListController& c) mutable {
      c.receive_rows(gen, std::move(rows), true);
    });
  });
}

void ListController::submit_search(const std::string& text) {
  const std::string query(helpers::trim_whitespace(text));
  if (query.empty()) {
    // Enter on an empty field reads the view again, also when no search
    // was shown (leaving a search reloads it already).
    const bool searching = !state_.search_query.empty();
    leave_search();
    if (!searching) request_list_reload();
    return;
  }
  // The results are other rows than those the open message was opened
  // from: it closes, with what the reader showed over it.
  message_list_reset();
  run_search(query);
}

void ListController::search_again() {
  if (!state_.search_query.empty()) run_search(state_.search_query);
}

void ListController::run_search(const std::string& query) {
  state_.search_query = query;
  window_->set_property("search_query", QString::fromStdString(query));
  const std::uint64_t gen = ++state_.generation;
  window_->set_property("search_active", true);
  window_->set_property("has_more_messages", false);
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  window_->globals().mail_list().set_list_counter_a(0);
  set_loading(true);
  // The rows of the view searched go at once: the list says that it
  // searches until the results come, rather than showing the folder's
  // rows under the search's title.
  state_.search_counts.clear();
  state_.replace_entries({}, now_seconds());
  refresh_message_list();
  std::optional<std::string> account;
  if (!state_.unified) account = state_.account_id;
  std::weak_ptr<ListController> weak = weak_from_this();
  shim::spawn_detached([weak, gen, query, account]() -> boost::asio::awaitable<void> {
    auto found = search_messages(query, account);
    post_to(weak, [gen, found = std::move(found)](ListController& c) mutable { c.receive_search(gen, std::move(found)); });
    co_return;
  });
}

void ListController::leave_search() {
  const bool was = !state_.search_query.empty();
  state_.search_query.clear();
  state_.search_counts.clear();
  window_->set_property("search_active", false);
  window_->set_property("search_query", QString());
  window_->set_property("search_text", QString());
  if (!was) return;
  // The message opened from the results goes with them.
  message_list_reset();
  request_list_reload();
}

void ListController::receive_search(std::uint64_t generation, core::Result<Findings> findings) {
  if (generation != state_.generation) return;
  set_loading(false);
  if (!findings) {
    window_->set_property("list_notice",
                          QVariant::fromValue(shell::notice_from_error(14, findings.error())));
    return;
  }
  log::get("list")->info("recherche : {} résultats", findings->hits.size());
  state_.search_counts.clear();
  std::vector<ListEntry> rows;
  for (auto& g : group_search_hits(findings->hits)) {
    const ListEntry& e = g.first.entry;
    state_.search_counts[helpers::message_row_key(e.account_id, e.item.folder, e.item.uid)] = {g.first.match_kind, g.count};
    rows.push_back(std::move(g.first.entry));
  }
  state_.folder_roles = std::move(findings->folder_roles);
  state_.folder_display_names = std::move(findings->folder_display_names);
  state_.replace_entries(std::move(rows), now_seconds());
  refresh_message_list();
}

void ListController::set_filter(int segment) {
  state_.filters.unread_only = segment == 1;
  state_.filters.expired_only = segment == 2;
  state_.compute_visible_rows(now_seconds());
  refresh_message_list();
}

void ListController::apply_preferences(ListPrefs prefs) {
  state_.muted_ids = std::move(prefs.muted_ids);
  state_.muted_since = std::move(prefs.muted_since);
  state_.own_addresses = std::move(prefs.own_addresses);
  auto& list = window_->globals().mail_list();
  list.set_smart_categories_shown(prefs.inbox_categories);
  // Without the categories the list shows the whole inbox again.
  if (!prefs.inbox_categories) list.set_selected_category(QString());
  if (prefs.labels != state_.labels) {
    state_.labels = std::move(prefs.labels);
    std::vector<ui::RowLabel> rows;
    for (const auto& l : state_.labels) {
      rows.push_back(ui::RowLabel{QString::fromStdString(l.name), label_color(l.color)});
    }
    auto& g = window_->globals().mail_list();
    auto* old = g.get_labels();
    g.set_labels(new ui::RowModel<ui::RowLabel>(std::move(rows), window_->window()));
    if (old) old->deleteLater();
  }
}

void ListController::set_conversation_view(bool conversations, bool count_conversations) {
  if (conversations == state_.conversations && count_conversations == state_.count_conversations) return;
  state_.conversations = conversations;
  state_.count_conversations = count_conversations;
  state_.compute_visible_rows(now_seconds());
  refresh_message_list();
}

void ListController::set_category(std::optional<std::string> category) {
  if (category == state_.filters.category) return;
  state_.filters.category = std::move(category);
  if (state_.clear_checks()) sync_selection_state();
  state_.compute_visible_rows(now_seconds());
  refresh_message_list();
  if (state_.needs_more_for_category()) request_more_messages();
}

void ListController::set_label_filter(int index) {
  std::optional<std::string> label;
  if (index >= 0 && static_cast<std::size_t>(index) < state_.labels.size()) label = state_.labels[static_cast<std::size_t>(index)].id;
  if (label == state_.filters.label) return;
  state_.filters.label = std::move(label);
  state_.compute_visible_rows(now_seconds());
  refresh_message_list();
}

void ListController::start_moves(std::vector<std::pair<ListEntry, std::optional<std::string>>> moves) {
  set_loading(true);
  std::weak_ptr<ListController> weak = weak_from_this();
  const std::uint64_t gen = state_.generation;
  shim::spawn_detached([weak, gen, moves = std::move(moves)]() mutable -> boost::asio::awaitable<void> {
    std::set<std::string, std::less<>> gone;
    std::optional<core::CoreError> failure;
    for (auto& [e, target] : moves) {
      // No folder given: the account's archive folder for it, if any.
      if (!target) {
        auto archive = co_await archive_folder_for(e.account_id, e.item.folder);
        if (!archive) {
          if (!failure) failure = archive.error();
          continue;
        }
        if (!*archive) continue;
        target = std::move(*archive);
      }
      auto moved = co_await move_message(e.account_id, e.item.folder, e.item.uid, *target);
      if (!moved) {
        log::get("list")->warn("déplacement : {}", moved.error().text());
        if (!failure) failure = moved.error();
        continue;
      }
      // A move kept for later leaves the row where it is, shown waiting.
      if (*moved == ActionOutcome::Queued) continue;
      gone.insert(helpers::message_row_key(e.account_id, e.item.folder, e.item.uid));
    }
    post_to(weak, [gen, gone = std::move(gone), failure](ListController& c) mutable {
      c.receive_batch(gen, std::move(gone), failure);
    });
  });
}

namespace {

std::vector<sidebar::MessageRef> message_refs(const std::vector<ListEntry>& entries) {
  std::vector<sidebar::MessageRef> out;
  for (const auto& e : entries) out.push_back(sidebar::MessageRef{e.account_id, e.item.folder, e.item.uid});
  return out;
}

}  // namespace

std::vector<ListEntry> ListController::menu_entries() const {
  // A row menu opened on a row outside the checked ones acts on that row,
  // as its other actions do.
  if (state_.menu_target && !state_.checked.contains(*state_.menu_target)) {
    return state_.entries_of_rows({*state_.menu_target});
  }
  return state_.checked_row_messages();
}

void ListController::prepare_list_menu() {
  const auto targets = menu_entries();
  // The navigation's move menu: the folders of the messages' account, or
  // the roles every one of their accounts has.
  std::vector<ui::MenuRow> folders;
  for (const auto& row : sidebar::offer_move_menu(message_refs(targets))) {
    folders.push_back(ui::MenuRow{QString::fromStdString(row.label), QColor(), 0, QString::fromStdString(row.role)});
  }
  std::vector<ui::MenuRow> labels;
  for (const auto& l : state_.labels) {
    // The menu's check: 0 none, 1 some, 2 all.
    const int mark = 2 - helpers::label_state(targets, l.id, labels_of_entry).state;
    labels.push_back(ui::MenuRow{QString::fromStdString(l.name), label_color(l.color), mark, QString()});
  }
  auto& g = window_->globals().mail_list();
  auto replace = [&](ui::RowModelBase* old, ui::RowModelBase* fresh, auto set) {
    set(fresh);
    if (old) old->deleteLater();
  };
  replace(g.get_menu_folders(), new ui::RowModel<ui::MenuRow>(std::move(folders), window_->window()),
          [&](ui::RowModelBase* m) { g.set_menu_folders(m); });
  replace(g.get_menu_labels(), new ui::RowModel<ui::MenuRow>(std::move(labels), window_->window()),
          [&](ui::RowModelBase* m) { g.set_menu_labels(m); });
}

void ListController::move_checked_to(int folder_index) {
  // The row is looked up once, for the account of the first message, whose
  // folder names the toast shows; a row the menu does not have changes
  // nothing.
  const auto entries = menu_entries();
  const std::string account = entries.empty() ? std::string() : entries.front().account_id;
  if (auto choice = sidebar::move_menu_choice(folder_index, account)) move_checked_to(*choice);
}

void ListController::move_checked_to(const sidebar::MoveMenuChoice& choice) {
  auto refs = message_refs(menu_entries());
  state_.menu_target.reset();
  state_.clear_checks();
  refresh_all_list_rows();
  sync_selection_state();
  // The navigation moves them and then has the list reloaded.
  if (!refs.empty()) sidebar::move_to_menu_choice(*window_, choice, std::move(refs));
}

void ListController::toggle_label_on_checked(int label_index) {
  if (label_index < 0 || static_cast<std::size_t>(label_index) >= state_.labels.size()) return;
  const std::string id = state_.labels[static_cast<std::size_t>(label_index)].id;
  auto targets = menu_entries();
  if (targets.empty()) return;
  auto carries = [&id](const ListEntry& e) {
    return std::find(e.item.labels.begin(), e.item.labels.end(), id) != e.item.labels.end();
  };
  // All carry it: it comes off; otherwise every one gets it. Only the
  // messages whose state changes are written, so that the store is not
  // asked again for a label a message already has.
  const bool on = helpers::label_state(targets, id, labels_of_entry).add;
  std::erase_if(targets, [&](const ListEntry& e) { return carries(e) == on; });
  std::set<std::string, std::less<>> keys;
  for (const auto& e : targets) keys.insert(helpers::message_row_key(e.account_id, e.item.folder, e.item.uid));
  state_.set_label_for_keys(keys, id, on, now_seconds());
  refresh_message_list();
  prepare_list_menu();
  std::weak_ptr<ListController> weak = weak_from_this();
  (void)shim::spawn_blocking([weak, targets = std::move(targets), id, on] {
    int failures = 0;
    for (const auto& e : targets) {
      if (auto r = set_message_label(e, id, on); !r) {
        log::get("list")->warn("étiquette : {}", r.error().text());
        ++failures;
      }
    }
    if (failures == 0) return;
    // Said so, and the rows show the labels as they are stored.
    post_to(weak, [failures](ListController& c) {
      c.window_->globals().mail_list().set_toast_count(failures);
      shell::show_toast(*c.window_, ui::Notice{QStringLiteral("label-failed"), QString(),
                                               static_cast<int>(texts::NoticeKind::BatchResult)});
      c.request_list_reload();
    });
  });
}

void ListController::apply_read_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid) {
  apply_seen_to_ui(account_id, folder, uid, true);
}

void ListController::shift_unread_for_mark(const std::string& account_id, const std::string& folder,
                                           std::uint32_t uid, bool seen) {
  for (const auto& e : state_.entries()) {
    if (e.account_id != account_id || e.item.folder != folder || e.item.uid != uid) continue;
    if (e.item.seen != seen) sidebar::shift_folder_unread(*window_, {{account_id, folder, seen ? -1 : 1}});
    return;
  }
}

void ListController::live_update_followup() {
  // The message sent to oneself is on its way back: the same refresh as the
  // user's, so that the watchers, the folder counts and the list all see it.
  refresh_by_user();
}

void ListController::message_sent(const std::string& account_id, bool to_own_address) {
  if (to_own_address) {
    std::weak_ptr<ListController> weak = weak_from_this();
    runtime::ui_call_after(std::chrono::milliseconds(1500), [weak] {
      if (auto c = weak.lock()) c->live_update_followup();
    });
  }
  if (!state_.search_query.empty()) return;
  bool shows_its_sent = false;
  if (state_.unified) {
    const auto& in_view = state_.view_accounts;
    shows_its_sent = state_.combined_kind == "sent" &&
                     (in_view.empty() || std::find(in_view.begin(), in_view.end(), account_id) != in_view.end());
  } else if (state_.account_id == account_id && state_.folder) {
    shows_its_sent = folder_kind_in(known_folders(account_id), *state_.folder) == "sent";
  }
  if (shows_its_sent) request_list_reload();
}

void ListController::receive_batch(std::uint64_t generation, std::set<std::string, std::less<>> gone,
                                   std::optional<core::CoreError> failure) {
  load_finished();
  refresh_pending();
  if (generation == state_.generation && !gone.empty()) {
    const bool open_gone = state_.open_key && gone.contains(*state_.open_key);
    const int position = open_gone ? state_.row_holding_key(*state_.open_key).value_or(-1) : -1;
    if (open_gone) state_.open_key.reset();
    state_.remove_entries(gone, now_seconds());
    refresh_message_list();
    if (open_gone) open_after_removal(position);
  }
  if (!gone.empty()) {
    // Said so even when the list moved on meanwhile: the offers are away.
    window_->globals().mail_list().set_toast_count(static_cast<int>(gone.size()));
    shell::show_toast(*window_, ui::Notice{QStringLiteral("expired-cleaned"), QString(),
                                           static_cast<int>(texts::NoticeKind::BatchResult)});
  }
  if (failure) {
    window_->set_property("list_notice",
                          QVariant::fromValue(shell::notice_from_error(12, *failure)));
  }
}

void ListController::put_away_expired_offers() {
  std::vector<std::pair<ListEntry, std::optional<std::string>>> moves;
  for (std::size_t i : state_.expired()) {
    const ListEntry& e = state_.entries()[i];
    if (auto target = put_away_target(e)) moves.emplace_back(e, std::move(target));
  }
  state_.filters.unread_only = false;
  state_.filters.expired_only = false;
  window_->set_property("list_pane_index", 0);
  state_.compute_visible_rows(now_seconds());
  refresh_message_list();
  if (moves.empty()) return;
  start_moves(std::move(moves));
}

void ListController::receive_rows(std::uint64_t generation, std::vector<ListEntry> rows, bool from_server,
                                  bool merged) {
  if (generation != state_.generation) return;
  bool more = rows.size() >= core::storage::kFolderPageSize;
  if (generation == merge_generation_) {
    // The loaded pages stay: the cached first page would take them away,
    // the server's replaces only what it covers.
    if (!from_server) return;
    more = state_.more_available;
    if (!merged) rows = merge_first_page(state_.entries(), std::move(rows));
  }
  state_.more_available = more;
  state_.replace_entries(std::move(rows), now_seconds());
  refresh_message_list();
  window_->set_property("has_more_messages", more);
  if (from_server) clear_refresh_notice();
  if (from_server) load_finished();
  if (state_.needs_next_page()) request_more_messages();
}

void ListController::receive_combined(std::uint64_t generation, std::vector<ListEntry> rows, bool final_page,
                                      bool more, std::optional<bool> no_folder, bool merged) {
  if (generation != state_.generation || !state_.unified || !state_.search_query.empty()) return;
  if (generation == merge_generation_) {
    if (!final_page) return;
    more = state_.more_available;
    if (!merged) rows = merge_first_page(state_.entries(), std::move(rows), view_account_order());
  }
  if (no_folder) window_->globals().mail_list().set_no_folder_of_kind(*no_folder);
  state_.more_available = more;
  state_.replace_entries(std::move(rows), now_seconds());
  refresh_message_list();
  window_->set_property("has_more_messages", more);
  sidebar::refresh_combined_folders(*window_);
  if (final_page) clear_refresh_notice();
  if (final_page) load_finished();
  if (final_page && state_.needs_next_page()) request_more_messages();
}

void ListController::store_folders_of_accounts(AccountFolderLists lists) {
  if (lists.empty()) return;
  sidebar::store_folders_of_accounts(*window_, std::move(lists));
}

void ListController::clear_refresh_notice() {
  // The server answered again: a refresh failure it left is over.
  const auto shown = window_->property_value("list_notice").value<ui::Notice>();
  if (shown.kind == static_cast<int>(texts::NoticeKind::RefreshFailed)) {
    window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  }
}

void ListController::receive_error(std::uint64_t generation, const core::CoreError& error) {
  // The combined view's accounts could not be read: a restart waiting for
  // its folders has nothing to follow.
  if (live_restart_generation_ == generation) stop_live_following("live-failed");
  if (generation != state_.generation) return;
  load_finished();
  window_->set_property("list_notice", QVariant::fromValue(shell::notice_from_error(12, error)));
  // A list that cannot load holds back nothing of the start-up; cached rows
  // already on their way to the screen open it once they are painted.
  if (!first_page_noted_) core::startup::first_paint_gate().open();
}

void ListController::request_more_messages(bool by_user) {
  if (!state_.search_query.empty()) return;
  if (!state_.unified && (!state_.account_id || !state_.folder)) return;
  if (window_->property_value("list_loading").toBool()) return;
  reveal_next_page_ = by_user;
  const std::uint64_t gen = state_.generation;
  const std::uint32_t page = state_.extra_pages + 1;
  set_loading(true);
  std::weak_ptr<ListController> weak = weak_from_this();
  std::vector<std::pair<std::string, std::string>> sources = combined_sources_;
  if (!state_.unified) sources = {{*state_.account_id, *state_.folder}};
  const bool combined = state_.unified;
  shim::spawn_detached([weak, gen, page, sources, combined]() -> boost::asio::awaitable<void> {
    std::vector<ListEntry> rows;
    std::optional<core::CoreError> failure;
    bool any = false, more = false;
    // The accounts' next pages are asked for at the same time.
    auto pages = co_await server_folder_pages(sources, page);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const auto& account = sources[i].first;
      auto& got = pages[i];
      if (!got) {
        if (combined) log::get("list")->warn("boîte unifiée : {} : {}", account, got.error().text());
        else log::get("list")->warn("page suivante : {}", got.error().text());
        if (!failure) failure = got.error();
        continue;
      }
      any = true;
      more = more || got->size() >= core::storage::kFolderPageSize;
      for (auto& e : entries_of(account, std::move(*got))) rows.push_back(std::move(e));
    }
    core::Result<std::vector<ListEntry>> out = std::move(rows);
    if (!any) out = std::unexpected(failure.value_or(core::CoreError{}));
    post_to(weak, [gen, page, out = std::move(out), more, combined](ListController& c) mutable {
      if (combined && out && gen == c.state_.generation) {
        // Every account's next page joins the rows already listed, the
        // whole in date order.
        std::vector<ListEntry> current(c.state_.entries().begin(), c.state_.entries().end());
        c.state_.extra_pages = page;
        c.load_finished();
        const int before = c.model_->count();
        c.receive_combined(gen, merge_account_pages({std::move(current), std::move(*out)}, c.view_account_order()), false,
                           more, std::nullopt);
        c.reveal_added_rows(before);
        return;
      }
      c.receive_more(gen, page, std::move(out));
    });
  });
}

void ListController::receive_more(std::uint64_t generation, std::uint32_t page,
                                  core::Result<std::vector<ListEntry>> rows) {
  if (generation != state_.generation) return;
  load_finished();
  if (!rows) {
    reveal_next_page_ = false;
    window_->set_property("list_notice", QVariant::fromValue(shell::notice_from_error(13, rows.error())));
    return;
  }
  state_.extra_pages = page;
  const int before = model_->count();
  const int added = static_cast<int>(rows->size());
  const bool more = rows->size() >= core::storage::kFolderPageSize;
  state_.more_available = more;
  // A page with mail newer than rows already listed (the server's order is
  // not the dates') is merged in, so that the list stays newest first.
  const auto& listed = state_.entries();
  const bool below = listed.empty() || std::none_of(rows->begin(), rows->end(), [&](const ListEntry& e) {
    return listed_before(e, listed.back());
  });
  if (below) {
    state_.append_entries(std::move(*rows), now_seconds());
    appending_ = true;
    refresh_message_list();
    appending_ = false;
  } else {
    std::vector<ListEntry> current(listed.begin(), listed.end());
    state_.replace_entries(merge_account_pages({std::move(current), std::move(*rows)}), now_seconds());
    refresh_message_list();
  }
  window_->set_property("has_more_messages", more);
  // How many messages the last page brought; a new load or search starts
  // again from 0.
  window_->globals().mail_list().set_list_counter_a(added);
  reveal_added_rows(before);
  if (state_.needs_next_page()) request_more_messages();
}

// The footer that asked for the page lies below the list, whose new rows
// would otherwise arrive out of sight: the list scrolls to put the first
// of them at its top. Pages the list fetched by itself move nothing.
void ListController::reveal_added_rows(int before) {
  const bool asked = reveal_next_page_;
  reveal_next_page_ = false;
  if (!asked || model_->count() <= before) return;
  if (QQuickWindow* w = window_->window())
    QMetaObject::invokeMethod(w, "reveal_loaded_page", Q_ARG(QVariant, QVariant(before)));
}

void ListController::start_thread_heads_load() {
  auto request = state_.conversations_to_fetch();
  if (request.empty()) return;
  state_.mark_conversations_fetched(request);
  std::weak_ptr<ListController> weak = weak_from_this();
  shim::spawn_detached([weak, request = std::move(request)]() mutable -> boost::asio::awaitable<void> {
    auto found = co_await load_thread_heads(std::move(request));
    if (found.heads.empty()) co_return;
    post_to(weak, [found = std::move(found)](ListController& c) mutable { c.apply_thread_heads(std::move(found)); });
  });
}

void ListController::apply_thread_heads(HeadsResult result) {
  if (!state_.store_heads(result.generation, std::move(result.heads))) return;
  refresh_all_list_rows();
}

void ListController::update_list_counters() {
  auto& g = window_->globals().mail_list();
  // Expired offers: how many, and whether putting them away archives
  // them all (1: each one's account has an archive) or not (2: one at
  // least goes to the trash, or has neither folder); 0 when there is none.
  int action = 0;
  for (std::size_t i : state_.expired()) {
    const ListEntry& e = state_.entries()[i];
    if (e.account_id.empty()) continue;  // no row key: not a message of an account
    const bool archive = folder_of_role(e.account_id, "archive").has_value();
    action = std::max(action, archive ? 1 : 2);
  }
  window_->set_property("expired_offer_count", static_cast<int>(state_.expired().size()));
  g.set_expired_offer_action(action);
  std::map<std::string, int> counts;
  for (const auto& [category, n] : state_.category_tab_rows()) counts[category] = n;
  if (!counts.empty()) sidebar::show_category_counts(*window_, counts);
  const bool had_label = state_.filters.label.has_value();
  const int label_position = state_.label_rows();
  // A label filter that names a deleted label is gone: every row again.
  if (had_label && !state_.filters.label) state_.compute_visible_rows(now_seconds());
  if (g.get_label_filter_index() != label_position) g.set_label_filter_index(label_position);
  // The inbox category the rows are narrowed to names the list and its
  // emptiness; it narrows nothing outside an inbox or in a search.
  const bool narrowed = state_.filters.category && state_.search_query.empty() && state_.is_inbox_view();
  const QString category = narrowed ? QString::fromStdString(*state_.filters.category) : QString();
  if (g.get_shown_category() != category) g.set_shown_category(category);
  g.set_smart_category(smart_category_number(category.toStdString()));
  g.set_unread_only(state_.filters.unread_only);
  // Narrowed to one account: a folder of one account, not a combined view.
  // Leaving it drops the account the list was narrowed to.
  const bool account_filter = !state_.unified && state_.account_id.has_value() && !state_.account_id->empty();
  if (g.get_account_filter_on() != account_filter) {
    g.set_account_filter_on(account_filter);
    if (!account_filter) publish_account({});
  }
  // An offer to file a sender's mail under a category lasts until the list
  // changes again.
  g.set_sender_rule_offer(false);
  g.set_sender_rule_sender(QString::fromStdString(state_.sender_rule_sender));
  // The list state as the list handlers read it back: grouping, inbox,
  // combined view and search, and the rows shown beside those loaded.
  g.set_mirror_flag_a(state_.conversations && state_.search_query.empty());
  g.set_mirror_flag_b(state_.is_inbox_view());
  g.set_mirror_flag_c(state_.unified);
  g.set_mirror_flag_d(!state_.search_query.empty());
  g.set_list_counter_b(static_cast<int>(state_.visible_count()));
  g.set_list_counter_c(static_cast<int>(state_.entries().size()));
}

std::optional<std::string> ListController::put_away_target(const ListEntry& e) const {
  auto target = folder_of_role(e.account_id, "archive");
  if (!target) target = folder_of_role(e.account_id, "trash");
  if (!target || *target == e.item.folder) return std::nullopt;
  return target;
}

void ListController::refresh_message_list() {
  state_.self_word = window_->globals().mail_list().get_me_label().toStdString();
  if (std::exchange(state_.expired_filter_dropped, false)) window_->set_property("list_pane_index", 0);
  update_list_counters();
  const int n = static_cast<int>(state_.visible_count());
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    if (auto key = state_.row_key(i)) keys.push_back(std::move(*key));
  const std::uint8_t lang = language();
  const std::int64_t now = now_seconds();
  const bool grew = keys.size() >= shown_keys_.size() && model_->count() == static_cast<int>(shown_keys_.size()) &&
                    std::equal(shown_keys_.begin(), shown_keys_.end(), keys.begin());
  if (grew && !shown_keys_.empty()) {
    // Rows one message each keep their records when a page is added; a
    // conversation may have gained members, and only a conversation that
    // now has more than one can have.
    const bool grouped = state_.conversations && state_.search_query.empty();
    if (grouped || !appending_) {
      for (int i = 0; i < model_->count(); ++i) {
        if (appending_ && state_.visible()[static_cast<std::size_t>(i)].memberIndices.size() < 2) continue;
        model_->set_row(i, state_.build_message_list_rows(i, lang, now));
      }
    }
    std::vector<ui::MessageRow> tail;
    for (int i = model_->count(); i < n; ++i) tail.push_back(state_.build_message_list_rows(i, lang, now));
    model_->append_rows(std::move(tail));
  } else if (!reconcile_rows(keys, lang, now)) {
    std::vector<ui::MessageRow> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) rows.push_back(state_.build_message_list_rows(i, lang, now));
    model_->set_rows(std::move(rows));
  }
  shown_keys_ = std::move(keys);
  publish_unread_figure();
  // The open message keeps its row wherever the reload put it.
  int selected = -1;
  if (state_.open_key) selected = state_.row_holding_key(*state_.open_key).value_or(-1);
  window_->set_property("selected_message_index", selected);
  sync_selection_state();
  start_thread_heads_load();
  if (!shown_keys_.empty()) note_first_painted_page();
  // An inbox with few rows (most of its mail filtered out, a page of long
  // conversations) takes the next page while there is one.
  if (state_.needs_next_page()) request_more_messages();
}

void ListController::note_first_painted_page() {
  if (first_page_noted_) return;
  first_page_noted_ = true;
  QQuickWindow* quick = window_->window();
  const auto rows = shown_keys_.size();
  const auto mark = [rows] {
    log::get("list")->info("première page de la liste affichée : {} lignes, {} pages lues du cache", rows,
                           cached_page_reads());
    core::startup::first_paint_gate().open();
  };
  if (!quick || !quick->isVisible()) {
    mark();
    return;
  }
  // The rows are on screen once the next frame is swapped.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [once, mark] {
    QObject::disconnect(*once);
    mark();
  });
  quick->update();
}

bool ListController::reconcile_rows(const std::vector<std::string>& keys, std::uint8_t lang, std::int64_t now) {
  // A reload of the same view (new mail, expunges, flags changed on the
  // server) changes the rows in place, so that the view keeps its scroll
  // position and delegates; a list mostly made of other rows is replaced.
  std::vector<std::string> shown = shown_keys_;
  if (shown.empty() || keys.empty() || model_->count() != static_cast<int>(shown.size())) return false;
  const std::unordered_set<std::string> wanted(keys.begin(), keys.end());
  const auto kept = std::count_if(shown.begin(), shown.end(), [&](const std::string& k) { return wanted.contains(k); });
  if (kept * 2 < static_cast<std::ptrdiff_t>(shown.size())) return false;
  for (int i = static_cast<int>(shown.size()) - 1; i >= 0; --i) {
    if (wanted.contains(shown[static_cast<std::size_t>(i)])) continue;
    model_->remove(i);
    shown.erase(shown.begin() + i);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int at = static_cast<int>(i);
    if (i < shown.size() && shown[i] == keys[i]) {
      model_->set_row(at, state_.build_message_list_rows(at, lang, now));
      continue;
    }
    // A row that moved leaves its old place for the new one.
    if (auto it = std::find(shown.begin() + static_cast<std::ptrdiff_t>(std::min(i, shown.size())), shown.end(), keys[i]);
        it != shown.end()) {
      model_->remove(static_cast<int>(it - shown.begin()));
      shown.erase(it);
    }
    model_->insert(at, state_.build_message_list_rows(at, lang, now));
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(i), keys[i]);
  }
  return true;
}

void ListController::publish_unread_figure() {
  // The header counts the rows found; outside a search, the unread figure
  // the sidebar shows for the folders of the view.
  if (!state_.search_query.empty()) {
    window_->set_property("list_count", static_cast<int>(state_.visible_count()));
    window_->set_property("list_count_partial", false);
    return;
  }
  if (auto figure = sidebar::unread_figure_of(current_view_sources()); figure && !current_view_sources().empty()) {
    window_->set_property("list_count", static_cast<int>(*figure));
    window_->set_property("list_count_partial", false);
    return;
  }
  // Folders never listed: the unread mail listed, over the whole combined
  // list or the one folder an account's view shows; older mail not loaded
  // yet may hold more, so the figure is then a lower bound.
  const auto folder = state_.unified ? std::optional<std::string>() : state_.folder;
  window_->set_property("list_count", static_cast<int>(state_.listed_unread_count(folder)));
  window_->set_property("list_count_partial", state_.more_available);
}

void ListController::update_list_rows(const std::vector<int>& indices) {
  // A model put in its place by someone else is not ours to write.
  if (window_->get_messages() != model_) return;
  state_.self_word = window_->globals().mail_list().get_me_label().toStdString();
  const std::uint8_t lang = language();
  const std::int64_t now = now_seconds();
  for (int i : indices) {
    if (i >= 0 && i < model_->count()) model_->set_row(i, state_.build_message_list_rows(i, lang, now));
  }
}

void ListController::refresh_all_list_rows() {
  std::vector<int> all(static_cast<std::size_t>(model_->count()));
  for (int i = 0; i < model_->count(); ++i) all[static_cast<std::size_t>(i)] = i;
  update_list_rows(all);
}

void ListController::sync_selection_state() {
  const auto s = state_.check_summary();
  auto& g = window_->globals().mail_list();
  g.set_selection_count(s.checked);
  g.set_selection_total(s.visible);
  g.set_selection_flag_a(s.all_read);
  g.set_selection_flag_b(s.any_message_id);
  g.set_selection_flag_c(s.all_muted);
}

void ListController::row_clicked(int index, bool toggle, bool extend) {
  if (!toggle && !extend && state_.checked.empty()) {
    message_row_select(index);
    return;
  }
  if (index < 0) return;
  // The selection's menus act on the checked rows from now on.
  state_.menu_target.reset();
  update_list_rows(state_.toggle_or_extend_checked(index, extend));
  sync_selection_state();
}

bool ListController::message_row_select(int index) {
  if (!state_.select_row_at(index)) return false;
  window_->set_property("selected_message_index", index);
  window_->set_property("message_open", true);
  // The chosen row's subject, as the list shows it, goes with the opening
  // to the reader pane, whose header shows it until the reader names the
  // open message's own.
  window_->set_property("selected_row_text",
                        index < model_->count() ? model_->rows()[static_cast<std::size_t>(index)].subject : QString());
  // A row reached by key or by the program comes into view.
  if (QQuickWindow* w = window_->window())
    QMetaObject::invokeMethod(w, "reveal_message", Q_ARG(QVariant, QVariant(index)));
  if (auto& opened = window_->callbacks().message_list.message_opened;
      opened.installed() && static_cast<std::size_t>(index) < state_.visible().size()) {
    const auto lead = state_.visible()[static_cast<std::size_t>(index)].headIndex;
    if (lead < state_.entries().size()) {
      const auto& entry = state_.entries()[lead];
      opened.run(entry.account_id, entry.item);
    }
  }
  // In the one-pane layout the reader takes the list's place.
  if (window_->property_value("narrow_layout").toBool()) window_->set_property("view_mode", 2);
  if (state_.unified && state_.account_id) {
    publish_account(*state_.account_id);
    sidebar::select_account_of_row(*state_.account_id, state_.folder.value_or(""));
  }
  return true;
}

bool ListController::select_row_and_show(int index) {
  if (!state_.select_row_at(index)) return false;
  return message_row_select(index);
}

void ListController::select_all_rows() {
  state_.menu_target.reset();
  state_.check_all_visible();
  refresh_all_list_rows();
  sync_selection_state();
}

void ListController::extend_selection_by_key(int step) {
  const int count = static_cast<int>(state_.visible_count());
  if (count == 0) return;
  const int current = window_->property_value("selected_message_index").toInt();
  std::vector<int> changed;
  // With no cursor, Shift+Up starts from the last row and Shift+Down from the first.
  const int target = current < 0 ? (step <= 0 ? count - 1 : 0) : current + step;
  state_.check_positions(current, target, changed);
  if (changed.empty() && !state_.anchor) return;
  state_.menu_target.reset();
  // The anchor is the key of the row just checked: the row it heads.
  if (const auto row = state_.anchor ? state_.row_of_key(*state_.anchor) : std::nullopt; row && *row != current) {
    window_->set_property("selected_message_index", *row);
    if (QQuickWindow* w = window_->window())
      QMetaObject::invokeMethod(w, "reveal_message", Q_ARG(QVariant, QVariant(*row)));
  }
  update_list_rows(changed);
  sync_selection_state();
}

void ListController::clear_checked_rows() {
  if (state_.clear_checks()) {
    refresh_all_list_rows();
  }
  sync_selection_state();
}

void ListController::escape() {
  if (state_.clear_checks()) {
    refresh_all_list_rows();
    sync_selection_state();
    return;
  }
  if (!state_.search_query.empty()) {
    leave_search();
    return;
  }
  if (!window_->property_value("search_text").toString().isEmpty()) {
    window_->set_property("search_text", QString());
    return;
  }
  if (window_->property_value("message_open").toBool()) message_list_reset();
}

void ListController::message_list_reset() {
  state_.open_key.reset();
  window_->set_property("selected_message_index", -1);
  window_->set_property("message_open", false);
  window_->set_property("selected_row_text", QString());
  window_->callbacks().message_list.message_closed.run();
}

void ListController::open_after_removal(int position) {
  const int remaining = static_cast<int>(state_.visible_count());
  // Opened as a row the program chooses: rows checked meanwhile stay
  // checked (a click would toggle the row's mark instead).
  if (const auto target = row_after_removal(stored_after_remove(), position, remaining)) message_row_select(*target);
  if (!state_.open_key) message_list_reset();
}

void ListController::message_removed(const std::string& account_id, const std::string& folder, std::uint32_t uid) {
  const std::string key = helpers::message_row_key(account_id, folder, uid);
  const bool was_open = state_.open_key == key;
  // A message the list does not hold (another view shown meanwhile) leaves
  // no row to go on from: the reader empties.
  const bool listed = state_.holds_key(key);
  const int position = was_open ? state_.row_holding_key(key).value_or(-1) : -1;
  if (was_open) state_.open_key.reset();
  state_.remove_entries({key}, now_seconds());
  refresh_message_list();
  if (was_open && listed) open_after_removal(position);
  else if (was_open) message_list_reset();
  request_list_reload();
}

}  // namespace kelv::app::list
