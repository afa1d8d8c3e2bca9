// Domain names: UTS 46 ToASCII and ToUnicode in the URL Standard's form
// (non-transitional, no hyphen or length checks, forbidden domain code
// points refused), punycode labels (RFC 3492), ASCII forms and registrable
// domains. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::base::text {

std::optional<std::string> idna_to_ascii(std::string_view domain);
std::optional<std::string> idna_to_unicode(std::string_view ascii_domain);

// RFC 3492 decoding of one label without its "xn--" prefix.
std::optional<std::string> punycode_decode(std::string_view label);

// Trimmed, trailing dots removed, ToASCII, ASCII lower case; none when the
// conversion fails or nothing is left.
std::optional<std::string> ascii_domain(std::string_view domain);

// The registrable part: the last two labels, or three under a two-letter
// country label after co, ac, ne, or, gv, com, net, org, gov or edu.
std::string organizational_domain(std::string_view host);

}  // namespace kelv::base::text
