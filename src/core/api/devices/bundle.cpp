/*
 * Gathers this device's accounts, credentials, signatures, transfer identities and preferences
 * into one versioned bundle, and writes such a bundle back on the joining device. Both directions
 * stop at the first storage error and return it. Credentials are the exception when gathering: an
 * account travels even if its password or tokens could not be read, and its id is then noted.
 * Restoring checks first, then writes identities, accounts with their secrets, signatures and
 * settings in that order.
 */
#include "core/api/devices/bundle.h"

#include <algorithm>

#include "core/api/api_config.h"
#include "core/crypto/identity_keys.h"
#include "core/keyring/keyring.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/identities.h"
#include "core/storage/features/signatures.h"

namespace kelv::core::api::devices {

Result<GatheredBundle> build_device_bundle(storage::CacheDb& db, const std::string& directory_base) {
  GatheredBundle out;
  out.bundle.version = 1;
  out.bundle.directoryBaseUrl = directory_base;
  auto accounts = storage::account_list(db);
  if (!accounts) return fail(accounts.error());
  for (const auto& a : *accounts) {
    auto signatures = storage::signatures_list(db, a.id);
    if (!signatures) return fail(signatures.error());
    out.bundle.signatures.insert(out.bundle.signatures.end(), signatures->begin(), signatures->end());
    records::BundledAccount b;
    b.account = a;
    // An absent password and a store that fails to answer look the same here: both leave
    // b.password empty, and needs_password decides below whether that matters.
    if (auto pw = keyring::keyring_get(keyring::kService, a.id); pw) b.password = *pw;
    // Google tokens are not put in the bundle. needs_tokens leaves out the same provider, so such
    // an account is not reported as lacking them; the two conditions have to change together.
    if (a.provider != "google") {
      if (auto tokens = keyring::oauth_tokens_load(a.id); tokens) b.oauth = *tokens;
    }
    const bool needs_password = a.authMethod == records::AuthMethod::Password;
    const bool needs_tokens = a.authMethod == records::AuthMethod::Oauth && a.provider != "google";
    if ((needs_password && !b.password) || (needs_tokens && !b.oauth)) out.without_credentials.push_back(a.id);
    out.bundle.accounts.push_back(std::move(b));
  }
  auto identities = storage::transfer_identities_load(db);
  if (!identities) return fail(identities.error());
  for (const auto& s : *identities) out.bundle.identities.push_back(kelvpass::identity_seeds_of_row(s));
  auto prefs = storage::kv_setting_get(db, "prefs");
  if (!prefs) return fail(prefs.error());
  if (const auto& text = *prefs) {
    // Parsed without exceptions: text that is not JSON gives a discarded value, and the bundle
    // goes out without preferences instead of failing.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (!parsed.is_discarded()) out.bundle.prefs = std::move(parsed);
  }
  return out;
}

Result<RestoreCounts> apply_device_bundle(storage::CacheDb& db, const records::DeviceBundle& bundle) {
  if (bundle.version != 1) {
    return fail(CoreError::invalid(
        base::texts::coded(base::texts::CoreText::ApiDevices_link_version_not_supported, std::to_string(bundle.version))));
  }
  // Everything that can be refused is refused before the first write.
  for (const auto& s : bundle.identities) {
    if (auto ok = records::check_identity_seeds(s); !ok) return fail(ok.error());
  }
  if (!bundle.directoryBaseUrl.empty()) {
    if (auto ok = validate_service_url(bundle.directoryBaseUrl, ServiceKind::Directory); !ok) return fail(ok.error());
  }
  RestoreCounts counts;
  auto added = key_copy::import_identity_seeds(db, bundle.identities);
  if (!added) return fail(added.error());
  counts.identities = *added;
  for (const auto& b : bundle.accounts) {
    if (auto w = storage::account_update(db, b.account); !w) return fail(w.error());
    // Only what the bundle carries is written; a missing password or token set leaves the
    // credential store's entry as it is.
    if (b.password) {
      if (auto w = keyring::secret_set(b.account.id, *b.password); !w) return fail(w.error());
    }
    if (b.oauth) {
      if (auto w = keyring::oauth_tokens_save(b.account.id, *b.oauth); !w) return fail(w.error());
    }
    ++counts.accounts;
  }
  for (const auto& s : bundle.signatures) {
    if (auto w = storage::signature_save(db, s); !w) return fail(w.error());
    ++counts.signatures;
  }
  std::vector<std::pair<std::string, std::string>> settings;
  if (bundle.prefs) settings.emplace_back("prefs", bundle.prefs->dump());
  // sync_state is emptied by every restore that gets this far, with or without preferences in the
  // bundle, in the same call that writes them.
  settings.emplace_back("sync_state", "");
  if (auto w = storage::kv_settings_set_many(db, settings); !w) return fail(w.error());
  return counts;
}

}  // namespace kelv::core::api::devices
