// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "shim/clock.h"

#include "app/list/list_shared.h"

#include "app/shell/main_window.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"

namespace kelv::app::list {

std::uint8_t ListShared::language() const { return static_cast<std::uint8_t>(window->language()); }

// Whole seconds, the fraction cut off: 1999 ms gives 1.
std::int64_t ListShared::now_seconds() { return shim::clock().unix_millis() / 1000; }

void ListShared::publish_account(const std::string& account_id) {
  // The flag covers just the call below, so it marks only handlers that run inside the setter; one
  // queued for later would find it false again.
  publishing_account = true;
  window->globals().mail_list().set_selected_account_id(QString::fromStdString(account_id));
  publishing_account = false;
}

void ListShared::set_loading(bool on) { window->set_property("list_loading", on); }

std::vector<std::string> ListShared::view_account_order() const {
  std::vector<std::string> ids;
  // An account with two folders in the view appears twice; merge_account_pages keeps the first
  // place of a repeated account.
  for (const auto& [account, folder] : combined_sources) ids.push_back(account);
  return ids;
}

std::vector<std::pair<std::string, std::string>> ListShared::current_view_sources() const {
  if (state.unified) return combined_sources;
  // A single view needs both its account and its folder; with either one unset the list shows no
  // source.
  if (state.account_id && state.folder) return {{*state.account_id, *state.folder}};
  return {};
}

std::vector<core::records::Folder> ListShared::known_folders(const std::string& account_id) const {
  // Returns a copy, so callers use the folders after the state has been let go.
  return state::ui_state().with([&](const state::UiState& u) {
    auto it = u.folders_by_account.find(account_id);
    return it == u.folders_by_account.end() ? std::vector<core::records::Folder>{} : it->second;
  });
}

std::optional<std::string> ListShared::folder_of_role(const std::string& account_id, std::string_view kind) const {
  return find_folder_of_kind(known_folders(account_id), kind);
}

std::optional<std::string> ListShared::put_away_target(const ListEntry& e) const {
  auto target = folder_of_role(e.account_id, "archive");
  if (!target) target = folder_of_role(e.account_id, "trash");
  // The trash is tried only when there is no archive. A message lying in the archive therefore
  // gets no target, even if the account has a trash.
  if (!target || *target == e.item.folder) return std::nullopt;
  return target;
}

}  // namespace kelv::app::list
