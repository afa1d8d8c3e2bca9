// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "core/storage/cache/folder_pages.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/list/list_controller.h"

#include "app/helpers/list_filters.h"
#include "app/helpers/trim.h"
#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"

namespace kelv::app::list {

namespace {

std::vector<ListEntry> entries_of(const std::string& account_id, std::vector<core::records::MailListItem> items) {
  std::vector<ListEntry> out;
  out.reserve(items.size());
  for (auto& it : items) out.push_back(ListEntry{account_id, std::move(it)});
  return out;
}

// Queues `fn(controller)` on the user-interface thread while the
// controller lives.
template <class F>
void post_to(const std::weak_ptr<ListController>& weak, F fn) {
  runtime::post_to_ui([weak, fn = std::move(fn)]() mutable {
    if (auto c = weak.lock()) fn(*c);
  });
}

}  // namespace

ListController::ListController(shell::MainWindow& window)
    : window_(&window), model_(new ui::RowModel<ui::MessageRow>(window.window())) {}

std::shared_ptr<ListController> ListController::install(shell::MainWindow& window) {
  std::shared_ptr<ListController> c(new ListController(window));
  window.set_property("messages", QVariant::fromValue(static_cast<QObject*>(c->model_)));
  std::weak_ptr<ListController> weak = c;
  auto& mail_list = window.globals().mail_list();
  mail_list.on_row_clicked([weak](int index, bool toggle, bool extend) {
    if (auto s = weak.lock()) s->row_clicked(index, toggle, extend);
  });
  mail_list.on_row_check_toggled([weak](int index) {
    if (auto s = weak.lock()) s->row_clicked(index, true, false);
  });
  mail_list.on_row_menu_requested([weak](int index) {
    // The row menu acts on the row under the pointer; the menu itself
    // reads the targets when it opens.
    if (auto s = weak.lock()) s->state_.menu_target = s->state_.row_key(index);
  });
  mail_list.on_check_all_rows([weak] {
    if (auto s = weak.lock()) s->check_all_rows();
  });
  mail_list.on_leave_selection([weak] {
    if (auto s = weak.lock()) s->leave_selection();
  });
  // The navigation picks an account through the global: its inbox shows.
  QObject::connect(&mail_list, &ui::MailList::selected_account_idChanged, window.window(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    const std::string id = s->window_->globals().mail_list().get_selected_account_id().toStdString();
    if (s->publishing_account_ || id.empty() || (s->state_.account_id == id && !s->state_.unified)) return;
    if (auto inboxes = account_inboxes()) {
      for (const auto& i : *inboxes) {
        if (i.account_id == id) s->show_folder(i.account_id, i.inbox);
      }
    }
  });
  window.callbacks().search_submitted.install([weak](QString text) {
    if (auto s = weak.lock()) s->start_search(text.toStdString());
  });
  window.callbacks().search_edited.install([weak](QString text) {
    auto s = weak.lock();
    if (s && text.isEmpty() && !s->state_.search_query.empty()) s->end_search();
  });
  window.callbacks().server_refresh_requested.install([weak] {
    if (auto s = weak.lock()) s->request_list_reload();
  });
  window.callbacks().list_filter_changed.install([weak](int segment) {
    if (auto s = weak.lock()) s->set_filter(segment);
  });
  // Dates are written in the window's language: a switch rewrites the rows.
  QObject::connect(&window.globals().language(), &ui::Language::languageChanged, window.window(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->update_all_rows();
  });
  // Keys of the list: Control+A checks every row; Escape leaves the
  // selection.
  window.callbacks().list_key.install([weak](QString text, int key, int modifiers) {
    auto s = weak.lock();
    if (!s) return false;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (ctrl && (key == Qt::Key_A || text.compare(QStringLiteral("a"), Qt::CaseInsensitive) == 0 ||
                 text == QStringLiteral("\u0001"))) {
      s->check_all_rows();
      return true;
    }
    return false;
  });
  window.callbacks().escape_pressed.install([weak](QString) {
    if (auto s = weak.lock()) s->leave_selection();
  });
  window.callbacks().accounts_read.install(
      [weak](const std::vector<std::string>& ids,
             const std::map<std::string, std::vector<core::records::Folder>, std::less<>>& folders) {
        auto s = weak.lock();
        if (!s) return;
        // The first read only names the accounts, unless the shown one is
        // already gone.
        if (ids != s->known_accounts_) {
          const bool first = s->known_accounts_.empty();
          s->known_accounts_ = ids;
          const bool shown_gone = s->state_.account_id && !s->state_.unified &&
                                  std::find(ids.begin(), ids.end(), *s->state_.account_id) == ids.end();
          if (!first || shown_gone) s->accounts_changed(ids);
        }
        if (s->state_.account_id) {
          if (auto it = folders.find(*s->state_.account_id); it != folders.end()) s->folders_changed(it->first, it->second);
        }
      });
  window.callbacks().load_more_messages.install([weak] {
    if (auto s = weak.lock()) s->request_more_messages();
  });
  window.callbacks().refresh_requested.install([weak] {
    if (auto s = weak.lock()) s->request_list_reload();
  });
  return c;
}

std::uint8_t ListController::language() const { return static_cast<std::uint8_t>(window_->language()); }

std::int64_t ListController::now_seconds() { return shim::clock().unix_millis() / 1000; }

void ListController::publish_account(const std::string& account_id) {
  publishing_account_ = true;
  window_->globals().mail_list().set_selected_account_id(QString::fromStdString(account_id));
  publishing_account_ = false;
}

void ListController::set_loading(bool on) { window_->set_property("list_loading", on); }

void ListController::show_folder(const std::string& account_id, const std::string& folder) {
  state_.unified = false;
  state_.account_id = account_id;
  state_.folder = folder;
  state_.folder_is_inbox = folder_is_inbox(account_id, folder);
  window_->set_property("list_folder_kind", QString::fromStdString(folder_kind(account_id, folder)));
  window_->set_property("list_folder_name", QString::fromStdString(folder));
  publish_account(account_id);
  open_view();
}

void ListController::show_unified_inbox() {
  state_.unified = true;
  state_.account_id.reset();
  state_.folder.reset();
  state_.folder_is_inbox = true;
  window_->set_property("list_folder_kind", QString());
  window_->set_property("list_folder_name", QString());
  open_view();
}

void ListController::open_view() {
  state_.search_query.clear();
  state_.search_counts.clear();
  window_->set_property("search_active", false);
  window_->set_property("search_query", QString());
  state_.clear_checked();
  state_.open_key.reset();
  state_.replace_entries({}, now_seconds());
  window_->set_property("selected_message_index", -1);
  window_->set_property("has_more_messages", false);
  refresh_rows();
  sync_selection();
  request_list_reload();
}

void ListController::show_start_view() {
  auto inboxes = account_inboxes();
  if (!inboxes || inboxes->empty()) return;
  if (inboxes->size() == 1) show_folder(inboxes->front().account_id, inboxes->front().inbox);
  else show_unified_inbox();
}

void ListController::accounts_changed(const std::vector<std::string>& account_ids) {
  if (state_.clear_checked()) refresh_rows();
  sync_selection();
  if (state_.unified || !state_.account_id) return;
  if (std::find(account_ids.begin(), account_ids.end(), *state_.account_id) != account_ids.end()) return;
  state_.account_id.reset();
  state_.folder.reset();
  state_.open_key.reset();
  state_.replace_entries({}, now_seconds());
  refresh_rows();
  show_start_view();
}

void ListController::folders_changed(const std::string& account_id,
                                     const std::vector<core::records::Folder>& folders) {
  if (state_.unified || state_.account_id != account_id || !state_.folder || folders.empty()) return;
  const core::records::Folder* inbox = nullptr;
  for (const auto& f : folders) {
    if (f.name == *state_.folder && f.selectable) return;
    if (!inbox && f.role == core::records::FolderRole::Inbox && f.selectable) inbox = &f;
  }
  show_folder(account_id, inbox ? inbox->name : std::string("INBOX"));
}

void ListController::request_list_reload() {
  if (!state_.search_query.empty()) {
    start_search(state_.search_query);
    return;
  }
  if (!state_.unified && (!state_.account_id || !state_.folder)) return;
  const std::uint64_t gen = ++state_.generation;
  state_.extra_pages = 0;
  set_loading(true);
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  std::weak_ptr<ListController> weak = weak_from_this();
  if (state_.unified) {
    shim::spawn_detached([weak, gen]() -> boost::asio::awaitable<void> {
      post_to(weak, [prefs = list_preferences()](ListController& c) mutable { c.apply_preferences(std::move(prefs)); });
      auto inboxes = account_inboxes();
      if (!inboxes) {
        post_to(weak, [gen, e = inboxes.error()](ListController& c) { c.receive_error(gen, e); });
        co_return;
      }
      std::vector<std::vector<ListEntry>> cached;
      for (const auto& s : *inboxes) {
        if (auto page = cached_folder_page(s.account_id, s.inbox, 0)) cached.push_back(entries_of(s.account_id, std::move(*page)));
      }
      auto first = merge_account_pages(std::move(cached));
      if (!first.empty()) {
        post_to(weak, [gen, rows = std::move(first)](ListController& c) mutable { c.receive_rows(gen, std::move(rows), false); });
      }
      std::vector<std::vector<ListEntry>> fresh;
      std::optional<core::CoreError> failure;
      for (const auto& s : *inboxes) {
        auto page = co_await server_folder_page(s.account_id, s.inbox, 0);
        if (page) {
          fresh.push_back(entries_of(s.account_id, std::move(*page)));
        } else {
          log::get("list")->warn("fetch_emails : {}", page.error().text());
          if (!failure) failure = page.error();
          if (auto c = cached_folder_page(s.account_id, s.inbox, 0)) fresh.push_back(entries_of(s.account_id, std::move(*c)));
        }
      }
      auto merged = merge_account_pages(std::move(fresh));
      post_to(weak, [gen, rows = std::move(merged), failure](ListController& c) mutable {
        c.receive_rows(gen, std::move(rows), true);
        if (failure) c.receive_error(gen, *failure);
      });
    });
    return;
  }
  shim::spawn_detached([weak, gen, account = *state_.account_id, folder = *state_.folder]() -> boost::asio::awaitable<void> {
    post_to(weak, [prefs = list_preferences()](ListController& c) mutable { c.apply_preferences(std::move(prefs)); });
    auto cached = cached_folder_page(account, folder, 0);
    if (!cached) {
      log::get("list")->warn("cache de la liste : {}", cached.error().text());
    } else if (!cached->empty()) {
      post_to(weak, [gen, rows = entries_of(account, std::move(*cached))](ListController& c) mutable {
        c.receive_rows(gen, std::move(rows), false);
      });
    }
    auto fresh = co_await server_folder_page(account, folder, 0);
    if (!fresh) {
      log::get("list")->warn("fetch_emails : {}", fresh.error().text());
      post_to(weak, [gen, e = fresh.error()](ListController& c) { c.receive_error(gen, e); });
      co_return;
    }
    log::get("list")->info("liste reçue : {} mails", fresh->size());
    post_to(weak, [gen, rows = entries_of(account, std::move(*fresh))](ListController& c) mutable {
      c.receive_rows(gen, std::move(rows), true);
    });
  });
}

void ListController::start_search(const std::string& text) {
  const std::string query(helpers::trim_whitespace(text));
  if (query.empty()) {
    end_search();
    return;
  }
  state_.search_query = query;
  window_->set_property("search_query", QString::fromStdString(query));
  const std::uint64_t gen = ++state_.generation;
  window_->set_property("search_active", true);
  window_->set_property("has_more_messages", false);
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  set_loading(true);
  std::optional<std::string> account;
  if (!state_.unified) account = state_.account_id;
  std::weak_ptr<ListController> weak = weak_from_this();
  shim::spawn_detached([weak, gen, query, account]() -> boost::asio::awaitable<void> {
    auto found = search_messages(query, account);
    post_to(weak, [gen, found = std::move(found)](ListController& c) mutable { c.receive_search(gen, std::move(found)); });
    co_return;
  });
}

void ListController::end_search() {
  const bool was = !state_.search_query.empty();
  state_.search_query.clear();
  state_.search_counts.clear();
  window_->set_property("search_active", false);
  window_->set_property("search_query", QString());
  window_->set_property("search_text", QString());
  if (was) request_list_reload();
}

void ListController::receive_search(std::uint64_t generation, core::Result<Findings> findings) {
  if (generation != state_.generation) return;
  set_loading(false);
  if (!findings) {
    window_->set_property("list_notice",
                          QVariant::fromValue(ui::Notice{QString::fromStdString(findings.error().text()), QString(), 14}));
    return;
  }
  log::get("list")->info("recherche : {} résultats", findings->hits.size());
  state_.search_counts.clear();
  std::vector<ListEntry> rows;
  for (auto& g : group_search_hits(findings->hits)) {
    const ListEntry& e = g.first.entry;
    state_.search_counts[helpers::message_row_key(e.account_id, e.item.folder, e.item.uid)] = {g.first.match_kind, g.count};
    rows.push_back(std::move(g.first.entry));
  }
  state_.folder_roles = std::move(findings->folder_roles);
  state_.replace_entries(std::move(rows), now_seconds());
  refresh_rows();
}

void ListController::set_filter(int segment) {
  state_.filters.unread_only = segment == 1;
  state_.filters.expired_only = segment == 2;
  state_.rebuild(now_seconds());
  refresh_rows();
}

void ListController::apply_preferences(ListPrefs prefs) {
  state_.muted_ids = std::move(prefs.muted_ids);
  state_.muted_since = std::move(prefs.muted_since);
  state_.own_addresses = std::move(prefs.own_addresses);
}

void ListController::receive_rows(std::uint64_t generation, std::vector<ListEntry> rows, bool from_server) {
  if (generation != state_.generation) return;
  const bool more = rows.size() >= core::storage::kFolderPageSize;
  state_.replace_entries(std::move(rows), now_seconds());
  refresh_rows();
  window_->set_property("has_more_messages", more && !state_.unified);
  if (from_server) set_loading(false);
}

void ListController::receive_error(std::uint64_t generation, const core::CoreError& error) {
  if (generation != state_.generation) return;
  set_loading(false);
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{QString::fromStdString(error.text()), QString(), 12}));
}

void ListController::request_more_messages() {
  if (state_.unified || !state_.account_id || !state_.folder) return;
  if (window_->property_value("list_loading").toBool()) return;
  const std::uint64_t gen = state_.generation;
  const std::uint32_t page = state_.extra_pages + 1;
  set_loading(true);
  std::weak_ptr<ListController> weak = weak_from_this();
  shim::spawn_detached([weak, gen, page, account = *state_.account_id,
                        folder = *state_.folder]() -> boost::asio::awaitable<void> {
    auto rows = co_await server_folder_page(account, folder, page);
    core::Result<std::vector<ListEntry>> out = rows ? core::Result<std::vector<ListEntry>>(entries_of(account, std::move(*rows)))
                                                    : std::unexpected(rows.error());
    post_to(weak, [gen, page, out = std::move(out)](ListController& c) mutable { c.receive_more(gen, page, std::move(out)); });
  });
}

void ListController::receive_more(std::uint64_t generation, std::uint32_t page,
                                  core::Result<std::vector<ListEntry>> rows) {
  if (generation != state_.generation) return;
  set_loading(false);
  if (!rows) {
    window_->set_property("list_notice", QVariant::fromValue(ui::Notice{QString::fromStdString(rows.error().text()), QString(), 13}));
    return;
  }
  state_.extra_pages = page;
  const bool more = rows->size() >= core::storage::kFolderPageSize;
  state_.append_entries(std::move(*rows), now_seconds());
  appending_ = true;
  refresh_rows();
  appending_ = false;
  window_->set_property("has_more_messages", more);
}

void ListController::refresh_rows() {
  state_.self_word = window_->globals().mail_list().get_me_label().toStdString();
  if (state_.expired_filter_dropped) window_->set_property("filter_segment", 0);
  window_->set_property("expired_offer_count", static_cast<int>(state_.expired().size()));
  const int n = static_cast<int>(state_.visible_count());
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) keys.push_back(*state_.row_key(i));
  const std::uint8_t lang = language();
  const std::int64_t now = now_seconds();
  const bool grew = keys.size() >= shown_keys_.size() && model_->count() == static_cast<int>(shown_keys_.size()) &&
                    std::equal(shown_keys_.begin(), shown_keys_.end(), keys.begin());
  if (grew && !shown_keys_.empty()) {
    // Rows one message each keep their records when a page is added; a
    // conversation may have gained members.
    const bool grouped = state_.conversations && state_.search_query.empty();
    if (grouped || !appending_) {
      for (int i = 0; i < model_->count(); ++i) model_->set_row(i, state_.row_record(i, lang, now));
    }
    std::vector<ui::MessageRow> tail;
    for (int i = model_->count(); i < n; ++i) tail.push_back(state_.row_record(i, lang, now));
    model_->append_rows(std::move(tail));
  } else {
    std::vector<ui::MessageRow> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) rows.push_back(state_.row_record(i, lang, now));
    model_->set_rows(std::move(rows));
  }
  shown_keys_ = std::move(keys);
  // The header counts the rows found, or the unread rows of the view.
  int count = n;
  if (state_.search_query.empty()) {
    count = 0;
    for (const auto& g : state_.visible()) count += g.unread ? 1 : 0;
  }
  window_->set_property("list_count", count);
  // The open message keeps its row wherever the reload put it.
  int selected = -1;
  if (state_.open_key) selected = state_.row_of_key(*state_.open_key).value_or(-1);
  window_->set_property("selected_message_index", selected);
  sync_selection();
}

void ListController::update_rows(const std::vector<int>& indices) {
  state_.self_word = window_->globals().mail_list().get_me_label().toStdString();
  const std::uint8_t lang = language();
  const std::int64_t now = now_seconds();
  for (int i : indices) {
    if (i >= 0 && i < model_->count()) model_->set_row(i, state_.row_record(i, lang, now));
  }
}

void ListController::update_all_rows() {
  std::vector<int> all(static_cast<std::size_t>(model_->count()));
  for (int i = 0; i < model_->count(); ++i) all[static_cast<std::size_t>(i)] = i;
  update_rows(all);
}

void ListController::sync_selection() {
  const auto s = state_.selection_summary();
  auto& g = window_->globals().mail_list();
  g.set_selection_count(s.checked);
  g.set_selection_total(s.visible);
  g.set_selection_flag_a(s.all_read);
  g.set_selection_flag_b(s.any_message_id);
  g.set_selection_flag_c(s.all_muted);
}

namespace {

MessageOpenHook& message_open_hook() {
  static MessageOpenHook hook;
  return hook;
}

}  // namespace

void set_message_open_hook(MessageOpenHook hook) { message_open_hook() = std::move(hook); }

void ListController::row_clicked(int index, bool toggle, bool extend) {
  if (!toggle && !extend && state_.checked.empty()) {
    if (!state_.select_row_at(index)) return;
    window_->set_property("selected_message_index", index);
    if (const auto& hook = message_open_hook(); hook && static_cast<std::size_t>(index) < state_.visible().size()) {
      const auto lead = state_.visible()[static_cast<std::size_t>(index)].lead;
      if (lead < state_.entries().size()) hook(state_.entries()[lead]);
    }
    if (state_.unified && state_.account_id) publish_account(*state_.account_id);
    return;
  }
  if (index < 0) return;
  update_rows(state_.toggle_or_extend_checked(index, extend));
  sync_selection();
}

void ListController::check_all_rows() {
  state_.check_all_visible();
  update_all_rows();
  sync_selection();
}

void ListController::leave_selection() {
  if (state_.clear_checked()) {
    update_all_rows();
  }
  sync_selection();
}

}  // namespace kelv::app::list
