// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/sync/offline_download.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/gmail_ids.h"
#include "core/mail/mime/drafts.h"
#include "core/state/app_state.h"
#include "core/state/offline_registry.h"
#include "core/state/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/settings.h"
#include "core/storage/cache/messages_batch.h"
#include "core/sync/body_store.h"
#include "core/sync/folder_refresh.h"
#include "shim/log.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;

constexpr auto kSelect = 30s;
constexpr auto kCommand = 120s;
constexpr auto kLogout = 5s;
// A batch of bodies is written once it has all arrived, or sooner when the
// server is slow, so that a long fetch keeps what it already got.
constexpr auto kBodyWriteWait = 2s;

struct Progress {
  const shim::AppHandle& handle;
  const std::string& account_id;
  std::string folder;
  std::size_t index = 0, count = 0;

  void emit(std::string_view phase, std::uint64_t done, std::uint64_t total) const {
    (void)handle.emit("mail:download", nlohmann::ordered_json{{"accountId", account_id},
                                                              {"phase", phase},
                                                              {"folder", folder},
                                                              {"folderIndex", index},
                                                              {"folderCount", count},
                                                              {"done", done},
                                                              {"total", total},
                                                              {"error", nullptr}});
  }
};

void emit_final(const shim::AppHandle& handle, const std::string& account_id, std::string_view phase,
                const std::optional<std::string>& error) {
  nlohmann::ordered_json j{{"accountId", account_id}, {"phase", phase}, {"folder", ""}, {"folderIndex", 0},
                           {"folderCount", 0},         {"done", 0},      {"total", 0}};
  j["error"] = error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr);
  (void)handle.emit("mail:download", j);
}

struct FolderSession {
  mail::imap::ImapTarget target;
  mail::imap::SessionCredential credential;
  std::string name;
  std::optional<ImapClient> client;
  mail::imap::MailboxInfo info;

  asio::awaitable<Result<void>> open() {
    client.reset();
    auto c = co_await mail::imap::connect_imap(target, credential);
    if (!c) co_return fail(std::move(c.error()));
    auto s = co_await c->select(name, kSelect);
    if (!s) co_return fail(mail::imap::imap_error_text(s.error(), state::ui_lang()));
    info = *s;
    client.emplace(std::move(*c));
    co_return Result<void>{};
  }
};

}  // namespace

asio::awaitable<Result<OfflineOutcome>> offline_download(storage::CacheDb& db, records::Account account,
                                                         mail::imap::ImapTarget target,
                                                         mail::imap::SessionCredential credential,
                                                         std::shared_ptr<std::atomic<bool>> cancel,
                                                         shim::AppHandle handle) {
  auto log = log::get("offline");
  auto listed = co_await mail::imap::list_imap_folders(target, credential);
  if (!listed) co_return fail(std::move(listed.error()));
  std::vector<records::Folder> folders;
  for (auto& f : *listed)
    if (!mail::mime::skip_offline_folder(f)) folders.push_back(std::move(f));
  OfflineOutcome outcome;
  Progress progress{handle, account.id, {}, 0, folders.size()};
  for (std::size_t fi = 0; fi < folders.size(); ++fi) {
    const auto& folder = folders[fi];
    progress.folder = folder.displayName;
    progress.index = fi;
    FolderSession fs{target, credential, folder.name, std::nullopt, {}};
    if (auto o = co_await fs.open(); !o) co_return fail(std::move(o.error()));
    auto searched = co_await fs.client->uid_search("ALL", kCommand);
    if (!searched) co_return fail(mail::imap::imap_error_text(searched.error(), state::ui_lang()));
    std::vector<std::uint32_t> server_uids = std::move(*searched);
    std::sort(server_uids.begin(), server_uids.end(), std::greater<>());
    server_uids.erase(std::unique(server_uids.begin(), server_uids.end()), server_uids.end());

    // Stale copies: only a listing proven complete compares the whole
    // folder; an empty or partial answer deletes nothing below its
    // smallest UID.
    const auto key = folder_uidvalidity_key(account.id, folder.name);
    std::uint32_t cached_validity = 0;
    if (auto stored = storage::kv_setting_get(db, key); stored && *stored) {
      try {
        cached_validity = static_cast<std::uint32_t>(std::stoul(**stored));
      } catch (...) {
        cached_validity = 0;
      }
    }
    const std::uint32_t validity = fs.info.uid_validity.value_or(0);
    storage::CompleteListing proof{cached_validity, validity, validity, fs.info.exists};
    auto stale = storage::cached_uids_missing(db, account.id, folder.name, server_uids, proof);
    if (!stale) co_return fail(std::move(stale.error()));
    for (auto uid : *stale)
      if (auto d = storage::messages_delete(db, account.id, folder.name, uid); !d) co_return fail(std::move(d.error()));
    if (validity != 0) (void)storage::kv_setting_set(db, key, std::to_string(validity));

    // Summaries not cached yet, newest first.
    auto cached = storage::cached_uids(db, account.id, folder.name);
    if (!cached) co_return fail(std::move(cached.error()));
    std::vector<std::uint32_t> missing;
    for (auto uid : server_uids)
      if (!cached->contains(uid)) missing.push_back(uid);
    progress.emit("previews", 0, missing.size());
    std::uint64_t done = 0;
    for (std::size_t at = 0; at < missing.size(); at += kPreviewChunk) {
      if (cancel->load()) {
        (void)co_await fs.client->logout(kLogout);
        outcome.completed = false;
        co_return outcome;
      }
      std::vector<std::uint32_t> chunk(missing.begin() + at, missing.begin() + std::min(missing.size(), at + kPreviewChunk));
      auto rows = co_await mail::imap::fetch_list_summaries(*fs.client, folder.name, chunk, true);
      if (!rows) {
        if (auto o = co_await fs.open(); !o) co_return fail(std::move(o.error()));
        rows = co_await mail::imap::fetch_list_summaries(*fs.client, folder.name, chunk, false);
        if (!rows) {
          log->warn("boîte complète : lot de {} aperçus ignoré dans {} ({})", chunk.size(), folder.displayName,
                    rows.error().text());
          ++outcome.skipped;
          if (auto o = co_await fs.open(); !o) co_return fail(std::move(o.error()));
          rows = std::vector<records::MailListItem>{};
        }
      }
      if (auto s = storage::envelopes_upsert_batch(db, account.id, folder.name, *rows); !s)
        co_return fail(std::move(s.error()));
      auto ids = co_await mail::imap::fetch_gmail_ids(*fs.client, chunk);
      if (ids) {
        std::vector<storage::GmailIds> store;
        for (const auto& g : *ids) store.push_back({g.uid, g.gmMsgId, g.gmThrId});
        if (auto s = storage::gmail_ids_store(db, account.id, folder.name, store); !s) co_return fail(std::move(s.error()));
      } else {
        log->warn("boîte complète : identifiants Gmail non relevés dans {} ({})", folder.displayName, ids.error().text());
        if (auto o = co_await fs.open(); !o) co_return fail(std::move(o.error()));
      }
      done += chunk.size();
      progress.emit("previews", done, missing.size());
    }

    // Bodies not cached yet, newest first, with their declared sizes.
    auto with_body = storage::cached_body_uids(db, account.id, folder.name);
    if (!with_body) co_return fail(std::move(with_body.error()));
    std::vector<std::uint32_t> bodies;
    for (auto uid : server_uids)
      if (!with_body->contains(uid)) bodies.push_back(uid);
    std::map<std::uint32_t, std::uint64_t> sizes;
    for (std::size_t at = 0; at < bodies.size(); at += kSizeQueryChunk) {
      std::vector<std::uint32_t> run(bodies.begin() + at, bodies.begin() + std::min(bodies.size(), at + kSizeQueryChunk));
      auto r = co_await fs.client->uid_fetch(run, "(UID RFC822.SIZE)", kCommand);
      if (!r) co_return fail(mail::imap::imap_error_text(r.error(), state::ui_lang()));
      auto items = mail::imap::collect_fetch_stream(std::move(*r));
      if (!items) co_return fail(std::move(items.error()));
      for (const auto& it : *items)
        if (it.uid && it.rfc822_size) sizes[*it.uid] = *it.rfc822_size;
    }
    // One session for the folder's bodies; a batch the server cannot
    // deliver is skipped and the next one starts on a fresh connection.
    progress.emit("bodies", 0, bodies.size());
    done = 0;
    for (const auto& batch : mail::mime::uid_batches(bodies, sizes, kBodyBatchCount, kBodyBatchBytes)) {
      if (cancel->load()) {
        if (fs.client) (void)co_await fs.client->logout(kLogout);
        outcome.completed = false;
        co_return outcome;
      }
      if (!fs.client)
        if (auto o = co_await fs.open(); !o) co_return fail(std::move(o.error()));
      auto stored = co_await store_bodies_on(*fs.client, db, account.id, folder.name, batch,
                                             storage::BatchLimits{kBodyBatchCount, kBodyWriteWait});
      if (!stored) co_return fail(std::move(stored.error()));
      if (stored->fetch_error) {
        log->warn("boîte complète : lot de {} corps ignoré dans {} ({})", batch.size(), folder.displayName,
                  stored->fetch_error->text());
        ++outcome.skipped;
        fs.client.reset();
      }
      done += batch.size();
      progress.emit("bodies", done, bodies.size());
    }
    if (fs.client) (void)co_await fs.client->logout(kLogout);
  }
  co_return outcome;
}

namespace {

asio::awaitable<void> offline_job(shim::AppHandle handle, std::string account_id,
                                  std::shared_ptr<std::atomic<bool>> cancel, OfflineOptions options) {
  Result<OfflineOutcome> outcome = fail(CoreError::message(""));
  auto* app = handle.state_lookup<state::AppState>();
  if (!app) {
    outcome = fail(CoreError::message("état de l'application absent"));
  } else if (auto db = state::database_handle(*app); !db) {
    outcome = fail(std::move(db.error()));
  } else if (auto account = storage::account_get(**db, account_id); !account) {
    outcome = fail(std::move(account.error()));
  } else if (account->protocol == records::IncomingProtocol::Pop3) {
    outcome = OfflineOutcome{};
  } else {
    Result<mail::imap::SessionCredential> credential = fail(CoreError::message(""));
    if (options.credentials) credential = co_await options.credentials(*account);
    else credential = co_await mail::imap::session_credentials(*account);
    if (!credential) {
      outcome = fail(std::move(credential.error()));
    } else {
      const auto target = options.target ? *options.target : mail::imap::imap_target_of(*account);
      outcome = co_await offline_download(**db, *account, target, *credential, cancel, handle);
    }
  }
  if (outcome && outcome->skipped > 0)
    log::get("offline")->warn("boîte complète : {} lot(s) ignoré(s), relancer pour réessayer", outcome->skipped);
  state::unregister_offline_download(account_id);
  if (!outcome) emit_final(handle, account_id, "error", outcome.error().text());
  else emit_final(handle, account_id, outcome->completed ? "done" : "cancelled", std::nullopt);
}

}  // namespace

shim::JoinHandle<void> start_offline_download(shim::AppHandle handle, std::string account_id, OfflineOptions options) {
  auto flag = state::register_offline_download(account_id);
  if (!flag) return {};
  return shim::spawn([handle, account_id, flag, options]() { return offline_job(handle, account_id, flag, options); });
}

}  // namespace kelv::core::sync
