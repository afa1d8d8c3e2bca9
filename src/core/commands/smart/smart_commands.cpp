/*
 * Each setter keeps one order: check the argument, open the database, write the row, and raise the
 * dirty flag last, so a refused or failed write leaves the flag alone. Recomputing is split in
 * two: a coroutine opens the database and waits, while a plain function does the slow work on a
 * blocking thread. Errors come back as results, and the change event is sent only at the end of a
 * run without error.
 */
#include "core/commands/smart/smart_commands.h"

#include "core/api/settings_sync/state.h"
#include "core/commands/rules/category_rules.h"
#include "base/text/unicode.h"
#include "core/search/category_model.h"
#include "core/search/model.h"
#include "core/search/refresh.h"
#include "core/search/smart_state.h"
#include "core/state/offline_registry.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/labels.h"

namespace kelv::core::commands::smart {
Result<void> set_email_labels(state::AppState& state, const std::string& account_id, const std::string& folder,
                              std::uint32_t uid, const std::string& label_id, bool on) {
  if (label_id.empty() || label_id.size() > search::kMaxLabelIdBytes) return fail(CoreError::invalid("label"));
  auto db = state::database_handle(state);
  if (!db) return fail(db.error());
  if (auto r = storage::message_label_set(**db, account_id, folder, uid, label_id, on); !r) return r;
  state::flag_categories_dirty();
  return {};
}

bool sender_rule_from_provider(storage::CacheDb& db, const std::string& account_id, const std::string& sender) {
  auto account = storage::account_get(db, account_id);
  // The test for a missing account comes first, so the fields are read only when there is one.
  // Provider "google" alone is not enough: the account must also sign in by OAuth.
  const bool google =
      !account || (account->authMethod == records::AuthMethod::Oauth && account->provider == std::string("google"));
  if (!google) return false;
  return !api::settings_sync::is_sync_item_known(db, "senders",
                                                 base::text::lower_full(base::text::trim_unicode_space(sender)));
}

Result<void> set_email_category(state::AppState& state, const std::string& account_id, const std::string& folder,
                                std::uint32_t uid, const std::optional<std::string>& category,
                                const std::optional<std::string>& sender) {
  // Only a given category is checked; an absent one passes through to storage as a clear.
  if (category && !search::category_value(*category))
    return fail(CoreError::invalid(base::texts::coded(base::texts::CoreText::CommandsSmart_unknown_category, *category)));
  auto db = state::database_handle(state);
  if (!db) return fail(db.error());
  if (sender && sender->find('@') != std::string::npos) {
    const bool gmail = sender_rule_from_provider(**db, account_id, *sender);
    if (auto r = storage::sender_category_set(**db, *sender, category, gmail); !r) return r;
  } else if (auto r = storage::message_category_set(**db, account_id, folder, uid, category); !r) {
    return r;
  }
  state::flag_categories_dirty();
  return {};
}

Result<void> recompute_categories_job(storage::CacheDb& db) {
  // Runs ahead of the early return below, so the rules take effect even with smart sorting off or
  // no model installed.
  if (auto r = rules::category_rules_apply(db, rules::load_category_rules(db)); !r) return fail(r.error());
  const auto [categories, labels] = search::smart_state(db);
  // Either switch is enough to go on. Having nothing to train is a success, not an error.
  if (!(categories || labels) || !search::local_model_installed()) return {};
  // Asked for by the user: train even when nothing new arrived.
  state::flag_categories_dirty();
  if (auto r = search::smart_job(db, categories); !r) return fail(r.error());
  return {};
}

boost::asio::awaitable<Result<void>> recompute_categories(shim::AppHandle handle, state::AppState& state) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  // Named handle: g++ 12 destroys temporaries of a co_await expression twice.
  auto job = shim::spawn_blocking([db = *db] { return recompute_categories_job(*db); });
  // Two layers can fail: the outer result says whether the job could be joined, the inner one is
  // what the job itself returned.
  auto done = co_await job.join();
  if (!done) co_return fail(CoreError::invalid(done.error().text()));
  if (!*done) co_return fail(std::move(done->error()));
  (void)handle.emit(search::kCategoriesChangedEvent, nullptr);
  co_return Result<void>{};
}

void emit_smart_download(const shim::AppHandle& handle, std::uint64_t done, std::uint64_t total) {
  nlohmann::ordered_json payload;
  payload["done"] = done;
  payload["total"] = total;
  (void)handle.emit(kSmartDownloadEvent, std::move(payload));
}

}  // namespace kelv::core::commands::smart
