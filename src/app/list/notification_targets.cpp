#include "app/list/notification_targets.h"

#include "app/list/list_controller.h"
#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/helpers/collectors.h"

namespace kelv::app::list {

startup::TargetHooks notification_target_hooks_for(shell::MainWindow& window, std::weak_ptr<ListController> list) {
  shell::MainWindow* w = &window;
  startup::TargetHooks hooks;
  hooks.view = [list] {
    startup::TargetView v;
    sidebar::navigation_state().with([&](const sidebar::NavigationState& s) {
      v.account_ids = helpers::account_ids(s.accounts);
      v.selected = s.selected_account;
      v.unified = s.all_accounts_view;
      if (!s.all_accounts_view) {
        v.shown_folder = s.current_folder;
        for (const auto& f : s.current_folders) v.folders.push_back(f.name);
      }
    });
    // The folder counts as shown once the list shows it too.
    if (auto l = list.lock(); l && v.shown_folder && (l->state().unified || l->state().folder != v.shown_folder))
      v.shown_folder.reset();
    return v;
  };
  hooks.leave_unified = [w] { sidebar::leave_group_view(*w); };
  hooks.select_entry = [w](std::size_t entry) { sidebar::mailbox_entry_select(*w, static_cast<int>(entry)); };
  hooks.select_folder = [w](std::size_t folder) { sidebar::view_select_by_index(*w, static_cast<int>(folder)); };
  hooks.open_row = [list](const std::string& folder, std::uint32_t uid) {
    auto l = list.lock();
    if (!l || l->state().folder != folder) return false;
    const auto& visible = l->state().visible();
    const auto& entries = l->state().entries();
    for (std::size_t row = 0; row < visible.size(); ++row) {
      for (const auto member : visible[row].memberIndices) {
        // Opened as a message, not clicked: rows checked in the list stay
        // as they are and do not turn the opening into a check mark.
        if (member < entries.size() && entries[member].item.uid == uid)
          return l->selection().select_row_and_show(static_cast<int>(row));
      }
    }
    return false;
  };
  return hooks;
}

}  // namespace kelv::app::list
