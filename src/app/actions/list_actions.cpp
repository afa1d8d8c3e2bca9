// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "app/settings/inbox/muted_threads.h"
#include "core/commands/smart/smart_commands.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/actions/list_actions.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <map>
#include <set>

#include "app/actions/action_targets.h"
#include "app/actions/posted_calls.h"
#include "app/actions/shortcuts.h"

#include "app/helpers/list_filters.h"
#include "app/list/conversations.h"
#include "app/list/list_controller.h"
#include "app/runtime/ui_post.h"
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

// The handlers act only on the user-interface thread while their owner (and
// with it the window) exists; elsewhere they do nothing.
template <class T>
std::shared_ptr<T> lock_on_ui(const std::weak_ptr<T>& weak) {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
  return weak.lock();
}

// The accounts the targets belong to, each once.
std::set<std::string> accounts_of(const std::vector<ActionTarget>& targets) {
  std::set<std::string> out;
  for (const auto& t : targets) out.insert(t.account);
  return out;
}

}  // namespace

ListActions::ListActions(shell::MainWindow& window, std::shared_ptr<list::ListController> list)
    : window_(&window), list_(std::move(list)) {}

std::shared_ptr<ListActions> ListActions::install(shell::MainWindow& window,
                                                  std::shared_ptr<list::ListController> list) {
  std::shared_ptr<ListActions> a(new ListActions(window, std::move(list)));
  a->replay_ = PendingReplay::install(window, a->list_);
  std::weak_ptr<ListActions> weak = a;
  auto& g = window.globals().mail_list();
  g.on_menu_action([weak](const QString& action) {
    if (auto s = lock_on_ui(weak)) s->apply_action_to_visible_rows(action.toStdString());
  });
  g.on_list_action([weak](const QString& action) {
    if (auto s = lock_on_ui(weak)) s->apply_list_action(action.toStdString(), s->menu_targets());
  });
  g.on_move_to_category([weak](const QString& id) {
    if (auto s = lock_on_ui(weak)) s->move_to_category(id.toStdString());
  });
  g.on_apply_sender_rule([weak] {
    if (auto s = lock_on_ui(weak)) s->apply_sender_rule();
  });
  // Replaces the list's own handler: a move of one folder's messages can
  // be undone.
  g.on_menu_move_to([weak](int index) {
    if (auto s = lock_on_ui(weak)) s->move_menu_targets_to(index);
  });
  g.on_row_menu_requested([weak](int index) {
    if (auto s = lock_on_ui(weak)) s->row_menu_opened(index);
  });
  // A closed menu leaves its row: the selection's menus act on the checked
  // rows again.
  g.on_row_menu_closed([weak] {
    auto s = lock_on_ui(weak);
    if (!s) return;
    s->list_->state().clear_menu_targets();
    s->publish_menu_flags(s->menu_targets());
  });
  // The list's own keys (Control+A) stay; single letters act on messages.
  window.callbacks().list_key.install([weak](QString text, int key, int modifiers) {
    auto s = lock_on_ui(weak);
    return s && s->main_window_key_pressed(text.toStdString(), key, modifiers);
  });
  // The window's four actions on the open message: the reader's bar and
  // the keys raise them, whoever raises them gets the same handling.
  window.callbacks().archive_open.install([weak] {
    if (auto s = lock_on_ui(weak)) s->archive_open_message();
  });
  window.callbacks().star_open.install([weak] {
    if (auto s = lock_on_ui(weak)) s->toggle_open_star();
  });
  window.callbacks().toggle_read_open.install([weak] {
    if (auto s = lock_on_ui(weak)) s->toggle_open_read();
  });
  window.callbacks().trash_open.install([weak] {
    if (auto s = lock_on_ui(weak)) s->trash_open_message();
  });
  // The toast's undo takes back what the shown toast offers: the last move
  // of the open message, or a removed account group (the navigation's
  // record, named by a text).
  window.callbacks().toast_action.install([weak] {
    auto s = lock_on_ui(weak);
    if (!s || s->undo_last_move()) return;
    const bool group = state::ui_state().with([](const state::UiState& u) {
      return u.pending_undo && std::any_cast<std::string>(&*u.pending_undo) != nullptr;
    });
    if (!group) return;
    (void)shell::take_pending_undo();
    (void)sidebar::undo_group_removal(*s->window_);
    s->window_->set_toast_visible(false);
  });
  return a;
}

std::vector<ActionTarget> ListActions::checked_targets(const std::set<std::string, std::less<>>& row_keys) const {
  std::vector<ActionTarget> out;
  // Batch actions report and undo in the order the rows are shown.
  for (const auto& row : list_->state().action_rows(row_keys)) {
    for (const auto& e : row.members) out.push_back(target_of(row.account_id, e.item, row.key));
  }
  return out;
}

std::vector<ActionTarget> ListActions::checked_targets() const {
  // A copy: the action may change the checked rows while it walks them.
  return checked_targets(KeySet(list_->state().checked));
}

std::vector<ActionTarget> ListActions::menu_targets() const {
  const auto& state = list_->state();
  if (!state.menu_target) return checked_targets();
  if (state.checked.contains(*state.menu_target)) return checked_targets();
  return checked_targets({*state.menu_target});
}

void ListActions::row_menu_opened(int index) {
  auto& state = list_->state();
  state.set_menu_targets(index);
  publish_menu_flags(menu_targets());
}

void ListActions::publish_menu_flags(const std::vector<ActionTarget>& targets) {
  auto& g = window_->globals().mail_list();
  const auto& state = list_->state();
  const list::MuteChoice mute = list::mute_choice(thread_ids_of(targets), state.muted_ids);
  // The category page: where the first message is filed.
  std::optional<int> first_category;
  if (!targets.empty()) {
    for (const auto& e : state.entries_of_rows({targets.front().origin_key})) {
      if (helpers::message_row_key(e.account_id, e.item.folder, e.item.uid) != targets.front().key) continue;
      const std::string category = list::normalise_category(e.item);
      for (std::size_t i = 0; i < std::size(list::kCategories); ++i) {
        if (list::kCategories[i] == category) first_category = static_cast<int>(i);
      }
    }
  }
  std::set<std::string, std::less<>> pop3;
  state::ui_state().with([&](const state::UiState& u) {
    for (const auto& a : u.accounts)
      if (a.pop3) pop3.insert(a.account_id);
  });
  const MenuOffer offer = menu_offer(targets, first_category, pop3);
  // Categories sort the inbox only, and only while the inbox shows them.
  g.set_row_menu_can_categorize(g.get_smart_categories_shown() && state.is_inbox_view());
  g.set_category_index(offer.category_index);
  g.set_category_sender(q(offer.sender));
  g.set_category_for_sender(false);
  g.set_row_menu_all_read(offer.all_seen);
  g.set_row_menu_can_block(offer.sender_action);
  g.set_row_menu_all_muted(mute.all_muted);
  // Then the label rows and the destinations for the same targets.
  list_->prepare_list_menu();
}

void ListActions::move_to_category(const std::string& id) {
  auto targets = menu_targets();
  if (targets.empty()) return;
  auto& g = window_->globals().mail_list();
  std::optional<std::string> sender;
  if (g.get_category_for_sender() && !g.get_category_sender().isEmpty()) sender = g.get_category_sender().toStdString();
  // Filed on their own, the messages of one known sender lead to the offer
  // of the same for all of that sender's mail once the change is stored.
  std::string offer_sender;
  if (!sender) offer_sender = g.get_category_sender().toStdString();
  file_under_category(std::move(targets), id, std::move(sender), std::move(offer_sender));
}

void ListActions::apply_sender_rule() {
  auto& g = window_->globals().mail_list();
  if (!g.get_sender_rule_offer() || !sender_rule_ || sender_rule_->targets.empty()) return;
  SenderRule rule = std::move(*sender_rule_);
  sender_rule_.reset();
  g.set_sender_rule_offer(false);
  list_->state().sender_rule_sender.clear();
  file_under_category(std::move(rule.targets), rule.category, rule.sender, {});
}

void ListActions::file_under_category(std::vector<ActionTarget> targets, const std::string& id,
                                      std::optional<std::string> sender, std::string offer_sender) {
  // A name the store would refuse for every message changes nothing on
  // screen either: it is the failure the store would report.
  if (std::find(std::begin(list::kCategories), std::end(list::kCategories), id) == std::end(list::kCategories)) {
    log::get("list")->warn("catégorie : catégorie inconnue : {}", id);
    show(ToastChoice{"category-failed", static_cast<int>(targets.size()), {}});
    return;
  }
  auto& state = list_->state();
  // A new correction replaces the offer of the last one.
  sender_rule_.reset();
  state.sender_rule_sender.clear();
  if (sender) state.set_category_of_sender(*sender, id, now_seconds());
  else state.set_category_for_messages(keys_of(targets), id, now_seconds());
  state.clear_checks();
  list_->refresh_message_list();
  std::weak_ptr<ListActions> weak = weak_from_this();
  (void)shim::spawn_blocking([weak, targets, id, sender, offer_sender]() mutable {
    std::optional<core::CoreError> failure;
    int changed = 0, failures = 0;
    if (!shim::app_handle_is_set()) {
      failure = core::CoreError::message("le cœur de l'application n'est pas prêt");
      failures = 1;
    } else {
      auto& app = core::state::app_state(shim::app_handle());
      // A sender rule is one call; otherwise each message.
      for (const auto& t : targets) {
        auto r = core::commands::smart::set_email_category(app, t.account, t.folder, t.uid, id, sender);
        if (!r) {
          failure = r.error();
          ++failures;
        } else {
          ++changed;
        }
        if (sender) break;
      }
    }
    if (sender && failures == 0) changed = static_cast<int>(targets.size());
    post_to(weak, [targets = std::move(targets), id, sender, offer_sender, failure, changed, failures](
                      ListActions& a) mutable {
      a.complete_category_action(std::move(targets), std::move(id), std::move(sender), std::move(failure), changed,
                                 failures, std::move(offer_sender));
    });
  });
}

void ListActions::offer_sender_rule(SenderRule rule) {
  auto& g = window_->globals().mail_list();
  list_->state().sender_rule_sender = rule.sender;
  g.set_sender_rule_sender(q(rule.sender));
  g.set_sender_rule_offer(true);
  sender_rule_ = std::move(rule);
}

void ListActions::complete_category_action(std::vector<ActionTarget> targets, std::string id,
                                           std::optional<std::string> sender, std::optional<core::CoreError> failure,
                                           int changed, int failures, std::string offer_sender) {
  if (failure) {
    log::get("list")->warn("catégorie : {}", failure->text());
    show(ToastChoice{"category-failed", std::max(failures, 1), {}});
    reload_after_failure();
    return;
  }
  // Messages of one sender filed on their own: the list offers the same
  // for the rest of that sender's mail.
  if (!sender && !offer_sender.empty() && !targets.empty())
    offer_sender_rule(SenderRule{targets, id, std::move(offer_sender)});
  if (sender) {
    // The rule concerns the corrected messages even when none of them
    // changed category: the toast names the sender all the same.
    show(ToastChoice{"category-sender", std::max(changed, static_cast<int>(targets.size())), id}, *sender);
    // Every message of the sender moved: the list shows them anew.
    list_->request_list_reload();
  } else {
    show(ToastChoice{"category", changed, id});
  }
}

void ListActions::show(const ToastChoice& toast, const std::string& target) {
  auto& g = window_->globals().mail_list();
  g.set_toast_count(toast.count);
  // An action that concerned no message names no destination: the target
  // of the last one stays.
  if (toast.count > 0) g.set_toast_target(q(target));
  shell::show_toast(*window_, ui::Notice{q(toast.kind), q(toast.detail), static_cast<int>(texts::NoticeKind::BatchResult)});
}

// After a failure the list shows the true state again. While a search is
// shown, the search runs again instead of the folder's list coming back: the
// user stays in the results, and a message that did not move is found there
// again.
void ListActions::reload_after_failure() {
  auto& state = list_->state();
  if (state.search_query.empty()) list_->request_list_reload();
  else list_->search_again();
}

void ListActions::take_off_list(const std::vector<ActionTarget>& targets) {
  auto& state = list_->state();
  const KeySet keys = keys_of(targets);
  // The open message goes: what opens instead is the preference's, from
  // the row it was shown in.
  const std::optional<int> shown_at = state.open_key ? state.row_holding_key(*state.open_key) : std::nullopt;
  const bool open_taken = state.batch_touches_open_message(keys);
  state.compute_visible_rows(now_seconds());
  // The unread messages leave their folder's figure at once; the folder
  // listing after the move tells the server's.
  sidebar::shift_folder_unread(*window_, unread_shifts(targets, true));
  if (open_taken) {
    state.open_key.reset();
    window_->set_property("selected_message_index", -1);
  }
  list_->refresh_message_list();
  if (!open_taken) return;
  // An open message the list did not show leaves no row to go on from:
  // the reader empties, as when it is removed elsewhere.
  if (shown_at) list_->open_after_removal(*shown_at);
  else list_->message_list_reset();
}

FolderSnapshot ListActions::snapshot(const std::vector<ActionTarget>& targets) const {
  FolderSnapshot snap;
  state::ui_state().with([&](const state::UiState& u) {
    for (const auto& t : targets) {
      if (snap.folders.contains(t.account)) continue;
      auto it = u.folders_by_account.find(t.account);
      snap.folders[t.account] = it == u.folders_by_account.end() ? std::vector<core::records::Folder>{} : it->second;
    }
    for (const auto& a : u.accounts)
      if (a.pop3 && snap.folders.contains(a.account_id)) snap.pop3.insert(a.account_id);
  });
  return snap;
}

void ListActions::move_rows_to(std::vector<ActionTarget> targets, MoveDestination destination, std::string kind) {
  auto snap = snapshot(targets);
  // Only what moves leaves the list. A message already in its destination
  // stays, unmentioned; one whose account has no folder of the role stays
  // too, and the toast counts it as not moved.
  const auto moving = messages_to_move(targets, destination, snap);
  int nowhere = 0;
  if (destination.kind == MoveDestination::Kind::Role) {
    nowhere = static_cast<int>(std::count_if(targets.begin(), targets.end(), [&](const ActionTarget& t) {
      return !folder_of_role(snap, t.account, destination.role);
    }));
  }
  if (moving.empty() && nowhere == 0) return;
  take_off_list(moving);
  auto groups = group_rows_by_folder(moving);
  std::weak_ptr<ListActions> weak = weak_from_this();
  shim::spawn_detached([weak, groups = std::move(groups), snap = std::move(snap), destination, kind = std::move(kind),
                        nowhere]() mutable -> boost::asio::awaitable<void> {
    auto task = move_rows_task(std::move(groups), std::move(snap), std::move(destination), std::move(kind));
    BatchResult result = co_await std::move(task);
    result.failures += nowhere;
    post_to(weak, [result = std::move(result)](ListActions& a) mutable { a.apply_batch_result(std::move(result)); });
  });
}

void ListActions::apply_action_to_visible_rows(const std::string& action) {
  apply_list_action(action, checked_targets());
}

void ListActions::apply_list_action(const std::string& action, std::vector<ActionTarget> targets) {
  if (targets.empty()) return;
  auto& state = list_->state();
  using Role = core::records::FolderRole;
  if (action == "archive") {
    move_rows_to(std::move(targets), {}, "archived");
  } else if (action == "spam") {
    move_rows_to(std::move(targets), {MoveDestination::Kind::Role, Role::Spam, {}}, "spammed");
  } else if (action == "trash") {
    // What the trash cannot take (already there, no trash, a POP3 account)
    // is deleted for good, and only once the user agreed; the rest moves.
    auto lasting = confirm_ ? permanent_targets(targets) : std::vector<ActionTarget>{};
    if (lasting.empty()) {
      move_rows_to(std::move(targets), {MoveDestination::Kind::Role, Role::Trash, {}}, "trashed");
      return;
    }
    std::erase_if(targets, [&](const ActionTarget& t) { return std::find(lasting.begin(), lasting.end(), t) != lasting.end(); });
    if (!targets.empty()) move_rows_to(std::move(targets), {MoveDestination::Kind::Role, Role::Trash, {}}, "trashed");
    const int count = static_cast<int>(lasting.size());
    std::weak_ptr<ListActions> weak = weak_from_this();
    confirm_(0, {}, count, [weak, lasting = std::move(lasting)]() mutable {
      if (auto a = weak.lock()) a->destroy(std::move(lasting));
    });
  } else if (action == "seen") {
    const bool seen = seen_value(targets);
    const int total = seen_total(targets);
    KeySet keys = keys_of(targets);
    // The rows keep their check marks: the batch bar then offers the
    // other mark for the same rows.
    state.set_seen_for_keys(keys, seen, now_seconds());
    sidebar::shift_folder_unread(*window_, unread_shifts(targets, seen));
    list_->refresh_message_list();
    if (seen_shown_) seen_shown_(targets, seen);
    std::weak_ptr<ListActions> weak = weak_from_this();
    shim::spawn_detached([weak, targets = std::move(targets), keys = std::move(keys), seen,
                          total]() mutable -> boost::asio::awaitable<void> {
      const SeenOutcome outcome = co_await set_rows_seen_task(targets, seen);
      post_to(weak, [targets = std::move(targets), keys = std::move(keys), total, outcome, seen](ListActions& a) mutable {
        a.apply_seen_result(std::move(targets), std::move(keys), total, outcome, seen);
      });
    });
  } else if (action == "mute") {
    // Unmuting takes off every muted id the messages belong through, also
    // the one a later reply is muted by.
    list::MuteChoice choice = list::mute_choice(thread_ids_of(targets), state.muted_ids);
    auto& ids = choice.ids;
    const bool all = choice.all_muted;
    // A second press while the first change is being stored is the same
    // request again.
    if (ids.empty() || mute_in_flight_) return;
    // Through the settings' queue of preference edits: only these ids
    // change, on the blocking pool, so a mute stored meanwhile by another
    // view is kept. The rows change once the preference is kept.
    mute_in_flight_ = true;
    std::weak_ptr<ListActions> weak = weak_from_this();
    settings::inbox::set_threads_muted(std::vector<std::string>(ids.begin(), ids.end()), !all,
                                       [weak](core::Result<nlohmann::json> saved) {
                                         post_to(weak, [saved = std::move(saved)](ListActions& a) mutable {
                                           a.receive_muted(std::move(saved));
                                         });
                                       });
  } else if (action == "block") {
    auto addresses = blocked_sender_addresses(targets);
    if (addresses.empty()) {
      show(ToastChoice{"block-unreadable", 1, {}});
      return;
    }
    std::weak_ptr<ListActions> weak = weak_from_this();
    shim::spawn_detached([weak, addresses = std::move(addresses)]() mutable -> boost::asio::awaitable<void> {
      auto outcome = co_await block_senders_task(addresses);
      post_to(weak, [addresses = std::move(addresses), outcome = std::move(outcome)](ListActions& a) mutable {
        a.apply_block_result(std::move(addresses), std::move(outcome));
      });
    });
  } else {
    log::get("list")->warn("action groupée inconnue : {}", action);
  }
}

void ListActions::receive_muted(core::Result<nlohmann::json> saved) {
  mute_in_flight_ = false;
  if (!saved) {
    log::get("list")->warn("sourdine : {}", saved.error().text());
    show(ToastChoice{"failed", 1, {}});
    return;
  }
  auto& state = list_->state();
  list::ListMutes mutes = list::list_mutes(*saved);
  state.muted_ids = std::move(mutes.ids);
  state.muted_since = std::move(mutes.since);
  // The checked rows stay checked, as after a read mark.
  state.compute_visible_rows(now_seconds());
  list_->refresh_message_list();
}

void ListActions::apply_batch_result(BatchResult result) {
  if (auto toast = batch_toast(result)) {
    show(*toast, result.destination && result.failures == 0 ? result.destination->second : std::string());
  }
  for (const auto& id : result.accounts) sidebar::refresh_account_folders(id);
  // Messages whose move waits for the server come back, shown waiting.
  if (result.failures > 0 || result.queued > 0) reload_after_failure();
}

void ListActions::apply_seen_result(std::vector<ActionTarget> targets, KeySet keys, int total, SeenOutcome outcome,
                                      bool seen, bool name_refusal) {
  const int failures = outcome.failures;
  if (name_refusal && outcome.last_error) refused_mark(*outcome.last_error);
  else if (auto toast = seen_toast(total, failures, seen, outcome.queued)) show(*toast);
  if (failures == 0) return;
  if (name_refusal) {
    // The open message's row: each message gets back the mark it had
    // before, so the read ones of a partly read conversation stay read.
    restore_marks(targets, [](const ActionTarget& t) { return t.seen; },
                  [&](const KeySet& ks, bool v) { list_->state().set_seen_for_keys(ks, v, now_seconds()); },
                  seen_shown_);
  } else {
    // The rows and the reader show the old mark again until the reload
    // tells the truth.
    list_->state().set_seen_for_keys(keys, !seen, now_seconds());
    list_->refresh_message_list();
    if (seen_shown_) seen_shown_(targets, !seen);
  }
  // The figures moved with the marks: the folder listing tells them again.
  for (const auto& account : accounts_of(targets)) sidebar::refresh_account_folders(account);
  if (!name_refusal) reload_after_failure();
}

template <class Previous, class Set, class Shown>
void ListActions::restore_marks(const std::vector<ActionTarget>& targets, Previous previous, Set set,
                                const Shown& shown) {
  for (const bool value : {false, true}) {
    std::vector<ActionTarget> group;
    KeySet keys;
    for (const auto& t : targets) {
      if (previous(t) != value) continue;
      group.push_back(t);
      keys.insert(t.key);
    }
    if (keys.empty()) continue;
    set(keys, value);
    if (shown) shown(group, value);
  }
  list_->refresh_message_list();
}

void ListActions::complete_flag_action(const std::vector<ActionTarget>& targets,
                                       const std::map<std::string, bool, std::less<>>& previous,
                                       const SeenOutcome& outcome) {
  if (outcome.last_error) refused_mark(*outcome.last_error);
  else show(ToastChoice{"failed", outcome.failures, {}});
  restore_marks(
      targets,
      [&](const ActionTarget& t) {
        const auto it = previous.find(t.key);
        return it != previous.end() && it->second;
      },
      [&](const KeySet& ks, bool v) { list_->state().set_flagged(ks, v, now_seconds()); }, star_shown_);
}

void ListActions::apply_block_result(std::vector<std::string> addresses,
                                         core::Result<std::optional<std::uint64_t>> outcome) {
  if (!outcome) {
    log::get("list")->warn("blocage : {}", outcome.error().text());
    show(ToastChoice{"failed", 1, {}});
    return;
  }
  const ToastChoice toast = block_toast(addresses, *outcome);
  show(toast);
  if (toast.kind == "blocked-swept" && list_->state().search_query.empty()) list_->request_list_reload();
}


void ListActions::move_to(std::vector<ActionTarget> targets, MoveDestination destination, std::string kind) {
  if (targets.empty()) return;
  move_rows_to(std::move(targets), std::move(destination), std::move(kind));
}

void ListActions::destroy(std::vector<ActionTarget> targets, bool expand, bool open_message) {
  if (targets.empty()) return;
  take_off_list(targets);
  std::weak_ptr<ListActions> weak = weak_from_this();
  shim::spawn_detached([weak, targets = std::move(targets), expand,
                        open_message]() mutable -> boost::asio::awaitable<void> {
    auto covered = co_await expand_action_targets(std::move(targets), expand);
    BatchResult result = co_await delete_rows_task(std::move(covered));
    post_to(weak, [result = std::move(result), open_message](ListActions& a) mutable {
      if (open_message) a.receive_open_destroy(std::move(result));
      else a.apply_batch_result(std::move(result));
    });
  });
}


void ListActions::move_menu_targets_to(int index) {
  auto targets = menu_targets();
  if (targets.empty()) return;
  auto choice = sidebar::move_menu_choice(index, targets.front().account);
  // A row the menu does not have: the checks and the menu's row stay.
  if (!choice) return;
  const bool one_place = std::all_of(targets.begin(), targets.end(), [&](const ActionTarget& t) {
    return t.account == targets.front().account && t.folder == targets.front().folder;
  });
  // Messages of several folders or accounts, or a role resolved in each
  // account: the navigation moves them, without an undo.
  if (choice->target.kind != sidebar::MoveTarget::Kind::Folder || !one_place) {
    list_->move_checked_to(*choice);
    return;
  }
  auto& state = list_->state();
  state.menu_target.reset();
  state.clear_checks();
  take_off_list(targets);
  undoable_move(std::move(targets), {MoveDestination::Kind::Folder, {}, choice->target.text}, "moved-to",
                ToastFolder{choice->role, choice->shown});
}


bool ListActions::main_window_key_pressed(const std::string& text, int key, int modifiers) {
  auto& state = list_->state();
  if ((modifiers & Qt::ControlModifier) != 0) {
    if (key == Qt::Key_A || text == "a" || text == "A" || text == "\x01") {
      list_->select_all_rows();
      return true;
    }
    return false;
  }
  // Shift with Up or Down checks one more row that way.
  if ((modifiers & Qt::ShiftModifier) != 0 && (key == Qt::Key_Down || key == Qt::Key_Up)) {
    list_->extend_selection_by_key(key == Qt::Key_Down ? 1 : -1);
    return true;
  }
  std::string word = text;
  if (key == Qt::Key_Delete) word = "\x7f";
  else if (key == Qt::Key_Down) word = "j";
  else if (key == Qt::Key_Up) word = "k";
  const bool checked = !state.checked.empty();
  const bool open = state.open_key.has_value();
  const int count = static_cast<int>(state.visible_count());
  const int selected = window_->property_value("selected_message_index").toInt();
  switch (shortcut_action(word)) {
    // The checked rows, else the open message; with neither the key is
    // still taken and does nothing.
    case ShortcutAction::Trash:
      if (checked) apply_action_to_visible_rows("trash");
      else if (open) window_->callbacks().trash_open.run();
      return true;
    case ShortcutAction::Archive:
      if (checked) apply_action_to_visible_rows("archive");
      else if (open) window_->callbacks().archive_open.run();
      return true;
    case ShortcutAction::Seen:
      if (checked) apply_action_to_visible_rows("seen");
      else if (open) window_->callbacks().toggle_read_open.run();
      return true;
    case ShortcutAction::Next:
    case ShortcutAction::Previous: {
      // Moving through the list opens each row; checked rows keep their
      // checks (a click on a row would toggle one).
      const auto target = shortcut_action(word) == ShortcutAction::Next ? next_row(count, selected)
                                                                        : previous_row(count, selected);
      if (target) list_->message_row_select(*target);
      return true;
    }
    // The open message's reply actions and its star; without an open
    // message the key is taken and does nothing.
    case ShortcutAction::Reply:
      if (open) window_->globals().composer().invoke_reply_clicked();
      return true;
    case ShortcutAction::ReplyAll:
      if (open) window_->globals().composer().invoke_reply_all_clicked();
      return true;
    case ShortcutAction::Forward:
      if (open) window_->globals().composer().invoke_forward_clicked();
      return true;
    // The reply to the mailing list the open message came through (the
    // reader's menu names this key).
    case ShortcutAction::ReplyList:
      if (open) window_->globals().composer().invoke_reply_mode_chosen(2);
      return true;
    case ShortcutAction::Star:
      if (open) window_->callbacks().star_open.run();
      return true;
    // An empty composer, whatever is open or selected (the composer
    // chooses the sending account, or says that there is none).
    case ShortcutAction::Compose:
      window_->globals().create_actions().invoke_new_mail();
      return true;
    case ShortcutAction::None: break;
  }
  return false;
}


}  // namespace kelv::app::actions
