/*
 * Two routes lead to a move: a position in the last offered menu, resolved against the targets
 * kept in the navigation state, or a folder row that messages were dropped on. Both end in
 * start_move, which copies the cached folders, runs the move as a detached coroutine and posts the
 * outcome back to the main window. There finish_move shows at most one toast, then refreshes the
 * accounts touched and the list. A menu must have been offered before a position can be resolved,
 * and each new menu replaces the targets of the one before.
 */
#include "app/sidebar/sidebar_moves.h"

#include "app/sidebar/message_mover.h"

#include <set>
#include <utility>

#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "app/common/folder_rows.h"
#include "app/shell/notices.h"
#include "app/shell/toast.h"
#include "app/sidebar/folder_lists.h"
#include "app/sidebar/sidebar_publish.h"
#include "app/texts/status_texts.h"
#include "shim/runtime.h"

namespace kelv::app::sidebar {

using core::records::Folder;
using shell::MainWindow;

namespace {

// The toast of a finished move: where the messages went, or the first
// failure; then the folders of the accounts touched and the list follow.
// `role` is the role word of the destination ("other" for a plain
// folder): the toast names a standard folder in the user's language.
void finish_move(MainWindow& w, const std::string& role, const std::string& shown_name, const MoveOutcome& outcome) {
  // One toast at most, by precedence: an error hides both counts, and queued hides moved. With 2
  // moved and 3 queued, the toast speaks of 3 queued; with no error and both counts zero, none
  // appears.
  if (outcome.error) {
    shell::show_toast(w, shell::notice_from_error(static_cast<int>(texts::NoticeKind::MoveFailed), *outcome.error));
  } else if (outcome.queued > 0) {
    // Never shown as moved while the server has not taken it.
    w.globals().mail_list().set_toast_count(outcome.queued);
    // Clears the folder name an earlier "moved-to" toast may have left in the same global.
    w.globals().mail_list().set_toast_target(QString());
    shell::show_toast(w, ui::Notice{QStringLiteral("queued"), QString(), static_cast<int>(texts::NoticeKind::BatchResult)});
  } else if (outcome.moved > 0) {
    w.globals().mail_list().set_toast_count(outcome.moved);
    w.globals().mail_list().set_toast_target(q(shown_name));
    shell::show_toast(w, ui::Notice{QStringLiteral("moved-to"), q(role == "other" ? std::string() : role),
                                    static_cast<int>(texts::NoticeKind::BatchResult)});
  }
  // Runs after a failure too, since some messages may have moved before the error.
  for (const auto& id : outcome.accounts) spawn_folder_refresh(id);
  w.callbacks().navigation.view_changed.run();
}

void start_move(MoveTarget target, std::string role, std::string shown_name, std::vector<MessageRef> messages) {
  if (messages.empty() || !shim::app_handle_is_set()) return;
  // A copy, so the coroutine works on its own folder lists and does not reach into the navigation
  // state while it is suspended.
  auto folders = navigation_state().with([](const NavigationState& s) { return s.folder_cache; });
  shim::spawn_detached([target = std::move(target), role = std::move(role), name = std::move(shown_name),
                        messages = std::move(messages),
                        folders = std::move(folders)]() mutable -> boost::asio::awaitable<void> {
    MoveOutcome outcome = co_await move_messages(shim::app_handle(), std::move(messages), target, std::move(folders));
    // The outcome goes through the window cell because finish_move writes to the window's globals.
    shell::main_window_cell().post([role = std::move(role), name = std::move(name),
                                    outcome = std::move(outcome)](MainWindow& w) { finish_move(w, role, name, outcome); });
  });
}

}  // namespace

std::vector<MoveMenuRow> offer_move_menu(const std::vector<MessageRef>& messages) {
  std::set<std::string> accounts;
  std::set<std::string> sources;
  for (const auto& m : messages) {
    accounts.insert(m.account_id);
    sources.insert(m.folder);
  }
  return navigation_state().with_mut([&](NavigationState& s) {
    MoveMenu menu = move_menu(accounts, sources, s.folder_cache);
    // Stored in the same access that builds the menu; a position is later used as an index into
    // exactly this list.
    s.move_targets = std::move(menu.targets);
    return std::move(menu.rows);
  });
}

std::optional<MoveMenuChoice> move_menu_choice(int position, const std::string& account_id) {
  return navigation_state().with([&](const NavigationState& s) -> std::optional<MoveMenuChoice> {
    // The negative check comes first: cast to size_t, -1 would become a huge index.
    if (position < 0 || static_cast<std::size_t>(position) >= s.move_targets.size()) return std::nullopt;
    MoveMenuChoice c{s.move_targets[static_cast<std::size_t>(position)], {}, {}};
    // Holds as it is for a role target: with the text "archive", role and shown are both
    // "archive". A folder target starts from its raw name and "other", and keeps them when the
    // account or folder is not in the cache.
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
  // The first message's account only supplies the toast's name and role; messages of other
  // accounts are passed on with the same target.
  auto choice = move_menu_choice(position, messages.front().account_id);
  if (choice) move_to_menu_choice(w, std::move(*choice), std::move(messages));
}

void move_to_folder_row(MainWindow&, int index, std::vector<MessageRef> messages) {
  std::optional<MoveTarget> target;
  std::string role;
  std::string shown;
  navigation_state().with([&](const NavigationState& s) {
    // The returns in this lambda leave target empty, which is how a refused drop ends without a
    // move or a toast.
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    if (s.all_accounts_view) {
      // In the all-accounts view the row index is a position in kUnifiedRoles, so that order must
      // match the rows shown.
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
      // One message from another account refuses the whole drop, not just that message.
      if (!s.selected_account || m.account_id != s.accounts[*s.selected_account].id) return;
    }
    target = MoveTarget{MoveTarget::Kind::Folder, f.name};
    shown = f.displayName;
    role = std::string(common::role_word(f.role));
  });
  // Called once the state access above has ended, as start_move opens its own.
  if (target) start_move(std::move(*target), std::move(role), std::move(shown), std::move(messages));
}

}  // namespace kelv::app::sidebar
