/*
 * Deletes a signature, then tells the layers above through optional hooks.
 */
#include "core/commands/settings/signature_commands.h"

#include "core/storage/features/signatures.h"

namespace kelv::core::commands::settings {

boost::asio::awaitable<Result<void>> delete_signature(state::AppState& state, std::string signature_id,
                                                      std::string account_id, SignatureHooks hooks) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  // The signature id alone selects the row; account_id serves only the reload below.
  auto deleted = storage::signature_delete(**db, signature_id);
  if (!deleted) co_return deleted;
  // Either hook may be unset, as both are by default.
  if (hooks.request_settings_sync) hooks.request_settings_sync();
  if (hooks.reload_signatures) hooks.reload_signatures(account_id);
  co_return Result<void>{};
}

}  // namespace kelv::core::commands::settings
