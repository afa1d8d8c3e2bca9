/*
 * Compares the identities stored on this device with the key the account publishes, then reports
 * on them or seals them into a backup. Both paths fetch the account view before they load the
 * identities, and find_current_key_holder decides whether the current key is here. The status also
 * yields the addresses the key lacks, and claim_missing_key_addresses keeps a process-wide memory
 * of the last set it let through. A backup needs the holder to be present but contains all local
 * identities.
 */
#include "core/api/directory/account_key.h"
#include "core/api/directory/pairing_settings.h"

#include <algorithm>
#include <mutex>

#include "core/api/directory/account_endpoints.h"
#include "core/collections/service_collectors.h"
#include "core/crypto/identity_keys.h"
#include "core/crypto/key_backup.h"
#include "core/kelvpass/identity_bundle.h"
#include "base/text/parsing_steps.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "core/records/transfer.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api::directory {

base::texts::CodedText key_copy_failed_text() { return base::texts::CoreText::ApiDirectory_could_not_copy_the_key; }

base::texts::CodedText key_copy_wrong_password_text() { return base::texts::CoreText::ApiDirectory_the_key_copy_does_not_open; }

// An empty result means either that the account has no key or that no local row matches; a caller
// that must tell these apart tests view.key first, as account_key_on_device does.
std::optional<storage::StoredIdentity> find_current_key_holder(
    const std::vector<storage::StoredIdentity>& identities, const records::AccountView& view) {
  if (!view.key) return std::nullopt;
  for (const auto& s : identities) {
    const auto id = kelvpass::identity_from_row(s);
    if (base::text::base64_encode(id.ed25519_public) == view.key->ed25519) return s;
  }
  return std::nullopt;
}

KeyStatus account_key_status(const std::vector<storage::StoredIdentity>& identities,
                             const records::AccountView& view) {
  KeyStatus status;
  status.has_key = view.key.has_value();
  // A verified address is covered when the key lists it, in any ASCII
  // letter case (the service keeps addresses as the user typed them).
  std::vector<base::text::AddressView> addresses;
  addresses.reserve(view.addresses.size());
  for (const auto& a : view.addresses) addresses.push_back({a.email, a.verified});
  // Stays unset when the account has no key, which is distinct from a key that lists no addresses.
  std::optional<base::text::AccountKeyView> key;
  if (view.key) key = base::text::AccountKeyView{view.key->emails};
  for (auto& [email, covered] : base::text::verified_address_coverage(addresses, key))
    status.addresses.push_back({std::move(email), covered});
  const auto holder = find_current_key_holder(identities, view);
  std::optional<std::string> held_key;
  if (holder) {
    held_key = crypto::account_key_fingerprint(kelvpass::identity_from_row(*holder));
    status.account_key_fingerprint = held_key;
    status.held_here = true;
  }
  for (const auto& row : identities) {
    const auto id = kelvpass::identity_from_row(row);
    // Skips by fingerprint, not by row, so a second row with the holder's key is left out too.
    // Without a holder held_key is unset, and each local identity is listed as another one.
    if (held_key && crypto::account_key_fingerprint(id) == *held_key) continue;
    status.other_identities.push_back(kelvpass::identity_public_view(id));
  }
  return status;
}

// If the view fails, the store is not read. Both references must outlive the awaited call.
asio::awaitable<Result<AccountKeyState>> load_account_key_state(storage::CacheDb& db, const DirectoryConfig& config) {
  auto view = co_await fetch_account_view(config);
  if (!view) co_return fail(view.error());
  auto identities = storage::transfer_identities_load(db);
  if (!identities) co_return fail(identities.error());
  co_return AccountKeyState{std::move(*view), std::move(*identities)};
}

// The shared_ptr sits in the coroutine frame and keeps the database alive across the suspension,
// while load_account_key_state works with plain references to it and to config.
asio::awaitable<Result<KeyStatus>> account_key_status_command(std::shared_ptr<storage::CacheDb> db) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto state = co_await load_account_key_state(*db, *config);
  if (!state) co_return fail(state.error());
  co_return account_key_status(state->identities, state->view);
}

std::string missing_key_addresses(const KeyStatus& status) {
  std::string out;
  // With no holder here the result is empty even if addresses are uncovered, and
  // claim_missing_key_addresses then answers false.
  if (!status.held_here) return out;
  std::vector<collections::ServiceEntry> rows;
  rows.reserve(status.addresses.size());
  for (const auto& row : status.addresses) rows.push_back({row.email, row.covered});
  for (const auto& address : collections::unflagged_entry_texts(rows)) {
    if (!out.empty()) out += ',';
    out += address;
  }
  return out;
}

// The statics are shared by all callers, so the mutex makes compare and store one step: of two
// threads with the same new set, one gets true. Only the latest set is remembered: "a" gives true,
// "a" again false, "a,b" true, and then "a" true once more.
bool claim_missing_key_addresses(const std::string& missing) {
  static std::mutex lock;
  static std::string last;
  if (missing.empty()) return false;
  std::lock_guard guard(lock);
  if (missing == last) return false;
  last = missing;
  return true;
}

asio::awaitable<DirResult<AccountKeyOnDevice>> account_key_on_device(storage::CacheDb& db,
                                                                     const DirectoryConfig& config) {
  auto view = co_await fetch_account_view(config);
  if (!view) co_return std::unexpected(view.error());
  // A missing key is a normal answer: NoAccountKey travels as a success value, and the error side
  // is left for a failed view or store.
  if (!view->key) {
    co_return NoAccountKey{base::texts::CoreText::ApiDirectory_the_account_has_no_kelvpass_key};
  }
  auto identities = storage::transfer_identities_load(db);
  if (!identities) co_return fail(message_of_text(identities.error()));
  if (auto holder = find_current_key_holder(*identities, *view)) co_return std::move(*holder);
  co_return NoAccountKey{base::texts::CoreText::ApiDirectory_the_account_key_is_not_on};
}

asio::awaitable<std::optional<std::string>> seal_account_key_backup(storage::CacheDb& db,
                                                                    const DirectoryConfig& config,
                                                                    std::string password) {
  const auto account = directory_account_id_get(db);
  if (!account) co_return std::nullopt;
  auto on_device = co_await account_key_on_device(db, config);
  // A failed lookup and an absent key both end as nullopt, so the caller cannot tell them apart.
  if (!on_device || !std::holds_alternative<storage::StoredIdentity>(*on_device)) co_return std::nullopt;
  // Loaded again because account_key_on_device hands back just the holder, while the payload also
  // takes the identities of other keys.
  auto identities = storage::transfer_identities_load(db);
  if (!identities) co_return std::nullopt;
  records::key_backup::BackupPayload payload;
  for (const auto& s : *identities) {
    payload.identities.push_back(kelvpass::identity_seeds_of_row(s));
  }
  std::string json = records::write_json(payload);
  // The copy into plain must come before the fill, which overwrites the JSON text. The payload's
  // seeds are zeroed after that, when nothing reads them any more.
  crypto::Bytes plain(json.begin(), json.end());
  std::fill(json.begin(), json.end(), '\0');
  for (auto& seeds : payload.identities) {
    for (auto* v : {&seeds.x25519, &seeds.mlkem, &seeds.ed25519, &seeds.mldsa}) std::fill(v->begin(), v->end(), 0);
  }
  auto handle = crypto::seal_key_backup_task(std::move(plain), crypto::Bytes(password.begin(), password.end()),
                                             crypto::Bytes(account->begin(), account->end()));
  auto sealed = co_await handle.join();
  std::fill(password.begin(), password.end(), '\0');
  // Two layers are tested, the outcome of the join and the value inside it; the sealed text is
  // there only when both hold.
  if (!sealed || !*sealed) co_return std::nullopt;
  co_return std::move(**sealed);
}

}  // namespace kelv::core::api::directory
