/*
 * Gathers in one list what this device offers for exchange: each account preceded by its
 * signatures, then preferences, examples and sender decisions. Two storage steps that write,
 * marking sender origins and pruning examples, run before the items are listed, so the call is not
 * a pure read. The ids of accounts signed in through Google are collected first, because the
 * pruning and both example listings take them. A storage error ends the call with no partial list.
 */
#include "core/api/directory/sync_items.h"

#include "core/records/codec.h"
#include "core/records/sync.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/features/signatures.h"
#include "core/storage/features/model_examples.h"

namespace kelv::core::api::directory {

namespace {

// Both conditions count: a google account with another sign-in method is treated like the others.
bool signs_in_with_google(const records::Account& a) {
  return a.provider == "google" && a.authMethod == records::AuthMethod::Oauth;
}

// Text that is not JSON is kept as a JSON string: abc becomes "abc", while {"a":1} becomes an
// object.
nlohmann::json stored_json(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json(text) : parsed;
}

}  // namespace

Result<std::vector<SyncItem>> collect_sync_items(storage::CacheDb& db) {
  if (auto marked = storage::ensure_sender_origins_marked(db); !marked) return fail(std::move(marked.error()));
  auto accounts = storage::account_list(db);
  if (!accounts) return fail(std::move(accounts.error()));
  std::vector<std::string> google;
  for (const auto& a : *accounts) {
    if (signs_in_with_google(a)) google.push_back(a.id);
  }
  // The pruning a synchronisation makes before it lists the examples.
  if (auto pruned = storage::examples_prune_outside(db, kSyncedExamplesKept, google); !pruned)
    return fail(std::move(pruned.error()));

  std::vector<SyncItem> out;
  for (const auto& a : *accounts) {
    auto signatures = storage::signatures_list(db, a.id);
    if (!signatures) return fail(std::move(signatures.error()));
    for (const auto& s : *signatures) out.push_back({"signatures", s.id, records::to_json_value(s)});
    out.push_back({"accounts", a.id, records::to_json_value(a)});
  }

  auto prefs = storage::kv_setting_get(db, "prefs");
  if (!prefs) return fail(std::move(prefs.error()));
  if (const auto& text = *prefs) {
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    // Unreadable preferences are left out, where unreadable examples would be carried as a string.
    if (!parsed.is_discarded()) out.push_back({"prefs", "main", std::move(parsed)});
  }

  auto outside = storage::examples_outside_list(db, kSyncedExamplesKept, google);
  if (!outside) return fail(std::move(outside.error()));
  for (auto& [id, data] : *outside) out.push_back({"examples", id, stored_json(data)});
  // Of Google accounts, only examples the synchronisation already carries.
  if (!google.empty()) {
    auto state_text = storage::kv_setting_get(db, "sync_state");
    if (!state_text) return fail(std::move(state_text.error()));
    const auto state = records::sync::load_state(*state_text);
    auto inside = storage::examples_inside_list(db, google);
    if (!inside) return fail(std::move(inside.error()));
    for (auto& [id, data] : *inside) {
      // Example 7 is listed only when state.items has the key examples/7; the others are passed
      // over without an error.
      if (state.items.contains("examples/" + id)) out.push_back({"examples", id, stored_json(data)});
    }
  }

  auto senders = storage::category_senders_shareable(db);
  if (!senders) return fail(std::move(senders.error()));
  for (auto& [sender, category] : *senders) out.push_back({"senders", sender, nlohmann::json{{"category", category}}});
  return out;
}

}  // namespace kelv::core::api::directory
