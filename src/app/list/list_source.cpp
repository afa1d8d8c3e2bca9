#include "app/list/list_source.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "app/helpers/list_filters.h"
#include "app/list/conversations.h"
#include "core/search/hashed.h"
#include "core/records/codec.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/search/search_hybrid.h"
#include "shim/app_handle.h"
#include "shim/log.h"

namespace kelv::app::list {

namespace {

std::mutex options_mutex;
core::sync::RefreshOptions& options_slot() {
  static core::sync::RefreshOptions options;
  return options;
}

core::Result<core::state::DbCell::DbPtr> database() {
  return core::state::database_handle(core::state::app_state(shim::app_handle()));
}

// The page's rows carry no conversation: it comes from the conversation
// index. Rows stay as they are when the index cannot be read.
void add_conversations(core::storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                       std::vector<core::records::MailListItem>& rows) {
  std::vector<std::uint32_t> uids;
  uids.reserve(rows.size());
  for (const auto& r : rows) uids.push_back(r.uid);
  auto sizes = core::storage::thread_sizes(db, account_id, folder, uids);
  if (!sizes) {
    log::get("list")->warn("conversations de la liste : {}", sizes.error().text());
    return;
  }
  for (auto& r : rows) {
    if (auto it = sizes->find(r.uid); it != sizes->end()) {
      r.threadId = it->second.first;
      r.threadSize = static_cast<std::uint32_t>(std::max<std::int64_t>(0, it->second.second));
    }
  }
}

}  // namespace

void set_refresh_options(core::sync::RefreshOptions options) {
  std::lock_guard lock(options_mutex);
  options_slot() = std::move(options);
}

core::Result<std::vector<core::records::MailListItem>> cached_folder_page(const std::string& account_id,
                                                                        const std::string& folder,
                                                                        std::uint32_t page) {
  auto db = database();
  if (!db) return std::unexpected(db.error());
  auto rows = core::storage::folder_page(**db, account_id, folder, page);
  if (rows) add_conversations(**db, account_id, folder, *rows);
  return rows;
}

boost::asio::awaitable<core::Result<std::vector<core::records::MailListItem>>> server_folder_page(
    std::string account_id, std::string folder, std::uint32_t page) {
  core::sync::RefreshOptions options;
  {
    std::lock_guard lock(options_mutex);
    options = options_slot();
  }
  auto& app = core::state::app_state(shim::app_handle());
  auto fresh = co_await core::sync::refresh_folder(app, account_id, folder, page, std::move(options));
  if (!fresh) co_return fresh;
  // New messages join their conversations, then the page is read back from
  // the cache with the conversation of every row.
  auto db = database();
  if (!db) co_return fresh;
  if (auto assigned = core::storage::assign_conversations(**db, account_id); !assigned) {
    log::get("list")->warn("conversations : {}", assigned.error().text());
    co_return fresh;
  }
  auto cached = core::storage::folder_page(**db, account_id, folder, page);
  if (!cached || cached->size() < fresh->size()) {
    add_conversations(**db, account_id, folder, *fresh);
    co_return fresh;
  }
  add_conversations(**db, account_id, folder, *cached);
  co_return cached;
}

ListPrefs list_preferences() {
  ListPrefs out;
  auto db = database();
  if (!db) return out;
  if (auto accounts = core::storage::account_list(**db)) {
    for (const auto& a : *accounts) out.own_addresses.push_back(a.email);
  }
  auto prefs = core::storage::load_local_prefs(**db);
  if (!prefs || !*prefs) return out;
  const auto& p = **prefs;
  if (auto t = p.find("mutedThreads"); t != p.end() && t->is_array()) {
    for (const auto& id : *t) {
      if (!id.is_string()) continue;
      std::string n = normalise_message_id(id.get<std::string>());
      if (!n.empty()) out.muted_ids.insert(std::move(n));
    }
  }
  if (auto s = p.find("mutedSince"); s != p.end() && s->is_object()) {
    for (auto it = s->begin(); it != s->end(); ++it) {
      if (!it->is_number_integer()) continue;
      std::string n = normalise_message_id(it.key());
      if (!n.empty()) out.muted_since[n] = it->get<std::int64_t>();
    }
  }
  return out;
}

core::Result<std::vector<InboxSource>> account_inboxes() {
  auto db = database();
  if (!db) return std::unexpected(db.error());
  auto accounts = core::storage::account_list(**db);
  if (!accounts) return std::unexpected(accounts.error());
  std::vector<InboxSource> out;
  for (const auto& a : *accounts) {
    InboxSource s{a.id, "INBOX"};
    if (auto folders = core::storage::folders_cache_get(**db, a.id); folders && *folders) {
      for (const auto& f : **folders) {
        if (f.role == core::records::FolderRole::Inbox && f.selectable) {
          s.inbox = f.name;
          break;
        }
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

// "inbox", "sent", ... as the folder record names its roles.
std::string role_text(core::records::FolderRole role) { return std::string(core::records::enum_name(role)); }

}  // namespace

core::Result<Findings> search_messages(const std::string& query, const std::optional<std::string>& account_id) {
  auto db = database();
  if (!db) return std::unexpected(db.error());
  core::storage::SearchQuery q;
  q.query = query;
  q.account_id = account_id;
  q.limit = kSearchHitLimit;
  // The query is embedded like the stored vectors the indexer wrote.
  auto hits = core::storage::messages_search(**db, q, core::search::embed_text_hashed);
  if (!hits) return std::unexpected(hits.error());
  Findings out;
  std::map<std::string, std::optional<std::vector<core::records::Folder>>> folders;
  for (auto& h : *hits) {
    const int kind = h.matched_by == core::storage::MatchKind::Both  ? 2
                     : h.matched_by == core::storage::MatchKind::Vec ? 1
                                                                     : 0;
    auto [it, fresh] = folders.try_emplace(h.account_id);
    if (fresh) {
      if (auto f = core::storage::folders_cache_get(**db, h.account_id); f) it->second = std::move(*f);
    }
    if (it->second) {
      for (const auto& f : *it->second) {
        if (f.name != h.item.folder) continue;
        std::string key = h.account_id;
        key.push_back('\0');
        key.append(f.name);
        out.folder_roles[key] = role_text(f.role);
      }
    }
    out.hits.push_back(FoundHit{ListEntry{std::move(h.account_id), std::move(h.item)}, kind});
  }
  return out;
}

std::string folder_kind(const std::string& account_id, const std::string& folder) {
  auto db = database();
  if (db) {
    if (auto folders = core::storage::folders_cache_get(**db, account_id); folders && *folders) {
      for (const auto& f : **folders) {
        if (f.name != folder) continue;
        const std::string role = role_text(f.role);
        return role == "other" ? std::string() : role;
      }
    }
  }
  return folder == "INBOX" ? "inbox" : "";
}

bool folder_is_inbox(const std::string& account_id, const std::string& folder) {
  auto db = database();
  if (db) {
    if (auto folders = core::storage::folders_cache_get(**db, account_id); folders && *folders) {
      for (const auto& f : **folders) {
        if (f.name == folder) return f.role == core::records::FolderRole::Inbox;
      }
    }
  }
  return folder == "INBOX";
}

std::vector<ListEntry> merge_account_pages(std::vector<std::vector<ListEntry>> pages) {
  std::vector<ListEntry> all;
  for (auto& p : pages) {
    for (auto& e : p) all.push_back(std::move(e));
  }
  std::stable_sort(all.begin(), all.end(), [](const ListEntry& a, const ListEntry& b) {
    const auto ra = a.item.receivedAt.value_or(0), rb = b.item.receivedAt.value_or(0);
    if (ra != rb) return ra > rb;
    return a.item.uid > b.item.uid;
  });
  std::unordered_set<std::string> seen;
  helpers::dedup_by_row_key(all, seen, [](const ListEntry& e) {
    return helpers::message_row_key(e.account_id, e.item.folder, e.item.uid);
  });
  return all;
}

}  // namespace kelv::app::list
