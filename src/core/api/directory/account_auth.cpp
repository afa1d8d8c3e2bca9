// g++ 12 mistakes the coroutine frame's sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "core/api/directory/account_auth.h"

#include <span>

#include "core/crypto/classic.h"
#include "core/state/ui_lang.h"
#include "shim/runtime.h"

namespace kelv::core::api::directory {

namespace {

constexpr std::uint8_t kLogN = 16;
constexpr std::uint32_t kR = 8;
constexpr std::uint32_t kP = 1;
// The parameters are fixed here; the ceiling handed to OpenSSL is checked
// against them at compile time, so no derivation can ask for more.
constexpr std::uint64_t kNeeded = 128ull * kR * (1ull << kLogN) * kP + 256ull * kR + 1024 * 1024;
constexpr std::uint64_t kMaxMem = 80ull * 1024 * 1024;
static_assert(kNeeded <= kMaxMem, "scrypt ceiling below the fixed parameters");

std::string rejected_text() {
  return std::string(state::tr("paramètres de connexion refusés", "sign-in parameters rejected",
                               "Anmeldeparameter abgelehnt"));
}

}  // namespace

DirResult<void> check_auth_salt(std::string_view salt) {
  bool ok = salt.size() == 32;
  for (char c : salt) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (ok) return {};
  return std::unexpected(rejected_text());
}

DirResult<std::string> parse_auth_params(const Json& answer) {
  const bool v1 = answer.is_object() && answer.contains("v") && answer["v"].is_number_integer() &&
                  !answer["v"].is_number_float() && answer["v"] == 1;
  if (!v1) {
    return std::unexpected(std::string(state::tr("version de connexion non prise en charge : mettez Kelvaran à jour",
                                                 "unsupported sign-in version: please update Kelvaran",
                                                 "nicht unterstützte Anmeldeversion: Bitte aktualisieren Sie Kelvaran")));
  }
  if (!answer.contains("salt") || !answer["salt"].is_string()) return std::unexpected(rejected_text());
  std::string salt = answer["salt"].get<std::string>();
  if (auto ok = check_auth_salt(salt); !ok) return std::unexpected(ok.error());
  return salt;
}

DirResult<std::string> compute_account_auth(std::string_view password, std::string_view salt) {
  if (auto ok = check_auth_salt(salt); !ok) return std::unexpected(ok.error());
  std::string full_salt(kAccountAuthLabel);
  full_salt += salt;
  const auto* pw = reinterpret_cast<const std::uint8_t*>(password.data());
  const auto* sa = reinterpret_cast<const std::uint8_t*>(full_salt.data());
  auto key = crypto::scrypt32(std::span(pw, password.size()), std::span(sa, full_salt.size()), kLogN, kR, kP, kMaxMem);
  if (!key) return std::unexpected("scrypt: " + key.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (auto b : *key) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

asio::awaitable<DirResult<std::string>> derive_account_auth(std::string password, std::string salt) {
  auto job = [password = std::move(password), salt = std::move(salt)] { return compute_account_auth(password, salt); };
  auto handle = shim::spawn_blocking(std::move(job));
  auto r = co_await handle.join();
  if (!r) co_return std::unexpected(r.error().text());
  co_return std::move(*r);
}

}  // namespace kelv::core::api::directory
