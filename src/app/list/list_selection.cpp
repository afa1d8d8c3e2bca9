// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/list/list_selection.h"

#include <set>
#include <utility>

#include <QQuickWindow>

#include "app/helpers/list_filters.h"
#include "app/list/after_remove.h"
#include "app/list/list_loader.h"
#include "app/list/list_rows.h"
#include "app/shell/main_window.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/ui/globals_record.h"

namespace kelv::app::list {

void ListSelection::message_marked(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                                    const std::string& mark, bool value) {
  if (mark == "seen") apply_seen_to_ui(account_id, folder, uid, value);
  else if (mark == "flagged") apply_starred_to_ui(account_id, folder, uid, value);
}

void ListSelection::apply_seen_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                                      bool seen) {
  // A one-key set, because the state takes sets of row keys; show_open_marks reuses the same key
  // below.
  const std::set<std::string, std::less<>> keys{helpers::message_row_key(account_id, folder, uid)};
  // Must run before set_seen_for_keys: it compares the entry's present read mark with the new one,
  // and once the state is written the two would agree and the folder's figure would stay put.
  shift_unread_for_mark(account_id, folder, uid, seen);
  s_.state.set_seen_for_keys(keys, seen, s_.now_seconds());
  rows_.refresh_message_list();
  show_open_marks(*keys.begin());
}

void ListSelection::apply_starred_to_ui(const std::string& account_id, const std::string& folder,
                                         std::uint32_t uid, bool starred) {
  const std::set<std::string, std::less<>> keys{helpers::message_row_key(account_id, folder, uid)};
  s_.state.set_flagged(keys, starred, s_.now_seconds());
  rows_.refresh_message_list();
  show_open_marks(*keys.begin());
}

// Called after the state was changed, so the window gets the marks the entry now holds, not the
// ones the caller asked for. When the open message is no longer among the loaded entries, the
// window's marks stay as they are.
void ListSelection::show_open_marks(const std::string& key) {
  if (!s_.state.open_key || *s_.state.open_key != key) return;
  for (const auto& e : s_.state.entries()) {
    if (helpers::message_row_key(e.account_id, e.item.folder, e.item.uid) != key) continue;
    s_.window->set_open_message_unread(!e.item.seen);
    s_.window->set_open_message_starred(e.item.flagged);
    return;
  }
}

void ListSelection::refresh_pending() {
  // The database is read on a worker thread, which holds only a weak handle; the result goes back
  // to the user-interface thread and is dropped there if the list is gone by then.
  const auto weak = s_.handle(this);
  (void)shim::spawn_blocking([weak] {
    auto keys = pending_row_keys();
    // On a failed read the marks already shown stay; an empty result would instead clear them
    // through receive_pending.
    if (!keys) {
      log::get("list")->debug("actions en attente : {}", keys.error().text());
      return;
    }
    post_to(weak, [keys = std::move(*keys)](ListSelection& c) mutable { c.receive_pending(std::move(keys)); });
  });
}

void ListSelection::receive_pending(PendingByKey pending) {
  // Often nothing has changed between two reads; an equal map spares a rebuild of all the rows.
  if (pending == s_.state.pending) return;
  s_.state.set_pending(std::move(pending), s_.now_seconds());
  rows_.refresh_message_list();
}

void ListSelection::apply_read_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid) {
  apply_seen_to_ui(account_id, folder, uid, true);
}

void ListSelection::shift_unread_for_mark(const std::string& account_id, const std::string& folder,
                                           std::uint32_t uid, bool seen) {
  // An unread message marked seen shifts its folder by -1, and marked unread again by +1. Setting
  // the mark it already has shifts nothing, so a repeated notice does not count twice.
  for (const auto& e : s_.state.entries()) {
    if (e.account_id != account_id || e.item.folder != folder || e.item.uid != uid) continue;
    if (e.item.seen != seen) sidebar::shift_folder_unread(*s_.window, {{account_id, folder, seen ? -1 : 1}});
    return;
  }
}

void ListSelection::row_clicked(int index, bool toggle, bool extend) {
  // A plain click opens a row only while nothing is checked. With one row checked, a plain click
  // on another goes on to toggle that row's check and the open message stays.
  if (!toggle && !extend && s_.state.checked.empty()) {
    message_row_select(index);
    return;
  }
  // Guards the checking path only; message_row_select has select_row_at judge the index.
  if (index < 0) return;
  // The selection's menus act on the checked rows from now on.
  s_.state.menu_target.reset();
  // The state answers with the rows whose check changed, so a click does not rewrite the whole
  // list.
  rows_.update_list_rows(s_.state.toggle_or_extend_checked(index, extend));
  rows_.sync_selection_state();
}

bool ListSelection::message_row_select(int index) {
  // The state decides first: when it refuses the index, none of the window's properties has been
  // touched yet.
  if (!s_.state.select_row_at(index)) return false;
  s_.window->set_property("selected_message_index", index);
  s_.window->set_property("message_open", true);
  // The chosen row's subject, as the list shows it, goes with the opening
  // to the reader pane, whose header shows it until the reader names the
  // open message's own.
  s_.window->set_property("selected_row_text",
                        index < s_.model->count() ? s_.model->rows()[static_cast<std::size_t>(index)].subject : QString());
  // A row reached by key or by the program comes into view.
  if (QQuickWindow* w = s_.window->window())
    QMetaObject::invokeMethod(w, "reveal_message", Q_ARG(QVariant, QVariant(index)));
  // A row may stand for a conversation: its headIndex gives the entry that opens. Both the row and
  // that entry are checked against their lists before use, and without an installed hook nothing
  // is run.
  if (auto& opened = s_.window->callbacks().message_list.message_opened;
      opened.installed() && static_cast<std::size_t>(index) < s_.state.visible().size()) {
    const auto lead = s_.state.visible()[static_cast<std::size_t>(index)].headIndex;
    if (lead < s_.state.entries().size()) {
      const auto& entry = s_.state.entries()[lead];
      opened.run(entry.account_id, entry.item);
    }
  }
  // In the one-pane layout the reader takes the list's place.
  if (s_.window->property_value("narrow_layout").toBool()) s_.window->set_property("view_mode", static_cast<int>(ui::ViewMode::Reader));
  // In the combined view rows belong to different accounts, so the navigation follows the account
  // of the chosen one. publish_account keeps this from being taken as a request to show that
  // account.
  if (s_.state.unified && s_.state.account_id) {
    s_.publish_account(*s_.state.account_id);
    sidebar::select_account_of_row(*s_.state.account_id, s_.state.folder.value_or(""));
  }
  return true;
}

bool ListSelection::select_row_and_show(int index) {
  if (!s_.state.select_row_at(index)) return false;
  return message_row_select(index);
}

void ListSelection::select_all_rows() {
  s_.state.menu_target.reset();
  s_.state.check_all_visible();
  rows_.refresh_all_list_rows();
  rows_.sync_selection_state();
}

void ListSelection::extend_selection_by_key(int step) {
  const int count = static_cast<int>(s_.state.visible_count());
  if (count == 0) return;
  const int current = s_.window->property_value("selected_message_index").toInt();
  std::vector<int> changed;
  // With no cursor, Shift+Up starts from the last row and Shift+Down from the first.
  const int target = current < 0 ? (step <= 0 ? count - 1 : 0) : current + step;
  s_.state.check_positions(current, target, changed);
  // With an anchor the call goes on even when no check changed, since the cursor may still have to
  // move onto the anchor's row.
  if (changed.empty() && !s_.state.anchor) return;
  s_.state.menu_target.reset();
  // The anchor is the key of the row just checked: the row it heads.
  if (const auto row = s_.state.anchor ? s_.state.row_of_key(*s_.state.anchor) : std::nullopt; row && *row != current) {
    s_.window->set_property("selected_message_index", *row);
    if (QQuickWindow* w = s_.window->window())
      QMetaObject::invokeMethod(w, "reveal_message", Q_ARG(QVariant, QVariant(*row)));
  }
  rows_.update_list_rows(changed);
  rows_.sync_selection_state();
}

void ListSelection::clear_checked_rows() {
  // The rows are rewritten only if a check was really removed, while the selection figures are
  // brought in line either way.
  if (s_.state.clear_checks()) {
    rows_.refresh_all_list_rows();
  }
  rows_.sync_selection_state();
}

// Each press takes one step back and returns, so with rows checked during a search the first press
// clears the checks and the second leaves the search.
void ListSelection::escape() {
  if (s_.state.clear_checks()) {
    rows_.refresh_all_list_rows();
    rows_.sync_selection_state();
    return;
  }
  if (!s_.state.search_query.empty()) {
    loader_.leave_search();
    return;
  }
  if (!s_.window->property_value("search_text").toString().isEmpty()) {
    s_.window->set_property("search_text", QString());
    return;
  }
  if (s_.window->property_value("message_open").toBool()) message_list_reset();
}

// The open key and the window's properties are cleared before the close hook runs, so whatever the
// hook reads already shows no open message.
void ListSelection::message_list_reset() {
  s_.state.open_key.reset();
  s_.window->set_property("selected_message_index", -1);
  s_.window->set_property("message_open", false);
  s_.window->set_property("selected_row_text", QString());
  s_.window->callbacks().message_list.message_closed.run();
}

void ListSelection::open_after_removal(int position) {
  const int remaining = static_cast<int>(s_.state.visible_count());
  // Opened as a row the program chooses: rows checked meanwhile stay
  // checked (a click would toggle the row's mark instead).
  if (const auto target = row_after_removal(stored_after_remove(), position, remaining)) message_row_select(*target);
  // The open key is tested rather than the target, so a row that was named but could not be
  // selected leads to the reset too.
  if (!s_.state.open_key) message_list_reset();
}

void ListSelection::message_removed(const std::string& account_id, const std::string& folder, std::uint32_t uid) {
  const std::string key = helpers::message_row_key(account_id, folder, uid);
  // These three readings come before remove_entries: afterwards the state no longer tells whether
  // the message was listed or which row held it.
  const bool was_open = s_.state.open_key == key;
  // A message the list does not hold (another view shown meanwhile) leaves
  // no row to go on from: the reader empties.
  const bool listed = s_.state.holds_key(key);
  const int position = was_open ? s_.state.row_holding_key(key).value_or(-1) : -1;
  // Cleared before the rebuild, so the rows are not built around a message that is leaving, and so
  // that open_after_removal can tell from an empty key that nothing opened in its place.
  if (was_open) s_.state.open_key.reset();
  s_.state.remove_entries({key}, s_.now_seconds());
  rows_.refresh_message_list();
  if (was_open && listed) open_after_removal(position);
  else if (was_open) message_list_reset();
  // The list already shows the removal; this later reading brings it in line with what the folder
  // really holds.
  loader_.request_list_reload();
}

}  // namespace kelv::app::list
