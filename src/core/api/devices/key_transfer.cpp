/*
 * Creates, fulfils and completes key pairings through the directory's /v1/pairing endpoints. The
 * receiving side publishes an ephemeral public key and keeps its seeds in a process-wide map under
 * the returned pairing id; the giving side finds the pending entry whose key yields the typed code
 * and posts a sealed envelope; the receiving side then polls, takes the seeds from the map, opens
 * the envelope and stores the identity. The seeds live in memory only, so a pairing has to be
 * finished by the process that created it. One mutex guards the map and is never held across a
 * co_await.
 */
#include "core/api/devices/key_transfer.h"

#include <map>
#include <mutex>

#include "core/api/devices/links.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/directory_request.h"
#include "core/api/directory/identity_token.h"
#include "core/api/directory_config.h"
#include "core/collections/service_collectors.h"
#include "core/crypto/pairing.h"
#include "core/kelvpass/identity_store.h"
#include "core/records/directory.h"
#include "core/records/service.h"
#include "core/lang/ui_lang.h"
#include "core/storage/features/identities.h"

namespace kelv::core::api::devices {

namespace {

using directory::Json;

CoreError as_error(base::texts::CodedText text) { return CoreError::message(std::move(text)); }

// Ephemeral secrets of the pairings this process created, by pairing id;
// wiped as they are dropped.
std::mutex g_secrets_mutex;
// Takes no lock itself: the caller holds g_secrets_mutex for as long as it uses the returned
// reference.
std::map<std::string, crypto::EncryptionSeeds>& pairing_secrets() {
  static std::map<std::string, crypto::EncryptionSeeds> m;
  return m;
}

asio::awaitable<directory::DirResult<net::HttpResponse>> send(directory::PreparedRequest request) {
  auto sent = co_await directory::send_directory_request(std::move(request));
  co_return sent;
}

struct Directory {
  std::string base;
  std::string token;
};
// Each public coroutine here calls this once and uses the resulting pair for all its pairing
// requests, so one call keeps to one base address and one token.
asio::awaitable<Result<Directory>> directory_of(storage::CacheDb& db) {
  auto config = load_directory_config(db);
  if (!config) co_return fail(config.error());
  auto token = co_await directory::directory_identity_token(*config);
  if (!token) co_return fail(token.error());
  co_return Directory{directory_base_url_trimmed(*config), *token};
}

}  // namespace

// Turns false once receive_paired_key has opened the envelope, and after a restart. It does not
// ask the directory, which may still list the pairing or have dropped it.
bool key_pairing_pending(const std::string& pairing_id) {
  std::lock_guard lock(g_secrets_mutex);
  return pairing_secrets().contains(pairing_id);
}

asio::awaitable<Result<KeyPairingOffer>> create_key_pairing(std::shared_ptr<storage::CacheDb> db) {
  auto dir = co_await directory_of(*db);
  if (!dir) co_return fail(dir.error());
  auto keys = crypto::generate_encryption_keys();
  // The 10 characters alone; the grouping is the page's business.
  std::string code = crypto::normalize_crockford_code(crypto::check_code_of_keys(keys.pub.x25519, keys.pub.mlkem));
  const auto eph = crypto::eph_pub_of(keys.pub);
  // Only the public key is sent, not the code. The delivering device derives the code again from
  // the key the directory hands it, so the pairing is chosen by its key and not by the directory's
  // word.
  auto sent_request = directory::directory_request("POST", dir->base + "/v1/pairing", dir->token,
                                                         Json{{"ephPub", Json::parse(crypto::to_json(eph).dump())}});
  auto sent = co_await send(std::move(sent_request));
  if (!sent) co_return fail(sent.error());
  auto answer = directory::directory_json_response(*sent);
  if (!answer) co_return fail(answer.error());
  if (!answer->is_object() || !answer->contains("pairingId") || !(*answer)["pairingId"].is_string()) {
    co_return fail(as_error(base::texts::CoreText::ApiDevices_pairing_id_missing));
  }
  std::string id = (*answer)["pairingId"].get<std::string>();
  {
    // Stored only once the directory has given an id, so a failed or unreadable answer leaves
    // nothing in the map.
    std::lock_guard lock(g_secrets_mutex);
    pairing_secrets()[id] = keys.seeds;
  }
  co_return KeyPairingOffer{std::move(id), std::move(code)};
}

asio::awaitable<Result<void>> deliver_key_to_pairing(std::shared_ptr<storage::CacheDb> db, std::string code,
                                                     std::string fingerprint) {
  // Looked up in the local store first: an unknown fingerprint fails before any request goes out.
  auto identity = kelvpass::find_identity_by_fingerprint(*db, fingerprint);
  if (!identity) co_return fail(identity.error());
  auto dir = co_await directory_of(*db);
  if (!dir) co_return fail(dir.error());
  auto sent_request = directory::directory_request("GET", dir->base + "/v1/pairing/pending", dir->token, std::nullopt);
  auto sent = co_await send(std::move(sent_request));
  if (!sent) co_return fail(sent.error());
  // The whole list reads or the answer is refused: a half-read list could
  // hide the pairing the code names.
  auto pending = directory::directory_typed_response<records::Wrap>(*sent);
  if (!pending) co_return fail(pending.error());
  // Mirrors pending->pairings entry for entry. The match comes back as a pointer into this vector,
  // and its distance from offered.data(), 2 for the third entry, indexes the original list.
  // Filtering or reordering only one of them would seal the key to the wrong pairing.
  std::vector<collections::PendingPairing> offered;
  offered.reserve(pending->pairings.size());
  for (const auto& p : pending->pairings) offered.push_back({p.pairingId, {p.ephPub.x25519, p.ephPub.mlkem768}});
  std::optional<records::PendingPairing> match;
  if (const auto* found = collections::find_pending_pairing(offered, crypto::normalize_crockford_code(code)))
    match = std::move(pending->pairings[static_cast<std::size_t>(found - offered.data())]);
  if (!match) {
    co_return fail(as_error(base::texts::CoreText::ApiDevices_pairing_code_not_found_or_expired));
  }
  // The id comes from the directory's answer and becomes part of a URL path, hence the check
  // before it is joined to the address.
  auto id = directory::checked_path_id(match->pairingId);
  if (!id) co_return fail(id.error());
  auto envelope = crypto::seal_account_key(*identity, {match->ephPub.x25519, match->ephPub.mlkem768});
  if (!envelope) co_return fail(envelope.error().to_core());
  auto delivered_request = directory::directory_request("POST", dir->base + "/v1/pairing/" + *id + "/deliver",
                                                              dir->token,
                                                              Json{{"envelope", Json::parse(crypto::to_json(*envelope).dump())}});
  auto delivered = co_await send(std::move(delivered_request));
  if (!delivered) co_return fail(delivered.error());
  // A refusal by the directory arrives as an ordinary response, so the status is read here; 200 to
  // 299 counts as delivered.
  if (delivered->status < 200 || delivered->status > 299) {
    co_return fail(as_error(directory::response_error_text(*delivered)));
  }
  co_return Result<void>{};
}

// Can be called repeatedly: while the directory holds no sealed envelope it returns an empty
// optional and leaves the map and the identity store untouched.
asio::awaitable<Result<std::optional<kelvpass::IdentityPublicView>>> receive_paired_key(
    std::shared_ptr<storage::CacheDb> db, std::string pairing_id) {
  auto id = directory::checked_path_id(pairing_id);
  if (!id) co_return fail(id.error());
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto dir = co_await directory_of(*db);
  if (!dir) co_return fail(dir.error());
  auto sent_request = directory::directory_request("GET", dir->base + "/v1/pairing/" + *id, dir->token,
                                                         std::nullopt);
  auto sent = co_await send(std::move(sent_request));
  if (!sent) co_return fail(sent.error());
  auto state = directory::directory_typed_response<records::PairingState>(*sent);
  if (!state) co_return fail(state.error());
  const auto& sealed = state->sealed;
  if (!sealed) co_return std::optional<kelvpass::IdentityPublicView>{};
  const auto& s = *sealed;
  // Fetched before the seeds leave the map. In the other order a network failure here would lose
  // them, and the envelope could no longer be opened.
  auto view = co_await directory::fetch_account_view(*config);
  if (!view) co_return fail(view.error());

  std::optional<crypto::EncryptionSeeds> secret;
  {
    // Lookup and removal share one lock, so two overlapping calls cannot both hold the seeds; the
    // one that comes second fails as an unknown pairing.
    std::lock_guard lock(g_secrets_mutex);
    auto it = pairing_secrets().find(*id);
    if (it != pairing_secrets().end()) {
      secret = it->second;
      pairing_secrets().erase(it);
    }
  }
  if (!secret) {
    co_return fail(as_error(base::texts::CoreText::ApiDevices_unknown_pairing_on_this_device_restart));
  }
  auto received = crypto::open_account_key({s.ephX25519, s.mlkemCt, s.nonce, s.ciphertext, s.fingerprint}, *secret);
  if (!received) {
    // Kept for another attempt.
    std::lock_guard lock(g_secrets_mutex);
    pairing_secrets()[*id] = *secret;
    co_return fail(received.error().to_core());
  }
  // An error and a false mean different things: an error rejects the identity, while false accepts
  // it as a key that is not the account's, stored below as a single row.
  auto is_account_key = kelvpass::check_received_identity(*view, *received);
  if (!is_account_key) co_return fail(is_account_key.error());
  crypto::TransferIdentity stored = *received;
  if (*is_account_key) {
    // The account key is stored for each verified address, plus the address it was received for if
    // that is not among them. With A verified, B unverified and a key received for C, the list is
    // A, C; for a key received for A it is A alone. Addresses are compared exactly, upper and
    // lower case included.
    std::vector<std::string> addresses;
    for (const auto& a : view->addresses) {
      if (a.verified) addresses.push_back(a.email);
    }
    if (std::find(addresses.begin(), addresses.end(), received->email) == addresses.end()) {
      addresses.push_back(received->email);
    }
    auto saved = kelvpass::store_account_key_identities(*db, *received, addresses);
    if (!saved) co_return fail(saved.error());
  } else {
    if (auto saved = storage::transfer_identity_save(*db, kelvpass::identity_row(*received)); !saved) {
      co_return fail(saved.error());
    }
  }
  // The key is stored: the pairing's removal is only tidying up.
  auto removal = directory::directory_request("DELETE", dir->base + "/v1/pairing/" + *id, dir->token, std::nullopt);
  (void)co_await send(std::move(removal));
  co_return std::optional<kelvpass::IdentityPublicView>(kelvpass::identity_public_view(stored));
}

}  // namespace kelv::core::api::devices
