/*
 * Turns typed text and server hrefs into absolute URLs and decides which schemes may be used.
 * normalize_carddav_url applies carddav_scheme_allowed itself, while resolve_carddav_href only
 * joins and parses, so its result still has to pass the scheme rule before a request.
 */
#include "core/carddav/address.h"

#include <algorithm>

#include "base/text/header_text.h"

namespace kelv::core::carddav {

namespace text = base::text;

bool carddav_scheme_allowed(const net::Url& url) {
  if (url.scheme == "https") return true;
  return url.scheme == "http" && (url.host == "localhost" || url.host == "127.0.0.1");
}

// An https origin refuses even http to localhost, which the scheme rule alone would accept; going
// from local http up to https is fine.
bool carddav_redirect_allowed(const net::Url& from, const net::Url& to) {
  if (!carddav_scheme_allowed(to)) return false;
  return !(from.scheme == "https" && to.scheme != "https");
}

Result<std::string> normalize_carddav_url(std::string_view typed) {
  std::string_view t = text::trim_ascii_space(typed);
  if (t.empty()) return fail(CoreError::message(base::texts::CoreText::Carddav_enter_the_contacts_server_address));
  const std::string lower = text::ascii_lower(t.substr(0, 8));
  std::string_view scheme;
  if (lower.starts_with("https://")) scheme = t.substr(0, 8);
  else if (lower.starts_with("http://")) scheme = t.substr(0, 7);
  std::string_view rest = t.substr(scheme.size());
  // An e-mail address leads to its domain and user information is dropped,
  // but only in the authority: server paths often hold the user's address.
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  if (auto at = rest.substr(0, authority_end).rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  const std::string url = (scheme.empty() ? std::string("https://") : std::string(scheme)) + std::string(rest);
  auto parsed = net::parse_url(url);
  if (!parsed) return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Carddav_invalid_address, parsed.error())));
  if (!carddav_scheme_allowed(*parsed)) return fail(CoreError::message(base::texts::CoreText::Carddav_contacts_server_must_use_https));
  return url;
}

Result<std::string> resolve_carddav_href(std::string_view base, std::string_view href) {
  auto b = net::parse_url(base);
  if (!b) return fail(CoreError::message(b.error()));
  auto r = net::resolve_url(*b, href);
  if (!r) return fail(CoreError::message(r.error()));
  return r->href;
}

}  // namespace kelv::core::carddav
