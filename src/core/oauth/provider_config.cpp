/*
 * Hands out each provider's sign-in settings, choosing at every call between the built-in values
 * and an override kept in one process-wide record. The getters return copies, so settings already
 * fetched do not change when set_provider_override runs later. The client secret and the
 * "configured" checks come from the build alone and ignore overrides.
 */
#include "core/oauth/provider_config.h"

#include <mutex>

#include "core/records/service.h"

#ifndef KELV_GOOGLE_CLIENT_ID
#error "KELV_GOOGLE_CLIENT_ID comes from the build configuration"
#endif
#ifndef KELV_GOOGLE_CLIENT_SECRET
#error "KELV_GOOGLE_CLIENT_SECRET comes from the build configuration"
#endif
#ifndef KELV_MICROSOFT_CLIENT_ID
#error "KELV_MICROSOFT_CLIENT_ID comes from the build configuration"
#endif

namespace kelv::core::oauth {
namespace {

constexpr std::string_view kGoogleScope = "https://mail.google.com/ openid email profile";
constexpr std::string_view kMicrosoftScope =
    "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send "
    "offline_access openid email profile";

// The mutex guards both entries; the getters and the setter take it before touching either.
struct Overrides {
  std::mutex mutex;
  std::optional<ProviderOverride> google, microsoft;
};
// A function-local static is created on first use, and the language makes that creation
// thread-safe.
Overrides& overrides() {
  static Overrides o;
  return o;
}

ProviderConfig builtin_google() {
  // access_type=offline asks Google for a refresh token; prompt=consent shows the consent page
  // again, so that a repeated sign-in gets one as well.
  return ProviderConfig{
      .name = "google",
      .client_id = KELV_GOOGLE_CLIENT_ID,
      .authorization_endpoint = "https://accounts.google.com/o/oauth2/v2/auth",
      .scope = std::string(kGoogleScope),
      .redirect_host = "127.0.0.1",
      .imap = {"imap.gmail.com", "ssl", 993},
      .smtp = {"smtp.gmail.com", "ssl", 465},
      .extra_params = {{"access_type", "offline"}, {"prompt", "consent"}},
  };
}

ProviderConfig builtin_microsoft() {
  return ProviderConfig{
      .name = "microsoft",
      .client_id = KELV_MICROSOFT_CLIENT_ID,
      .authorization_endpoint = "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
      .scope = std::string(kMicrosoftScope),
      .redirect_host = "localhost",
      .imap = {"outlook.office365.com", "ssl", 993},
      .smtp = {"smtp.office365.com", "starttls", 587},
      .extra_params = {{"prompt", "select_account"}},
  };
}

}  // namespace

ProviderConfig google_provider_config() {
  auto& o = overrides();
  std::lock_guard lock(o.mutex);
  // The copy is made before the lock is released.
  return o.google ? o.google->config : builtin_google();
}

ProviderConfig microsoft_provider_config() {
  auto& o = overrides();
  std::lock_guard lock(o.mutex);
  return o.microsoft ? o.microsoft->config : builtin_microsoft();
}

bool google_oauth_configured() { return !std::string_view(KELV_GOOGLE_CLIENT_ID).empty(); }
bool microsoft_oauth_configured() { return !std::string_view(KELV_MICROSOFT_CLIENT_ID).empty(); }

std::string google_client_secret() { return KELV_GOOGLE_CLIENT_SECRET; }

std::string google_token_endpoint() {
  auto& o = overrides();
  std::lock_guard lock(o.mutex);
  return o.google ? o.google->token_endpoint : "https://oauth2.googleapis.com/token";
}

std::string microsoft_token_endpoint() {
  auto& o = overrides();
  std::lock_guard lock(o.mutex);
  return o.microsoft ? o.microsoft->token_endpoint : "https://login.microsoftonline.com/common/oauth2/v2.0/token";
}

// Follows an override and takes the mutex itself, so it must not be called with that mutex held.
std::string microsoft_scope() { return microsoft_provider_config().scope; }

void set_provider_override(std::string_view name, std::optional<ProviderOverride> value) {
  std::lock_guard lock(overrides().mutex);
  // An empty `value` clears the override; a name other than these two changes nothing.
  if (name == "google") overrides().google = std::move(value);
  else if (name == "microsoft") overrides().microsoft = std::move(value);
}

std::optional<std::string> oauth_provider_for_host(std::string_view issuer) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = issuer.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  // For " ab " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
  issuer = issuer.substr(first, issuer.find_last_not_of(kSpace) - first + 1);
  return records::provider_from_issuer(issuer);
}

}  // namespace kelv::core::oauth
