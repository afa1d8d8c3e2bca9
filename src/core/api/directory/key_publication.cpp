/*
 * Publishes one bundle per verified address, all built from the same key material, and after a
 * replacement empties the synchronised store. publish_account_key works in a fixed order: choose
 * the material, save the identities locally, upload them, do the follow-up work of a replacement,
 * and read the account state again for the status it returns. An error up to the last upload ends
 * the call, and what was saved or published before it stays. renew_key_backup seals the account
 * key under the password, stores that copy and then clears the stale mark which a replacement
 * sets.
 */
#include "core/api/directory/key_publication.h"
#include "core/api/directory/pairing_settings.h"

#include <algorithm>

#include "shim/log.h"

#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/account_key.h"
#include "core/api/directory/identity_token.h"
#include "core/api/directory/sync_reset.h"
#include "core/api/directory_config.h"
#include "core/collections/service_collectors.h"
#include "core/crypto/identity_keys.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/records/codec.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api::directory {

namespace {

CoreError invalid(base::texts::CoreText text) { return CoreError::invalid(text); }

// The publication's refusals are sentences for the user, shown as they
// stand: a kind word in front ("invalid: "), or the generic failure
// sentence the pages show for an Invalid error, would hide what to do.
CoreError refusal(base::texts::CoreText text) { return CoreError::message(text); }

}  // namespace

asio::awaitable<Result<KeyStatus>> publish_account_key(std::shared_ptr<storage::CacheDb> db, bool replace,
                                                       std::function<void()> request_settings_sync) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto state = co_await load_account_key_state(*db, *config);
  if (!state) co_return fail(state.error());
  // Both pointers lead into state, so rows appended below extend this in-memory list and state
  // must live as long as they are used.
  const auto* view = &state->view;
  auto* identities = &state->identities;
  std::vector<collections::ServiceEntry> addresses;
  addresses.reserve(view->addresses.size());
  for (const auto& a : view->addresses) addresses.push_back({a.email, a.verified});
  const std::vector<std::string> verified = collections::flagged_record_names(addresses);
  if (verified.empty()) {
    co_return fail(refusal(base::texts::CoreText::ApiDirectory_verify_an_account_address_first));
  }
  const auto holder = find_current_key_holder(*identities, *view);
  std::optional<crypto::TransferIdentity> material;
  // A holder without replace gives its stored keys again. New keys are made when replace is set or
  // the account has no key. What remains, an account key that no identity on this device holds and
  // no replace, is refused.
  if (holder && !replace) {
    material = kelvpass::identity_from_row(*holder);
  } else if (holder || !view->key || replace) {
    material = kelvpass::generate_identity_keys(verified.front());
  } else {
    co_return fail(refusal(base::texts::CoreText::ApiDirectory_the_account_key_is_on_another));
  }
  // Without a replacement, identities whose fingerprint the account
  // retired are not published again.
  std::vector<std::string> excluded;
  // The list stays empty for a replacement, so the check in the upload loop then skips nothing.
  if (view->key && !replace) {
    for (const auto& p : view->previousKeys) {
      if (p.keyFingerprint) excluded.push_back(*p.keyFingerprint);
    }
  }

  std::vector<crypto::TransferIdentity> to_publish;
  for (const auto& address : verified) {
    auto id = kelvpass::rebuild_identity_for_address(*material, address);
    const auto row = kelvpass::identity_row(id);
    // Rows are compared by fingerprint, so publishing again from the same device does not save a
    // second row for an address.
    const bool stored = std::any_of(identities->begin(), identities->end(),
                                    [&](const storage::StoredIdentity& s) { return s.fingerprint == row.fingerprint; });
    if (!stored) {
      // Saving comes before the first upload: a key that the directory lists is then already
      // stored on this device, even if a later upload fails.
      if (auto saved = storage::transfer_identity_save(*db, row); !saved) co_return fail(saved.error());
      identities->push_back(row);
    }
    to_publish.push_back(std::move(id));
  }

  bool first = true;
  const std::string keys_url = directory_base_url_trimmed(*config) + "/v1/keys";
  for (const auto& id : to_publish) {
    const std::string fingerprint = crypto::identity_fingerprint(id);
    if (std::find(excluded.begin(), excluded.end(), fingerprint) != excluded.end()) continue;
    // The token is asked for in each round. This normally costs no request, and a token that nears
    // its expiry during the loop is renewed.
    auto token = co_await directory_identity_token(*config);
    if (!token) co_return fail(token.error());
    // Only the first upload asks for the replacement: with three addresses the flags are true,
    // false, false. The later bundles belong to the same new material and must not ask for another
    // replacement.
    const Json body{{"bundle", records::to_json_value(kelvpass::build_public_bundle(id))},
                    {"label", kAccountKeyLabel},
                    {"replace", replace && first}};
    auto request = directory_request("POST", keys_url, *token, body);
    auto sent = co_await send_directory_request(std::move(request));
    if (!sent) co_return fail(sent.error());
    if (sent->status < 200 || sent->status > 299) co_return fail(CoreError::message(response_error_text(*sent)));
    first = false;
  }

  if (replace) {
    // The existing backup copy was made from the old key. Unlike the failures of the reset below,
    // a failure to write this mark ends the call.
    if (auto w = mark_key_backup_stale(*db); !w) co_return fail(w.error());
    // The synchronised store was sealed under the old key: empty it. A
    // failure here is only logged (in the interface language); the new key
    // is published.
    auto session = directory_session_token_or_error(*config);
    // Holds the text of the step that failed, if one did. The local sync state is reset only after
    // the DELETE succeeded, and the settings sync is requested only after both, so it starts from
    // an emptied store.
    std::optional<std::string> problem;
    if (!session) {
      problem = session.error().detail();
    } else {
      auto request = directory_request("DELETE", api_base_url_trimmed(*config) + "/v1/sync", *session, std::nullopt);
      auto sent = co_await send_directory_request(std::move(request));
      if (!sent) {
        problem = sent.error().text();
      } else if (sent->status < 200 || sent->status > 299) {
        problem = response_error_text(*sent).render();
      } else if (auto reset = reset_sync_state(*db); !reset) {
        problem = reset.error().text();
      } else if (request_settings_sync) {
        request_settings_sync();
      }
    }
    if (problem) ::kelv::log::get("directory")->warn("réinitialisation de la synchro après remplacement de clé : {}", *problem);
  }

  // The state loaded at the start predates the uploads, so the status is computed from a fresh
  // one.
  auto after = co_await load_account_key_state(*db, *config);
  if (!after) co_return fail(after.error());
  co_return account_key_status(after->identities, after->view);
}

asio::awaitable<Result<void>> renew_key_backup(std::shared_ptr<storage::CacheDb> db, std::string password) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  // Every sealing error is reported as the key not being on this device; its own text is not
  // passed on.
  auto sealed = co_await seal_account_key_backup(*db, *config, password);
  if (!sealed) {
    co_return fail(invalid(base::texts::CoreText::ApiDirectory_account_key_not_on_this_device));
  }
  auto stored = co_await store_key_backup(*config, password, *sealed);
  if (!stored) co_return fail(stored.error());
  // Cleared only once the new copy is stored, so a failed upload leaves the mark standing. The
  // name must stay the same as kBackupStale in pairing_settings.cpp.
  if (auto w = storage::kv_setting_set(*db, "key_backup_stale", ""); !w) co_return fail(w.error());
  co_return mark_directory_auth_protected(*db, {directory_account_id_get(*db).value_or("")});
}

}  // namespace kelv::core::api::directory
