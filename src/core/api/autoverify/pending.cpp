/*
 * Tracks verification requests in two places: a list saved in the settings and an in-memory
 * registry of running tasks. Registering a request replaces the address's former task, saves the
 * request and then calls the start callback with a task number. That number is what the task must
 * later give to release its entry. Both places are keyed by the lower-cased address, each under
 * its own mutex.
 */
#include "core/api/autoverify/pending.h"

#include "core/log_targets.h"
#include "core/api/autoverify/recognise.h"
#include "base/text/header_text.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"

namespace kelv::core::api::autoverify {

namespace {

constexpr std::string_view kSetting = "autoverify_pending";

// Every read-modify-write of the list runs under this lock; it is never
// taken together with the registry's.
std::mutex g_list_mutex;

// The tried codes are shared by pointer, so a replacement task goes on with the same set as the
// one it replaces.
struct RegistryEntry {
  std::uint64_t task_number = 0;
  shim::CancelToken token;
  std::shared_ptr<TriedCodes> tried;
};

// One running verification task per lower-cased address, with the counter
// that numbers the tasks; created on first use.
struct AutoverifyRegistry {
  std::mutex mutex;
  std::map<std::string, RegistryEntry> entries;
  std::uint64_t next_task = 0;
};

AutoverifyRegistry& autoverify_registry() {
  static AutoverifyRegistry registry;
  return registry;
}

// A failed write is only logged; callers are not told, and a request being registered still
// starts.
void save(storage::CacheDb& db, const std::map<std::string, Pending>& map) {
  const std::string text = records::write_json(map);
  if (auto w = storage::kv_setting_set(db, kSetting, text); !w) {
    ::kelv::log::get(log_targets::kAutoverify)
        ->warn("vérification auto : demandes en cours non enregistrées ({})", w.error().text());
  }
}

// The lock covers load, change and save together, so two updates cannot overwrite each other's
// result. The mutex is not recursive: `change` must not call update_pending_tried or
// remove_pending, or it would deadlock.
template <class F>
void change_list(storage::CacheDb& db, F change) {
  std::lock_guard lock(g_list_mutex);
  auto map = load_autoverify_pending(db);
  change(map);
  save(db, map);
}

}  // namespace

// Takes no lock itself, which is what lets change_list call it while holding the list mutex. A
// read error, a missing setting and unreadable text all give an empty map.
std::map<std::string, Pending> load_autoverify_pending(storage::CacheDb& db) {
  auto v = storage::kv_setting_get(db, kSetting);
  if (!v) return {};
  const auto& stored = *v;
  if (!stored) return {};
  auto map = records::read_json<std::map<std::string, Pending>>(*stored);
  if (!map) return {};
  return std::move(*map);
}

void update_pending_tried(storage::CacheDb& db, const std::string& key, const std::vector<std::string>& codes) {
  change_list(db, [&](auto& map) {
    // A request removed in the meantime is not brought back by a late update.
    if (auto it = map.find(key); it != map.end()) it->second.tried = codes;
  });
}

void remove_pending(storage::CacheDb& db, const std::string& key) {
  change_list(db, [&](auto& map) { map.erase(key); });
}

// Returns the first IMAP account with this address that does not use Google OAuth; a failed
// account read looks the same as no match.
std::optional<records::Account> find_autoverify_account(storage::CacheDb& db, std::string_view address) {
  auto accounts = storage::account_list(db);
  if (!accounts) return std::nullopt;
  const std::string wanted = base::text::ascii_lower(address);
  for (auto& a : *accounts) {
    const bool google_oauth = a.authMethod == records::AuthMethod::Oauth && a.provider == "google";
    if (base::text::ascii_lower(a.email) == wanted && a.protocol == records::IncomingProtocol::Imap && !google_oauth) {
      return std::move(a);
    }
  }
  return std::nullopt;
}

bool register_autoverify_request(storage::CacheDb& db, const std::string& base_url, const std::string& address,
                                 const std::string& sender_text, std::int64_t requested_at,
                                 const std::optional<std::string>& nonce, const StartAutoverify& start) {
  if (sender_text.find('@') == std::string::npos) return false;
  const std::string key = base::text::ascii_lower(address);
  const std::string sender = mailbox_address_of(sender_text);
  auto account = find_autoverify_account(db, key);
  if (!account) {
    // With no eligible account left, an earlier saved request for this address is dropped too.
    remove_pending(db, key);
    return false;
  }
  shim::CancelToken token;
  std::uint64_t task_number = 0;
  std::shared_ptr<TriedCodes> tried;
  {
    auto& registry = autoverify_registry();
    // Numbering, firing the old token and replacing the entry happen under one lock, so two
    // registrations for the same address cannot both take over the same predecessor.
    std::lock_guard lock(registry.mutex);
    task_number = ++registry.next_task;
    if (auto it = registry.entries.find(key); it != registry.entries.end()) {
      it->second.token.fire();
      tried = it->second.tried;
      registry.entries.erase(it);
    } else {
      tried = std::make_shared<TriedCodes>();
    }
    registry.entries[key] = RegistryEntry{task_number, token, tried};
  }
  Pending request{key, sender, base_url, requested_at, nonce, {}};
  {
    // The set may be shared with the replaced task, so it is copied under its own mutex, after the
    // registry's has been released.
    std::lock_guard lock(tried->mutex);
    request.tried.assign(tried->codes.begin(), tried->codes.end());
  }
  change_list(db, [&](auto& map) { map[key] = request; });
  // Runs after both the registry entry and the saved request exist and with no lock held, so the
  // callback may itself call release_autoverify_entry.
  if (start) start(std::move(*account), AutoverifyJob{std::move(request), tried}, token, task_number, key);
  return true;
}

bool release_autoverify_entry(const std::string& key, std::uint64_t task_number) {
  auto& registry = autoverify_registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.entries.find(key);
  // A replaced task may finish late: if task 1 was replaced by task 2, releasing with 1 returns
  // false and leaves the entry, and releasing with 2 removes it.
  if (it == registry.entries.end() || it->second.task_number != task_number) return false;
  registry.entries.erase(it);
  return true;
}

}  // namespace kelv::core::api::autoverify
