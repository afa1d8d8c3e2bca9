/*
 * Reads and changes the calling thread's navigation record through short borrows of its cell, with
 * results copied out before the borrow ends. The startup flag ties two functions together:
 * current_list_view yields nothing until take_startup_view_mark has set it, so a caller cannot
 * store a default view over the remembered one. An empty current_group stands for all accounts.
 */
#include "app/sidebar/navigation_state.h"

#include "app/helpers/collectors.h"

namespace kelv::app::sidebar {

// The combined view is tested first, so a selected_account left over beside it is ignored.
std::optional<common::ListView> current_list_view(const NavigationState& s) {
  if (!s.startup_view_applied) return std::nullopt;
  if (s.all_accounts_view) {
    if (!s.current_group.empty()) return common::ListView{common::ListView::Kind::Group, s.current_group};
    return common::ListView{};
  }
  // The index can outlive the list it was taken from: place 2 in a list of two accounts gives no
  // view.
  if (s.selected_account && *s.selected_account < s.accounts.size()) {
    return common::ListView{common::ListView::Kind::Account, s.accounts[*s.selected_account].id};
  }
  return std::nullopt;
}

StartupViewMark take_startup_view_mark() {
  return navigation_state().with_mut([](NavigationState& s) {
    // Built before the flag is set; in the other order even the first call would report first as
    // false.
    StartupViewMark mark{!s.startup_view_applied, std::nullopt};
    s.startup_view_applied = true;
    if (!s.current_group.empty()) mark.current_group = s.current_group;
    return mark;
  });
}

void replace_account_groups(common::AccountGroups groups) {
  // The old list goes once the borrow is released.
  common::AccountGroups old =
      navigation_state().with_mut([&](NavigationState& s) { return std::exchange(s.groups, std::move(groups)); });
}

void set_account_groups(const common::AccountGroups& groups) { replace_account_groups(groups); }

std::optional<common::AccountGroup> account_group_by_id(std::string_view id) {
  return navigation_state().with([&](const NavigationState& s) -> std::optional<common::AccountGroup> {
    // The pointer leads into the record's own list, so the group is copied while the borrow still
    // holds.
    if (const common::AccountGroup* g = common::account_group_by_id(s.groups, id)) return *g;
    return std::nullopt;
  });
}

std::optional<std::pair<common::AccountGroup, std::size_t>> group_with_index(std::string_view id) {
  return navigation_state().with([&](const NavigationState& s) -> std::optional<std::pair<common::AccountGroup, std::size_t>> {
    for (std::size_t i = 0; i < s.groups.size(); ++i) {
      if (s.groups[i].id == id) return std::pair(s.groups[i], i);
    }
    return std::nullopt;
  });
}

common::AccountGroups groups_with_new_group(common::AccountGroup group, std::size_t position) {
  return navigation_state().with(
      [&](const NavigationState& s) { return common::insert_account_group(s.groups, std::move(group), position); });
}

std::vector<std::string> account_ids_in_scope() {
  return navigation_state().with([](const NavigationState& s) {
    // Only current_group decides the scope here; all_accounts_view is not consulted.
    return common::accounts_in_view_scope(helpers::account_ids(s.accounts), s.groups, s.current_group);
  });
}

GroupPickerState group_picker_state() {
  return navigation_state().with([](const NavigationState& s) {
    // Rows and shown group come from one borrow, so both describe the same list of groups.
    GroupPickerState out{group_picker_rows(s.groups, s.accounts, s.inbox_unread), std::nullopt};
    if (s.all_accounts_view && !s.current_group.empty()) {
      if (const common::AccountGroup* g = common::account_group_by_id(s.groups, s.current_group)) {
        out.shown = GroupPickerState::Shown{g->id, g->name};
      }
    }
    return out;
  });
}

}  // namespace kelv::app::sidebar
