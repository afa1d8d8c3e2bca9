#include "app/sidebar/sidebar_publish.h"

#include <vector>

#include "app/common/folder_rows.h"
#include "app/helpers/collectors.h"
#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "app/sidebar/category_counts.h"
#include "app/sidebar/nav_rows.h"
#include "app/state/model_rows.h"
#include "app/state/ui_state.h"
#include "app/texts/language.h"
#include "app/texts/status_texts.h"

namespace kelv::app::sidebar {

using shell::MainWindow;

namespace {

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

}  // namespace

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

void show_category_counts(MainWindow& w, const std::map<std::string, int>& counts) {
  std::vector<ui::CategoryRow> rows;
  std::vector<ui::RowLabel> labels;
  const auto lang = texts::language_of(w.language());
  for (const char* id : kSidebarCategories) {
    auto it = counts.find(id);
    rows.push_back(ui::CategoryRow{QString::fromLatin1(id), it == counts.end() ? 0 : it->second});
    labels.push_back(ui::RowLabel{q(texts::smart_category_label(lang, id)), QColor()});
  }
  auto& list = w.globals().mail_list();
  install_model(list.get_category_rows(), updated_model(list.get_category_rows(), std::move(rows)),
                [&](ui::RowModelBase* m) { list.set_category_rows(m); });
  install_model(list.get_category_labels(), replacement_model(list.get_category_labels(), std::move(labels)),
                [&](ui::RowModelBase* m) { list.set_category_labels(m); });
}

}  // namespace kelv::app::sidebar
