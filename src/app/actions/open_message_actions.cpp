// The actions on the message open in the reader: its archive, trash and
// moves with the undo their toast offers, its read and star marks.

// The core's headers use names that Qt defines as macros: they go first.
#include "core/state/app_state.h"
#include "shim/runtime.h"

#include "app/actions/list_actions.h"

#include <QString>

#include <algorithm>
#include <any>
#include <map>

#include "app/actions/action_targets.h"
#include "app/actions/posted_calls.h"
#include "app/helpers/list_filters.h"
#include "app/list/list_controller.h"
#include "app/shell/main_window.h"
#include "app/shell/notices.h"
#include "app/shell/toast.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/state/ui_state.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"

namespace kelv::app::actions {

namespace {

// The Message-IDs an undo finds the moved messages by: those of the
// targets that came from the account and folder of the first one.
std::vector<std::string> undo_ids(const std::vector<ActionTarget>& targets) {
  std::vector<std::string> ids;
  if (targets.empty()) return ids;
  for (const auto& t : targets) {
    if (t.account != targets.front().account || t.folder != targets.front().folder || !t.thread_key) continue;
    if (std::find(ids.begin(), ids.end(), *t.thread_key) == ids.end()) ids.push_back(*t.thread_key);
  }
  return ids;
}

// The shape of what the toast's undo of a move of the open message holds.
struct OpenMoveUndo {
  MoveUndo record;
};

}  // namespace

std::optional<ListActions::ShownMessage> ListActions::unlisted_open_message() const {
  if (!shown_message_) return std::nullopt;
  auto shown = shown_message_();
  if (!shown) return std::nullopt;
  ActionTarget& t = shown->target;
  // Without its row the action is on this message only: with no
  // conversation to look up, none of its other messages is reached.
  t.thread_id.reset();
  if (!t.thread_key && open_detail_id_) t.thread_key = open_detail_id_(t.folder, t.uid);
  return shown;
}

std::vector<ActionTarget> ListActions::reader_action_targets() const {
  const auto& state = list_->state();
  const auto lead = state.open_row_lead();
  // A lead row is the open message's: its key is there.
  if (!lead || !state.open_key) {
    if (auto shown = unlisted_open_message()) return {std::move(shown->target)};
    return {};
  }
  const std::string& open_key = *state.open_key;
  auto targets = targets_of(state.entries_of_rows({*lead}), *lead);
  if (targets.empty()) return {};
  // Only the open message's folder: copies elsewhere stay.
  std::string account = targets.front().account;
  std::string source;
  for (const auto& t : targets) {
    if (t.key == open_key) {
      source = t.folder;
      account = t.account;
    }
  }
  if (source.empty()) source = targets.front().folder;
  std::erase_if(targets, [&](const ActionTarget& t) { return t.account != account || t.folder != source; });
  // A row without a Message-ID takes the one of the open message's loaded
  // body, so that the move can still be undone and the conversation
  // muted; a body loaded for another message is never used.
  if (open_detail_id_) {
    for (auto& t : targets) {
      if (t.thread_key || t.key != open_key) continue;
      t.thread_key = open_detail_id_(t.folder, t.uid);
    }
  }
  return targets;
}

void ListActions::receive_open_destroy(BatchResult result) {
  if (result.failures == 0) {
    apply_batch_result(std::move(result));
    return;
  }
  // The server's refusal, as for a move of the open message; the list and
  // the folders are read again, so the message shows where it still is.
  const auto kind = static_cast<int>(texts::NoticeKind::DestroyFailed);
  shell::show_toast(*window_, result.last_error ? shell::notice_from_error(kind, *result.last_error)
                                                : ui::Notice{QString(), QString(), kind});
  for (const auto& id : result.accounts) sidebar::refresh_account_folders(id);
  reload_after_failure();
}

void ListActions::move_open(MoveDestination destination, std::string kind, ToastFolder named) {
  auto targets = reader_action_targets();
  if (targets.empty()) return;
  take_off_list(targets);
  undoable_move(std::move(targets), std::move(destination), std::move(kind), std::move(named), shows_conversations());
}

bool ListActions::shows_conversations() const {
  const auto& state = list_->state();
  return state.conversations;
}

void ListActions::undoable_move(std::vector<ActionTarget> targets, MoveDestination destination, std::string kind,
                                ToastFolder named, bool expand) {
  const std::string account = targets.front().account;
  const std::string source = targets.front().folder;
  auto snap = snapshot(targets);
  // The destination the undo moves back from.
  std::optional<std::string> known;
  if (destination.kind == MoveDestination::Kind::Role) known = folder_of_role(snap, account, destination.role);
  std::weak_ptr<ListActions> weak = weak_from_this();
  if (destination.kind == MoveDestination::Kind::Folder) known = destination.folder;
  shim::spawn_detached([weak, targets = std::move(targets), snap = std::move(snap), destination, kind = std::move(kind),
                        account, source, known, named = std::move(named),
                        expand]() mutable -> boost::asio::awaitable<void> {
    auto covered = co_await expand_action_targets(std::move(targets), expand);
    std::vector<std::string> ids = undo_ids(covered);
    std::string where = known.value_or(std::string());
    BatchResult result;
    if (destination.kind == MoveDestination::Kind::Archive) {
      // The folder the core names, and no other: when it names none or
      // fails, nothing moves and the toast says why.
      auto task = archive_messages_task(std::move(covered), std::move(snap), account, source);
      ArchiveOutcome archived = co_await std::move(task);
      where = std::move(archived.folder);
      result = std::move(archived.result);
    } else {
      auto task = move_rows_task(group_rows_by_folder(covered), std::move(snap), std::move(destination),
                                 std::move(kind));
      result = co_await std::move(task);
    }
    post_to(weak, [account, source, where, ids = std::move(ids), result = std::move(result),
                   named = std::move(named)](ListActions& a) mutable {
      a.receive_open_move(std::move(account), std::move(source), std::move(where), std::move(ids), std::move(result),
                          std::move(named));
    });
  });
}

void ListActions::archive_open_message() { move_open({}, "archived"); }

void ListActions::move_open_to_folder(std::string folder, std::string role, std::string shown_name) {
  if (folder.empty()) return;
  move_open({MoveDestination::Kind::Folder, {}, std::move(folder)}, "moved-to",
            ToastFolder{std::move(role), std::move(shown_name)});
}

std::vector<ActionTarget> ListActions::permanent_targets(const std::vector<ActionTarget>& targets) const {
  auto snap = snapshot(targets);
  state::ui_state().with([&](const state::UiState& u) {
    for (const auto& a : u.accounts)
      if (a.pop3) snap.pop3.insert(a.account_id);
  });
  return trash_split(targets, snap).second;
}

void ListActions::trash_open_message() {
  auto targets = reader_action_targets();
  if (targets.empty()) return;
  // Mail already in the trash, of an account without one, or of a POP3
  // account (whose only copy is here) goes for good: the user is asked.
  if (!permanent_targets(targets).empty()) {
    if (!confirm_) return;
    // From the trash the whole conversation goes, as a move to the trash
    // would take it. Anywhere else (an account without a trash, a POP3
    // account) only the open message does: the rest of its conversation was
    // never put in the trash, and deleting it for good would destroy more
    // than the message the user was asked about.
    bool expand = shows_conversations();
    const auto trash = folder_of_role(snapshot(targets), targets.front().account, core::records::FolderRole::Trash);
    if (!trash || *trash != targets.front().folder) {
      const auto& open_key = list_->state().open_key;
      const auto open = std::find_if(targets.begin(), targets.end(),
                                     [&](const ActionTarget& t) { return open_key && t.key == *open_key; });
      targets = {open != targets.end() ? *open : targets.front()};
      expand = false;
    }
    std::weak_ptr<ListActions> weak = weak_from_this();
    confirm_(0, {}, 0, [weak, targets = std::move(targets), expand]() mutable {
      if (auto a = weak.lock()) a->destroy(std::move(targets), expand, true);
    });
    return;
  }
  move_open({MoveDestination::Kind::Role, core::records::FolderRole::Trash, {}}, "trashed");
}

void ListActions::toggle_open_read() {
  auto& state = list_->state();
  const auto lead = state.open_row_lead();
  std::vector<ActionTarget> targets;
  if (lead) {
    targets = targets_of(state.entries_of_rows({*lead}), *lead);
  } else if (auto shown = unlisted_open_message()) {
    targets = {std::move(shown->target)};
  }
  if (targets.empty()) return;
  // The open message's own mark decides; a message without a row is the
  // one target.
  bool open_seen = targets.front().seen;
  for (const auto& t : targets) {
    if (state.open_key && t.key == *state.open_key) open_seen = t.seen;
  }
  const bool seen = !open_seen;
  const auto shifts = unread_shifts(targets, seen);
  // Each target keeps the mark it had, which a refusal puts back.
  KeySet keys = keys_of(targets);
  state.set_seen_for_keys(keys, seen, now_seconds());
  sidebar::shift_folder_unread(*window_, shifts);
  list_->refresh_message_list();
  if (seen_shown_) seen_shown_(targets, seen);
  std::weak_ptr<ListActions> weak = weak_from_this();
  const int total = seen_total(targets);
  shim::spawn_detached([weak, targets = std::move(targets), keys = std::move(keys), seen, total,
                        expand = lead && shows_conversations()]() mutable -> boost::asio::awaitable<void> {
    auto covered = co_await expand_action_targets(targets, expand);
    const SeenOutcome outcome = co_await set_rows_seen_task(std::move(covered), seen);
    if (outcome.failures == 0 && outcome.queued == 0) co_return;
    post_to(weak, [targets = std::move(targets), keys = std::move(keys), total, outcome, seen](ListActions& a) mutable {
      a.apply_seen_result(std::move(targets), std::move(keys), total, outcome, seen, true);
    });
  });
}

void ListActions::toggle_open_star() {
  auto& state = list_->state();
  const auto lead = state.open_row_lead();
  std::vector<ActionTarget> targets;
  // Each message's star before the change, which a refusal puts back.
  std::map<std::string, bool, std::less<>> previous;
  if (lead) {
    const auto entries = state.entries_of_rows({*lead});
    targets = targets_of(entries, *lead);
    for (const auto& e : entries) previous[helpers::message_row_key(e.account_id, e.item.folder, e.item.uid)] = e.item.flagged;
  } else if (auto shown = unlisted_open_message()) {
    previous[shown->target.key] = shown->flagged;
    targets = {std::move(shown->target)};
  }
  if (targets.empty()) return;
  const bool flagged = std::none_of(previous.begin(), previous.end(), [](const auto& p) { return p.second; });
  KeySet keys = keys_of(targets);
  state.set_flagged(keys, flagged, now_seconds());
  list_->refresh_message_list();
  if (star_shown_) star_shown_(targets, flagged);
  std::weak_ptr<ListActions> weak = weak_from_this();
  shim::spawn_detached([weak, targets, previous = std::move(previous), flagged,
                        expand = lead && shows_conversations()]() mutable -> boost::asio::awaitable<void> {
    auto covered = co_await expand_action_targets(targets, expand);
    const SeenOutcome outcome = co_await set_rows_flagged_task(std::move(covered), flagged);
    if (outcome.failures == 0) co_return;
    // The server kept the old marks: so do the rows and the reader.
    post_to(weak, [targets = std::move(targets), previous = std::move(previous), outcome](ListActions& a) mutable {
      a.complete_flag_action(targets, previous, outcome);
    });
  });
}

void ListActions::refused_mark(const core::CoreError& error) {
  shell::show_toast(*window_, shell::notice_from_error(static_cast<int>(texts::NoticeKind::UpdateFailed), error));
}

void ListActions::receive_open_move(std::string account, std::string source, std::string destination,
                                    std::vector<std::string> message_ids, BatchResult result, ToastFolder named) {
  sidebar::refresh_account_folders(account);
  // Kept for a server out of reach: said so, never shown done, and the
  // row comes back shown waiting. Undoing it would need that server too.
  if (result.failures == 0 && result.queued > 0) {
    if (auto toast = batch_toast(result)) show(*toast);
    reload_after_failure();
    return;
  }
  if (result.failures > 0 || result.successes == 0) {
    // The server's answer, or why no archive folder could be had.
    const auto kind = static_cast<int>(result.kind == "archived" ? texts::NoticeKind::ArchiveFailed
                                                                 : texts::NoticeKind::MoveFailed);
    shell::show_toast(*window_, result.last_error ? shell::notice_from_error(kind, *result.last_error)
                                                  : ui::Notice{QString(), QString(), kind});
    reload_after_failure();
    return;
  }
  std::optional<std::any> undo;
  // Without a Message-ID there is nothing to find the message by again.
  if (!message_ids.empty() && !destination.empty()) {
    undo = std::any(OpenMoveUndo{MoveUndo{std::move(account), std::move(destination), std::move(source),
                                          std::move(message_ids)}});
  }
  // The open message archived or put in the trash says just that; a move
  // to a folder names the folder.
  if (result.kind == "archived" || result.kind == "trashed") {
    const auto kind = result.kind == "archived" ? texts::NoticeKind::Archived : texts::NoticeKind::MovedTrash;
    shell::show_toast(*window_, ui::Notice{QString(), QString(), static_cast<int>(kind)}, std::move(undo));
    return;
  }
  auto toast = batch_toast(result);
  auto& g = window_->globals().mail_list();
  g.set_toast_count(toast ? toast->count : 0);
  g.set_toast_target(q(named.shown));
  shell::show_toast(*window_,
                    ui::Notice{q(toast ? toast->kind : result.kind), q(named.role == "other" ? std::string() : named.role),
                               static_cast<int>(texts::NoticeKind::BatchResult)},
                    std::move(undo));
}

bool ListActions::undo_last_move() {
  const bool ours = state::ui_state().with([](const state::UiState& u) {
    return u.pending_undo && std::any_cast<OpenMoveUndo>(&*u.pending_undo) != nullptr;
  });
  if (!ours) return false;
  auto taken = shell::take_pending_undo();
  if (!taken) return false;
  // A later timer must not hide a newer toast.
  state::ui_state().with_mut([](state::UiState& u) { ++u.toast_generation; });
  window_->set_toast_visible(false);
  auto record = std::any_cast<OpenMoveUndo>(std::move(*taken)).record;
  std::weak_ptr<ListActions> weak = weak_from_this();
  shim::spawn_detached([weak, record = std::move(record)]() mutable -> boost::asio::awaitable<void> {
    const std::string account = record.account;
    auto task = undo_move_task(std::move(record));
    auto outcome = co_await std::move(task);
    post_to(weak, [account, outcome](ListActions& a) { a.receive_undo(account, outcome); });
  });
  return true;
}

void ListActions::receive_undo(const std::string& account, const UndoOutcome& outcome) {
  // Put back only when a message was found and moved: an undo whose
  // messages are gone from the destination (deleted or moved on since)
  // did nothing, and says so.
  const auto kind = static_cast<int>(outcome.any_moved && !outcome.last_error ? texts::NoticeKind::Restored
                                                                               : texts::NoticeKind::RestoreFailed);
  if (outcome.last_error) shell::show_toast(*window_, shell::notice_from_error(kind, *outcome.last_error));
  else shell::show_toast(*window_, ui::Notice{QString(), QString(), kind});
  if (!outcome.any_moved) return;
  sidebar::refresh_account_folders(account);
  reload_after_failure();
}

}  // namespace kelv::app::actions
