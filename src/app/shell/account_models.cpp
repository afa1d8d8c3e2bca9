// The core's headers use names that Qt defines as macros: they go first.
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/folders_cache.h"
#include "shim/log.h"
#include "app/shell/account_models.h"

#include "app/shell/main_window.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"

namespace kelv::app::shell {

namespace {

// The window's folder model, made once and reused so that a view bound to
// it keeps its delegates across refreshes.
ui::RowModel<ui::FolderRow>& folder_model(MainWindow& window) {
  // Found by object name among the window's direct children. The first call finds nothing and
  // creates the model with the window as parent, which then owns it.
  auto* model = window.findChild<ui::RowModel<ui::FolderRow>*>(QStringLiteral("folder_rows"),
                                                              Qt::FindDirectChildrenOnly);
  if (model == nullptr) {
    model = new ui::RowModel<ui::FolderRow>(&window);
    model->setObjectName(QStringLiteral("folder_rows"));
  }
  return *model;
}

}  // namespace

// One failed read discards the whole snapshot, so the caller never receives accounts with only
// part of their folders.
core::Result<AccountSnapshot> read_account_snapshot(core::storage::CacheDb& db) {
  AccountSnapshot out;
  auto accounts = core::storage::account_list(db);
  if (!accounts) return std::unexpected(accounts.error());
  out.accounts = std::move(*accounts);
  for (const auto& a : out.accounts) {
    auto folders = core::storage::folders_cache_get(db, a.id);
    if (!folders) return std::unexpected(folders.error());
    // An account without a cached list gets no entry at all, which differs from an entry with an
    // empty list.
    if (*folders) out.folders.emplace(a.id, std::move(**folders));
  }
  return out;
}

void apply_account_snapshot(MainWindow& window, AccountSnapshot snapshot) {
  {
    std::vector<std::string> ids;
    for (const auto& a : snapshot.accounts) ids.push_back(a.id);
    // Runs before the state is borrowed and while the folder lists are whole: the loop that fills
    // folders_by_account moves them out. The unread counts are taken early for the same reason.
    window.callbacks().accounts_read.run(ids, snapshot.folders);
  }
  state::UnreadByAccount unread;
  for (const auto& [id, folders] : snapshot.folders) unread[id] = state::inbox_unread(folders);

  std::vector<core::records::Folder> shown;
  {
    auto s = state::ui_state().borrow_mut();
    // The selection follows its account when the list changes under it.
    std::optional<std::string> selected_id;
    // The id has to be copied before the list is cleared, since an index means nothing in the new
    // list. With "b" selected at index 1 and a new list c, a, b, the selection becomes 2; if "b"
    // is gone it becomes 0, and with no accounts it stays empty.
    if (s->selected_account && *s->selected_account < s->accounts.size())
      selected_id = s->accounts[*s->selected_account].account_id;
    s->accounts.clear();
    for (const auto& a : snapshot.accounts) s->accounts.push_back({a.id, a.email});
    s->selected_account.reset();
    for (std::size_t i = 0; i < s->accounts.size(); ++i)
      if (selected_id && s->accounts[i].account_id == *selected_id) s->selected_account = i;
    if (!s->selected_account && !s->accounts.empty()) s->selected_account = 0;
    s->inbox_unread = unread;
    s->folders_by_account.clear();
    for (auto& [id, folders] : snapshot.folders) s->folders_by_account[id] = state::sidebar_folders(std::move(folders));
    if (s->selected_account) {
      const auto it = s->folders_by_account.find(s->accounts[*s->selected_account].account_id);
      // A copy, so the folder rows can be built after the borrow has ended.
      if (it != s->folders_by_account.end()) shown = it->second;
    }
  }

  auto* accounts = dynamic_cast<ui::RowModel<ui::AccountRow>*>(window.globals().accounts().get_accounts());
  // When the global holds a model of another type, only the account rows are skipped; the total
  // and the folders are still updated.
  if (accounts != nullptr) {
    accounts->set_rows(state::account_rows(snapshot.accounts, unread));
    window.set_accounts(accounts);
  }
  // The sum over every account's inbox (the setter notifies only a change).
  std::uint64_t total = 0;
  for (const auto& [id, count] : unread) total += count;
  // Summed in 64 bits and capped before the cast: a total of 2147483648 is shown as 2147483647.
  window.globals().mail_list().set_unread_total(static_cast<int>(std::min<std::uint64_t>(total, INT32_MAX)));
  auto& folders = folder_model(window);
  folders.set_rows(state::folder_rows(shown));
  window.set_folders(&folders);
}

void refresh_account_models(core::storage::CacheDb& db) {
  auto snapshot = read_account_snapshot(db);
  if (!snapshot) {
    kelv::log::get("app")->warn("liste des comptes : {}", snapshot.error().text());
    return;
  }
  // Only the snapshot travels to the window's thread, not the database handle; `mutable` lets the
  // task move it on.
  main_window_cell().post([s = std::move(*snapshot)](MainWindow& w) mutable { apply_account_snapshot(w, std::move(s)); });
}

}  // namespace kelv::app::shell
