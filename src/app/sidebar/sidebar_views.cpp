#include "app/sidebar/sidebar_views.h"

#include <algorithm>
#include <utility>

#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "core/records/folder_order.h"
#include "app/common/folder_rows.h"
#include "app/sidebar/folder_lists.h"
#include "app/sidebar/sidebar_publish.h"
#include "app/state/model_rows.h"
#include "app/state/ui_state.h"

namespace kelv::app::sidebar {

using shell::MainWindow;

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

}  // namespace kelv::app::sidebar
