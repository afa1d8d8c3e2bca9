/*
 * Carries out the account page's actions against two services, the account API and the directory,
 * reading the configuration from the settings database on each call. Requests that prove the
 * password fetch the salt, derive the auth value and send that; the password itself goes out only
 * when the server asks for an upgrade and the configuration allows it. Signing out locally and
 * marking the account as protected wait until the servers have answered with success. Requests for
 * an address code send a nonce and, once a code was mailed, hand the same nonce to the automatic
 * verification.
 */
#include "core/api/directory/account_commands.h"
#include "core/api/directory/pairing_settings.h"

#include <array>
#include <limits>

#include "core/api/directory/account_auth.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/account_key.h"
#include "core/api/directory/sync_items.h"
#include "core/api/directory/directory_errors.h"
#include "core/api/directory/identity_token.h"
#include "core/api/directory_config.h"
#include "core/crypto/random.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "base/text/values.h"
#include "core/records/json_write.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/identities.h"
#include "shim/clock.h"

namespace kelv::core::api::directory {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The high nibble comes first, so 0x4b gives "4b" and 32 bytes give 64 characters.
std::string hex_of(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Parsing without exceptions turns a body that is not JSON into a discarded value, which is no
// object, so such an answer gives false instead of throwing. Both the status and the exact error
// text must match; a 409 with another error goes on to the ordinary answer handling.
bool is_upgrade_request(const net::HttpResponse& r) {
  const auto j = Json::parse(r.body, nullptr, false);
  return r.status == 409 && j.is_object() && j.contains("error") && j["error"].is_string() &&
         j["error"].get<std::string>() == "password_upgrade_required";
}

// Whole seconds since the Unix epoch, read through the shim's clock; a fraction is cut off.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
}

// Turns a configuration failure into a DirResult message, so the commands below can pass it on
// unchanged.
DirResult<DirectoryConfig> config_of(storage::CacheDb& db) {
  auto c = load_directory_config(db);
  if (!c) return fail(message_of_text(c.error()));
  return std::move(*c);
}

CoreError current_password_incorrect() {
  return CoreError::message(base::texts::CoreText::ApiDirectory_current_password_is_incorrect);
}

}  // namespace

Result<DirectoryStatus> directory_status_command(storage::CacheDb& db) {
  auto config = load_directory_config(db);
  if (!config) return fail(config.error());
  // A setting that cannot be read fails the status; only a missing or
  // empty one means no account id.
  auto stored = storage::kv_setting_get(db, "directory_account_id");
  if (!stored) return fail(stored.error());
  DirectoryStatus s;
  s.signed_in = config->session_token.has_value();
  if (auto& id = *stored; id && !id->empty()) s.account_id = std::move(*id);
  s.base_url = config->base_url;
  return s;
}

// The account API checks the password before anything is removed: a
// mistyped password must not delete the published keys and addresses. The
// identity token for the directory is taken first, while the session that
// the account deletion ends is still valid.
asio::awaitable<DirResult<Json>> delete_maker_account(std::shared_ptr<storage::CacheDb> db, std::string password) {
  auto config = config_of(*db);
  if (!config) co_return std::unexpected(config.error());
  // Without a session the command ends here, before any request is sent.
  auto session = directory_session_token_or_error(*config);
  if (!session) co_return fail(message_of_detail(session.error()));
  auto salt = co_await fetch_auth_params(*config);
  if (!salt) co_return std::unexpected(salt.error());
  auto auth = co_await derive_account_auth(password, *salt);
  if (!auth) co_return std::unexpected(auth.error());
  auto identity = co_await directory_identity_token(*config);
  if (!identity) co_return std::unexpected(identity.error());

  const std::string url = api_base_url_trimmed(*config) + "/v1/account";
  auto request = authorized_delete_request(url, *session, Json{{"auth", *auth}});
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  // The retry goes to the same address with the same session, and only the proof of the password
  // differs. Where a plain password is not allowed, the command stops before the directory record
  // is touched.
  if (is_upgrade_request(*sent)) {
    if (!config->plain_password_allowed) co_return fail(CoreError::message(protected_account_password_text()));
    auto retry = authorized_delete_request(url, *session, Json{{"password", password}});
    sent = co_await send_directory_request(std::move(retry));
    if (!sent) co_return std::unexpected(sent.error());
  }
  // Tested after the retry, so a 403 to either attempt gets the incorrect-password text rather
  // than the general answer error.
  if (sent->status == 403) co_return fail(CoreError::message(incorrect_password_text()));
  auto answer = directory_json_response(*sent);
  if (!answer) co_return std::unexpected(answer.error());

  // The bearer is now the identity token, not the session. If this request fails, the function
  // returns before the settings are cleared, so the stored session and account id stay.
  auto record = directory_request("DELETE", directory_base_url_trimmed(*config) + "/v1/account", *identity,
                                  std::nullopt);
  auto removed = co_await send_directory_request(std::move(record));
  if (!removed) co_return std::unexpected(removed.error());
  // Already gone (404) is what a second attempt after a partial failure sees.
  if (removed->status != 404) {
    if (auto r = directory_json_response(*removed); !r) co_return std::unexpected(r.error());
  }

  // The settings are emptied, not removed; directory_status_command reads an empty account id as
  // none. A failed write is reported even though both deletions have succeeded by then.
  clear_identity_token_cache();
  if (auto w = storage::kv_setting_set(*db, "directory_session_token", ""); !w) co_return fail(message_of_text(w.error()));
  if (auto w = storage::kv_setting_set(*db, "directory_account_id", ""); !w) co_return fail(message_of_text(w.error()));
  co_return std::move(*answer);
}

// Deletions made before a failure are not undone here: given a, b and c with a failure on b, a has
// been handled and c is never tried. An empty list gives nullopt.
std::optional<CoreError> delete_local_identities(storage::CacheDb& db, const std::vector<std::string>& fingerprints) {
  for (const auto& f : fingerprints) {
    if (auto r = storage::transfer_identity_delete(db, f); !r) return std::move(r.error());
  }
  return std::nullopt;
}

std::string new_verify_nonce() {
  std::array<std::uint8_t, 32> b{};
  crypto::fill_random(b);
  // Sets the version and variant bits of each 16-byte half, at bytes 6 and 8 and again at 22 and
  // 24. The masks keep the other random bits: 0xAB at byte 6 becomes 0x4B, and 0xFF at byte 8
  // becomes 0xBF.
  for (std::size_t half : {0u, 16u}) {
    b[half + 6] = static_cast<std::uint8_t>((b[half + 6] & 0x0F) | 0x40);
    b[half + 8] = static_cast<std::uint8_t>((b[half + 8] & 0x3F) | 0x80);
  }
  return hex_of(b);
}

asio::awaitable<DirResult<std::int64_t>> change_account_password(std::shared_ptr<storage::CacheDb> db,
                                                                 std::string current, std::string fresh,
                                                                 bool revoke_other_sessions) {
  auto config = config_of(*db);
  if (!config) co_return std::unexpected(config.error());
  // A new password of unacceptable length is refused before the backup is sealed or the salt is
  // fetched.
  if (auto ok = check_password_length(fresh); !ok) co_return std::unexpected(ok.error());
  // Sealed under the new password, so it has to travel in the same request that changes it. With
  // no backup the request carries an explicit null for "keyBackup".
  auto backup = co_await seal_account_key_backup(*db, *config, fresh);
  const std::string url = api_base_url_trimmed(*config) + "/v1/account/password";
  auto session = directory_session_token_or_error(*config);
  if (!session) co_return fail(message_of_detail(session.error()));
  auto salt = co_await fetch_auth_params(*config);
  if (!salt) co_return std::unexpected(salt.error());
  auto current_auth = co_await derive_account_auth(current, *salt);
  if (!current_auth) co_return std::unexpected(current_auth.error());
  // The new password gets its own fresh salt, while the current one is derived with the salt the
  // server gave. The server needs "newAuthSalt" beside "newAuth", since the value cannot be
  // derived again without it.
  const std::string new_salt = base::text::random_hex16();
  auto new_auth = co_await derive_account_auth(fresh, new_salt);
  if (!new_auth) co_return std::unexpected(new_auth.error());
  // Shared by both attempts, so a retry sends the same new auth value, salt and backup and changes
  // only how the current password is proved.
  const Json base{{"newAuth", *new_auth},
                  {"newAuthSalt", new_salt},
                  {"revokeOtherSessions", revoke_other_sessions},
                  {"keyBackup", backup ? Json(*backup) : Json(nullptr)}};
  auto request = authorized_post_request(url, *session, base, Json{{"currentAuth", *current_auth}});
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  if (is_upgrade_request(*sent)) {
    if (!config->plain_password_allowed) co_return fail(CoreError::message(protected_account_password_text()));
    auto retry = authorized_post_request(url, *session, base, Json{{"currentPassword", current}});
    sent = co_await send_directory_request(std::move(retry));
    if (!sent) co_return std::unexpected(sent.error());
  }
  if (sent->status == 403) co_return fail(current_password_incorrect());
  auto answer = directory_json_response(*sent);
  if (!answer) co_return std::unexpected(answer.error());
  // A missing or non-integer count leaves 0, and the change still counts as done.
  std::int64_t revoked = 0;
  if (answer->is_object() && answer->contains("revokedSessions")) {
    const auto& v = (*answer)["revokedSessions"];
    // The unsigned test comes first because nlohmann's is_number_integer is true for unsigned
    // values too. A count above the int64 maximum, such as 9223372036854775808, would not fit the
    // result and leaves 0.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) revoked = static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
      revoked = v.get<std::int64_t>();
    }
  }
  // The server already took the new password; an account id that cannot
  // be read is still told, since the account would otherwise stay open to
  // a later request for its password in clear.
  auto account = directory_account_id_read(*db);
  if (!account) co_return fail(message_of_text(account.error()));
  if (auto m = mark_directory_auth_protected(*db, {*account}); !m) co_return fail(message_of_text(m.error()));
  co_return revoked;
}

std::string export_time_text(std::chrono::system_clock::time_point t) {
  // A time that cannot be written falls back to the epoch text, so the export still has a date in
  // the expected form.
  return mail::openpgp::transfer::rfc3339_utc_text(t).value_or("1970-01-01T00:00:00+00:00");
}

asio::awaitable<DirResult<std::string>> export_account_document(std::shared_ptr<storage::CacheDb> db,
                                                                ExportItemsSource local_items) {
  // nlohmann's objects keep their members sorted by name, at every level.
  ExportDocument doc = ExportDocument::object();
  doc["format"] = "kelvaran-export-v1";
  doc["exportedAt"] = export_time_text(shim::clock().wall_now());
  auto config = load_directory_config(*db);
  // A configuration that cannot be read is handled like a missing session: the export then holds
  // this device's items without the account parts.
  if (const auto token = config ? config->session_token : std::nullopt) {
    auto request = directory_request("GET", api_base_url_trimmed(*config) + "/v1/account/export", *token,
                                     std::nullopt);
    auto sent = co_await send_directory_request(std::move(request));
    if (!sent) co_return std::unexpected(sent.error());
    auto answer = directory_json_response(*sent);
    if (!answer) co_return std::unexpected(answer.error());
    doc["kelvaranAccount"] = std::move(*answer);
    // Unlike the account export above, a failed view does not end the export; the "directory"
    // member is simply absent.
    auto view = co_await fetch_account_view(*config);
    if (view) {
      // A view that does not write as JSON is kept as null, never as the
      // parser's discarded value, which cannot be written out.
      auto written = Json::parse(records::write_json(*view), nullptr, false);
      doc["directory"] = written.is_discarded() ? Json(nullptr) : std::move(written);
    }
  }
  // An empty list still gives "thisDevice" as an empty object.
  auto items = local_items();
  if (!items) co_return std::unexpected(items.error());
  Json device = Json::object();
  for (auto& item : *items) {
    // The values under "vec" are replaced by a fixed note, so the member stays visible in the
    // export without its numbers. Items whose data is no object, or has no such member, pass
    // unchanged.
    if (item.data.is_object() && item.data.contains("vec")) {
      item.data["vec"] = "empreinte numérique du sens du mail (256 valeurs), omise";
    }
    // The first item of a collection creates a null member, which push_back turns into an array.
    // Two items of "notes" thus become one "notes" array holding both, in the order the source
    // gave them.
    device[item.collection].push_back(std::move(item.data));
  }
  doc["thisDevice"] = std::move(device);
  // The product's own pretty form: a stored text that is not valid UTF-8
  // comes out with U+FFFD in place of its bad bytes instead of failing the
  // whole export.
  co_return records::write_value_pretty(doc);
}

asio::awaitable<DirResult<std::string>> export_account_data_document(std::shared_ptr<storage::CacheDb> db) {
  // The closure holds its own copy of the shared pointer, so the database stays open for the late
  // read even though db is moved into the call below.
  auto source = [db]() -> DirResult<std::vector<ExportItem>> {
    auto items = collect_sync_items(*db);
    if (!items) return fail(message_of_text(items.error()));
    std::vector<ExportItem> local;
    local.reserve(items->size());
    for (auto& item : *items) local.push_back({std::move(item.collection), std::move(item.data)});
    return local;
  };
  auto document = co_await export_account_document(std::move(db), std::move(source));
  co_return document;
}

namespace {

// Parameters are taken by value because the coroutine's frame must keep them alive across the
// await. R is the record the answer is read into and has to be named by the caller.
template <class R>
asio::awaitable<DirResult<R>> code_request(std::string url, std::optional<std::string> bearer, Json body) {
  auto request = directory_request("POST", std::move(url), bearer, body);
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  co_return directory_typed_response<R>(*sent);
}

// The tests run left to right: with no code sent, or with an empty callback, nothing is called and
// autoVerify becomes false. Calling an empty std::function would throw. R must offer codeSent,
// email, sender and autoVerify.
template <class R>
void register_if_sent(R& answer, const RegisterAutoverify& register_autoverify, const std::string& base,
                      std::int64_t asked_at, const std::string& nonce) {
  answer.autoVerify = answer.codeSent && register_autoverify &&
                      register_autoverify(base, answer.email, answer.sender, asked_at, nonce);
}

}  // namespace

asio::awaitable<DirResult<records::AddAddressResult>> add_account_address(std::shared_ptr<storage::CacheDb> db,
                                                                          std::string address,
                                                                          RegisterAutoverify register_autoverify) {
  auto config = config_of(*db);
  if (!config) co_return std::unexpected(config.error());
  // Taken before the token and the request, so a code mailed while the request is still running is
  // not older than the recorded time.
  const std::int64_t asked_at = unix_now();
  const std::string nonce = new_verify_nonce();
  auto token = co_await directory_identity_token(*config);
  if (!token) co_return std::unexpected(token.error());
  const std::string url = directory_base_url_trimmed(*config) + "/v1/account/addresses";
  const Json body = insert_verify_nonce(Json{{"email", address}}, nonce);
  auto answer = co_await code_request<records::AddAddressResult>(url, *token, body);
  if (!answer) co_return std::unexpected(answer.error());
  // The registration gets the nonce that went out in the body, and the base address as configured,
  // not the trimmed form used for the URL.
  register_if_sent(*answer, register_autoverify, config->base_url, asked_at, nonce);
  co_return std::move(*answer);
}

asio::awaitable<DirResult<records::ResendResult>> resend_address_code(std::shared_ptr<storage::CacheDb> db,
                                                                      std::string address,
                                                                      RegisterAutoverify register_autoverify) {
  auto config = config_of(*db);
  if (!config) co_return std::unexpected(config.error());
  const std::int64_t asked_at = unix_now();
  const std::string nonce = new_verify_nonce();
  const Json body = insert_verify_nonce(Json{{"email", address}}, nonce);
  // Sent without a bearer, unlike add_account_address, so no identity token is fetched first.
  auto request = directory_request("POST", directory_base_url_trimmed(*config) + "/v1/account/resend", std::nullopt,
                                   body);
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  std::string base = config->base_url;
  // A 404 from the directory sends the same body, nonce included, to the account API. The base
  // address follows the service that gave the final answer, so the automatic verification is
  // registered against that one. Other statuses are not retried and are judged by the typed
  // response below.
  if (sent->status == 404) {
    auto again = directory_request("POST", api_base_url_trimmed(*config) + "/v1/account/resend", std::nullopt, body);
    sent = co_await send_directory_request(std::move(again));
    if (!sent) co_return std::unexpected(sent.error());
    base = config->api_base_url;
  }
  auto answer = directory_typed_response<records::ResendResult>(*sent);
  if (!answer) co_return std::unexpected(answer.error());
  register_if_sent(*answer, register_autoverify, base, asked_at, nonce);
  co_return std::move(*answer);
}

}  // namespace kelv::core::api::directory
