/*
 * Carries an account through sign-up, address verification, sign-in and sign-out, and settles the
 * account key after a sign-in. sign_in_account proves the password, stores the session token and
 * account id, loads the configuration again and only then runs the key step. That step stores a
 * newly sealed key copy when this device holds the key, and otherwise tries to restore the key
 * from the stored copy. Its failures come back as an outcome and not as an error, so the session
 * stays even when the key could not be settled. sign_out_account undoes the stored session and
 * drops the shared identity token.
 */
#include "core/api/directory/sign_in.h"

#include "core/api/directory/account_auth.h"
#include "core/api/directory/account_commands.h"
#include "core/api/directory/identity_token.h"
#include "shim/clock.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/account_key.h"
#include "core/api/directory/directory_errors.h"
#include "core/api/directory/sync_reset.h"
#include "core/api/key_copy/key_copy.h"
#include "core/api/directory_config.h"
#include "core/api/token_week.h"
#include "core/crypto/key_backup.h"
#include "base/text/values.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api::directory {

namespace {

// Parsing runs without exceptions: a body that is not JSON yields a discarded value, which
// is_object() rejects. Both the 409 and the exact error word are required, so another conflict is
// not taken for an upgrade request.
bool is_upgrade_request(const net::HttpResponse& r) {
  const auto j = Json::parse(r.body, nullptr, false);
  return r.status == 409 && j.is_object() && j.contains("error") && j["error"].is_string() &&
         j["error"].get<std::string>() == "password_upgrade_required";
}

// The outcome is a record of the generated schema: its message is words,
// rendered here in the interface language.
records::KeyBackupOutcome outcome(records::KeyBackupStatus status, std::optional<std::string> message = {},
                                  std::uint32_t restored = 0) {
  return records::KeyBackupOutcome{status, std::move(message), restored};
}
records::KeyBackupOutcome outcome(records::KeyBackupStatus status, const base::texts::CodedText& message) {
  return outcome(status, message.render());
}
records::KeyBackupOutcome outcome(records::KeyBackupStatus status, const CoreError& e) {
  return outcome(status, e.text());
}

using records::KeyBackupStatus;

// The key step of a sign-in; never an error, only an outcome.
asio::awaitable<records::KeyBackupOutcome> account_key_step(std::shared_ptr<storage::CacheDb> db,
                                                            DirectoryConfig config, std::string password,
                                                            const SignInHooks& hooks) {
  // Three results are possible: an error, the identity held here, or NoAccountKey with the reason
  // why there is none.
  auto on_device = co_await account_key_on_device(*db, config);
  if (!on_device) co_return outcome(KeyBackupStatus::Error, on_device.error());
  if (std::holds_alternative<storage::StoredIdentity>(*on_device)) {
    // The copy is sealed again at every sign-in on a device that holds the key, so the stored copy
    // opens with the password just used.
    auto sealed = co_await seal_account_key_backup(*db, config, password);
    if (!sealed) co_return outcome(KeyBackupStatus::Error, key_copy_failed_text());
    auto stored = co_await store_key_backup(config, password, *sealed);
    if (!stored) co_return outcome(KeyBackupStatus::Error, stored.error());
    co_return outcome(KeyBackupStatus::Saved);
  }
  // Kept as the message for both None outcomes below: no account id to open a copy with, and no
  // copy stored at the service.
  const base::texts::CodedText reason = std::get<NoAccountKey>(*on_device).reason;
  auto account = storage::kv_setting_get(*db, "directory_account_id");
  // A setting that cannot be read is treated like a missing one and ends in None, not in Error.
  const std::string account_id = account ? account->value_or("") : "";
  if (account_id.empty()) co_return outcome(KeyBackupStatus::None, reason);
  auto copy = co_await fetch_key_backup(config);
  if (!copy) co_return outcome(KeyBackupStatus::Error, copy.error());
  const auto& backup = *copy;
  if (!backup) co_return outcome(KeyBackupStatus::None, reason);
  // Opening needs the account id as well as the password, which is why a missing id ended the step
  // above.
  auto handle = key_copy::open_key_copy_task(*backup, password, account_id);
  auto opened = co_await handle.join();
  // Two layers are unwrapped: the outer result tells whether the task itself ran, the inner one
  // whether the copy could be opened.
  if (!opened) co_return outcome(KeyBackupStatus::Error, opened.error().text());
  if (!*opened) {
    // A copy that does not decrypt is reported as a wrong password; other crypto errors keep their
    // own text.
    if (std::holds_alternative<crypto::BackupDecryptionFailed>(opened->error())) {
      co_return outcome(KeyBackupStatus::Error, key_copy_wrong_password_text());
    }
    co_return outcome(KeyBackupStatus::Error, std::get<crypto::CryptoError>(opened->error()).text());
  }
  // A reference and not a copy, so that the fill below overwrites the buffer that was decrypted.
  auto& payload = **opened;
  auto restored = key_copy::restore_identities_from_copy(
      *db, std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  // Zeroed before the result is looked at, so the failure path clears the decrypted bytes too.
  std::fill(payload.begin(), payload.end(), 0);
  if (!restored) co_return outcome(KeyBackupStatus::Error, restored.error());
  // The reset follows a successful restore and precedes the sync request, so the requested sync
  // does not start from the state kept before the keys were restored.
  if (auto reset = reset_sync_state(*db); !reset) {
    co_return outcome(KeyBackupStatus::Error, reset.error());
  }
  if (hooks.request_settings_sync) hooks.request_settings_sync();
  co_return outcome(KeyBackupStatus::Restored, std::nullopt, *restored);
}

}  // namespace

// Used when the server has no auth-params endpoint and the password itself may not be sent to it.
base::texts::CodedText server_not_up_to_date_text() { return base::texts::CoreText::ApiDirectory_the_kelvaran_server_is_not_up; }

asio::awaitable<Result<records::KeyBackupOutcome>> sign_in_account(std::shared_ptr<storage::CacheDb> db,
                                                                   std::string address, std::string password,
                                                                   SignInHooks hooks) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto protected_ = is_directory_auth_protected(*db, address);
  if (!protected_) co_return fail(protected_.error());
  // True while the password itself may still be sent. Once the address is marked protected, a
  // sign-in may send only the value derived from the password.
  const bool permission = !*protected_;
  const std::string api = api_base_url_trimmed(*config);
  const std::string login_url = api + "/v1/account/login";

  auto params_request = email_post_request(api + "/v1/account/auth-params", address, Json::object());
  auto params = co_await send_directory_request(std::move(params_request));
  if (!params) co_return fail(params.error());

  std::optional<net::HttpResponse> login;
  // A 404 is taken as a server that does not know the derived login. The password is then sent
  // itself, but only with permission; a protected address stops here before any login request.
  if (params->status == 404) {
    if (!permission) co_return fail(CoreError::message(server_not_up_to_date_text()));
    auto request = email_post_request(login_url, address, Json{{"password", password}});
    auto sent = co_await send_directory_request(std::move(request));
    if (!sent) co_return fail(sent.error());
    login = std::move(*sent);
  } else {
    auto answer = directory_json_response(*params);
    if (!answer) co_return fail(answer.error());
    auto salt = parse_auth_params(*answer);
    if (!salt) co_return fail(salt.error());
    // The salt comes from the server's answer, so the same password gives the value that was
    // registered for this account.
    auto auth = co_await derive_account_auth(password, *salt);
    if (!auth) co_return fail(auth.error());
    auto request = email_post_request(login_url, address, Json{{"auth", *auth}});
    auto sent = co_await send_directory_request(std::move(request));
    if (!sent) co_return fail(sent.error());
    // The server asks for the password once to move the account to the derived login. The second
    // request carries both values, needs the same permission as the 404 route and is sent at most
    // once; its answer is decoded below whatever it says.
    if (is_upgrade_request(*sent)) {
      if (!permission) co_return fail(CoreError::message(protected_account_password_text()));
      auto retry_request = email_post_request(login_url, address, Json{{"auth", *auth}, {"password", password}});
      sent = co_await send_directory_request(std::move(retry_request));
      if (!sent) co_return fail(sent.error());
    }
    login = std::move(*sent);
  }
  auto result = directory_typed_response<records::LoginResult>(*login);
  if (!result) co_return fail(result.error());

  // Marked under both the typed address and the account id, and before the session is stored: if
  // the mark cannot be written, the sign-in fails without leaving a new session behind.
  if (auto marked = mark_directory_auth_protected(*db, {address, result->accountId}); !marked) {
    co_return fail(marked.error());
  }
  if (auto s = storage::kv_setting_set(*db, "directory_session_token", result->token); !s) co_return fail(s.error());
  if (auto s = storage::kv_setting_set(*db, "directory_account_id", result->accountId); !s) co_return fail(s.error());
  // Started only now that the new session is in the settings.
  if (hooks.start_token_refresh) (void)spawn_token_refresh_once(db, 5, 30);
  // The configuration loaded at the start predates the token written above, so the key step gets a
  // fresh one.
  auto signed_in = load_directory_config(*db);
  if (!signed_in) co_return fail(signed_in.error());

  co_return co_await account_key_step(db, std::move(*signed_in), std::move(password), hooks);
}

asio::awaitable<Result<records::AccountView>> account_view_command(std::shared_ptr<storage::CacheDb> db) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto view = co_await fetch_account_view(*config);
  if (!view) co_return fail(view.error());
  co_return std::move(*view);
}

asio::awaitable<Result<records::VerifyResult>> verify_address_command(std::shared_ptr<storage::CacheDb> db,
                                                                      std::string address, std::string token) {
  // No session is sent, so an address can be verified before the first sign-in; the address and
  // the token from the caller are the whole proof.
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  auto request = directory_request("POST", directory_base_url_trimmed(*config) + "/v1/account/verify", std::nullopt,
                                   Json{{"email", address}, {"token", token}});
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return fail(sent.error());
  // Only a 404 from the directory moves the same address and token on to the account API. Any
  // other status is decoded below, without a second attempt.
  if (sent->status == 404) {
    auto api = co_await verify_address_at(api_base_url_trimmed(*config), address, token);
    if (!api) co_return fail(api.error());
    co_return std::move(*api);
  }
  auto verified = directory_typed_response<records::VerifyResult>(*sent);
  if (!verified) co_return fail(verified.error());
  co_return std::move(*verified);
}

asio::awaitable<Result<SignUpOutcome>> sign_up_account(std::shared_ptr<storage::CacheDb> db,
                                                       std::string address, std::string password,
                                                       SignUpRegister register_autoverify) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(message_of_text(config.error()));
  // Taken before the request, so the time handed to register_autoverify is not later than the
  // sign-up it belongs to.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
  const std::string nonce = new_verify_nonce();
  // The request carries the derived value and the salt but not the password, so its length has to
  // be checked on this side, before the derivation.
  if (auto ok = check_password_length(password); !ok) co_return std::unexpected(ok.error());
  const std::string salt = base::text::random_hex16();
  auto auth = co_await derive_account_auth(password, salt);
  if (!auth) co_return std::unexpected(auth.error());
  // The same nonce goes into the request and later to register_autoverify, which ties the two
  // together.
  const Json body = insert_verify_nonce(Json{{"email", address}, {"auth", *auth}, {"authSalt", salt}}, nonce);
  auto request = directory_request("POST", api_base_url_trimmed(*config) + "/v1/account/signup", std::nullopt, body);
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  auto result = directory_typed_response<records::SignupResult>(*sent);
  if (!result) co_return std::unexpected(result.error());
  // The typed address is marked beside the email the service returned, since the two may be
  // spelled differently and sign-in looks up the address it is given.
  if (auto m = mark_directory_auth_protected(*db, {address, result->email, result->accountId}); !m) {
    co_return fail(message_of_text(m.error()));
  }
  bool started = false;
  // Stays false when no code was sent or no callback was given; otherwise the callback's own
  // answer counts.
  if (result->codeSent && register_autoverify) {
    started = register_autoverify(config->api_base_url, result->email, result->sender.value_or(""), now, nonce);
  }
  // No session is stored here; the caller still has to sign in.
  co_return SignUpOutcome{result->email, result->verifyToken, result->codeSent, started};
}

asio::awaitable<Result<void>> sign_out_account(std::shared_ptr<storage::CacheDb> db) {
  auto config = load_directory_config(*db);
  if (!config) co_return fail(config.error());
  // Without a stored token no logout request is sent. When one is sent its result is ignored, so
  // signing out also works on a device that is offline.
  if (const auto& token = config->session_token) {
    auto request = directory_request("POST", api_base_url_trimmed(*config) + "/v1/account/logout", *token,
                                     std::nullopt);
    (void)co_await send_directory_request(std::move(request));
  }
  if (auto w = storage::kv_setting_set(*db, "directory_session_token", ""); !w) co_return fail(w.error());
  if (auto w = storage::kv_setting_set(*db, "directory_account_id", ""); !w) co_return fail(w.error());
  // The identity token is kept in memory apart from the settings, so clearing those does not
  // remove it.
  clear_identity_token_cache();
  co_return Result<void>{};
}

}  // namespace kelv::core::api::directory
