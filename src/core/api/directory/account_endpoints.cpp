/*
 * Coroutines for the account endpoints, which run in a straight line: get a token where one is
 * needed, build a request, send it, then turn the answer into a value or an error text. The first
 * failure ends the call, so later requests are not sent. The key backup upload first fetches the
 * auth parameters and may send its PUT twice, while the account view joins the answers of two
 * services that get different tokens. A config passed by reference must stay alive until the
 * awaited call has finished.
 */
#include "core/api/directory/account_endpoints.h"

#include "core/api/api_config.h"
#include "core/api/directory/account_auth.h"
#include "core/api/directory/directory_errors.h"
#include "core/api/directory/identity_token.h"

namespace kelv::core::api::directory {

namespace {

std::string trimmed(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

// The error keeps its unrendered text but becomes a plain message, so callers can pass it straight
// on.
DirResult<std::string> session_of(const DirectoryConfig& config) {
  auto s = directory_session_token_or_error(config);
  if (!s) return fail(message_of_detail(s.error()));
  return *s;
}

// With exceptions off, a body that is not JSON parses to a discarded value, for which is_object()
// is false. The order of the tests matters: operator[] on a const object needs the key to exist,
// and get<std::string>() throws on a value that is not a string.
bool is_upgrade_request(const std::string& body) {
  const auto j = Json::parse(body, nullptr, false);
  return j.is_object() && j.contains("error") && j["error"].is_string() &&
         j["error"].get<std::string>() == "password_upgrade_required";
}

}  // namespace

base::texts::CodedText protected_account_password_text() {
  return base::texts::CoreText::ApiDirectory_the_server_asked_for_your_password;
}

base::texts::CodedText incorrect_password_text() { return base::texts::CoreText::ApiDirectory_incorrect_password; }

asio::awaitable<DirResult<std::string>> fetch_auth_params(const DirectoryConfig& config) {
  auto session = session_of(config);
  if (!session) co_return std::unexpected(session.error());
  auto request = directory_request("GET", api_base_url_trimmed(config) + "/v1/account/auth-params", *session, std::nullopt);
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  auto answer = directory_json_response(*sent);
  if (!answer) co_return std::unexpected(answer.error());
  co_return parse_auth_params(*answer);
}

asio::awaitable<DirResult<std::optional<std::string>>> fetch_key_backup(const DirectoryConfig& config) {
  auto session = session_of(config);
  if (!session) co_return std::unexpected(session.error());
  auto request = directory_request("GET", api_base_url_trimmed(config) + "/v1/account/key-backup", *session, std::nullopt);
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  // Must come before directory_json_response, which would turn the 404 into an error. Here it is a
  // success with an empty optional.
  if (sent->status == 404) co_return std::optional<std::string>{};
  auto answer = directory_json_response(*sent);
  if (!answer) co_return std::unexpected(answer.error());
  if (answer->is_object() && answer->contains("backup") && (*answer)["backup"].is_string()) {
    co_return std::optional<std::string>((*answer)["backup"].get<std::string>());
  }
  // A 2xx answer such as {"backup":null} also ends here, so callers cannot tell it from a 404.
  co_return std::optional<std::string>{};
}

// The by-value strings live in the coroutine frame, so both are still there for a second PUT after
// the first has been awaited.
asio::awaitable<DirResult<void>> store_key_backup(const DirectoryConfig& config, std::string password,
                                                  std::string backup) {
  const std::string url = api_base_url_trimmed(config) + "/v1/account/key-backup";
  auto session = session_of(config);
  if (!session) co_return std::unexpected(session.error());
  auto salt = co_await fetch_auth_params(config);
  if (!salt) co_return std::unexpected(salt.error());
  auto auth = co_await derive_account_auth(password, *salt);
  if (!auth) co_return std::unexpected(auth.error());
  auto request = key_backup_put_request(url, *session, backup, Json{{"auth", *auth}});
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  // Only a 409 with this exact code leads to a second PUT; other 409 answers fall through to the
  // general error below. The retry sends the password itself beside the derived auth value, so
  // without plain_password_allowed the call ends here. It runs once: a repeated upgrade demand
  // comes out as an error.
  if (sent->status == 409 && is_upgrade_request(sent->body)) {
    if (!config.plain_password_allowed) co_return fail(CoreError::message(protected_account_password_text()));
    auto request = key_backup_put_request(url, *session, backup, Json{{"auth", *auth}, {"password", password}});
    sent = co_await send_directory_request(std::move(request));
    if (!sent) co_return std::unexpected(sent.error());
  }
  // Looks at the latest answer, from the first PUT or the retry. It must precede the JSON step,
  // which would pick a text from the answer's code instead.
  if (sent->status == 403) co_return fail(CoreError::message(incorrect_password_text()));
  // The parsed value is dropped, yet a 2xx body that cannot be read still makes the upload report
  // a failure.
  auto answer = directory_json_response(*sent);
  if (!answer) co_return std::unexpected(answer.error());
  co_return DirResult<void>{};
}

asio::awaitable<DirResult<records::AccountView>> fetch_account_view(const DirectoryConfig& config) {
  auto session = session_of(config);
  if (!session) co_return std::unexpected(session.error());
  auto api_request = directory_request("GET", api_base_url_trimmed(config) + "/v1/account/me", *session, std::nullopt);
  auto api_sent = co_await send_directory_request(std::move(api_request));
  if (!api_sent) co_return std::unexpected(api_sent.error());
  auto api_me = directory_json_response(*api_sent);
  if (!api_me) co_return std::unexpected(api_me.error());
  // The directory request carries an identity token instead of the session token; it is fetched
  // only once the API's answer has been read.
  auto token = co_await directory_identity_token(config);
  if (!token) co_return std::unexpected(token.error());
  auto dir_request = directory_request("GET", directory_base_url_trimmed(config) + "/v1/account/me", *token, std::nullopt);
  auto dir_sent = co_await send_directory_request(std::move(dir_request));
  if (!dir_sent) co_return std::unexpected(dir_sent.error());
  auto dir_me = directory_json_response(*dir_sent);
  if (!dir_me) co_return std::unexpected(dir_me.error());
  auto view = records::account_view_from_answers(*api_me, std::move(*dir_me));
  if (!view) co_return fail(message_of_detail(view.error()));
  co_return std::move(*view);
}

// No bearer token is sent; the request carries just the address and the token in its body. A 2xx
// whose body does not read as a VerifyResult is a failure here.
asio::awaitable<DirResult<records::VerifyResult>> verify_address_at(std::string base, std::string email,
                                                                    std::string token) {
  auto request = directory_request(
      "POST", trimmed(base) + "/v1/account/verify", std::nullopt, Json{{"email", email}, {"token", token}});
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  co_return directory_typed_response<records::VerifyResult>(*sent);
}

asio::awaitable<DirResult<void>> verify_address_request(std::string base, std::string email, std::string code) {
  auto request = directory_request(
      "POST", trimmed(base) + "/v1/account/verify", std::nullopt, Json{{"email", email}, {"token", code}});
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  // Tests the status itself instead of calling directory_typed_response, so a 204 with an empty
  // body counts as success.
  if (sent->status < 200 || sent->status > 299) co_return fail(CoreError::message(response_error_text(*sent)));
  co_return DirResult<void>{};
}

asio::awaitable<DirResult<records::LinkStatus>> fetch_link_status(const DirectoryConfig& config,
                                                                  std::string link_id) {
  // Checked before the session and the network, so an empty id or one like "a/b" fails without a
  // request.
  auto id = checked_path_id(link_id);
  if (!id) co_return std::unexpected(id.error());
  auto session = session_of(config);
  if (!session) co_return std::unexpected(session.error());
  auto request = directory_request(
      "GET", api_base_url_trimmed(config) + "/v1/link/" + api_path_segment(*id), *session, std::nullopt);
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  co_return directory_typed_response<records::LinkStatus>(*sent);
}

}  // namespace kelv::core::api::directory
