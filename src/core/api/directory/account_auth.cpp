/*
 * Wraps the shared text helpers for the sign-in salt and key so that their failures reach callers
 * as directory errors. A caller reads the salt out of the auth-params answer first, then derives
 * with it. The awaitable form runs the same derivation as the direct one, on another thread.
 */
#include "core/api/directory/account_auth.h"

#include "core/api/directory/directory_request.h"
#include "base/text/values.h"
#include "shim/runtime.h"

namespace kelv::core::api::directory {

namespace {

CoreError rejected() { return CoreError::message(base::texts::CoreText::ApiDirectory_sign_in_parameters_rejected); }

// The text helpers of mail/text refuse with an Invalid failure; the
// directory says what it says without the kind's prefix.
template <class T>
DirResult<T> as_result(Result<T> r) {
  if (!r) return fail(message_of_detail(r.error()));
  return std::move(*r);
}

}  // namespace

DirResult<void> check_auth_salt(std::string_view salt) {
  if (base::text::is_hex_salt(salt)) return {};
  return fail(rejected());
}

DirResult<std::string> parse_auth_params(const Json& answer) {
  return as_result(base::text::auth_params_salt(answer));
}

DirResult<std::string> compute_account_auth(std::string_view password, std::string_view salt) {
  return as_result(base::text::derive_auth_key(password, salt));
}

asio::awaitable<DirResult<std::string>> derive_account_auth(std::string password, std::string salt) {
  // The job owns both strings because compute_account_auth only views them. A failed join is
  // turned into an error here, while a failed derivation comes back inside the joined value.
  auto job = [password = std::move(password), salt = std::move(salt)] { return compute_account_auth(password, salt); };
  auto handle = shim::spawn_blocking(std::move(job));
  auto r = co_await handle.join();
  if (!r) co_return fail(CoreError::message(r.error().text()));
  co_return std::move(*r);
}

}  // namespace kelv::core::api::directory
