/*
 * Runs both ends of a device link over the account API's /v1/link endpoints, and holds the switch
 * for settings sync. The signed-in device creates the link and, once the user has confirmed the
 * code of the waiting key, seals the device bundle to that key. The joining device publishes an
 * ephemeral key, keeps its seeds and join secret in one process-wide slot, and polls until the
 * bundle arrives and is restored. Its requests carry no session token, since the session comes
 * with the delivery. The slot holds one link at a time, under a mutex that is never held across a
 * co_await.
 */
#include "core/api/devices/links.h"

#include <openssl/crypto.h>

#include <mutex>

#include "core/api/api_config.h"
#include "core/api/devices/link_text.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/directory_request.h"
#include "core/api/directory_config.h"
#include "core/crypto/hybrid.h"
#include "core/crypto/pairing.h"
#include "core/records/directory.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api::devices {

namespace {

using directory::Json;

CoreError as_error(base::texts::CodedText text) { return CoreError::message(std::move(text)); }

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The joined link this process waits for; its secret is wiped when dropped.
struct PendingLink {
  // The API address the join was sent to. Polling uses it instead of the configured address, which
  // may name another service until the restore is done.
  std::string base;
  std::string link_id;
  // Sent with each poll to ask for the result. It is distinct from `secret`, the seeds that open
  // the bundle, which are not sent.
  std::string join_secret;
  crypto::EncryptionSeeds secret;
};

std::mutex g_pending_mutex;
// The caller holds g_pending_mutex while it uses the reference. A later join overwrites the slot,
// and the earlier link's result can then no longer be fetched or opened by this process.
std::optional<PendingLink>& pending_slot() {
  static std::optional<PendingLink> slot;
  return slot;
}

crypto::EphPub crypto_eph(const records::EphPub& e) { return {e.x25519, e.mlkem768}; }
// The values are matched by position, so this function and crypto_envelope depend on the member
// order of both envelope types.
records::Envelope record_envelope(const crypto::Envelope& e) {
  return {e.ephX25519, e.mlkemCt, e.nonce, e.ciphertext, e.fingerprint};
}
crypto::Envelope crypto_envelope(const records::Envelope& e) {
  return {e.ephX25519, e.mlkemCt, e.nonce, e.ciphertext, e.fingerprint};
}

base::texts::CodedText unreadable_link_text() { return base::texts::CoreText::ApiDevices_unreadable_link_response; }

// A non-object, a missing member and a member that is not a string all give the same error, so
// callers handle a single failure.
Result<std::string> string_member(const Json& j, const char* name) {
  if (!j.is_object() || !j.contains(name) || !j[name].is_string()) return fail(as_error(unreadable_link_text()));
  return j[name].get<std::string>();
}

asio::awaitable<directory::DirResult<net::HttpResponse>> send(directory::PreparedRequest request) {
  auto sent = co_await directory::send_directory_request(std::move(request));
  co_return sent;
}

}  // namespace

// Both codes are normalised before they are compared. The size test must come first, because
// CRYPTO_memcmp reads a.size() bytes from both buffers. An empty expected code matches nothing,
// not even an empty typed one. The comparison takes the same time wherever the first difference
// lies.
bool codes_match(std::string_view typed, std::string_view expected) {
  const std::string a = crypto::normalize_crockford_code(typed);
  const std::string b = crypto::normalize_crockford_code(expected);
  if (a.size() != b.size() || b.empty()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

asio::awaitable<Result<LinkOffer>> create_device_link(std::shared_ptr<storage::CacheDb> db) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto token = directory_session_token_or_error(*config);
  if (!token) co_return fail(token.error());
  const std::string base = api_base_url_trimmed(*config);
  auto sent_request = directory::directory_request("POST", base + "/v1/link", *token, std::nullopt);
  auto sent = co_await send(std::move(sent_request));
  if (!sent) co_return fail(sent.error());
  auto created = directory::directory_typed_response<records::LinkCreated>(*sent);
  if (!created) co_return fail(created.error());
  auto id = directory::checked_path_id(created->linkId);
  if (!id) co_return fail(id.error());
  // The link in the QR image names the base when it is not the built-in one, so the joining device
  // reaches the service that created the link.
  auto qr = render_qr_png_data_url(device_link_url(*id, base));
  if (!qr) co_return fail(qr.error());
  co_return LinkOffer{created->linkId, created->code, created->expiresAt, std::move(*qr)};
}

// Works in up to three steps: choose the service, turn a typed code into a link id, publish an
// ephemeral key for that id. If the host needs the user's consent, it returns that host with
// nothing sent or stored, and the caller calls again with the same text and the accepted base.
// Otherwise the outcome is the check code to compare with the other device.
asio::awaitable<Result<JoinOutcome>> join_device_link(std::shared_ptr<storage::CacheDb> db, std::string text,
                                                      std::optional<std::string> accepted_base) {
  const auto parsed = parse_device_link(text);
  std::string base;
  const auto* link = std::get_if<LinkText>(&parsed);
  if (link && link->base) {
    // The address came with the link: checked before anything is sent, and
    // another host than the built-in one only once the user accepted it.
    auto checked = validate_service_url(*link->base, ServiceKind::Api);
    if (!checked) co_return fail(checked.error());
    base = *checked;
    // Consent covers exactly this address: a base accepted for one link does not admit another.
    // Trailing slashes in accepted_base make no difference.
    if (base != kDefaultApiBaseUrl && (!accepted_base || trimmed(*accepted_base) != base)) {
      co_return JoinOutcome{HostToConfirm{base}};
    }
  } else {
    auto config = load_directory_config(*db);
    if (!config) co_return fail(config.error());
    base = api_base_url_trimmed(*config);
  }

  std::string link_id;
  if (link) {
    link_id = link->link_id;
  } else {
    // link is null in this branch, so the variant holds a CodeText and std::get cannot throw.
    const std::string code = std::get<CodeText>(parsed).code;
    if (code.empty()) co_return fail(as_error(base::texts::CoreText::ApiDevices_empty_code));
    auto sent_request = directory::directory_request("POST", base + "/v1/link/resolve", std::nullopt,
                                                           Json{{"code", code}});
  auto sent = co_await send(std::move(sent_request));
    if (!sent) co_return fail(sent.error());
    // These two statuses are picked out before the general reading of the answer, so that the user
    // gets a text that says what to do.
    if (sent->status == 429) {
      co_return fail(as_error(base::texts::CoreText::ApiDevices_too_many_attempts_wait_a_few));
    }
    if (sent->status == 404) {
      co_return fail(as_error(base::texts::CoreText::ApiDevices_unknown_or_expired_code_display_a));
    }
    auto answer = directory::directory_json_response(*sent);
    if (!answer) co_return fail(answer.error());
    auto id = string_member(*answer, "linkId");
    if (!id) co_return fail(id.error());
    link_id = *id;
  }
  // Whether it was read from a link or returned for a code, the id passes the same check before it
  // goes into the path.
  auto id = directory::checked_path_id(link_id);
  if (!id) co_return fail(id.error());

  auto keys = crypto::generate_encryption_keys();
  const auto eph = crypto::eph_pub_of(keys.pub);
  auto sent_request = directory::directory_request("POST", base + "/v1/link/" + *id + "/join", std::nullopt,
                                                         Json{{"ephPub", Json::parse(crypto::to_json(eph).dump())}});
  auto sent = co_await send(std::move(sent_request));
  if (!sent) co_return fail(sent.error());
  if (sent->status == 409) {
    co_return fail(as_error(base::texts::CoreText::ApiDevices_this_link_has_already_been_used));
  }
  if (sent->status == 404) {
    co_return fail(as_error(base::texts::CoreText::ApiDevices_unknown_or_expired_link_start_again));
  }
  auto answer = directory::directory_json_response(*sent);
  if (!answer) co_return fail(answer.error());
  auto secret = string_member(*answer, "joinSecret");
  if (!secret) co_return fail(secret.error());
  // Computed from the key generated here, not taken from the service's answer. Comparing it on
  // both screens therefore covers the key that the service passes on to the giving device.
  std::string code = crypto::check_code_of_keys(keys.pub.x25519, keys.pub.mlkem);
  {
    std::lock_guard lock(g_pending_mutex);
    // Filled only once the join has succeeded, so a refused join leaves an earlier pending link in
    // place.
    pending_slot() = PendingLink{base, *id, *secret, keys.seeds};
  }
  co_return JoinOutcome{std::move(code)};
}

asio::awaitable<Result<Delivery>> deliver_device_link(std::shared_ptr<storage::CacheDb> db, std::string link_id,
                                                      std::string confirmed_code) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto token = directory_session_token_or_error(*config);
  if (!token) co_return fail(token.error());
  auto id = directory::checked_path_id(link_id);
  if (!id) co_return fail(id.error());
  // The waiting key is fetched again at delivery, and the same eph serves both the code comparison
  // and the sealing. The bundle is thus sealed to the very key whose code was confirmed, even if
  // the service had reported another one earlier.
  auto status = co_await directory::fetch_link_status(*config, *id);
  if (!status) co_return fail(status.error());
  auto eph = records::link_waiting_key(*status);
  if (!eph) co_return fail(eph.error());
  // The key must be the one whose code the user compared on both screens.
  auto code = crypto::pairing_check_code(crypto_eph(*eph));
  if (!code) co_return fail(code.error().to_core());
  if (!codes_match(confirmed_code, *code)) {
    co_return fail(as_error(base::texts::CoreText::ApiDevices_the_waiting_devices_code_has_changed));
  }
  // Gathered only after the codes matched, so a mismatch ends the call before any password or
  // token is read for the bundle.
  auto gathered = build_device_bundle(*db, config->base_url);
  if (!gathered) co_return fail(gathered.error());
  std::string plain = records::write_json(gathered->bundle);
  auto sealed = crypto::seal_for_ephemeral({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()},
                                           crypto_eph(*eph));
  // Done before the result of the sealing is looked at, so the serialised secrets are wiped on
  // failure too.
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!sealed) co_return fail(sealed.error().to_core());
  sealed->fingerprint.clear();
  auto sent_request = directory::directory_request(
      "POST", api_base_url_trimmed(*config) + "/v1/link/" + *id + "/deliver", *token,
      Json{{"sealed", Json::parse(records::write_json(record_envelope(*sealed)))}});
  auto sent = co_await send(std::move(sent_request));
  if (!sent) co_return fail(sent.error());
  if (sent->status < 200 || sent->status > 299) co_return fail(as_error(directory::response_error_text(*sent)));
  co_return Delivery{std::move(gathered->without_credentials)};
}

// True from a successful join until a poll takes the slot to open a delivery; a restart also ends
// it.
bool device_link_pending() {
  std::lock_guard lock(g_pending_mutex);
  return pending_slot().has_value();
}

// Returns an error, an empty optional while nothing has been delivered, or the counts of a
// finished restore. After a delivery the order is fixed: open the bundle, apply it, store the
// service addresses, store the session, and only then call the hooks.
asio::awaitable<Result<std::optional<RestoreCounts>>> poll_device_link_result(std::shared_ptr<storage::CacheDb> db,
                                                                               LinkHooks hooks) {
  std::string base, link_id, join_secret;
  {
    // The three strings are copied so that the lock is released before the request. The seeds stay
    // in the slot, so a poll that fails on the network or finds nothing yet can be repeated.
    std::lock_guard lock(g_pending_mutex);
    const auto& pending = pending_slot();
    if (!pending) {
      co_return fail(as_error(base::texts::CoreText::ApiDevices_no_link_in_progress_on_this));
    }
    base = pending->base;
    link_id = pending->link_id;
    join_secret = pending->join_secret;
  }
  auto request = directory::directory_request("GET", base + "/v1/link/" + link_id + "/result", std::nullopt,
                                              std::nullopt);
  request.request.headers.emplace_back("x-link-secret", join_secret);
  auto sent = co_await send(std::move(request));
  if (!sent) co_return fail(sent.error());
  auto result = directory::directory_typed_response<records::LinkResult>(*sent);
  if (!result) co_return fail(result.error());
  auto delivered = records::delivered_link(*result);
  if (!delivered) co_return fail(delivered.error());
  const auto& answer = *delivered;
  if (!answer) co_return std::optional<RestoreCounts>{};
  const auto& link = *answer;

  std::optional<PendingLink> taken;
  {
    std::lock_guard lock(g_pending_mutex);
    // Swapping with an empty optional takes and clears the slot in one step. If two polls both see
    // the delivery, the first gets the seeds and the second ends as already processed, so the
    // bundle is not restored twice.
    taken.swap(pending_slot());
  }
  if (!taken) {
    co_return fail(as_error(base::texts::CoreText::ApiDevices_link_already_processed));
  }
  auto opened = crypto::open_sealed_envelope(crypto_envelope(link.sealed), taken->secret);
  // The seeds are dropped right after their single use, before either outcome is examined.
  taken.reset();
  if (!opened) co_return fail(opened.error().to_core());
  auto bundle = records::open_device_bundle_text(*opened);
  // Wiped whether or not the text could be read as a bundle.
  OPENSSL_cleanse(opened->data(), opened->size());
  if (!bundle) co_return fail(bundle.error());
  // Checked before the first write, like the bundle's own contents.
  if (auto ok = validate_service_url(base, ServiceKind::Api); !ok) co_return fail(ok.error());
  auto counts = apply_device_bundle(*db, *bundle);
  if (!counts) co_return fail(counts.error());

  // The service addresses first, then the session: a failed write never
  // leaves the link's session pointed at another service than its own.
  if (!bundle->directoryBaseUrl.empty()) {
    // Dereferenced below without a test because apply_device_bundle has already put the same text
    // through the same validation and would have failed. What is stored is the validator's result,
    // not the bundle's own text.
    const auto directory = validate_service_url(bundle->directoryBaseUrl, ServiceKind::Directory);
    if (auto w = storage::kv_setting_set(*db, "directory_base_url", *directory); !w) co_return fail(w.error());
  }
  if (base != kDefaultApiBaseUrl) {
    if (auto w = set_api_base_url(*db, base); !w) co_return fail(w.error());
  }
  // The token and its account are written together: one without the other
  // would sign in as nobody.
  if (auto w = storage::kv_settings_set_many(*db, {{"directory_session_token", link.sessionToken},
                                                   {"directory_account_id", link.accountId}});
      !w)
    co_return fail(w.error());

  settings_sync::SyncSummary summary;
  // A restore is announced as a change of signatures and preferences even if the bundle held none;
  // the accounts are listed one by one.
  summary.signaturesChanged = summary.prefsChanged = true;
  for (const auto& b : bundle->accounts) {
    summary.accountsChanged.push_back(b.account.id);
    // The watchers are restarted one after another, each awaited before the next, when the
    // accounts and their credentials are already stored.
    if (hooks.restart_watcher) co_await hooks.restart_watcher(b.account);
  }
  if (hooks.changed) hooks.changed(summary);
  // Comes last, when the session and the service addresses are in place.
  if (hooks.request_settings_sync) hooks.request_settings_sync();
  co_return std::optional<RestoreCounts>(*counts);
}

// Success means that the service answered: the status is not read, so withdrawing a link that is
// already gone is no error.
asio::awaitable<Result<void>> withdraw_device_link(std::shared_ptr<storage::CacheDb> db, std::string link_id) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto token = directory_session_token_or_error(*config);
  if (!token) co_return fail(token.error());
  auto id = directory::checked_path_id(link_id);
  if (!id) co_return fail(id.error());
  auto sent_request = directory::directory_request("DELETE", api_base_url_trimmed(*config) + "/v1/link/" + *id, *token, std::nullopt);
  auto sent = co_await send(std::move(sent_request));
  if (!sent) co_return fail(sent.error());
  co_return Result<void>{};
}

void set_sync_enabled(storage::CacheDb& db, bool enabled, const std::function<void()>& request_settings_sync) {
  // The write comes first in the condition, so a sync is requested only after the setting is
  // stored, and only when it is being switched on. A failed write requests nothing.
  if (storage::kv_setting_set(db, "sync_enabled", enabled ? "1" : "0") && enabled && request_settings_sync) {
    request_settings_sync();
  }
}

}  // namespace kelv::core::api::devices
