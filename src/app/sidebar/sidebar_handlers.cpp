#include "app/sidebar/sidebar_handlers.h"

#include "app/sidebar/message_mover.h"
#include "app/sidebar/navigation_store.h"

#include <QColor>
#include <QString>
#include <QPointer>
#include <QQuickWindow>
#include <QThread>

#include <algorithm>
#include <set>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/helpers/trim.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/shell/notices.h"
#include "app/shell/toast.h"
#include "app/shell/ui_ticks.h"
#include "app/sidebar/category_counts.h"
#include "app/common/folder_rows.h"
#include "core/records/folder_order.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/nav_rows.h"
#include "app/state/model_rows.h"
#include "app/state/ui_state.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "app/helpers/collectors.h"
#include "core/state/app_state.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::sidebar {
namespace {

using core::records::Folder;
using shell::MainWindow;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The database of the groups and the remembered view.
std::shared_ptr<core::state::DbCell>& store_cell() {
  static std::shared_ptr<core::state::DbCell> cell;
  return cell;
}

// Runs `work` on the blocking pool with the open database; nothing when
// the database is not open.
// Writes not yet done, so that the end of the program (or of a test) can
// wait for them before the database closes.
struct PendingWrites {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
};
PendingWrites& pending_writes() {
  static PendingWrites p;
  return p;
}

template <class F>
void with_store(F work) {
  auto cell = store_cell();
  if (!cell) return;
  auto db = cell->cache_db();
  if (!db) return;
  {
    std::lock_guard lock(pending_writes().mutex);
    ++pending_writes().count;
  }
  (void)shim::spawn_blocking([db, work = std::move(work)]() mutable {
    work(*db);
    auto& p = pending_writes();
    std::lock_guard lock(p.mutex);
    if (--p.count == 0) p.done.notify_all();
  });
}


// Replaces the rows of a model in place when their number stays, so that
// only changed rows notify; installs a new model otherwise. Returns the
// model to install, or null when the installed one was kept.
template <class Row>
ui::RowModel<Row>* updated_model(ui::RowModelBase* installed, std::vector<Row> rows) {
  auto* model = dynamic_cast<ui::RowModel<Row>*>(installed);
  if (model && model->count() == static_cast<int>(rows.size())) {
    for (int i = 0; i < model->count(); ++i) model->set_row(i, rows[static_cast<std::size_t>(i)]);
    return nullptr;
  }
  if (model && model->count() == 0 && rows.empty()) return nullptr;
  return new ui::RowModel<Row>(std::move(rows));
}

// A new model holding `rows` when the installed one differs from them in
// its count or in any field of any row; null when every row is the same,
// so that the view is not told anything.
template <class Row>
ui::RowModel<Row>* replacement_model(ui::RowModelBase* installed, std::vector<Row> rows) {
  auto* model = dynamic_cast<ui::RowModel<Row>*>(installed);
  if (model && model->rows() == rows) return nullptr;
  if (!model && rows.empty()) return nullptr;
  return new ui::RowModel<Row>(std::move(rows));
}

template <class Setter>
void install_model(ui::RowModelBase* old, ui::RowModelBase* fresh, Setter set) {
  if (fresh == nullptr) return;
  set(fresh);
  if (old != nullptr && old != fresh) old->deleteLater();
}

ui::FolderRow folder_row(const common::FolderEntry& f) {
  ui::FolderRow row;
  row.label = q(f.label);
  row.kind = q(f.role);
  row.display_name = q(f.name);
  row.depth = f.depth;
  row.unread = f.count;
  return row;
}

// Puts the rows into the installed model: row by row when their number
// stays (views keep their delegates), else all at once.
template <class Row>
void fill_model(ui::RowModel<Row>& model, std::vector<Row> rows) {
  if (model.count() != static_cast<int>(rows.size())) {
    model.set_rows(std::move(rows));
    return;
  }
  for (int i = 0; i < model.count(); ++i) model.set_row(i, std::move(rows[static_cast<std::size_t>(i)]));
}

// The account rows of the Accounts global; the window's `accounts` is the
// same model.
void accounts_model_refresh(MainWindow& w) {
  std::vector<ui::AccountRow> rows;
  navigation_state().with([&](const NavigationState& s) {
    state::UnreadByAccount unread(s.inbox_unread.begin(), s.inbox_unread.end());
    rows = state::build_account_rows(s.accounts, unread);
    // A refused sign-in asks the user: again through the provider for a
    // provider sign-in (1 Google, 2 Microsoft), else for the password.
    for (auto& r : rows) {
      r.sign_in_refused = s.refused_accounts.contains(r.id.toStdString());
      r.needs_sign_in = r.sign_in_refused;
      r.sign_in_problem = r.sign_in_refused && (r.sign_in_kind == 1 || r.sign_in_kind == 2) ? r.sign_in_kind : 0;
      // The accounts page shows the same refusal: the amber badge in place
      // of the status dot, whose code says only how the server answered.
      r.needs_reconnect = r.sign_in_refused;
    }
  });
  auto& accounts = w.globals().accounts();
  auto* model = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts.get_accounts());
  if (model == nullptr) {
    model = new ui::RowModel<ui::AccountRow>();
    accounts.set_accounts(model);
  }
  fill_model(*model, std::move(rows));
  w.set_accounts(model);
}

// Tells the features that follow the stored accounts (the message list)
// which accounts there are and each one's cached folders.
void publish_accounts(MainWindow& w) {
  std::vector<std::string> ids;
  FolderCache folders;
  navigation_state().with([&](const NavigationState& s) {
    ids = helpers::account_ids(s.accounts);
    folders = s.folder_cache;
  });
  w.callbacks().accounts_read.run(ids, folders);
}

// The list's unread total: the inbox figures of every account.
void publish_unread_total(MainWindow& w) {
  const int total = navigation_state().with(
      [](const NavigationState& s) { return sum_account_counters(s.accounts, s.inbox_unread); });
  auto& list = w.globals().mail_list();
  if (list.get_unread_total() != total) list.set_unread_total(total);
}

// The folder rows of the selected account, or the six unified rows.
void refresh_folder_sidebar(MainWindow& w) {
  std::vector<ui::FolderRow> rows;
  int selected = -1;
  bool kept_selection = false;
  navigation_state().with([&](const NavigationState& s) {
    if (s.all_accounts_view) {
      const auto entries =
          common::unified_folder_rows(helpers::account_ids(s.accounts), s.inbox_unread, s.folder_cache, s.groups, s.current_group);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (s.current_folder && *s.current_folder == entries[i].role) selected = static_cast<int>(i);
      }
      for (const auto& e : entries) rows.push_back(folder_row(e));
    } else {
      rows = state::folder_rows(s.current_folders);
      bool found = false;
      for (std::size_t i = 0; i < s.current_folders.size(); ++i) {
        if (s.current_folder && *s.current_folder == s.current_folders[i].name) {
          selected = static_cast<int>(i);
          found = true;
        }
      }
      // The open folder is no longer listed (removed on the server): the
      // list goes on showing it and the highlight stays where it was.
      kept_selection = s.current_folder && !found;
    }
  });
  auto* old = qobject_cast<ui::RowModelBase*>(w.property_value("folders").value<QObject*>());
  if (auto* fresh = updated_model(old, std::move(rows))) {
    fresh->setParent(w.window());
    w.set_property("folders", QVariant::fromValue<QObject*>(fresh));
    if (old) old->deleteLater();
  }
  if (!kept_selection) w.set_property("selected_folder_index", selected);
  // The folder kind of the all-accounts view; none while one account's
  // folder is shown.
  const bool all = navigation_state().with([](const NavigationState& s) { return s.all_accounts_view; });
  w.set_property("folder_kind_index", all ? selected : -1);
}

// The folders and inbox figures of every account, for the features that
// read them from the shared record (the moves of the list and the reader
// find their trash and archive there).
void mirror_folders(MainWindow& w) {
  state::ui_state().with_mut([&](state::UiState& u) {
    navigation_state().with([&](const NavigationState& s) {
      u.inbox_unread.clear();
      for (const auto& [id, n] : s.inbox_unread) u.inbox_unread.emplace(id, n);
      u.folders_by_account.clear();
      for (const auto& [id, folders] : s.folder_cache) u.folders_by_account.emplace(id, state::sidebar_folders(folders));
    });
  });
  w.callbacks().navigation.folders_changed.run();
}

// Mirrors the view of the state into the window and the globals.
void mirror_view(MainWindow& w) {
  bool all = false;
  int account = -1;
  std::string account_id;
  navigation_state().with([&](const NavigationState& s) {
    all = s.all_accounts_view;
    if (!all && s.selected_account && *s.selected_account < s.accounts.size()) {
      account = static_cast<int>(*s.selected_account);
      account_id = s.accounts[*s.selected_account].id;
    }
  });
  w.globals().mail_list().set_group_view(all);
  w.globals().mail_list().set_selected_account_id(q(account_id));
  w.set_property("selected_account_index", account);
  // The shared record other features read the selection from.
  state::ui_state().with_mut([&](state::UiState& u) {
    u.accounts.clear();
    navigation_state().with([&](const NavigationState& s) {
      for (const auto& a : s.accounts)
        u.accounts.push_back({a.id, a.email, a.protocol == core::records::IncomingProtocol::Pop3});
    });
    // The account that writes for the window (a mailto link, a new draft):
    // the shown one, else the first.
    u.selected_account = account >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(account))
                         : u.accounts.empty() ? std::nullopt
                                              : std::optional<std::size_t>(0);
  });
  mirror_folders(w);
}

// The list's account id after a folder choice: the account it was narrowed
// to, the empty text when the choice named none.
void publish_account_filter(MainWindow& w) {
  const auto filter = navigation_state().with([](const NavigationState& s) { return s.account_filter; });
  w.globals().mail_list().set_selected_account_id(q(filter.value_or(std::string())));
}

// The group rows and the shown group; nothing is written when nothing
// changed. A changed row (a renamed group, a new unread count) puts a new
// model in place of the old one.
void refresh_group_picker(MainWindow& w) {
  GroupPickerState picker = group_picker_state();
  std::vector<ui::InboxGroupRow> rows;
  for (const auto& g : picker.entries) {
    rows.push_back(ui::InboxGroupRow{q(g.id), q(g.initial), q(g.name), g.count, g.address_count});
  }
  auto& groups = w.globals().inbox_groups();
  install_model(groups.get_group_rows(), replacement_model(groups.get_group_rows(), std::move(rows)),
                [&](ui::RowModelBase* m) { groups.set_group_rows(m); });
  groups.set_current_group_id(q(picker.shown ? picker.shown->id : std::string()));
  groups.set_current_group_name(q(picker.shown ? picker.shown->name : std::string()));
}

// After any change of view: the window, the globals, the folders, the list.
void view_changed(MainWindow& w) {
  navigation_state().with_mut([](NavigationState& s) { ++s.change_counter; });
  mirror_view(w);
  refresh_group_picker(w);
  refresh_folder_sidebar(w);
  w.globals().mail_list().set_selected_category(QString());
  w.callbacks().navigation.view_changed.run();
}

// Switches to a group's combined inbox, or to all inboxes for "".
void show_group_view(MainWindow& w, const std::string& group_id) {
  // A group needs an account to show, the view of all accounts two.
  const bool shown = navigation_state().with_mut([&](NavigationState& s) {
    if (s.accounts.size() < (group_id.empty() ? 2u : 1u)) return false;
    s.all_accounts_view = true;
    s.current_group = group_id;
    s.current_folder = std::string("inbox");
    // The group's inbox shows all its mail: a label chosen before does not
    // narrow it.
    s.label_filter_lifted = true;
    return true;
  });
  if (shown) view_changed(w);
}

// The default view: the first account, or all inboxes without one.
void reset_to_default_view(MainWindow& w) {
  bool has_account = false;
  navigation_state().with_mut([&](NavigationState& s) {
    s.current_group.clear();
    has_account = !s.accounts.empty();
    s.all_accounts_view = s.accounts.size() >= 2;
    if (!s.all_accounts_view && has_account) s.selected_account = 0;
  });
  if (has_account) {
    bool all = navigation_state().with([](const NavigationState& s) { return s.all_accounts_view; });
    if (all) {
      show_group_view(w, "");
      return;
    }
    mailbox_entry_select(w, 0);
    return;
  }
  view_changed(w);
}

// The group saves in the order of the edits: each save runs on the
// blocking pool, where a later save may reach the store first; one that
// finds a later edit already written gives way, so the stored groups are
// always those of the last edit.
struct GroupSaveOrder {
  std::mutex mutex;
  std::uint64_t issued = 0;   // user-interface thread only
  std::uint64_t written = 0;  // under the mutex
};
GroupSaveOrder& group_save_order() {
  static GroupSaveOrder order;
  return order;
}

void apply_account_groups(MainWindow& w, common::AccountGroups groups) {
  set_account_groups(groups);
  navigation_state().with_mut([](NavigationState& s) { ++s.change_counter; });
  const std::uint64_t edit = ++group_save_order().issued;
  with_store([groups = std::move(groups), edit](core::storage::CacheDb& db) {
    auto& order = group_save_order();
    std::lock_guard lock(order.mutex);
    if (edit < order.written) return;
    order.written = edit;
    if (auto r = save_account_groups(db, groups); !r) {
      kelv::log::get("app")->warn("groupes : enregistrement impossible : {}", r.error().text());
    }
  });
  refresh_group_picker(w);
}

// The ticks the editor passed (one per account, in the accounts' order):
// the account ids whose tick is set.
std::vector<std::string> ticked_accounts(ui::RowModelBase* members) {
  std::vector<std::string> out;
  auto* ticks = dynamic_cast<ui::RowModel<ui::MemberTick>*>(members);
  navigation_state().with([&](const NavigationState& s) {
    for (std::size_t i = 0; i < s.accounts.size(); ++i) {
      if (ticks && static_cast<int>(i) < ticks->count() && ticks->rows()[i].checked) out.push_back(s.accounts[i].id);
    }
  });
  return out;
}

// A failed folder refresh shows above the list only for the account shown.
// A refresh the user asks for reads the folders and the list's page at the
// same time; when the server is out of reach both fail, and the list's own
// failure, which says the refresh failed, stays whichever answer came last.
void complete_folder_list_error(MainWindow& w, const std::string& account_id, const core::CoreError& error) {
  const bool shown = navigation_state().with([&](const NavigationState& s) {
    return !s.all_accounts_view && s.selected_account && *s.selected_account < s.accounts.size() &&
           s.accounts[*s.selected_account].id == account_id;
  });
  if (!shown) return;
  if (w.property_value("list_notice").value<ui::Notice>().kind == static_cast<int>(texts::NoticeKind::RefreshFailed))
    return;
  w.set_property("list_notice",
                 QVariant::fromValue(shell::notice_from_error(static_cast<int>(texts::NoticeKind::FoldersUnavailable), error)));
}

// The account's folders as the cache holds them, then as the server lists
// them; each list, or the failure, goes to the main window.
boost::asio::awaitable<void> refresh_folder_list_task(std::string account_id) {
  // The counts the cache has now (after a move, a deletion, a live
  // change) show while the server is asked; no cached list shows nothing.
  if (auto cached = co_await cached_folders(shim::app_handle(), account_id)) {
    shell::main_window_cell().post([account_id, r = std::move(*cached)](MainWindow& w) mutable {
      apply_folder_list(w, account_id, std::move(r.folders), std::move(r.adjustment));
    });
  }
  auto refreshed = co_await refresh_folders(shim::app_handle(), account_id);
  if (!refreshed) {
    kelv::log::get("app")->warn("dossiers : {}", refreshed.error().text());
    shell::main_window_cell().post([account_id, error = std::move(refreshed.error())](MainWindow& w) {
      complete_folder_list_error(w, account_id, error);
    });
    co_return;
  }
  kelv::log::get("app")->info("dossiers reçus : {}", refreshed->folders.size());
  shell::main_window_cell().post([account_id, r = std::move(*refreshed)](MainWindow& w) mutable {
    apply_folder_list(w, account_id, std::move(r.folders), std::move(r.adjustment));
  });
}

// Without the application's handle (no core) nothing is asked.
void spawn_folder_refresh(const std::string& account_id) {
  if (!shim::app_handle_is_set()) return;
  shim::spawn_detached([account_id]() { return refresh_folder_list_task(account_id); });
}

// The undo record of a group removal in the toast.
constexpr std::string_view kGroupRemovedUndo = "group-removed";

// The view shown before the accounts were read again.
struct ShownView {
  bool applied = false;
  bool all = false;
  std::string group;
  std::string account_id;
  std::optional<std::string> folder;
};

ShownView shown_view() {
  return navigation_state().with([](const NavigationState& s) {
    ShownView v;
    v.applied = s.startup_view_applied;
    v.all = s.all_accounts_view;
    v.group = s.current_group;
    if (!v.all && s.selected_account && *s.selected_account < s.accounts.size())
      v.account_id = s.accounts[*s.selected_account].id;
    v.folder = s.current_folder;
    return v;
  });
}

// Shows again the view that was shown, over the accounts just read: the
// same account (at its new place) and folder, or the same combined view,
// which takes in the accounts that came or went. False when that view is
// gone (its account or group was removed).
bool keep_view(MainWindow& w, const ShownView& before) {
  if (!before.applied) return false;
  if (before.all) {
    const bool group_kept = navigation_state().with_mut([&](NavigationState& s) {
      if (!before.group.empty() &&
          std::none_of(s.groups.begin(), s.groups.end(), [&](const common::AccountGroup& g) { return g.id == before.group; }))
        return false;
      s.all_accounts_view = true;
      s.current_group = before.group;
      s.current_folder = before.folder.value_or("inbox");
      return true;
    });
    if (group_kept) view_changed(w);
    return group_kept;
  }
  if (before.account_id.empty()) return false;
  const bool kept = navigation_state().with_mut([&](NavigationState& s) {
    const auto it = std::find_if(s.accounts.begin(), s.accounts.end(),
                                 [&](const core::records::Account& a) { return a.id == before.account_id; });
    if (it == s.accounts.end()) return false;
    s.all_accounts_view = false;
    s.current_group.clear();
    s.selected_account = static_cast<std::size_t>(it - s.accounts.begin());
    s.current_folders.clear();
    if (auto f = s.folder_cache.find(before.account_id); f != s.folder_cache.end())
      s.current_folders = state::sidebar_folders(f->second);
    return true;
  });
  if (!kept) return false;
  // The list goes on showing the same folder: only the rows and the
  // selection's place change.
  mirror_view(w);
  refresh_group_picker(w);
  refresh_folder_sidebar(w);
  return true;
}

}  // namespace

void mark_sign_in_refused(MainWindow& w, const std::string& account_id, bool refused) {
  const bool changed = navigation_state().with_mut([&](NavigationState& s) {
    if (refused) return s.refused_accounts.insert(account_id).second;
    return s.refused_accounts.erase(account_id) > 0;
  });
  if (changed) w.globals().accounts().invoke_refresh_request();
}

void forget_account_unread(MainWindow& w, const std::string& account_id) {
  const bool changed = navigation_state().with_mut([&](NavigationState& s) { return s.inbox_unread.erase(account_id) > 0; });
  if (!changed) return;
  mirror_folders(w);
  accounts_model_refresh(w);
  refresh_folder_sidebar(w);
  w.callbacks().navigation.figures_changed.run();
}

void replace_account_record(MainWindow& w, const core::records::Account& account) {
  const bool listed = navigation_state().with_mut([&](NavigationState& s) {
    for (auto& a : s.accounts) {
      if (a.id != account.id) continue;
      a = account;
      return true;
    }
    return false;
  });
  if (!listed) {
    // Not among the accounts read so far (a read is still under way): the
    // accounts are read again, and the view shown stays.
    reload_navigation_keeping_view(store_cell());
    return;
  }
  // The shared record's entry keeps its place, and with it the selection.
  state::ui_state().with_mut([&](state::UiState& u) {
    for (auto& e : u.accounts) {
      if (e.account_id != account.id) continue;
      e.address = account.email;
      e.pop3 = account.protocol == core::records::IncomingProtocol::Pop3;
    }
  });
  accounts_model_refresh(w);
  // The rows of the all-accounts list carry each account's colour.
  publish_accounts(w);
}

void shift_folder_unread(MainWindow& w, const std::vector<UnreadShift>& shifts) {
  bool any = false;
  // An inbox figure of a listed account moved: its account row follows.
  bool listed_inbox_moved = false;
  navigation_state().with_mut([&](NavigationState& s) {
    if (s.conversation_view && s.unread_by_conversation) return;
    const auto shifted = [](core::records::Folder& f, std::int64_t delta) {
      const std::int64_t now = static_cast<std::int64_t>(f.unread) + delta;
      f.unread = static_cast<std::uint32_t>(std::clamp<std::int64_t>(now, 0, UINT32_MAX));
    };
    const std::string* selected =
        s.selected_account && *s.selected_account < s.accounts.size() ? &s.accounts[*s.selected_account].id : nullptr;
    for (const auto& shift : shifts) {
      if (shift.delta == 0) continue;
      auto cached = s.folder_cache.find(shift.account_id);
      if (cached == s.folder_cache.end()) continue;
      for (auto& f : cached->second)
        if (f.name == shift.folder) {
          shifted(f, shift.delta);
          any = true;
        }
      const std::uint32_t inbox = common::inbox_unread(cached->second);
      auto& shown = s.inbox_unread[shift.account_id];
      if (shown != inbox) {
        shown = inbox;
        listed_inbox_moved = listed_inbox_moved || std::any_of(s.accounts.begin(), s.accounts.end(), [&](const auto& a) {
                         return a.id == shift.account_id;
                       });
      }
      if (!s.all_accounts_view && selected && *selected == shift.account_id) {
        for (auto& f : s.current_folders)
          if (f.name == shift.folder) shifted(f, shift.delta);
      }
    }
  });
  if (!any) return;
  // Only the figures: the accounts and their folders stay what the list
  // knows.
  mirror_folders(w);
  if (listed_inbox_moved) accounts_model_refresh(w);
  refresh_folder_sidebar(w);
  w.callbacks().navigation.figures_changed.run();
}

bool wait_for_navigation_writes(std::chrono::milliseconds limit) {
  auto& p = pending_writes();
  std::unique_lock lock(p.mutex);
  return p.done.wait_for(lock, limit, [&] { return p.count == 0; });
}

void apply_navigation(MainWindow& w, NavigationData data) {
  std::optional<common::ListView> view = data.view;
  const auto conversations = core::records::conversation_prefs(data.prefs);
  const bool pruned = data.groups_pruned;
  const bool boxes_open = data.boxes_open.value_or(true);
  const std::optional<std::string> select_id = std::move(data.select_account_id);
  const std::optional<ShownView> before = data.keep_shown_view ? std::optional(shown_view()) : std::nullopt;
  bool tour = false;
  replace_account_groups(std::move(data.groups));
  navigation_state().with_mut([&](NavigationState& s) {
    // The first account added in a run that started without one opens the
    // tour, unless it was seen.
    if (data.accounts.empty()) {
      s.accounts_were_empty = true;
    } else if (s.accounts_were_empty) {
      s.accounts_were_empty = false;
      tour = !data.welcome_seen;
    }
    s.accounts = std::move(data.accounts);
    s.conversation_view = conversations.conversation_view;
    s.unread_by_conversation = conversations.unread_by_conversation;
    // The cached folders are counted as a refreshed list is, with the
    // adjustment kept for the refreshes that bring none.
    for (auto& [id, adjustment] : data.adjustments) {
      if (auto it = data.folders.find(id); it != data.folders.end())
        apply_unread_adjustment(it->second, adjustment, s.conversation_view, s.unread_by_conversation);
      s.unread_adjustment.insert_or_assign(id, std::move(adjustment));
    }
    s.folder_cache = std::move(data.folders);
    s.inbox_unread.clear();
    for (const auto& [id, folders] : s.folder_cache) s.inbox_unread[id] = common::inbox_unread(folders);
    if (view && !common::validate_last_view(*view, helpers::account_ids(s.accounts), s.groups)) view.reset();
    s.refused_accounts.clear();
    if (auto* app = shim::app_handle_is_set() ? shim::app_handle().state_lookup<core::state::AppState>() : nullptr) {
      for (auto& id : core::state::refused_credential_accounts(*app)) s.refused_accounts.insert(std::move(id));
    }
  });
  // From here on the view shown is the one to remember.
  (void)take_startup_view_mark();
  if (pruned) {
    apply_account_groups(w, navigation_state().with([](const NavigationState& s) { return s.groups; }));
  }
  w.globals().mail_list().set_sidebar_boxes_open(boxes_open);
  accounts_model_refresh(w);
  publish_accounts(w);
  if (tour) w.callbacks().navigation.welcome_tour.run();
  if (before && keep_view(w, *before)) return;
  const int count = navigation_state().with([](const NavigationState& s) { return static_cast<int>(s.accounts.size()); });
  if (select_id && count > 0) {
    const int index = navigation_state().with([&](const NavigationState& s) {
      for (std::size_t i = 0; i < s.accounts.size(); ++i) {
        if (s.accounts[i].id == *select_id) return static_cast<int>(i);
      }
      return 0;
    });
    mailbox_entry_select(w, index);
    return;
  }
  if (!view) {
    reset_to_default_view(w);
    return;
  }
  switch (view->kind) {
    case common::ListView::Kind::All: show_group_view(w, ""); break;
    case common::ListView::Kind::Group: show_group_view(w, view->id); break;
    case common::ListView::Kind::Account: {
      int index = navigation_state().with([&](const NavigationState& s) {
        for (std::size_t i = 0; i < s.accounts.size(); ++i) {
          if (s.accounts[i].id == view->id) return static_cast<int>(i);
        }
        return 0;
      });
      mailbox_entry_select(w, index);
      break;
    }
  }
}

void show_navigation(MainWindow& w) {
  accounts_model_refresh(w);
  mirror_view(w);
  refresh_folder_sidebar(w);
}

void read_navigation(core::storage::CacheDb& db, std::optional<std::string> select_account_id, bool keep_shown_view) {
  auto data = load_navigation(db);
  if (!data) {
    kelv::log::get("app")->warn("navigation illisible : {}", data.error().text());
    // The rows shown stay; the list says why they did not change.
    shell::main_window_cell().post([error = std::move(data.error())](MainWindow& w) {
      w.set_property("list_notice",
                     QVariant::fromValue(shell::notice_from_error(static_cast<int>(texts::NoticeKind::AccountsUnreadable), error)));
    });
    return;
  }
  data->select_account_id = std::move(select_account_id);
  data->keep_shown_view = keep_shown_view;
  shell::main_window_cell().post(
      [data = std::move(*data)](MainWindow& w) mutable { apply_navigation(w, std::move(data)); });
}

void reload_navigation_keeping_view(std::shared_ptr<core::state::DbCell> db) {
  if (!db) return;
  auto cache = db->cache_db();
  if (!cache) return;
  (void)shim::spawn_blocking([cache] { read_navigation(*cache, std::nullopt, true); });
}

void load_navigation_async(std::shared_ptr<core::state::DbCell> db, std::optional<std::string> select_account_id) {
  if (!db) return;
  store_cell() = db;
  auto cache = db->cache_db();
  if (!cache) return;
  (void)shim::spawn_blocking([cache, select = std::move(select_account_id)]() mutable {
    read_navigation(*cache, std::move(select));
  });
}

void refresh_account_folders(const std::string& account_id) { spawn_folder_refresh(account_id); }

void apply_folder_list(MainWindow& w, const std::string& account_id, std::vector<Folder> folders,
                       std::optional<UnreadAdjustment> adjustment) {
  // Set when no folder of the shown account was open (the account was just
  // chosen): the place of the folder to open, chosen as any folder is.
  std::optional<int> to_open;
  navigation_state().with_mut([&](NavigationState& s) {
    if (adjustment) s.unread_adjustment.insert_or_assign(account_id, std::move(*adjustment));
    if (auto it = s.unread_adjustment.find(account_id); it != s.unread_adjustment.end()) {
      apply_unread_adjustment(folders, it->second, s.conversation_view, s.unread_by_conversation);
    }
    s.inbox_unread[account_id] = common::inbox_unread(folders);
    s.folder_cache[account_id] = folders;
    if (s.all_accounts_view || !s.selected_account || *s.selected_account >= s.accounts.size() ||
        s.accounts[*s.selected_account].id != account_id)
      return;
    // A folder that cannot be opened (\Noselect) gets no row.
    s.current_folders = state::sidebar_folders(std::move(folders));
    if (s.current_folder || s.current_folders.empty()) return;
    // An account chosen before its folders were listed (just chosen, or
    // just added): its inbox opens, else its first folder.
    const auto inbox = std::find_if(s.current_folders.begin(), s.current_folders.end(),
                                    [](const Folder& f) { return f.role == core::records::FolderRole::Inbox; });
    to_open = inbox != s.current_folders.end() ? static_cast<int>(inbox - s.current_folders.begin()) : 0;
  });
  // An account's first folder list (one just added) arrives after its view
  // was mirrored: the shared record learns its folders here.
  mirror_folders(w);
  accounts_model_refresh(w);
  refresh_folder_sidebar(w);
  publish_accounts(w);
  w.callbacks().navigation.figures_changed.run();
  // Its inbox (else its first folder) opens and its list is read.
  if (to_open) view_select_by_index(w, *to_open);
}

void store_folders_of_accounts(MainWindow& w, std::vector<std::pair<std::string, std::vector<Folder>>> lists) {
  for (auto& [account_id, folders] : lists) apply_folder_list(w, account_id, std::move(folders));
  refresh_combined_folders(w);
}

void refresh_combined_folders(MainWindow& w) {
  publish_unread_total(w);
  const bool all = navigation_state().with([](const NavigationState& s) { return s.all_accounts_view; });
  if (all) refresh_folder_sidebar(w);
}

void apply_conversation_prefs(MainWindow& w, const nlohmann::json& prefs) {
  const auto decided = core::records::conversation_prefs(prefs);
  const bool changed = navigation_state().with_mut([&](NavigationState& s) {
    const bool moved =
        s.conversation_view != decided.conversation_view || s.unread_by_conversation != decided.unread_by_conversation;
    s.conversation_view = decided.conversation_view;
    s.unread_by_conversation = decided.unread_by_conversation;
    return moved;
  });
  if (!changed) return;
  w.callbacks().navigation.view_changed.run();
  refresh_folder_sidebar(w);
}

namespace {

// The view shown is stored when it differs from the one last handed to
// the store; nothing before the first account list was applied.
void persist_last_view() {
  std::optional<std::string> to_write;
  navigation_state().with_mut([&](NavigationState& s) {
    const auto view = current_list_view(s);
    if (!view) return;
    std::string text = common::last_view_json(*view);
    if (s.last_persisted_view == text) return;
    s.last_persisted_view = text;
    to_write = std::move(text);
  });
  if (to_write) {
    with_store([text = std::move(*to_write)](core::storage::CacheDb& db) { (void)save_last_view(db, text); });
  }
}

}  // namespace

void ui_tick_700ms(MainWindow& w) {
  publish_unread_total(w);
  refresh_group_picker(w);
  persist_last_view();
}

bool select_account_of_row(const std::string& account_id, const std::string& folder) {
  std::optional<std::size_t> chosen;
  navigation_state().with_mut([&](NavigationState& s) {
    if (!s.all_accounts_view) return;
    const auto it = std::find_if(s.accounts.begin(), s.accounts.end(),
                                 [&](const core::records::Account& a) { return a.id == account_id; });
    if (it == s.accounts.end()) return;
    chosen = static_cast<std::size_t>(it - s.accounts.begin());
    s.selected_account = chosen;
    s.current_folders.clear();
    if (auto f = s.folder_cache.find(account_id); f != s.folder_cache.end())
      s.current_folders = state::sidebar_folders(f->second);
    s.current_folder = folder;
  });
  if (!chosen) return false;
  state::ui_state().with_mut([&](state::UiState& u) {
    if (*chosen < u.accounts.size()) u.selected_account = chosen;
  });
  return true;
}

void mailbox_entry_select(MainWindow& w, int index) {
  // The account becomes the selected one with no folder: its folder list
  // and its list start empty, and the folder list comes from the refresh
  // below (the cached one first, then the server's), which opens the inbox
  // and only then reads its messages. Rows of the account left never stand
  // under the account chosen, even one whose folders are not known yet.
  bool valid = false;
  std::string account_id;
  navigation_state().with_mut([&](NavigationState& s) {
    if (index < 0 || static_cast<std::size_t>(index) >= s.accounts.size()) return;
    valid = true;
    s.view_chosen = true;
    s.all_accounts_view = false;
    s.current_group.clear();
    s.selected_account = static_cast<std::size_t>(index);
    account_id = s.accounts[s.selected_account.value()].id;
    s.current_folders.clear();
    s.current_folder.reset();
  });
  if (!valid) return;
  w.set_property("search_active", false);
  w.set_property("search_text", QString());
  // A fresh empty folders model; the one it replaces goes.
  auto* old = qobject_cast<ui::RowModelBase*>(w.property_value("folders").value<QObject*>());
  auto* empty = new ui::RowModel<ui::FolderRow>();
  empty->setParent(w.window());
  w.set_property("folders", QVariant::fromValue<QObject*>(empty));
  if (old) old->deleteLater();
  view_changed(w);
  w.set_property("folder_kind_index", -1);
  w.set_property("selected_folder_index", -1);
  spawn_folder_refresh(account_id);
}

void view_select_by_index(MainWindow& w, int index, std::optional<std::string> account_filter) {
  bool changed = false;
  navigation_state().with_mut([&](NavigationState& s) {
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    if (s.all_accounts_view) {
      if (i >= std::size(common::kUnifiedRoles)) return;
      s.current_folder = std::string(common::kUnifiedRoles[i]);
    } else {
      if (i >= s.current_folders.size()) return;
      // A folder that only holds others (\Noselect) has no messages to show.
      if (!s.current_folders[i].selectable) return;
      s.current_folder = s.current_folders[i].name;
    }
    s.account_filter = std::move(account_filter);
    s.view_chosen = true;
    changed = true;
  });
  if (!changed) return;
  w.globals().mail_list().set_selected_category(QString());
  refresh_folder_sidebar(w);
  w.callbacks().navigation.view_changed.run();
  // Written once the list has taken the folder: the filter given, the
  // empty text for none.
  publish_account_filter(w);
}

std::vector<MoveMenuRow> offer_move_menu(const std::vector<MessageRef>& messages) {
  std::set<std::string> accounts;
  std::set<std::string> sources;
  for (const auto& m : messages) {
    accounts.insert(m.account_id);
    sources.insert(m.folder);
  }
  return navigation_state().with_mut([&](NavigationState& s) {
    MoveMenu menu = move_menu(accounts, sources, s.folder_cache);
    s.move_targets = std::move(menu.targets);
    return std::move(menu.rows);
  });
}

namespace {

// The toast of a finished move: where the messages went, or the first
// failure; then the folders of the accounts touched and the list follow.
// `role` is the role word of the destination ("other" for a plain
// folder): the toast names a standard folder in the user's language.
void finish_move(MainWindow& w, const std::string& role, const std::string& shown_name, const MoveOutcome& outcome) {
  if (outcome.error) {
    shell::show_toast(w, shell::notice_from_error(static_cast<int>(texts::NoticeKind::MoveFailed), *outcome.error));
  } else if (outcome.queued > 0) {
    // Never shown as moved while the server has not taken it.
    w.globals().mail_list().set_toast_count(outcome.queued);
    w.globals().mail_list().set_toast_target(QString());
    shell::show_toast(w, ui::Notice{QStringLiteral("queued"), QString(), static_cast<int>(texts::NoticeKind::BatchResult)});
  } else if (outcome.moved > 0) {
    w.globals().mail_list().set_toast_count(outcome.moved);
    w.globals().mail_list().set_toast_target(q(shown_name));
    shell::show_toast(w, ui::Notice{QStringLiteral("moved-to"), q(role == "other" ? std::string() : role),
                                    static_cast<int>(texts::NoticeKind::BatchResult)});
  }
  for (const auto& id : outcome.accounts) spawn_folder_refresh(id);
  w.callbacks().navigation.view_changed.run();
}

void start_move(MoveTarget target, std::string role, std::string shown_name, std::vector<MessageRef> messages) {
  if (messages.empty() || !shim::app_handle_is_set()) return;
  auto folders = navigation_state().with([](const NavigationState& s) { return s.folder_cache; });
  shim::spawn_detached([target = std::move(target), role = std::move(role), name = std::move(shown_name),
                        messages = std::move(messages),
                        folders = std::move(folders)]() mutable -> boost::asio::awaitable<void> {
    MoveOutcome outcome = co_await move_messages(shim::app_handle(), std::move(messages), target, std::move(folders));
    shell::main_window_cell().post([role = std::move(role), name = std::move(name),
                                    outcome = std::move(outcome)](MainWindow& w) { finish_move(w, role, name, outcome); });
  });
}

}  // namespace

std::optional<MoveMenuChoice> move_menu_choice(int position, const std::string& account_id) {
  return navigation_state().with([&](const NavigationState& s) -> std::optional<MoveMenuChoice> {
    if (position < 0 || static_cast<std::size_t>(position) >= s.move_targets.size()) return std::nullopt;
    MoveMenuChoice c{s.move_targets[static_cast<std::size_t>(position)], {}, {}};
    c.role = c.shown = c.target.text;
    if (c.target.kind != MoveTarget::Kind::Folder) return c;
    c.role = "other";
    if (auto it = s.folder_cache.find(account_id); it != s.folder_cache.end()) {
      for (const auto& f : it->second) {
        if (f.name != c.target.text) continue;
        // The toast names the folder as the menu did.
        c.shown = common::folder_path_label(f);
        c.role = std::string(common::role_word(f.role));
      }
    }
    return c;
  });
}

void move_to_menu_choice(MainWindow&, MoveMenuChoice choice, std::vector<MessageRef> messages) {
  start_move(std::move(choice.target), std::move(choice.role), std::move(choice.shown), std::move(messages));
}

void move_to_menu_row(MainWindow& w, int position, std::vector<MessageRef> messages) {
  if (messages.empty()) return;
  auto choice = move_menu_choice(position, messages.front().account_id);
  if (choice) move_to_menu_choice(w, std::move(*choice), std::move(messages));
}

void move_to_folder_row(MainWindow&, int index, std::vector<MessageRef> messages) {
  std::optional<MoveTarget> target;
  std::string role;
  std::string shown;
  navigation_state().with([&](const NavigationState& s) {
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    if (s.all_accounts_view) {
      if (i >= std::size(common::kUnifiedRoles) || common::kUnifiedRoles[i] == "drafts") return;
      target = MoveTarget{MoveTarget::Kind::Role, std::string(common::kUnifiedRoles[i])};
      role = shown = target->text;
      return;
    }
    if (i >= s.current_folders.size()) return;
    const Folder& f = s.current_folders[i];
    if (!f.selectable || f.role == core::records::FolderRole::Drafts) return;
    // A folder belongs to the shown account only.
    for (const auto& m : messages) {
      if (!s.selected_account || m.account_id != s.accounts[*s.selected_account].id) return;
    }
    target = MoveTarget{MoveTarget::Kind::Folder, f.name};
    shown = f.displayName;
    role = std::string(common::role_word(f.role));
  });
  if (target) start_move(std::move(*target), std::move(role), std::move(shown), std::move(messages));
}

void show_all_inboxes(MainWindow& w) { show_group_view(w, ""); }

void select_account_group(MainWindow& w, const std::string& id) {
  if (account_group_by_id(id)) show_group_view(w, id);
}

void leave_group_view(MainWindow& w) {
  const bool was = navigation_state().with_mut([](NavigationState& s) {
    const bool all = s.all_accounts_view;
    s.all_accounts_view = false;
    s.current_group.clear();
    return all;
  });
  if (!was) return;
  mirror_view(w);
  // The category tab belonged to the combined inbox left; the list drops
  // it with the checked rows.
  w.globals().mail_list().set_selected_category(QString());
  refresh_group_picker(w);
}

void select_category(MainWindow& w, const std::string& id) {
  // A category narrows the inbox: chosen while another folder is shown, it
  // opens the inbox first.
  bool moved = false;
  navigation_state().with_mut([&](NavigationState& s) {
    std::optional<std::string> inbox;
    if (s.all_accounts_view) {
      inbox = std::string("inbox");
    } else {
      for (const auto& f : s.current_folders) {
        if (f.role == core::records::FolderRole::Inbox && f.selectable) {
          inbox = f.name;
          break;
        }
      }
    }
    // No folder named yet is the inbox already.
    if (!inbox || s.current_folder.value_or(*inbox) == *inbox) return;
    s.current_folder = std::move(inbox);
    moved = true;
  });
  w.globals().mail_list().set_selected_category(QString::fromStdString(id));
  if (moved) refresh_folder_sidebar(w);
  w.callbacks().navigation.view_changed.run();
}

void show_category_counts(MainWindow& w, const std::map<std::string, int>& counts) {
  std::vector<ui::CategoryRow> rows;
  for (const char* id : kSidebarCategories) {
    auto it = counts.find(id);
    rows.push_back(ui::CategoryRow{QString::fromLatin1(id), it == counts.end() ? 0 : it->second});
  }
  auto& list = w.globals().mail_list();
  install_model(list.get_category_rows(), updated_model(list.get_category_rows(), std::move(rows)),
                [&](ui::RowModelBase* m) { list.set_category_rows(m); });
}

void open_group_editor(MainWindow& w, const std::optional<std::string>& id) {
  std::string gid;
  std::string name;
  std::vector<ui::MemberTick> ticks;
  navigation_state().with([&](const NavigationState& s) {
    const common::AccountGroup* g = id ? common::account_group_by_id(s.groups, *id) : nullptr;
    if (g) {
      gid = g->id;
      name = g->name;
    }
    for (const auto& a : s.accounts) {
      const bool member = g && std::find(g->account_ids.begin(), g->account_ids.end(), a.id) != g->account_ids.end();
      ticks.push_back(ui::MemberTick{member});
    }
  });
  auto& groups = w.globals().inbox_groups();
  groups.set_group_id(q(gid));
  groups.set_group_name(q(name));
  auto* old = groups.get_member_ticks();
  groups.set_member_ticks(new ui::RowModel<ui::MemberTick>(std::move(ticks)));
  if (old) old->deleteLater();
  groups.set_group_error(ui::GroupError::None);
  groups.set_group_saving(false);
  groups.set_group_delete_armed(false);
  groups.set_group_editor_open(true);
}

namespace {

// The editor's error for the rule validate_account_group says is broken.
ui::GroupError group_error_of(int broken) {
  switch (broken) {
    case 0: return ui::GroupError::Name;
    case 1: return ui::GroupError::NoAccount;
    case 2: return ui::GroupError::DuplicateName;
    default: return ui::GroupError::None;
  }
}

}  // namespace

int validate_group_editor(MainWindow& w, const std::string& name, ui::RowModelBase* members) {
  const auto selected = ticked_accounts(members);
  const std::string edited = w.globals().inbox_groups().get_group_id().toStdString();
  const int broken = navigation_state().with(
      [&](const NavigationState& s) { return common::validate_account_group(s.groups, edited, name, selected); });
  w.globals().inbox_groups().set_group_error(group_error_of(broken));
  return broken;
}

void save_group_editor(MainWindow& w, const std::string& name, ui::RowModelBase* members) {
  auto& editor = w.globals().inbox_groups();
  editor.set_group_saving(true);
  if (validate_group_editor(w, name, members) != -1) return;
  const std::string edited = editor.get_group_id().toStdString();
  const std::string trimmed(helpers::trim_whitespace(name));
  const auto selected = ticked_accounts(members);
  common::AccountGroups groups = navigation_state().with([](const NavigationState& s) { return s.groups; });
  std::string shown_after;
  if (edited.empty()) {
    if (groups.size() >= common::kMaxGroups) return;
    common::AccountGroup g{common::new_group_id(), trimmed, selected};
    shown_after = g.id;
    groups.push_back(std::move(g));
  } else {
    for (auto& g : groups) {
      if (g.id != edited) continue;
      g.name = trimmed;
      g.account_ids = selected;
    }
    const bool current = navigation_state().with(
        [&](const NavigationState& s) { return s.all_accounts_view && s.current_group == edited; });
    if (current) shown_after = edited;
  }
  apply_account_groups(w, std::move(groups));
  editor.set_group_editor_open(false);
  if (!shown_after.empty()) show_group_view(w, shown_after);
}

void remove_account_group(MainWindow& w, const std::string& id) {
  auto found = group_with_index(id);
  if (!found) return;
  common::AccountGroups rest;
  NavigationState::RemovedGroup removed = navigation_state().with([&](const NavigationState& s) {
    NavigationState::RemovedGroup taken{std::move(found->first), found->second,
                                        s.all_accounts_view && s.current_group == id, 0};
    rest = s.groups;
    return taken;
  });
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(removed.position));
  apply_account_groups(w, std::move(rest));
  auto& editor = w.globals().inbox_groups();
  editor.set_group_delete_armed(false);
  editor.set_group_editor_open(false);
  if (removed.was_current) reset_to_default_view(w);
  w.globals().mail_list().set_toast_count(0);
  shell::show_toast(w,
                    ui::Notice{QStringLiteral("group-removed"), q(removed.group.name),
                               static_cast<int>(texts::NoticeKind::BatchResult)},
                    std::any(std::string(kGroupRemovedUndo)));
  navigation_state().with_mut([&](NavigationState& s) {
    removed.counter = s.change_counter;
    s.removed_group = std::move(removed);
  });
}

bool undo_group_removal(MainWindow& w) {
  std::optional<NavigationState::RemovedGroup> record;
  navigation_state().with_mut([&](NavigationState& s) {
    if (!s.removed_group || s.removed_group->counter != s.change_counter) return;
    record = std::move(s.removed_group);
    s.removed_group.reset();
  });
  if (!record) return false;
  apply_account_groups(w, groups_with_new_group(record->group, record->position));
  if (record->was_current) show_group_view(w, record->group.id);
  return true;
}

void move_account_group(MainWindow& w, const std::string& id, int offset) {
  apply_account_groups(w, navigation_state().with(
                      [&](const NavigationState& s) { return common::move_account_group_in_list(s.groups, id, offset); }));
}

namespace {

// A handler that acts only on the window's own thread and while its window
// still exists; called from anywhere else it does nothing.
template <class Handler>
auto window_guarded(MainWindow& w, Handler handler) {
  QPointer<QQuickWindow> alive(w.window());
  return [&w, alive, handler = std::move(handler)](auto&&... args) {
    if (!alive || QThread::currentThread() != alive->thread()) return;
    handler(w, std::forward<decltype(args)>(args)...);
  };
}

// The group picker's and the group editor's eight handlers.
void install_inbox_group_callbacks(MainWindow& w) {
  auto& groups = w.globals().inbox_groups();
  groups.on_select_group(
      window_guarded(w, [](MainWindow& win, const QString& id) { select_account_group(win, id.toStdString()); }));
  groups.on_new_group(window_guarded(w, [](MainWindow& win) { open_group_editor(win, std::nullopt); }));
  groups.on_edit_group(
      window_guarded(w, [](MainWindow& win, const QString& id) { open_group_editor(win, id.toStdString()); }));
  groups.on_validate_group(window_guarded(w, [](MainWindow& win, const QString& name, ui::RowModelBase* members) {
    (void)validate_group_editor(win, name.toStdString(), members);
  }));
  groups.on_save_group(window_guarded(w, [](MainWindow& win, const QString& name, ui::RowModelBase* members) {
    save_group_editor(win, name.toStdString(), members);
  }));
  groups.on_delete_group(
      window_guarded(w, [](MainWindow& win, const QString& id) { remove_account_group(win, id.toStdString()); }));
  groups.on_move_group(window_guarded(
      w, [](MainWindow& win, const QString& id, int offset) { move_account_group(win, id.toStdString(), offset); }));
  groups.on_close_editor(
      window_guarded(w, [](MainWindow& win) { win.globals().inbox_groups().set_group_editor_open(false); }));
}

}  // namespace

void install_sidebar_handlers(MainWindow& w, std::shared_ptr<core::state::DbCell> db) {
  store_cell() = std::move(db);
  auto& g = w.globals();
  auto win = [&w]() -> MainWindow& { return w; };
  install_inbox_group_callbacks(w);

  // What the window's controls call: only on the window's thread and while
  // the window exists.
  auto& list = g.mail_list();
  list.on_show_all_inboxes(window_guarded(w, [](MainWindow& m) { show_all_inboxes(m); }));
  list.on_leave_group_view(window_guarded(w, [](MainWindow& m) { leave_group_view(m); }));
  list.on_category_selected(
      window_guarded(w, [](MainWindow& m, const QString& id) { select_category(m, id.toStdString()); }));
  list.on_sidebar_boxes_changed(window_guarded(w, [](MainWindow& m) {
    const bool open = m.globals().mail_list().get_sidebar_boxes_open();
    with_store([open](core::storage::CacheDb& db) {
      (void)core::storage::kv_setting_set(db, kBoxesOpenKey, open ? "1" : "0");
    });
  }));
  g.composer().on_compose_requested(
      window_guarded(w, [](MainWindow& m) { m.globals().create_actions().invoke_new_mail(); }));

  g.accounts().on_refresh_request(window_guarded(w, [](MainWindow& m) { accounts_model_refresh(m); }));
  w.callbacks().mailbox_entry_selected.install(window_guarded(w, [](MainWindow& m, int index) { mailbox_entry_select(m, index); }));
  w.callbacks().view_selected.install(window_guarded(w, [](MainWindow& m, int index) { view_select_by_index(m, index); }));
  // The toast's undo offers a removed group back before anything else; a
  // feature that installs its own undo handler calls undo_group_removal
  // first.
  if (!w.callbacks().toast_undo_clicked.installed()) {
    w.callbacks().toast_undo_clicked.install(window_guarded(w, [](MainWindow& m) {
      const bool ours = state::ui_state().with([](const state::UiState& u) {
        const auto* kind = u.pending_undo ? std::any_cast<std::string>(&*u.pending_undo) : nullptr;
        return kind && *kind == kGroupRemovedUndo;
      });
      if (!ours) return;
      (void)shell::take_pending_undo();
      (void)undo_group_removal(m);
      m.set_toast_visible(false);
    }));
  }
  shell::ui_ticks().every_700ms.install([win]() { ui_tick_700ms(win()); });

  auto on_folders_event = [](const shim::EventPayload& payload) {
    const auto* id = payload.is_object() && payload.contains("accountId") && payload["accountId"].is_string()
                         ? &payload["accountId"].get_ref<const std::string&>()
                         : nullptr;
    if (!id) return;
    spawn_folder_refresh(*id);
  };
  shell::install_event_handler("mail:folder_changed", on_folders_event);
  shell::install_event_handler("mail:inbox_changed", on_folders_event);
  // A synchronisation between the devices may have added or removed
  // accounts (and changed the groups and preferences read with them).
  shell::add_event_handler("sync:changed", [](const shim::EventPayload&) { reload_navigation_keeping_view(store_cell()); });
}

}  // namespace kelv::app::sidebar
