// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "core/storage/cache/folder_pages.h"
#include "core/startup/first_paint_gate.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/list/list_loader.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include <QQuickWindow>

#include "app/helpers/list_filters.h"
#include "app/helpers/trim.h"
#include "app/list/list_rows.h"
#include "app/list/list_selection.h"
#include "app/list/live_following.h"
#include "app/shell/main_window.h"
#include "app/shell/notices.h"
#include "app/texts/status_texts.h"
#include "app/sidebar/sidebar_handlers.h"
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

}  // namespace

void ListLoader::load_finished() {
  s_.set_loading(false);
  const bool inbox_changed = std::exchange(s_.inbox_reload_again, false);
  if (s_.reload_again) {
    s_.reload_again = false;
    // After the handler that ended the load has placed its rows.
    post_to(s_.handle(this), [](ListLoader& c) { c.live_.live_reload(); });
    return;
  }
  // An inbox change reported during the load: the load that just ended may
  // already show all of it.
  if (inbox_changed) post_to(s_.handle(this), [](ListLoader& c) { c.live_.reload_for_inbox_change(); });
}

void ListLoader::request_list_reload() { request_list_reload(ReloadPoints{}); }

bool ListLoader::reflects_server(const std::string& account_id) const {
  // A change report this long after the load may stand for something the
  // sightings cannot tell (flags changed elsewhere meanwhile): the server
  // is asked again.
  constexpr auto kFresh = std::chrono::seconds(30);
  const auto& load = s_.last_server_load;
  if (!load || s_.state.unified || s_.state.account_id != account_id || s_.state.folder != load->folder ||
      load->account_id != account_id)
    return false;
  if (std::chrono::steady_clock::now() - load->at > kFresh) return false;
  const auto now = core::sync::folder_sighting(account_id, load->folder);
  return now && now->uid_next && *now == load->seen;
}

void ListLoader::request_list_reload(ReloadPoints since, bool cache_only) {
  if (!s_.state.search_query.empty()) {
    search_again();
    return;
  }
  // One account's view reads its folder, as it is shown now; nothing
  // before one is shown.
  std::string shown_account, shown_folder;
  if (!s_.state.unified) {
    if (!s_.state.account_id || !s_.state.folder) return;
    shown_account = *s_.state.account_id;
    shown_folder = *s_.state.folder;
  }
  const std::uint64_t gen = ++s_.state.generation;
  s_.state.extra_pages = 0;
  s_.merge_generation = 0;
  s_.set_loading(true);
  s_.window->globals().mail_list().set_list_counter_a(0);
  s_.window->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  selection_.refresh_pending();
  const auto weak = s_.handle(this);
  if (s_.state.unified) {
    s_.window->globals().mail_list().set_no_folder_of_kind(false);
    shim::spawn_detached([weak, gen, kind = s_.state.combined_kind, wanted = s_.state.view_accounts,
                          since = std::move(since)]() -> boost::asio::awaitable<void> {
      post_to(weak, [prefs = list_preferences()](ListLoader& c) mutable { c.apply_preferences(std::move(prefs)); });
      std::vector<std::string> accounts = wanted;
      if (accounts.empty()) {
        auto ids = stored_account_ids();
        if (!ids) {
          post_to(weak, [gen, e = ids.error()](ListLoader& c) { c.receive_error(gen, e); });
          co_return;
        }
        accounts = std::move(*ids);
      }
      // Each account's folder of the kind, from its stored folder list, or
      // from its server's when none is stored yet. An account whose folders
      // cannot be had is left out of the view and says nothing about the
      // kind.
      std::vector<std::pair<std::string, std::string>> sources;
      std::vector<std::pair<std::string, std::vector<core::records::Folder>>> listed_now;
      // Every account's folder list as the load found it: the cached page
      // carries these, the refreshed one its servers' lists.
      AccountFolderLists found;
      std::set<std::string, std::less<>> from_server;
      std::size_t listed = 0;
      for (const auto& id : accounts) {
        auto stored = co_await account_folders(id);
        std::vector<core::records::Folder> folders;
        if (!stored) log::get("list")->warn("dossiers de {} : {}", id, stored.error().text());
        else if (*stored) folders = std::move(**stored);
        if (folders.empty()) {
          auto server = co_await server_folder_list(id);
          if (!server) log::get("list")->warn("dossiers de {} : {}", id, server.error().text());
          if (server && !server->empty()) {
            folders = *server;
            listed_now.emplace_back(id, std::move(*server));
            from_server.insert(id);
          }
        }
        if (folders.empty()) continue;
        ++listed;
        if (auto f = find_folder_of_kind(folders, kind)) sources.emplace_back(id, *f);
        found.emplace_back(id, std::move(folders));
      }
      post_to(weak, [gen, sources, listed_now = std::move(listed_now)](ListLoader& c) mutable {
        // The sidebar learns the folders its store did not hold yet.
        for (auto& [id, folders] : listed_now) sidebar::apply_folder_list(*c.s_.window, id, std::move(folders));
        // A restart waiting for this view's folders takes them even when a
        // search has since taken the list.
        if (gen == c.s_.state.generation || c.live_.waits_for_load(gen)) c.s_.combined_sources = sources;
        c.live_.resume_live(gen);
      });
      const bool no_folder = combined_kind_missing(listed, sources.size());
      if (!since.empty()) {
        // A live reload: every shown folder with listed rows is read by
        // arrival as one folder alone is, the others from their first
        // page; each then replaces its own listed rows.
        struct Reread {
          std::string account, folder;
          ReloadedRows rows;
        };
        std::vector<Reread> rereads;
        std::optional<core::CoreError> failure;
        std::size_t total = 0;
        for (const auto& [id, folder] : sources) {
          ReloadedRows rows;
          if (auto point = since.find({id, folder}); point != since.end()) {
            auto got = co_await server_rows_since(id, folder, point->second);
            if (!got) {
              // Its listed rows stay as they are.
              log::get("list")->warn("boîte unifiée : {} : {}", id, got.error().text());
              if (!failure) failure = got.error();
              continue;
            }
            rows = std::move(*got);
          } else {
            auto page = co_await server_folder_page(id, folder, 0);
            if (!page) {
              log::get("list")->warn("boîte unifiée : {} : {}", id, page.error().text());
              if (!failure) failure = page.error();
              page = co_await cached_folder_page(id, folder, 0);
              if (!page) continue;
            }
            // Nothing of the folder is listed: its page covers it all.
            rows = ReloadedRows{std::move(*page), true};
          }
          total += rows.items.size();
          rereads.push_back(Reread{id, folder, std::move(rows)});
        }
        log::get("list")->info("boîte unifiée ({}) relue : {} comptes, {} mails", kind, listed, total);
        post_to(weak, [gen, rereads = std::move(rereads), failure, no_folder,
                       found = std::move(found)](ListLoader& c) mutable {
          c.store_folders_of_accounts(std::move(found));
          if (gen != c.s_.state.generation) return;
          std::vector<ListEntry> merged(c.s_.state.entries().begin(), c.s_.state.entries().end());
          for (auto& r : rereads)
            merged = merge_reread(merged, r.account, r.folder, entries_of(r.account, std::move(r.rows.items)),
                                  r.rows.covers_listed, c.s_.view_account_order());
          c.receive_combined(gen, std::move(merged), true, c.s_.state.more_available, no_folder, true);
          if (failure) c.receive_error(gen, *failure);
        });
        co_return;
      }
      // Each source's cached page is read once: it shows first, and stays
      // for a source whose server cannot be reached.
      std::vector<std::optional<std::vector<ListEntry>>> cached(sources.size());
      for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& [id, folder] = sources[i];
        if (auto page = co_await cached_folder_page(id, folder, 0)) cached[i] = entries_of(id, std::move(*page));
      }
      std::vector<std::vector<ListEntry>> shown;
      for (const auto& page : cached) {
        if (page) shown.push_back(*page);
      }
      auto first = merge_account_pages(std::move(shown), accounts);
      if (!first.empty()) {
        post_to(weak, [gen, rows = std::move(first), found](ListLoader& c) mutable {
          c.store_folders_of_accounts(std::move(found));
          c.receive_combined(gen, std::move(rows), false, false, std::nullopt);
        });
      }
      std::vector<std::vector<ListEntry>> fresh;
      bool more = false;
      std::optional<core::CoreError> failure;
      std::size_t total = 0;
      // Every account's server is asked at the same time, for its page and
      // for its folder list: the view waits for the slowest one, not for
      // their sum. A list the load just had from the server is not asked
      // again.
      std::vector<std::function<boost::asio::awaitable<core::Result<std::vector<core::records::Folder>>>()>> listings;
      std::vector<std::string> listing_ids;
      for (const auto& [id, folders] : found) {
        if (from_server.contains(id)) continue;
        listing_ids.push_back(id);
        listings.push_back([id]() { return server_folder_list(id); });
      }
      auto listing_task = shim::spawn([listings = std::move(listings)]() mutable {
        return gather_in_order(std::move(listings));
      });
      auto pages = co_await server_folder_pages(sources, 0);
      AccountFolderLists refreshed_lists;
      {
        auto lists = co_await listing_task.join();
        std::map<std::string, std::vector<core::records::Folder>, std::less<>> by_id;
        if (lists) {
          for (std::size_t i = 0; i < lists->size() && i < listing_ids.size(); ++i) {
            auto& got = (*lists)[i];
            if (!got) continue;
            if (!*got) {
              log::get("list")->warn("dossiers de {} : {}", listing_ids[i], got->error().text());
              continue;
            }
            if (!(*got)->empty()) by_id.emplace(listing_ids[i], std::move(**got));
          }
        }
        // An account whose server did not list its folders carries the
        // list the load found for it.
        for (auto& [id, folders] : found) {
          auto it = by_id.find(id);
          refreshed_lists.emplace_back(id, it != by_id.end() ? std::move(it->second) : folders);
        }
      }
      for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& id = sources[i].first;
        auto& page = pages[i];
        if (!page) {
          log::get("list")->warn("boîte unifiée : {} : {}", id, page.error().text());
          if (!failure) failure = page.error();
          // The cached page stays in the list rather than vanishing.
          if (!cached[i]) continue;
          total += cached[i]->size();
          fresh.push_back(std::move(*cached[i]));
          continue;
        }
        more = more || page->size() >= core::storage::kFolderPageSize;
        total += page->size();
        fresh.push_back(entries_of(id, std::move(*page)));
      }
      log::get("list")->info("boîte unifiée ({}) : {} comptes, {} mails", kind, listed, total);
      auto merged = merge_account_pages(std::move(fresh), accounts);
      post_to(weak, [gen, rows = std::move(merged), failure, more, no_folder,
                     lists = std::move(refreshed_lists)](ListLoader& c) mutable {
        c.store_folders_of_accounts(std::move(lists));
        c.receive_combined(gen, std::move(rows), true, more, no_folder);
        if (failure) c.receive_error(gen, *failure);
      });
    });
    return;
  }
  // A load from the server says anew what the server showed; one from the
  // cache leaves what the last one saw, which still holds.
  if (!cache_only) s_.last_server_load.reset();
  if (auto point = since.find({shown_account, shown_folder}); point != since.end()) {
    shim::spawn_detached([weak, gen, account = shown_account, folder = shown_folder, since = point->second,
                          cache_only]() -> boost::asio::awaitable<void> {
      post_to(weak, [prefs = list_preferences()](ListLoader& c) mutable { c.apply_preferences(std::move(prefs)); });
      // Each read named on its own: g++ 12 mishandles a co_await inside
      // a conditional expression.
      core::Result<ReloadedRows> rows = std::unexpected(core::CoreError::message(""));
      if (cache_only) rows = co_await cached_rows_since(account, folder, since);
      else rows = co_await server_rows_since(account, folder, since);
      if (!rows) {
        log::get("list")->warn("fetch_emails : {}", rows.error().text());
        post_to(weak, [gen, e = rows.error()](ListLoader& c) { c.receive_error(gen, e); });
        co_return;
      }
      log::get("list")->info("liste relue{} : {} mails", cache_only ? " (cache)" : "", rows->items.size());
      std::optional<core::sync::FolderSighting> seen;
      if (!cache_only) seen = core::sync::folder_sighting(account, folder);
      post_to(weak, [gen, account, folder, seen, rows = std::move(*rows)](ListLoader& c) mutable {
        if (gen != c.s_.state.generation) return;
        if (seen) c.note_server_load(account, folder, *seen);
        auto merged = merge_reread(c.s_.state.entries(), account, folder, entries_of(account, std::move(rows.items)),
                                   rows.covers_listed);
        c.receive_rows(gen, std::move(merged), true, true);
      });
    });
    return;
  }
  shim::spawn_detached([weak, gen, account = shown_account, folder = shown_folder,
                        cache_only]() -> boost::asio::awaitable<void> {
    post_to(weak, [prefs = list_preferences()](ListLoader& c) mutable { c.apply_preferences(std::move(prefs)); });
    auto cached = co_await cached_folder_page(account, folder, 0);
    if (cache_only) {
      // Nothing listed yet: the cached first page is the whole answer.
      if (!cached) {
        post_to(weak, [gen, e = cached.error()](ListLoader& c) { c.receive_error(gen, e); });
        co_return;
      }
      post_to(weak, [gen, rows = entries_of(account, std::move(*cached))](ListLoader& c) mutable {
        c.receive_rows(gen, std::move(rows), true);
      });
      co_return;
    }
    if (!cached) {
      log::get("list")->warn("cache de la liste : {}", cached.error().text());
    } else if (!cached->empty()) {
      post_to(weak, [gen, rows = entries_of(account, std::move(*cached))](ListLoader& c) mutable {
        c.receive_rows(gen, std::move(rows), false);
      });
    }
    auto fresh = co_await server_folder_page(account, folder, 0);
    if (!fresh) {
      log::get("list")->warn("fetch_emails : {}", fresh.error().text());
      post_to(weak, [gen, e = fresh.error()](ListLoader& c) { c.receive_error(gen, e); });
      co_return;
    }
    log::get("list")->info("liste reçue : {} mails", fresh->size());
    const auto seen = core::sync::folder_sighting(account, folder);
    post_to(weak, [gen, account, folder, seen, rows = entries_of(account, std::move(*fresh))](ListLoader& c) mutable {
      if (gen == c.s_.state.generation && seen) c.note_server_load(account, folder, *seen);
      c.receive_rows(gen, std::move(rows), true);
    });
  });
}

void ListLoader::note_server_load(const std::string& account_id, const std::string& folder,
                                  const core::sync::FolderSighting& seen) {
  s_.last_server_load = ListShared::ServerLoad{account_id, folder, seen, std::chrono::steady_clock::now()};
}

void ListLoader::submit_search(const std::string& text) {
  const std::string query(helpers::trim_whitespace(text));
  if (query.empty()) {
    // Enter on an empty field reads the view again, also when no search
    // was shown (leaving a search reloads it already).
    const bool searching = !s_.state.search_query.empty();
    leave_search();
    if (!searching) request_list_reload();
    return;
  }
  // The results are other rows than those the open message was opened
  // from: it closes, with what the reader showed over it.
  selection_.message_list_reset();
  run_search(query);
}

void ListLoader::search_again() {
  if (!s_.state.search_query.empty()) run_search(s_.state.search_query, true);
}

void ListLoader::run_search(const std::string& query, bool again) {
  s_.state.search_query = query;
  s_.window->set_property("search_query", QString::fromStdString(query));
  const std::uint64_t gen = ++s_.state.generation;
  s_.window->set_property("search_active", true);
  s_.window->set_property("has_more_messages", false);
  s_.window->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  s_.window->globals().mail_list().set_list_counter_a(0);
  s_.set_loading(true);
  // The rows of the view searched go at once: the list says that it
  // searches until the results come, rather than showing the folder's
  // rows under the search's title. The same search run again keeps its
  // results until the new ones take their place, row by row.
  if (!again) {
    s_.state.search_counts.clear();
    s_.state.replace_entries({}, s_.now_seconds());
    rows_.refresh_message_list();
  }
  std::optional<std::string> account;
  if (!s_.state.unified) account = s_.state.account_id;
  const auto weak = s_.handle(this);
  shim::spawn_detached([weak, gen, query, account]() -> boost::asio::awaitable<void> {
    auto found = search_messages(query, account);
    post_to(weak, [gen, found = std::move(found)](ListLoader& c) mutable { c.receive_search(gen, std::move(found)); });
    co_return;
  });
}

void ListLoader::leave_search() {
  const bool was = !s_.state.search_query.empty();
  s_.state.search_query.clear();
  s_.state.search_counts.clear();
  s_.window->set_property("search_active", false);
  s_.window->set_property("search_query", QString());
  s_.window->set_property("search_text", QString());
  if (!was) return;
  // The message opened from the results goes with them.
  selection_.message_list_reset();
  request_list_reload();
}

void ListLoader::receive_search(std::uint64_t generation, core::Result<Findings> findings) {
  if (generation != s_.state.generation) return;
  s_.set_loading(false);
  if (!findings) {
    s_.window->set_property("list_notice",
                          QVariant::fromValue(shell::notice_from_error(14, findings.error())));
    return;
  }
  log::get("list")->info("recherche : {} résultats", findings->hits.size());
  s_.state.search_counts.clear();
  std::vector<ListEntry> rows;
  for (auto& g : group_search_hits(findings->hits)) {
    const ListEntry& e = g.first.entry;
    s_.state.search_counts[helpers::message_row_key(e.account_id, e.item.folder, e.item.uid)] = {g.first.match_kind, g.count};
    rows.push_back(std::move(g.first.entry));
  }
  s_.state.folder_roles = std::move(findings->folder_roles);
  s_.state.folder_display_names = std::move(findings->folder_display_names);
  s_.state.replace_entries(std::move(rows), s_.now_seconds());
  rows_.refresh_message_list();
}

void ListLoader::apply_preferences(ListPrefs prefs) {
  s_.state.muted_ids = std::move(prefs.muted_ids);
  s_.state.muted_since = std::move(prefs.muted_since);
  s_.state.own_addresses = std::move(prefs.own_addresses);
  auto& list = s_.window->globals().mail_list();
  list.set_smart_categories_shown(prefs.inbox_categories);
  // Without the categories the list shows the whole inbox again.
  if (!prefs.inbox_categories) list.set_selected_category(QString());
  if (prefs.labels != s_.state.labels) {
    s_.state.labels = std::move(prefs.labels);
    std::vector<ui::RowLabel> rows;
    for (const auto& l : s_.state.labels) {
      rows.push_back(ui::RowLabel{QString::fromStdString(l.name), label_color(l.color)});
    }
    auto& g = s_.window->globals().mail_list();
    auto* old = g.get_labels();
    g.set_labels(new ui::RowModel<ui::RowLabel>(std::move(rows), s_.window->window()));
    if (old) old->deleteLater();
  }
}

void ListLoader::receive_rows(std::uint64_t generation, std::vector<ListEntry> rows, bool from_server,
                                  bool merged) {
  if (generation != s_.state.generation) return;
  bool more = rows.size() >= core::storage::kFolderPageSize;
  if (generation == s_.merge_generation) {
    // The loaded pages stay: the cached first page would take them away,
    // the server's replaces only what it covers.
    if (!from_server) return;
    more = s_.state.more_available;
    if (!merged) rows = merge_first_page(s_.state.entries(), std::move(rows));
  }
  s_.state.more_available = more;
  s_.state.replace_entries(std::move(rows), s_.now_seconds());
  rows_.refresh_message_list();
  s_.window->set_property("has_more_messages", more);
  if (from_server) clear_refresh_notice();
  if (from_server) load_finished();
  if (s_.state.needs_next_page()) request_more_messages();
}

void ListLoader::receive_combined(std::uint64_t generation, std::vector<ListEntry> rows, bool final_page,
                                      bool more, std::optional<bool> no_folder, bool merged) {
  if (generation != s_.state.generation || !s_.state.unified || !s_.state.search_query.empty()) return;
  if (generation == s_.merge_generation) {
    if (!final_page) return;
    more = s_.state.more_available;
    if (!merged) rows = merge_first_page(s_.state.entries(), std::move(rows), s_.view_account_order());
  }
  if (no_folder) s_.window->globals().mail_list().set_no_folder_of_kind(*no_folder);
  s_.state.more_available = more;
  s_.state.replace_entries(std::move(rows), s_.now_seconds());
  rows_.refresh_message_list();
  s_.window->set_property("has_more_messages", more);
  sidebar::refresh_combined_folders(*s_.window);
  if (final_page) clear_refresh_notice();
  if (final_page) load_finished();
  if (final_page && s_.state.needs_next_page()) request_more_messages();
}

void ListLoader::store_folders_of_accounts(AccountFolderLists lists) {
  if (lists.empty()) return;
  sidebar::store_folders_of_accounts(*s_.window, std::move(lists));
}

void ListLoader::clear_refresh_notice() {
  // The server answered again: a refresh failure it left is over.
  const auto shown = s_.window->property_value("list_notice").value<ui::Notice>();
  if (shown.kind == static_cast<int>(texts::NoticeKind::RefreshFailed)) {
    s_.window->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  }
}

void ListLoader::receive_error(std::uint64_t generation, const core::CoreError& error) {
  // The combined view's accounts could not be read: a restart waiting for
  // its folders has nothing to follow.
  if (live_.waits_for_load(generation)) live_.stop_live_following("live-failed");
  if (generation != s_.state.generation) return;
  load_finished();
  s_.window->set_property("list_notice", QVariant::fromValue(shell::notice_from_error(12, error)));
  // A list that cannot load holds back nothing of the start-up; cached rows
  // already on their way to the screen open it once they are painted.
  if (!rows_.first_page_noted()) core::startup::first_paint_gate().open();
}

void ListLoader::request_more_messages(bool by_user) {
  if (!s_.state.search_query.empty()) return;
  // One account's view reads its folder, as it is shown now; nothing
  // before one is shown.
  std::vector<std::pair<std::string, std::string>> sources = s_.combined_sources;
  if (!s_.state.unified) {
    if (!s_.state.account_id || !s_.state.folder) return;
    sources = {{*s_.state.account_id, *s_.state.folder}};
  }
  if (s_.window->property_value("list_loading").toBool()) return;
  reveal_next_page_ = by_user;
  const std::uint64_t gen = s_.state.generation;
  const std::uint32_t page = s_.state.extra_pages + 1;
  s_.set_loading(true);
  const auto weak = s_.handle(this);
  const bool combined = s_.state.unified;
  shim::spawn_detached([weak, gen, page, sources, combined]() -> boost::asio::awaitable<void> {
    std::vector<ListEntry> rows;
    std::optional<core::CoreError> failure;
    bool any = false, more = false;
    // The accounts' next pages are asked for at the same time.
    auto pages = co_await server_folder_pages(sources, page);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const auto& account = sources[i].first;
      auto& got = pages[i];
      if (!got) {
        if (combined) log::get("list")->warn("boîte unifiée : {} : {}", account, got.error().text());
        else log::get("list")->warn("page suivante : {}", got.error().text());
        if (!failure) failure = got.error();
        continue;
      }
      any = true;
      more = more || got->size() >= core::storage::kFolderPageSize;
      for (auto& e : entries_of(account, std::move(*got))) rows.push_back(std::move(e));
    }
    core::Result<std::vector<ListEntry>> out = std::move(rows);
    if (!any) out = std::unexpected(failure.value_or(core::CoreError{}));
    post_to(weak, [gen, page, out = std::move(out), more, combined](ListLoader& c) mutable {
      if (combined && out && gen == c.s_.state.generation) {
        // Every account's next page joins the rows already listed, the
        // whole in date order.
        std::vector<ListEntry> current(c.s_.state.entries().begin(), c.s_.state.entries().end());
        c.s_.state.extra_pages = page;
        c.load_finished();
        const int before = c.s_.model->count();
        c.receive_combined(gen, merge_account_pages({std::move(current), std::move(*out)}, c.s_.view_account_order()), false,
                           more, std::nullopt);
        c.reveal_added_rows(before);
        return;
      }
      c.receive_more(gen, page, std::move(out));
    });
  });
}

void ListLoader::receive_more(std::uint64_t generation, std::uint32_t page,
                                  core::Result<std::vector<ListEntry>> rows) {
  if (generation != s_.state.generation) return;
  load_finished();
  if (!rows) {
    reveal_next_page_ = false;
    s_.window->set_property("list_notice", QVariant::fromValue(shell::notice_from_error(13, rows.error())));
    return;
  }
  s_.state.extra_pages = page;
  const int before = s_.model->count();
  const int added = static_cast<int>(rows->size());
  const bool more = rows->size() >= core::storage::kFolderPageSize;
  s_.state.more_available = more;
  // A page with mail newer than rows already listed (the server's order is
  // not the dates') is merged in, so that the list stays newest first.
  const auto& listed = s_.state.entries();
  const bool below = listed.empty() || std::none_of(rows->begin(), rows->end(), [&](const ListEntry& e) {
    return listed_before(e, listed.back());
  });
  if (below) {
    s_.state.append_entries(std::move(*rows), s_.now_seconds());
    rows_.refresh_appended();
  } else {
    std::vector<ListEntry> current(listed.begin(), listed.end());
    s_.state.replace_entries(merge_account_pages({std::move(current), std::move(*rows)}), s_.now_seconds());
    rows_.refresh_message_list();
  }
  s_.window->set_property("has_more_messages", more);
  // How many messages the last page brought; a new load or search starts
  // again from 0.
  s_.window->globals().mail_list().set_list_counter_a(added);
  reveal_added_rows(before);
  if (s_.state.needs_next_page()) request_more_messages();
}

// The footer that asked for the page lies below the list, whose new rows
// would otherwise arrive out of sight: the list scrolls to put the first
// of them at its top. Pages the list fetched by itself move nothing.
void ListLoader::reveal_added_rows(int before) {
  const bool asked = reveal_next_page_;
  reveal_next_page_ = false;
  if (!asked || s_.model->count() <= before) return;
  if (QQuickWindow* w = s_.window->window())
    QMetaObject::invokeMethod(w, "reveal_loaded_page", Q_ARG(QVariant, QVariant(before)));
}

}  // namespace kelv::app::list
