/*
 * Edits the inbox groups through the editor's window properties and the navigation state. Opening
 * fills the properties with a group's id, name and ticks; checking and saving read that id back to
 * know which group is meant. Saving, removing, undoing and moving each build a complete group list
 * and pass it to apply_account_groups, which updates the navigation, raises the change counter,
 * starts the store write and refreshes the picker. The counter ties a removal's undo record to the
 * state the removal left.
 */
#include "app/sidebar/group_editor.h"

#include "app/sidebar/navigation_store.h"

#include <algorithm>
#include <any>
#include <mutex>
#include <utility>

#include "app/helpers/trim.h"
#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "app/shell/toast.h"
#include "app/sidebar/navigation_writes.h"
#include "app/sidebar/sidebar_publish.h"
#include "app/sidebar/sidebar_views.h"
#include "app/texts/status_texts.h"
#include "shim/log.h"

namespace kelv::app::sidebar {

using shell::MainWindow;

namespace {

// The group saves in the order of the edits: each save runs on the
// blocking pool, where a later save may reach the store first; one that
// finds a later edit already written gives way, so the stored groups are
// always those of the last edit.
struct GroupSaveOrder {
  std::mutex mutex;
  std::uint64_t issued = 0;   // user-interface thread only
  std::uint64_t written = 0;  // under the mutex
};

// One shared instance, because the user-interface thread issues the numbers and the pool's jobs
// compare them.
GroupSaveOrder& group_save_order() {
  static GroupSaveOrder order;
  return order;
}

// The ticks the editor passed (one per account, in the accounts' order):
// the account ids whose tick is set.
std::vector<std::string> ticked_accounts(ui::RowModelBase* members) {
  std::vector<std::string> out;
  auto* ticks = dynamic_cast<ui::RowModel<ui::MemberTick>*>(members);
  navigation_state().with([&](const NavigationState& s) {
    for (std::size_t i = 0; i < s.accounts.size(); ++i) {
      // Tick i belongs to account i. An account past the end of the ticks counts as unticked, and
      // a null model or one of another row type gives an empty selection.
      if (ticks && static_cast<int>(i) < ticks->count() && ticks->rows()[i].checked) out.push_back(s.accounts[i].id);
    }
  });
  return out;
}

// The editor's error for the rule validate_account_group says is broken.
ui::GroupError group_error_of(int broken) {
  switch (broken) {
    case 0: return ui::GroupError::Name;
    case 1: return ui::GroupError::NoAccount;
    case 2: return ui::GroupError::DuplicateName;
    // Takes in -1, the result for valid input, so a passed check also clears the error shown
    // before.
    default: return ui::GroupError::None;
  }
}

}  // namespace

void apply_account_groups(MainWindow& w, common::AccountGroups groups) {
  set_account_groups(groups);
  // Raising the counter makes an older removal's undo record stop matching, so undo cannot put a
  // group back into a list changed since.
  navigation_state().with_mut([](NavigationState& s) { ++s.change_counter; });
  // Numbered here, before the job is handed over, so the number follows the order of the edits and
  // not the order the pool runs them. If edit 5 is written first, edit 4 then finds 4 < 5 and
  // returns.
  const std::uint64_t edit = ++group_save_order().issued;
  with_store([groups = std::move(groups), edit](core::storage::CacheDb& db) {
    auto& order = group_save_order();
    // Held through the save as well as the comparison; otherwise an older save could pass the
    // check and still reach the store after a newer one.
    std::lock_guard lock(order.mutex);
    if (edit < order.written) return;
    order.written = edit;
    if (auto r = save_account_groups(db, groups); !r) {
      kelv::log::get("app")->warn("groupes : enregistrement impossible : {}", r.error().text());
    }
  });
  refresh_group_picker(w);
}

void open_group_editor(MainWindow& w, const std::optional<std::string>& id) {
  std::string gid;
  std::string name;
  std::vector<ui::MemberTick> ticks;
  navigation_state().with([&](const NavigationState& s) {
    // No id, or an id no longer in the list, opens an empty editor. Its empty group id is what
    // later makes save_group_editor add a group instead of changing one.
    const common::AccountGroup* g = id ? common::account_group_by_id(s.groups, *id) : nullptr;
    if (g) {
      gid = g->id;
      name = g->name;
    }
    for (const auto& a : s.accounts) {
      const bool member = g && std::find(g->account_ids.begin(), g->account_ids.end(), a.id) != g->account_ids.end();
      // One tick per account, ticked or not, because ticked_accounts matches them to the accounts
      // by position alone.
      ticks.push_back(ui::MemberTick{member});
    }
  });
  auto& groups = w.globals().inbox_groups();
  groups.set_group_id(q(gid));
  groups.set_group_name(q(name));
  // The old model is fetched before it is replaced and released after, so the property never
  // points at a deleted model; deleteLater leaves the deletion to the event loop.
  auto* old = groups.get_member_ticks();
  groups.set_member_ticks(new ui::RowModel<ui::MemberTick>(std::move(ticks)));
  if (old) old->deleteLater();
  groups.set_group_error(ui::GroupError::None);
  groups.set_group_saving(false);
  groups.set_group_delete_armed(false);
  groups.set_group_editor_open(true);
}

int validate_group_editor(MainWindow& w, const std::string& name, ui::RowModelBase* members) {
  const auto selected = ticked_accounts(members);
  const std::string edited = w.globals().inbox_groups().get_group_id().toStdString();
  const int broken = navigation_state().with(
      [&](const NavigationState& s) { return common::validate_account_group(s.groups, edited, name, selected); });
  // Set on success too, where it becomes None.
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
  // The group to show once saved: a new one, or the edited one when it is the current view. It
  // stays empty otherwise, and the view on screen is left as it is.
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
  // Applied before show_group_view, so that a new group's id is already in the navigation when the
  // view is asked for it.
  apply_account_groups(w, std::move(groups));
  editor.set_group_editor_open(false);
  if (!shown_after.empty()) show_group_view(w, shown_after);
}

void remove_account_group(MainWindow& w, const std::string& id) {
  auto found = group_with_index(id);
  if (!found) return;
  common::AccountGroups rest;
  // Whether the group was on screen is noted before the list changes and the view is reset, since
  // undo uses it to decide whether to show the group again.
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
  // The counter is read last, after apply_account_groups has raised it. If removal takes it from 7
  // to 8, the record holds 8 and undo is accepted until another edit makes it 9.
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
    // Moving from an optional leaves it engaged, so the reset is needed for a second undo to find
    // no record and return false.
    s.removed_group.reset();
  });
  if (!record) return false;
  // The group returns at its former position. This counts as an edit itself, with its own save
  // number and counter step.
  apply_account_groups(w, groups_with_new_group(record->group, record->position));
  if (record->was_current) show_group_view(w, record->group.id);
  return true;
}

void move_account_group(MainWindow& w, const std::string& id, int offset) {
  // The list is computed from the current groups and goes through the same save order as other
  // edits.
  apply_account_groups(w, navigation_state().with(
                      [&](const NavigationState& s) { return common::move_account_group_in_list(s.groups, id, offset); }));
}

// The group picker's and the group editor's eight handlers.
void install_inbox_group_callbacks(MainWindow& w) {
  auto& groups = w.globals().inbox_groups();
  groups.on_select_group(
      window_guarded(w, [](MainWindow& win, const QString& id) { select_account_group(win, id.toStdString()); }));
  groups.on_new_group(window_guarded(w, [](MainWindow& win) { open_group_editor(win, std::nullopt); }));
  groups.on_edit_group(
      window_guarded(w, [](MainWindow& win, const QString& id) { open_group_editor(win, id.toStdString()); }));
  // The returned rule number is dropped because the editor reads the error property that the check
  // sets.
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

}  // namespace kelv::app::sidebar
