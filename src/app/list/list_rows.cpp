// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "shim/runtime.h"
#include "shim/log.h"
#include "core/startup/first_paint_gate.h"

#include "app/list/list_rows.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include <QQuickWindow>

#include "app/list/list_loader.h"
#include "app/shell/main_window.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/sidebar/unread_figures.h"
#include "app/ui/globals_record.h"

namespace kelv::app::list {

void ListRows::refresh_appended() {
  appending_ = true;
  refresh_message_list();
  appending_ = false;
}

void ListRows::install_fresh_model() {
  auto* old = s_.model;
  s_.model = new ui::RowModel<ui::MessageRow>(s_.window->window());
  shown_keys_.clear();
  // A model someone else put in the window's place stays there; ours goes.
  if (s_.window->get_messages() == old) s_.window->set_messages(s_.model);
  old->deleteLater();
}

void ListRows::start_thread_heads_load() {
  auto request = s_.state.conversations_to_fetch();
  if (request.empty()) return;
  s_.state.mark_conversations_fetched(request);
  const auto weak = s_.handle(this);
  shim::spawn_detached([weak, request = std::move(request)]() mutable -> boost::asio::awaitable<void> {
    auto found = co_await load_thread_heads(std::move(request));
    if (found.heads.empty()) co_return;
    post_to(weak, [found = std::move(found)](ListRows& c) mutable { c.apply_thread_heads(std::move(found)); });
  });
}

void ListRows::apply_thread_heads(HeadsResult result) {
  if (!s_.state.store_heads(result.generation, std::move(result.heads))) return;
  refresh_all_list_rows();
}

void ListRows::update_list_counters() {
  auto& g = s_.window->globals().mail_list();
  // Expired offers: how many, and whether putting them away archives
  // them all (1: each one's account has an archive) or not (2: one at
  // least goes to the trash, or has neither folder); 0 when there is none.
  int action = 0;
  for (std::size_t i : s_.state.expired()) {
    const ListEntry& e = s_.state.entries()[i];
    if (e.account_id.empty()) continue;  // no row key: not a message of an account
    const bool archive = s_.folder_of_role(e.account_id, "archive").has_value();
    action = std::max(action, archive ? 1 : 2);
  }
  s_.window->set_property("expired_offer_count", static_cast<int>(s_.state.expired().size()));
  g.set_expired_offer_action(action);
  std::map<std::string, int> counts;
  for (const auto& [category, n] : s_.state.category_tab_rows()) counts[category] = n;
  if (!counts.empty()) sidebar::show_category_counts(*s_.window, counts);
  const bool had_label = s_.state.filters.label.has_value();
  const int label_position = s_.state.label_rows();
  // A label filter that names a deleted label is gone: every row again.
  if (had_label && !s_.state.filters.label) s_.state.compute_visible_rows(s_.now_seconds());
  if (g.get_label_filter_index() != label_position) g.set_label_filter_index(label_position);
  // The inbox category the rows are narrowed to names the list and its
  // emptiness; it narrows nothing outside an inbox or in a search.
  const bool narrowed = s_.state.filters.category && s_.state.search_query.empty() && s_.state.is_inbox_view();
  const QString category = narrowed ? QString::fromStdString(*s_.state.filters.category) : QString();
  if (g.get_shown_category() != category) g.set_shown_category(category);
  g.set_smart_category(smart_category_number(category.toStdString()));
  g.set_unread_only(s_.state.filters.unread_only);
  // Narrowed to one account: a folder of one account, not a combined view.
  // Leaving it drops the account the list was narrowed to.
  const bool account_filter = !s_.state.unified && s_.state.account_id.has_value() && !s_.state.account_id->empty();
  if (g.get_account_filter_on() != account_filter) {
    g.set_account_filter_on(account_filter);
    if (!account_filter) s_.publish_account({});
  }
  // An offer to file a sender's mail under a category lasts until the list
  // changes again.
  g.set_sender_rule_offer(false);
  g.set_sender_rule_sender(QString::fromStdString(s_.state.sender_rule_sender));
  // The list state as the list handlers read it back: grouping, inbox,
  // combined view and search, and the rows shown beside those loaded.
  g.set_mirror_flag_a(s_.state.conversations && s_.state.search_query.empty());
  g.set_mirror_flag_b(s_.state.is_inbox_view());
  g.set_mirror_flag_c(s_.state.unified);
  g.set_mirror_flag_d(!s_.state.search_query.empty());
  g.set_list_counter_b(static_cast<int>(s_.state.visible_count()));
  g.set_list_counter_c(static_cast<int>(s_.state.entries().size()));
}

void ListRows::refresh_message_list() {
  s_.state.self_word = s_.window->globals().mail_list().get_me_label().toStdString();
  if (std::exchange(s_.state.expired_filter_dropped, false)) s_.window->set_property("list_pane_index", 0);
  update_list_counters();
  const int n = static_cast<int>(s_.state.visible_count());
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    if (auto key = s_.state.row_key(i)) keys.push_back(std::move(*key));
  const std::uint8_t lang = s_.language();
  const std::int64_t now = s_.now_seconds();
  const bool grew = keys.size() >= shown_keys_.size() && s_.model->count() == static_cast<int>(shown_keys_.size()) &&
                    std::equal(shown_keys_.begin(), shown_keys_.end(), keys.begin());
  if (grew && !shown_keys_.empty()) {
    // Rows one message each keep their records when a page is added; a
    // conversation may have gained members, and only a conversation that
    // now has more than one can have.
    const bool grouped = s_.state.conversations && s_.state.search_query.empty();
    if (grouped || !appending_) {
      for (int i = 0; i < s_.model->count(); ++i) {
        if (appending_ && s_.state.visible()[static_cast<std::size_t>(i)].memberIndices.size() < 2) continue;
        s_.model->set_row(i, s_.state.build_message_list_rows(i, lang, now));
      }
    }
    std::vector<ui::MessageRow> tail;
    for (int i = s_.model->count(); i < n; ++i) tail.push_back(s_.state.build_message_list_rows(i, lang, now));
    s_.model->append_rows(std::move(tail));
  } else if (!reconcile_rows(keys, lang, now)) {
    std::vector<ui::MessageRow> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) rows.push_back(s_.state.build_message_list_rows(i, lang, now));
    s_.model->set_rows(std::move(rows));
  }
  shown_keys_ = std::move(keys);
  publish_unread_figure();
  // The open message keeps its row wherever the reload put it.
  int selected = -1;
  if (s_.state.open_key) selected = s_.state.row_holding_key(*s_.state.open_key).value_or(-1);
  s_.window->set_property("selected_message_index", selected);
  sync_selection_state();
  start_thread_heads_load();
  if (!shown_keys_.empty()) note_first_painted_page();
  // An inbox with few rows (most of its mail filtered out, a page of long
  // conversations) takes the next page while there is one.
  if (s_.state.needs_next_page()) loader_.request_more_messages();
}

void ListRows::note_first_painted_page() {
  if (first_page_noted_) return;
  first_page_noted_ = true;
  QQuickWindow* quick = s_.window->window();
  const auto rows = shown_keys_.size();
  const auto mark = [rows] {
    log::get("list")->info("première page de la liste affichée : {} lignes, {} pages lues du cache", rows,
                           cached_page_reads());
    core::startup::first_paint_gate().open();
  };
  if (!quick || !quick->isVisible()) {
    mark();
    return;
  }
  // The rows are on screen once the next frame is swapped.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [once, mark] {
    QObject::disconnect(*once);
    mark();
  });
  quick->update();
}

bool ListRows::reconcile_rows(const std::vector<std::string>& keys, std::uint8_t lang, std::int64_t now) {
  // A reload of the same view (new mail, expunges, flags changed on the
  // server) changes the rows in place, so that the view keeps its scroll
  // position and delegates; a list mostly made of other rows is replaced.
  std::vector<std::string> shown = shown_keys_;
  if (shown.empty() || keys.empty() || s_.model->count() != static_cast<int>(shown.size())) return false;
  const std::unordered_set<std::string> wanted(keys.begin(), keys.end());
  const auto kept = std::count_if(shown.begin(), shown.end(), [&](const std::string& k) { return wanted.contains(k); });
  if (kept * 2 < static_cast<std::ptrdiff_t>(shown.size())) return false;
  for (int i = static_cast<int>(shown.size()) - 1; i >= 0; --i) {
    if (wanted.contains(shown[static_cast<std::size_t>(i)])) continue;
    s_.model->remove(i);
    shown.erase(shown.begin() + i);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int at = static_cast<int>(i);
    if (i < shown.size() && shown[i] == keys[i]) {
      s_.model->set_row(at, s_.state.build_message_list_rows(at, lang, now));
      continue;
    }
    // A row that moved leaves its old place for the new one.
    if (auto it = std::find(shown.begin() + static_cast<std::ptrdiff_t>(std::min(i, shown.size())), shown.end(), keys[i]);
        it != shown.end()) {
      s_.model->remove(static_cast<int>(it - shown.begin()));
      shown.erase(it);
    }
    s_.model->insert(at, s_.state.build_message_list_rows(at, lang, now));
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(i), keys[i]);
  }
  return true;
}

void ListRows::publish_unread_figure() {
  // The header counts the rows found; outside a search, the unread figure
  // the sidebar shows for the folders of the view.
  if (!s_.state.search_query.empty()) {
    s_.window->set_property("list_header_number", static_cast<int>(s_.state.visible_count()));
    s_.window->set_property("list_header_flag", false);
    return;
  }
  if (auto figure = sidebar::unread_figure_of(s_.current_view_sources()); figure && !s_.current_view_sources().empty()) {
    s_.window->set_property("list_header_number", static_cast<int>(*figure));
    s_.window->set_property("list_header_flag", false);
    return;
  }
  // Folders never listed: the unread mail listed, over the whole combined
  // list or the one folder an account's view shows; older mail not loaded
  // yet may hold more, so the figure is then a lower bound.
  const auto folder = s_.state.unified ? std::optional<std::string>() : s_.state.folder;
  s_.window->set_property("list_header_number", static_cast<int>(s_.state.listed_unread_count(folder)));
  s_.window->set_property("list_header_flag", s_.state.more_available);
}

void ListRows::update_list_rows(const std::vector<int>& indices) {
  // A model put in its place by someone else is not ours to write.
  if (s_.window->get_messages() != s_.model) return;
  s_.state.self_word = s_.window->globals().mail_list().get_me_label().toStdString();
  const std::uint8_t lang = s_.language();
  const std::int64_t now = s_.now_seconds();
  for (int i : indices) {
    if (i >= 0 && i < s_.model->count()) s_.model->set_row(i, s_.state.build_message_list_rows(i, lang, now));
  }
}

void ListRows::refresh_all_list_rows() {
  std::vector<int> all(static_cast<std::size_t>(s_.model->count()));
  for (int i = 0; i < s_.model->count(); ++i) all[static_cast<std::size_t>(i)] = i;
  update_list_rows(all);
}

void ListRows::sync_selection_state() {
  const auto s = s_.state.check_summary();
  auto& g = s_.window->globals().mail_list();
  g.set_selection_count(s.checked);
  g.set_selection_total(s.visible);
  g.set_selection_flag_a(s.all_read);
  g.set_selection_flag_b(s.any_message_id);
  g.set_selection_flag_c(s.all_muted);
}

}  // namespace kelv::app::list
