// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/list/list_menu.h"

#include <algorithm>
#include <utility>

#include "app/helpers/list_filters.h"
#include "app/list/list_loader.h"
#include "app/list/list_rows.h"
#include "app/list/list_selection.h"
#include "app/shell/main_window.h"
#include "app/shell/notices.h"
#include "app/shell/toast.h"
#include "app/texts/status_texts.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"

namespace kelv::app::list {

namespace {

const std::vector<std::string>& labels_of_entry(const ListEntry& e) { return e.item.labels; }

std::vector<sidebar::MessageRef> message_refs(const std::vector<ListEntry>& entries) {
  std::vector<sidebar::MessageRef> out;
  for (const auto& e : entries) out.push_back(sidebar::MessageRef{e.account_id, e.item.folder, e.item.uid});
  return out;
}

}  // namespace

void ListMenu::start_moves(std::vector<std::pair<ListEntry, std::optional<std::string>>> moves) {
  s_.set_loading(true);
  const auto weak = s_.handle(this);
  const std::uint64_t gen = s_.state.generation;
  shim::spawn_detached([weak, gen, moves = std::move(moves)]() mutable -> boost::asio::awaitable<void> {
    std::set<std::string, std::less<>> gone;
    std::optional<core::CoreError> failure;
    for (auto& [e, target] : moves) {
      // No folder given: the account's archive folder for it, if any.
      if (!target) {
        auto archive = co_await archive_folder_for(e.account_id, e.item.folder);
        if (!archive) {
          if (!failure) failure = archive.error();
          continue;
        }
        if (!*archive) continue;
        target = std::move(*archive);
      }
      auto moved = co_await move_message(e.account_id, e.item.folder, e.item.uid, *target);
      if (!moved) {
        log::get("list")->warn("déplacement : {}", moved.error().text());
        if (!failure) failure = moved.error();
        continue;
      }
      // A move kept for later leaves the row where it is, shown waiting.
      if (*moved == ActionOutcome::Queued) continue;
      gone.insert(helpers::message_row_key(e.account_id, e.item.folder, e.item.uid));
    }
    post_to(weak, [gen, gone = std::move(gone), failure](ListMenu& c) mutable {
      c.receive_batch(gen, std::move(gone), failure);
    });
  });
}

std::vector<ListEntry> ListMenu::menu_entries() const {
  // A row menu opened on a row outside the checked ones acts on that row,
  // as its other actions do.
  if (s_.state.menu_target && !s_.state.checked.contains(*s_.state.menu_target)) {
    return s_.state.entries_of_rows({*s_.state.menu_target});
  }
  return s_.state.checked_row_messages();
}

void ListMenu::prepare_list_menu() {
  const auto targets = menu_entries();
  // The navigation's move menu: the folders of the messages' account, or
  // the roles every one of their accounts has.
  std::vector<ui::MenuRow> folders;
  for (const auto& row : sidebar::offer_move_menu(message_refs(targets))) {
    folders.push_back(ui::MenuRow{QString::fromStdString(row.label), QColor(), 0, QString::fromStdString(row.role)});
  }
  std::vector<ui::MenuRow> labels;
  for (const auto& l : s_.state.labels) {
    // The menu's check: 0 none, 1 some, 2 all.
    const int mark = 2 - helpers::label_state(targets, l.id, labels_of_entry).state;
    labels.push_back(ui::MenuRow{QString::fromStdString(l.name), label_color(l.color), mark, QString()});
  }
  auto& g = s_.window->globals().mail_list();
  auto replace = [&](ui::RowModelBase* old, ui::RowModelBase* fresh, auto set) {
    set(fresh);
    if (old) old->deleteLater();
  };
  replace(g.get_menu_folders(), new ui::RowModel<ui::MenuRow>(std::move(folders), s_.window->window()),
          [&](ui::RowModelBase* m) { g.set_menu_folders(m); });
  replace(g.get_menu_labels(), new ui::RowModel<ui::MenuRow>(std::move(labels), s_.window->window()),
          [&](ui::RowModelBase* m) { g.set_menu_labels(m); });
}

void ListMenu::move_checked_to(int folder_index) {
  // The row is looked up once, for the account of the first message, whose
  // folder names the toast shows; a row the menu does not have changes
  // nothing.
  const auto entries = menu_entries();
  const std::string account = entries.empty() ? std::string() : entries.front().account_id;
  if (auto choice = sidebar::move_menu_choice(folder_index, account)) move_checked_to(*choice);
}

void ListMenu::move_checked_to(const sidebar::MoveMenuChoice& choice) {
  auto refs = message_refs(menu_entries());
  s_.state.menu_target.reset();
  s_.state.clear_checks();
  rows_.refresh_all_list_rows();
  rows_.sync_selection_state();
  // The navigation moves them and then has the list reloaded.
  if (!refs.empty()) sidebar::move_to_menu_choice(*s_.window, choice, std::move(refs));
}

void ListMenu::toggle_label_on_checked(int label_index) {
  if (label_index < 0 || static_cast<std::size_t>(label_index) >= s_.state.labels.size()) return;
  const std::string id = s_.state.labels[static_cast<std::size_t>(label_index)].id;
  auto targets = menu_entries();
  if (targets.empty()) return;
  auto carries = [&id](const ListEntry& e) {
    return std::find(e.item.labels.begin(), e.item.labels.end(), id) != e.item.labels.end();
  };
  // All carry it: it comes off; otherwise every one gets it. Only the
  // messages whose state changes are written, so that the store is not
  // asked again for a label a message already has.
  const bool on = helpers::label_state(targets, id, labels_of_entry).add;
  std::erase_if(targets, [&](const ListEntry& e) { return carries(e) == on; });
  std::set<std::string, std::less<>> keys;
  for (const auto& e : targets) keys.insert(helpers::message_row_key(e.account_id, e.item.folder, e.item.uid));
  s_.state.set_label_for_keys(keys, id, on, s_.now_seconds());
  rows_.refresh_message_list();
  prepare_list_menu();
  const auto weak = s_.handle(this);
  (void)shim::spawn_blocking([weak, targets = std::move(targets), id, on] {
    int failures = 0;
    for (const auto& e : targets) {
      if (auto r = set_message_label(e, id, on); !r) {
        log::get("list")->warn("étiquette : {}", r.error().text());
        ++failures;
      }
    }
    if (failures == 0) return;
    // Said so, and the rows show the labels as they are stored.
    post_to(weak, [failures](ListMenu& c) {
      c.s_.window->globals().mail_list().set_toast_count(failures);
      shell::show_toast(*c.s_.window, ui::Notice{QStringLiteral("label-failed"), QString(),
                                               static_cast<int>(texts::NoticeKind::BatchResult)});
      c.loader_.request_list_reload();
    });
  });
}

void ListMenu::receive_batch(std::uint64_t generation, std::set<std::string, std::less<>> gone,
                                   std::optional<core::CoreError> failure) {
  loader_.load_finished();
  selection_.refresh_pending();
  if (generation == s_.state.generation && !gone.empty()) {
    const bool open_gone = s_.state.open_key && gone.contains(*s_.state.open_key);
    const int position = open_gone ? s_.state.row_holding_key(*s_.state.open_key).value_or(-1) : -1;
    if (open_gone) s_.state.open_key.reset();
    s_.state.remove_entries(gone, s_.now_seconds());
    rows_.refresh_message_list();
    if (open_gone) selection_.open_after_removal(position);
  }
  if (!gone.empty()) {
    // Said so even when the list moved on meanwhile: the offers are away.
    s_.window->globals().mail_list().set_toast_count(static_cast<int>(gone.size()));
    shell::show_toast(*s_.window, ui::Notice{QStringLiteral("expired-cleaned"), QString(),
                                           static_cast<int>(texts::NoticeKind::BatchResult)});
  }
  if (failure) {
    s_.window->set_property("list_notice",
                          QVariant::fromValue(shell::notice_from_error(12, *failure)));
  }
}

void ListMenu::put_away_expired_offers() {
  std::vector<std::pair<ListEntry, std::optional<std::string>>> moves;
  for (std::size_t i : s_.state.expired()) {
    const ListEntry& e = s_.state.entries()[i];
    if (auto target = s_.put_away_target(e)) moves.emplace_back(e, std::move(target));
  }
  s_.state.filters.unread_only = false;
  s_.state.filters.expired_only = false;
  s_.window->set_property("list_pane_index", 0);
  s_.state.compute_visible_rows(s_.now_seconds());
  rows_.refresh_message_list();
  if (moves.empty()) return;
  start_moves(std::move(moves));
}

}  // namespace kelv::app::list
