#include "app/sidebar/sidebar_handlers.h"

#include "app/sidebar/navigation_store.h"

#include <QString>

#include <algorithm>
#include <any>
#include <utility>

#include "app/common/folder_rows.h"
#include "app/helpers/collectors.h"
#include "app/shell/event_dispatcher.h"
#include "app/sidebar/folder_lists.h"
#include "app/shell/main_window.h"
#include "app/shell/notices.h"
#include "app/shell/toast.h"
#include "app/shell/ui_ticks.h"
#include "app/sidebar/navigation_state.h"
#include "app/state/model_rows.h"
#include "app/state/ui_state.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "core/records/folder_order.h"
#include "core/state/app_state.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::sidebar {

using shell::MainWindow;

namespace {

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

void mark_sign_in_refused(MainWindow& w, const std::string& account_id, bool refused) {
  const bool changed = navigation_state().with_mut([&](NavigationState& s) {
    if (refused) return s.refused_accounts.insert(account_id).second;
    return s.refused_accounts.erase(account_id) > 0;
  });
  if (changed) w.globals().accounts().invoke_refresh_request();
}

void forget_removed_account(MainWindow& w, const std::string& account_id) {
  state::ui_state().with_mut([&](state::UiState& u) {
    const auto it = std::find_if(u.accounts.begin(), u.accounts.end(),
                                 [&](const state::AccountEntry& e) { return e.account_id == account_id; });
    if (it == u.accounts.end()) return;
    const auto at = static_cast<std::size_t>(it - u.accounts.begin());
    u.accounts.erase(it);
    u.folders_by_account.erase(account_id);
    // The selection keeps its account: one after the removed one moved up.
    if (!u.selected_account) return;
    if (*u.selected_account == at) u.selected_account = u.accounts.empty() ? std::nullopt : std::optional<std::size_t>(0);
    else if (*u.selected_account > at) --*u.selected_account;
  });
  forget_account_unread(w, account_id);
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
    // The account selected before may be gone (an address removed): its
    // place, its folder rows and its open folder go with it, whatever view
    // is shown next, rather than stay beside the accounts that remain.
    const std::string selected_id =
        s.selected_account && *s.selected_account < s.accounts.size() ? s.accounts[*s.selected_account].id : "";
    s.accounts = std::move(data.accounts);
    const auto now_at = std::find_if(s.accounts.begin(), s.accounts.end(),
                                     [&](const core::records::Account& a) { return a.id == selected_id; });
    if (now_at == s.accounts.end()) {
      s.selected_account.reset();
      s.current_folders.clear();
      if (!s.all_accounts_view) s.current_folder.reset();
    } else {
      s.selected_account = static_cast<std::size_t>(now_at - s.accounts.begin());
    }
    s.conversation_view = conversations.conversation_view;
    s.unread_by_conversation = conversations.unread_by_conversation;
    // The cached folders are counted as a refreshed list is, with the
    // adjustment kept for the refreshes that bring none.
    for (const auto& [id, folders] : data.folders) remember_listed_unread(s, id, folders);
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

void ui_tick_700ms(MainWindow& w) {
  publish_unread_total(w);
  refresh_group_picker(w);
  persist_last_view();
}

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
  w.callbacks().sidebar_entry_selected.install(window_guarded(w, [](MainWindow& m, int index) { mailbox_entry_select(m, index); }));
  w.callbacks().view_selected.install(window_guarded(w, [](MainWindow& m, int index) { view_select_by_index(m, index); }));
  // The toast's undo offers a removed group back before anything else; a
  // feature that installs its own undo handler calls undo_group_removal
  // first.
  if (!w.callbacks().toast_action.installed()) {
    w.callbacks().toast_action.install(window_guarded(w, [](MainWindow& m) {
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
  // This device's own read marks, confirmed by the server: only the
  // figures counted in conversations are counted again, from the cache.
  shell::install_event_handler("mail:flags_confirmed", [](const shim::EventPayload& payload) {
    const std::string id = shell::payload_text(payload, "accountId");
    if (!id.empty()) recount_unread_conversations(id);
  });
  // An action joined this device's queue for a server out of reach, its
  // mark already in the cache (a message read offline): the figures
  // counted in conversations are counted again from the cache, as the
  // message figures moved with the mark already; the server's confirmation
  // will not come before the server is back.
  shell::add_event_handler("mail:pending_changed", [](const shim::EventPayload& payload) {
    const std::string id = shell::payload_text(payload, "accountId");
    if (!id.empty()) recount_unread_conversations(id);
  });
  // A synchronisation between the devices may have added or removed
  // accounts (and changed the groups and preferences read with them).
  shell::add_event_handler("sync:changed", [](const shim::EventPayload&) { reload_navigation_keeping_view(store_cell()); });
}

}  // namespace kelv::app::sidebar
