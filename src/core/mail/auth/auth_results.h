// Authentication-Results (RFC 8601): the topmost header is read into a
// summary of SPF, DKIM, DMARC and ARC verdicts. A header that can be read in
// two ways, or is malformed, counts as a DMARC failure. A summary is shown
// only when its authentication-service id belongs to the provider of the
// account's IMAP server.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/meta.h"

namespace kelv::core::mail::auth {

struct AuthResults {
  std::optional<std::string> authserv_id;
  std::optional<std::string> spf;
  std::optional<std::string> dkim;
  std::optional<std::string> dmarc;
  std::optional<std::string> arc;
  std::optional<std::string> dmarc_from;
  bool operator==(const AuthResults&) const = default;
};

struct AuthToken {
  std::string text;
  std::optional<std::size_t> eq;  // byte position of the first unquoted "="
  bool separator = false;         // stands for a ";"
  bool operator==(const AuthToken&) const = default;
};

struct AuthProperty {
  std::string name;   // ASCII lower case
  std::string value;  // as written
};

// Appends one character to the token being built; an unquoted "=" that is
// the token's first records its position.
void auth_token_push(AuthToken& token, std::string_view ch, bool quoted);

// Tokens of the header, or none when it is malformed. With
// `quotes_in_comments` a quoted string inside a comment hides parentheses.
std::optional<std::vector<AuthToken>> auth_tokens(std::string_view text, bool quotes_in_comments);

std::optional<AuthProperty> auth_property(const AuthToken& token);
int result_rank(std::string_view result);

AuthResults parse_auth_results(std::string_view header);

std::string provider_name(std::string_view registrable_domain);
bool same_provider(const std::optional<std::string>& authserv_id, std::string_view imap_host);
std::optional<AuthResults> auth_for_account(const std::optional<AuthResults>& auth, std::string_view imap_host);
// The same gate over the stored record of a message's metadata.
std::optional<records::AuthResults> auth_for_account(const std::optional<records::AuthResults>& auth,
                                                     std::string_view imap_host);

}  // namespace kelv::core::mail::auth
