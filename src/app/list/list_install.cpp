// Puts the message list into the main window: its pieces, made here and
// joined to one another, and the window's callbacks, the `MailList`
// global's handlers and the events the list follows, each handed to the
// piece that owns it through the list returned.
// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/list/list_controller.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QCoreApplication>
#include <QThread>

#include "app/runtime/ui_post.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/ui/globals_record.h"

namespace kelv::app::list {

namespace {

// The list for a callback of the window's list: only on the interface's
// thread and while the list (and so its window) is there.
std::shared_ptr<ListController> on_ui_thread(const std::weak_ptr<ListController>& weak) {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
  return weak.lock();
}

// Queues `fn(list)` on the user-interface thread while the list lives.
template <class F>
void post_to(const std::weak_ptr<ListController>& weak, F fn) {
  runtime::post_to_ui([weak, fn = std::move(fn)]() mutable {
    if (auto c = weak.lock()) fn(*c);
  });
}

}  // namespace

std::shared_ptr<ListController> ListController::install(shell::MainWindow& window) {
  std::shared_ptr<ListController> c(new ListController(window));
  // The pieces' background work reaches them while the list lives.
  c->s_.alive = c;
  std::weak_ptr<ListController> weak = c;
  auto& mail_list = window.globals().mail_list();
  // The window's rows model until the first view opens with its own.
  window.set_messages(c->s_.model);
  mail_list.on_row_clicked([weak](int index, bool toggle, bool extend) {
    if (auto s = on_ui_thread(weak)) s->selection_.row_clicked(index, toggle, extend);
  });
  mail_list.on_row_check_toggled([weak](int index) {
    if (auto s = on_ui_thread(weak)) s->selection_.row_clicked(index, true, false);
  });
  mail_list.on_row_menu_requested([weak](int index) {
    // The row menu acts on the row under the pointer; the menu itself
    // reads the targets when it opens.
    if (auto s = on_ui_thread(weak)) s->s_.state.set_menu_targets(index);
  });
  mail_list.on_check_all_rows([weak] {
    if (auto s = on_ui_thread(weak)) s->selection_.select_all_rows();
  });
  mail_list.on_leave_selection([weak] {
    if (auto s = on_ui_thread(weak)) s->selection_.clear_checked_rows();
  });
  mail_list.on_list_pane_width_committed([](float width) {
    (void)shim::spawn_blocking([width] {
      if (auto r = store_pane_width(width); !r) log::get("list")->warn("largeur de la liste : {}", r.error().text());
    });
  });
  mail_list.on_toggle_live([weak] {
    if (auto s = on_ui_thread(weak)) s->live_.toggle_live_following();
  });
  // Changes of a folder followed live reload the list; the end of live
  // following (time limit, refused sign-in) switches the button back.
  // A payload without a folder, or not an object, names no folder: it
  // follows nothing, not even the combined inbox.
  auto on_folder_event = [weak](const shim::EventPayload& p) {
    if (auto s = weak.lock())
      s->live_.on_live_folder_changed(shell::payload_text(p, "accountId"), shell::payload_text(p, "folder"));
  };
  shell::add_event_handler("mail:folder_changed", on_folder_event);
  shell::add_event_handler("mail:inbox_changed", [weak](const shim::EventPayload& p) {
    if (auto s = weak.lock()) s->live_.on_inbox_changed(shell::payload_text(p, "accountId"));
  });
  shell::add_event_handler("mail:categories_changed", [weak](const shim::EventPayload&) {
    if (auto s = weak.lock()) s->live_.categories_changed_event();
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
    s->selection_.message_marked(account->get<std::string>(), folder->get<std::string>(), static_cast<std::uint32_t>(n),
                      mark->get<std::string>(), value->get<bool>());
    // The open message shows it too, whoever asked for it (the browser
    // session, a refusal taking a mark back).
    s->selection_.show_mark_beside(account->get<std::string>(), folder->get<std::string>(), static_cast<std::uint32_t>(n),
                     mark->get<std::string>(), value->get<bool>());
  });
  // Actions joined the queue for a server out of reach, or left it.
  shell::add_event_handler("mail:pending_changed", [weak](const shim::EventPayload&) {
    if (auto s = weak.lock()) s->selection_.refresh_pending();
  });
  shell::add_event_handler("mail:live_ended", [weak](const shim::EventPayload& p) {
    if (auto s = weak.lock())
      s->live_.on_live_ended(shell::payload_text(p, "accountId"), shell::payload_text(p, "folder"),
                       shell::payload_text(p, "reason", "max"));
  });
  mail_list.on_prepare_list_menu([weak] {
    if (auto s = on_ui_thread(weak)) s->menu_.prepare_list_menu();
  });
  mail_list.on_menu_move_to([weak](int index) {
    if (auto s = on_ui_thread(weak)) s->menu_.move_checked_to(index);
  });
  mail_list.on_menu_toggle_label([weak](int index) {
    if (auto s = on_ui_thread(weak)) s->menu_.toggle_label_on_checked(index);
  });
  mail_list.on_put_away_expired_offers([weak] {
    if (auto s = on_ui_thread(weak)) s->menu_.put_away_expired_offers();
  });
  // The smart categories under the inbox narrow the list to one category.
  // An id the list does not know narrows it as "primary" does.
  QObject::connect(&mail_list, &ui::MailList::selected_categoryChanged, window.window(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    const std::string id = s->s_.window->globals().mail_list().get_selected_category().toStdString();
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
    if (auto s = weak.lock()) s->rows_.publish_unread_figure();
  });
  // The navigation picks an account through the global: its inbox shows.
  // The navigation sets the global as it changes its view and then tells
  // the list which view it chose, so the global is followed one turn of
  // the event loop later, once that view has been taken: a view change
  // opens and reads its folder once, not once for the global and once for
  // the navigation.
  QObject::connect(&mail_list, &ui::MailList::selected_account_idChanged, window.window(), [weak] {
    auto s = weak.lock();
    if (!s || s->s_.publishing_account) return;
    const QString chosen = s->s_.window->globals().mail_list().get_selected_account_id();
    if (chosen.isEmpty()) return;
    post_to(weak, [chosen](ListController& c) {
      // A later change of the global has its own turn.
      if (c.s_.window->globals().mail_list().get_selected_account_id() != chosen) return;
      const std::string id = chosen.toStdString();
      if (c.s_.state.account_id == id && !c.s_.state.unified) return;
      // The account a folder choice narrowed the list to is that choice's
      // own: the folder chosen shows, not this account's inbox.
      const bool chosen_filter = sidebar::navigation_state().with(
          [&](const sidebar::NavigationState& n) { return n.account_filter == id; });
      if (chosen_filter) return;
      if (auto inbox = c.s_.folder_of_role(id, "inbox")) c.show_folder(id, *inbox);
    });
  });
  window.callbacks().search_submitted.install([weak](QString text) {
    if (auto s = on_ui_thread(weak)) s->loader_.submit_search(text.toStdString());
  });
  // The search field emptied by hand ends the search shown: the message
  // opened from its results closes with it, and the folder is read again.
  window.callbacks().search_edited.install([weak](QString text) {
    auto s = on_ui_thread(weak);
    if (!s || !text.isEmpty() || s->s_.state.search_query.empty()) return;
    s->loader_.leave_search();
  });
  window.callbacks().server_refresh_requested.install([weak] {
    if (auto s = on_ui_thread(weak)) s->live_.request_server_refresh();
  });
  window.callbacks().list_pane_index_changed.install([weak](int segment) {
    if (auto s = on_ui_thread(weak)) s->set_filter(segment);
  });
  // Dates are written in the window's language: a switch rewrites the rows.
  QObject::connect(&window.globals().language(), &ui::Language::languageChanged, window.window(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->rows_.refresh_all_list_rows();
  });
  // Keys of the list: Control+A checks every row; Escape leaves the
  // selection.
  window.callbacks().list_key.install([weak](QString text, int key, int modifiers) {
    auto s = on_ui_thread(weak);
    if (!s) return false;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (ctrl && (key == Qt::Key_A || text.compare(QStringLiteral("a"), Qt::CaseInsensitive) == 0 ||
                 text == QStringLiteral("\u0001"))) {
      s->selection_.select_all_rows();
      return true;
    }
    return false;
  });
  // Escape in the main view arrives as the named shortcut "esc".
  window.callbacks().shortcut.install([weak](QString name) {
    if (name != QStringLiteral("esc")) return;
    if (auto s = on_ui_thread(weak)) s->selection_.escape();
  });
  window.callbacks().accounts_read.install(
      [weak](const std::vector<std::string>& ids,
             const std::map<std::string, std::vector<core::records::Folder>, std::less<>>& folders) {
        auto s = weak.lock();
        if (!s) return;
        s->s_.state.listed_accounts.emplace(ids.begin(), ids.end());
        // The rows of the view of all accounts carry each account's
        // address and colour as the sidebar shows them.
        auto tags = account_tags_of(sidebar::navigation_state().with(
            [](const sidebar::NavigationState& n) { return n.accounts; }));
        if (tags != s->s_.state.account_tags) {
          s->s_.state.account_tags = std::move(tags);
          if (s->s_.state.unified) s->rows_.refresh_all_list_rows();
        }
        // The first read only names the accounts, unless the shown one is
        // already gone.
        if (ids != s->known_accounts_) {
          const bool first = s->known_accounts_.empty();
          s->known_accounts_ = ids;
          const bool shown_gone = s->s_.state.account_id && !s->s_.state.unified &&
                                  std::find(ids.begin(), ids.end(), *s->s_.state.account_id) == ids.end();
          if (!first || shown_gone) s->accounts_changed(ids);
        }
        // A folder list that no longer holds the folder shown leaves it
        // shown: the navigation picks a folder only when none is open.
        (void)folders;
      });
  window.callbacks().load_more_messages.install([weak] {
    if (auto s = on_ui_thread(weak)) s->loader_.request_more_messages(true);
  });
  window.callbacks().refresh_requested.install([weak] {
    if (auto s = on_ui_thread(weak)) s->live_.refresh_by_user();
  });
  return c;
}

}  // namespace kelv::app::list
