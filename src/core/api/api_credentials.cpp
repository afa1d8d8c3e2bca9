/*
 * Completes the API configuration with a fallback credential and tells Google OAuth accounts from
 * others by their stored record.
 */
#include "core/api/api_credentials.h"

#include "core/api/directory_config.h"
#include "core/storage/db/accounts.h"

namespace kelv::core::api {

Result<ApiConfig> load_api_credentials(storage::CacheDb& db) {
  auto config = load_api_config(db);
  if (!config) return fail(config.error());
  if (config->api_key) return config;
  // A directory configuration that fails to load is not an error here; the result simply carries
  // no key.
  if (auto dir = load_directory_config(db); dir && dir->session_token) config->api_key = dir->session_token;
  return config;
}

Result<bool> account_uses_google(storage::CacheDb& db, std::string_view account_id) {
  auto account = storage::account_get(db, account_id);
  if (!account) return fail(std::move(account.error()));
  return account->authMethod == records::AuthMethod::Oauth && account->provider == "google";
}

}  // namespace kelv::core::api
