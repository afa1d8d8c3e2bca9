// Absolute URLs in the form the web uses: parsed and serialised like a
// browser does for the cases mail shows us (lower-case scheme and host,
// hosts through UTS 46 to punycode, IPv4 written as a number or in hex read
// as an address, default ports dropped, an empty path read as "/", spaces and
// non-ASCII percent-encoded). Schemes without an authority (mailto:, tel:,
// javascript:) keep their text as an opaque path and have no host.
//
// The parsing of the authority and path is libcurl's URL API; the host goes
// through our own UTS 46 code so that every area agrees on what a host is.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include "shim/lifetimebound.h"

namespace kelv::net {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  // ASCII lower case; IPv6 addresses in brackets; empty when none.
  std::string host;
  // Only an explicit port that is not the scheme's default.
  std::optional<std::uint16_t> port;
  std::string path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  // The whole serialised URL.
  std::string href;

  bool has_host() const { return !host.empty(); }
  // The host without the brackets of an IPv6 address.
  std::string_view bare_host() const KELV_LIFETIMEBOUND;
  // The explicit port, else the scheme's default (none for unknown schemes).
  std::optional<std::uint16_t> effective_port() const;
  // scheme://host[:port], for same-origin decisions.
  std::string origin() const;
};

// The failure text says what is wrong, in English, for logs and the
// "invalid URL" messages that wrap it.
std::expected<Url, std::string> parse_url(std::string_view text);
// A reference (absolute or relative) resolved against a base.
std::expected<Url, std::string> resolve_url(const Url& base, std::string_view reference);

std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace kelv::net
