#include "core/api/directory/account_auth.h"

#include "core/mail/text/values.h"
#include "core/lang/ui_lang.h"
#include "shim/runtime.h"

namespace kelv::core::api::directory {

namespace {

std::string rejected_text() {
  return std::string(lang::text(lang::CoreText::ApiDirectory_sign_in_parameters_rejected));
}

}  // namespace

DirResult<void> check_auth_salt(std::string_view salt) {
  if (mail::text::is_hex_salt(salt)) return {};
  return std::unexpected(rejected_text());
}

DirResult<std::string> parse_auth_params(const Json& answer) {
  auto salt = mail::text::auth_params_salt(answer);
  if (!salt) return std::unexpected(salt.error().detail());
  return std::move(*salt);
}

DirResult<std::string> compute_account_auth(std::string_view password, std::string_view salt) {
  auto key = mail::text::derive_auth_key(password, salt);
  if (!key) return std::unexpected(key.error().detail());
  return std::move(*key);
}

asio::awaitable<DirResult<std::string>> derive_account_auth(std::string password, std::string salt) {
  auto job = [password = std::move(password), salt = std::move(salt)] { return compute_account_auth(password, salt); };
  auto handle = shim::spawn_blocking(std::move(job));
  auto r = co_await handle.join();
  if (!r) co_return std::unexpected(r.error().text());
  co_return std::move(*r);
}

}  // namespace kelv::core::api::directory
