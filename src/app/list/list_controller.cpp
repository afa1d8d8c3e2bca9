// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/list/list_controller.h"

#include <algorithm>
#include <utility>

#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"

namespace kelv::app::list {

ListController::ListController(shell::MainWindow& window)
    : s_(window, new ui::RowModel<ui::MessageRow>(window.window())),
      rows_(s_, loader_),
      loader_(s_, rows_, selection_, live_),
      live_(s_, loader_),
      selection_(s_, rows_, loader_),
      menu_(s_, rows_, loader_, selection_) {}

void ListController::show_folder(const std::string& account_id, const std::string& folder) {
  s_.state.unified = false;
  s_.state.account_id = account_id;
  s_.state.folder = folder;
  const auto folders = s_.known_folders(account_id);
  const std::string kind = folder_kind_in(folders, folder);
  s_.state.folder_is_inbox = kind == "inbox";
  s_.state.folder_lists_recipients = kind == "sent" || kind == "drafts";
  s_.window->set_property("list_header_text_2", QString::fromStdString(kind));
  s_.window->set_property("list_header_text_3", QString::fromStdString(folder_shown_name(folders, folder)));
  s_.publish_account(account_id);
  open_view();
}

void ListController::show_unified_inbox() { show_combined("inbox", {}); }

void ListController::show_combined(const std::string& kind, std::vector<std::string> account_ids) {
  s_.state.unified = true;
  s_.state.account_id.reset();
  s_.state.folder.reset();
  s_.state.combined_kind = kind;
  s_.state.view_accounts = std::move(account_ids);
  s_.state.folder_is_inbox = kind == "inbox";
  s_.state.folder_lists_recipients = kind == "sent" || kind == "drafts";
  // The header names the kind across the addresses; the combined inbox
  // keeps its own title.
  s_.window->set_property("list_header_text_2", kind == "inbox" ? QString() : QString::fromStdString(kind));
  s_.window->set_property("list_header_text_3", QString());
  open_view();
}

void ListController::open_view() {
  // Another view opens with all its messages: the unread filter of the
  // view left does not carry over.
  if (s_.state.filters.unread_only) {
    s_.state.filters.unread_only = false;
    s_.window->set_property("list_pane_index", 0);
  }
  empty_view_left();
  rows_.refresh_message_list();
  rows_.sync_selection_state();
  loader_.request_list_reload();
  // Following live goes on with the new view.
  live_.follow_live_after_view_change();
}

void ListController::empty_view_left() {
  s_.state.search_query.clear();
  s_.state.search_counts.clear();
  s_.window->set_property("search_active", false);
  s_.window->set_property("search_query", QString());
  s_.state.clear_checks();
  // The message open in the reader belongs to the view left: it closes,
  // with what lies over it, rather than stay beside a list that does not
  // show it.
  selection_.message_list_reset();
  s_.state.replace_entries({}, s_.now_seconds());
  rows_.install_fresh_model();
  // The view left's further pages say nothing of this one's.
  s_.state.more_available = false;
  s_.window->set_property("has_more_messages", false);
}

void ListController::show_account_awaiting_folders(const std::string& account_id) {
  // Already waiting for this account's folders: nothing to empty again.
  if (!s_.state.unified && s_.state.account_id == account_id && !s_.state.folder) return;
  s_.state.unified = false;
  s_.state.account_id = account_id;
  s_.state.folder.reset();
  s_.state.folder_is_inbox = false;
  s_.state.folder_lists_recipients = false;
  // A load of the view left may still answer: its generation is no longer
  // the list's, so its rows are dropped.
  ++s_.state.generation;
  s_.merge_generation = 0;
  s_.reload_again = false;
  s_.set_loading(false);
  s_.window->set_property("list_header_text_2", QString());
  s_.window->set_property("list_header_text_3", QString());
  s_.window->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  empty_view_left();
  s_.publish_account(account_id);
  rows_.refresh_message_list();
  rows_.sync_selection_state();
}

void ListController::follow_navigation() {
  struct View {
    bool all = false;
    std::string account;
    std::optional<std::string> folder;
    bool conversations = true, count_conversations = true;
  } v;
  bool chosen = false;
  bool lift_label = false;
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) {
    chosen = std::exchange(n.view_chosen, false);
    lift_label = std::exchange(n.label_filter_lifted, false);
    v.all = n.all_accounts_view;
    v.folder = n.current_folder;
    v.conversations = n.conversation_view;
    v.count_conversations = n.unread_by_conversation;
    if (!n.all_accounts_view && n.selected_account && *n.selected_account < n.accounts.size()) {
      v.account = n.accounts[*n.selected_account].id;
    }
  });
  if (lift_label) set_label_filter(-1);
  if (v.all) {
    const std::string kind = v.folder.value_or("inbox");
    auto accounts = sidebar::account_ids_in_scope();
    if (!chosen && s_.state.unified && s_.state.combined_kind == kind && s_.state.view_accounts == accounts) {
      // The same view: the grouping may have changed, messages may have
      // moved; it is read again.
      set_conversation_view(v.conversations, v.count_conversations);
      loader_.request_list_reload();
      return;
    }
    s_.state.conversations = v.conversations;
    s_.state.count_conversations = v.count_conversations;
    show_combined(kind, std::move(accounts));
    return;
  }
  if (v.account.empty()) return;
  // An account just chosen: its folders are on their way and open its
  // inbox when they come; meanwhile it shows nothing.
  if (!v.folder) {
    show_account_awaiting_folders(v.account);
    return;
  }
  const std::optional<std::string> folder = v.folder;
  if (!chosen && !s_.state.unified && s_.state.account_id == v.account && s_.state.folder == folder) {
    set_conversation_view(v.conversations, v.count_conversations);
    loader_.request_list_reload();
    return;
  }
  s_.state.conversations = v.conversations;
  s_.state.count_conversations = v.count_conversations;
  show_folder(v.account, *folder);
}

void ListController::show_start_view() {
  // The pane's width as the user left it, once the store can be read.
  if (!width_restored_) {
    width_restored_ = true;
    if (auto w = stored_pane_width()) s_.window->globals().mail_list().set_list_pane_width(static_cast<float>(*w));
  }
  // The navigation read the store first and has chosen the view (the one
  // remembered, or the same default): it is loading already and stays.
  if (s_.state.unified || s_.state.account_id) return;
  auto ids = stored_account_ids();
  if (!ids || ids->empty()) return;
  if (ids->size() > 1) {
    show_unified_inbox();
    return;
  }
  if (auto inbox = s_.folder_of_role(ids->front(), "inbox")) show_folder(ids->front(), *inbox);
}

void ListController::accounts_changed(const std::vector<std::string>& account_ids) {
  if (s_.state.clear_checks()) rows_.refresh_message_list();
  rows_.sync_selection_state();
  if (s_.state.unified || !s_.state.account_id) return;
  if (std::find(account_ids.begin(), account_ids.end(), *s_.state.account_id) != account_ids.end()) return;
  s_.state.account_id.reset();
  s_.state.folder.reset();
  s_.state.open_key.reset();
  s_.state.replace_entries({}, s_.now_seconds());
  rows_.refresh_message_list();
  show_start_view();
}

void ListController::set_filter(int segment) {
  s_.state.filters.unread_only = segment == 1;
  s_.state.filters.expired_only = segment == 2;
  s_.state.compute_visible_rows(s_.now_seconds());
  rows_.refresh_message_list();
}

void ListController::set_conversation_view(bool conversations, bool count_conversations) {
  if (conversations == s_.state.conversations && count_conversations == s_.state.count_conversations) return;
  s_.state.conversations = conversations;
  s_.state.count_conversations = count_conversations;
  s_.state.compute_visible_rows(s_.now_seconds());
  rows_.refresh_message_list();
}

void ListController::set_category(std::optional<std::string> category) {
  if (category == s_.state.filters.category) return;
  s_.state.filters.category = std::move(category);
  if (s_.state.clear_checks()) rows_.sync_selection_state();
  s_.state.compute_visible_rows(s_.now_seconds());
  rows_.refresh_message_list();
  if (s_.state.needs_more_for_category()) loader_.request_more_messages();
}

void ListController::set_label_filter(int index) {
  std::optional<std::string> label;
  if (index >= 0 && static_cast<std::size_t>(index) < s_.state.labels.size()) label = s_.state.labels[static_cast<std::size_t>(index)].id;
  if (label == s_.state.filters.label) return;
  s_.state.filters.label = std::move(label);
  s_.state.compute_visible_rows(s_.now_seconds());
  rows_.refresh_message_list();
}

}  // namespace kelv::app::list
