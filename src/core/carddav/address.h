// Contacts-server addresses: the check of the address the user typed, the
// scheme rule every request and redirect passes, and hrefs of a server
// answer resolved against the URL that answered.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "net/url.h"

namespace kelv::core::carddav {

// Trimmed; an e-mail address or user information keeps only what follows
// its last "@"; "https://" put in front when no http(s) scheme is given;
// the scheme rule below. The result is the text as typed with its scheme,
// not the parser's re-serialisation.
Result<std::string> normalize_carddav_url(std::string_view typed);

// https, or plain http to "localhost" or "127.0.0.1" only.
bool carddav_scheme_allowed(const net::Url& url);

// Whether a redirect from one URL to the next may be followed: the target
// passes the scheme rule and an https server never sends us to plain http.
bool carddav_redirect_allowed(const net::Url& from, const net::Url& to);

// The href joined to the base (RFC 3986), serialised; a failure is the URL
// parser's message as a plain-text error.
Result<std::string> resolve_carddav_href(std::string_view base, std::string_view href);

}  // namespace kelv::core::carddav
