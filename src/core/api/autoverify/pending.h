// The automatic verifications in progress: the requests kept in the setting
// "autoverify_pending" (one per lower-cased address), the process-wide
// registry of the tasks that serve them, and the registration that replaces
// a previous request and task for the same address while carrying over the
// codes the directory already refused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/records/account.h"
#include "core/records/sync.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"

namespace kelv::core::api::autoverify {

using records::autoverify::Pending;

// Codes refused for an address, shared by its task, its scans and later
// registrations for the same address.
struct TriedCodes {
  std::mutex mutex;
  std::set<std::string> codes;
};

// What a verification task is given.
struct AutoverifyJob {
  Pending request;
  std::shared_ptr<TriedCodes> tried;
};

std::map<std::string, Pending> load_autoverify_pending(storage::CacheDb& db);
void update_pending_tried(storage::CacheDb& db, const std::string& key, const std::vector<std::string>& codes);
void remove_pending(storage::CacheDb& db, const std::string& key);

// The first account (oldest first) of that address received over IMAP and
// not a Google account signed in with OAuth.
std::optional<records::Account> find_autoverify_account(storage::CacheDb& db, std::string_view address);

// Starts the task that serves a registration.
using StartAutoverify = std::function<void(records::Account account, AutoverifyJob job, shim::CancelToken token,
                                           std::uint64_t task_number, std::string key)>;
// True when a verification task was started.
bool register_autoverify_request(storage::CacheDb& db, const std::string& base_url, const std::string& address,
                                 const std::string& sender, std::int64_t requested_at,
                                 const std::optional<std::string>& nonce, const StartAutoverify& start);
// True while `task_number` still serves `key`; the registry entry is then
// removed (a task calls it when it ends).
bool release_autoverify_entry(const std::string& key, std::uint64_t task_number);

}  // namespace kelv::core::api::autoverify
