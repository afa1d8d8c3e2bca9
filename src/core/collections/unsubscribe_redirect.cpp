/*
 * Runs the redirect checks in order, the count, the scheme and then the parsed URL, and stops at
 * the first that fails.
 */
#include "core/collections/unsubscribe_redirect.h"

#include <algorithm>

#include "core/mail/mime/unsubscribe.h"

namespace kelv::core::collections {

RedirectDecision unsubscribe_redirect_policy(const RedirectAttempt& attempt,
                                             std::span<const std::string_view> allowed_schemes) {
  // The list includes the first request, so it holds one URL at the first redirect, two at the
  // second, and three at the third, which stops.
  if (attempt.requested.size() > 2) return RedirectDecision::Stop;
  const auto colon = attempt.target.find(':');
  if (colon == std::string::npos) return RedirectDecision::Stop;
  const std::string_view scheme = std::string_view(attempt.target).substr(0, colon);
  // Compared byte for byte, so with the default list "HTTPS" stops.
  if (std::find(allowed_schemes.begin(), allowed_schemes.end(), scheme) == allowed_schemes.end()) {
    return RedirectDecision::Stop;
  }
  const auto url = mail::mime::parse_url(attempt.target);
  if (!url || url->has_user || !mail::mime::is_public_host(url->host)) return RedirectDecision::Stop;
  return RedirectDecision::Follow;
}

}  // namespace kelv::core::collections
