// The guarded fetch: downloads one resource named by untrusted content (the
// source of a remote image in a received message) without ever reaching the
// local machine, the local network or any other non-public address.
//
// Every hop is checked before its request: scheme, port and any literal
// address in the URL; a host name is resolved by us, refused as a whole when
// one of its addresses is not public, and the connection is pinned to the
// addresses we checked, which are checked again at the moment the socket is
// opened (so a second, different DNS answer cannot slip in). Redirects are
// followed here, a bounded number of times, each hop like the first. One
// deadline covers the whole fetch; the body stops at a size limit. No proxy
// is ever taken from the environment.
//
// Besides the plain GET, a request may carry a method, headers and a body
// (a form POST to an address named by a message): every guard stays the
// same, and a 307 or 308 redirect repeats the request while any other turns
// it into a GET without body, as browsers do.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "base/text/public_address.h"
#include "net/http_engine.h"
#include "net/url.h"

namespace kelv::net {

namespace asio = boost::asio;
using base::text::IpAddress;

using AddressFilter = std::shared_ptr<const std::function<bool(const IpAddress&)>>;
// Name lookup: the addresses of a host in the order the system gives them,
// or the failure's text.
using HostLookup = std::function<std::expected<std::vector<IpAddress>, std::string>(const std::string& host)>;

AddressFilter public_address_filter();

struct FetchConfig {
  std::string user_agent = "Mozilla/5.0";
  std::optional<std::vector<std::uint16_t>> allowed_ports = std::vector<std::uint16_t>{80, 443};
  std::chrono::nanoseconds timeout = std::chrono::seconds(15);
  AddressFilter address_filter = public_address_filter();
  std::uint64_t max_bytes = 12582912;
  unsigned max_redirects = 5;
  // Schemes a request and each redirect may use (lower case).
  std::vector<std::string> allowed_schemes{"http", "https"};
  // A redirect that may not be followed (beyond `max_redirects`, or to a
  // scheme not allowed) ends the fetch with that answer as the final one,
  // seen as its status (HttpStatus), instead of an error of its own.
  bool stop_at_refused_redirect = false;
  // When set, asked before each redirect that the rules above allow, with
  // its target and the URLs requested so far (the first request's first);
  // false ends the fetch with the redirect answer as the final one, as for
  // a refused redirect.
  std::function<bool(const std::string& target, const std::vector<std::string>& requested)> follow_redirect;
  // The system resolver unless replaced (tests give names fixed answers).
  HostLookup lookup;
  // Trust anchors (a PEM file) instead of the system store: set only by
  // tests, for the certificate of their own HTTPS peer; the program never
  // sets it. Certificates are checked the same way either way.
  std::optional<std::string> ca_file;
};

enum class FetchErrorKind : std::uint8_t {
  InvalidUrl,
  SchemeNotAllowed,
  PortNotAllowed,
  AddressRefused,
  TooManyRedirects,
  HttpStatus,
  BodyTooLarge,
  Timeout,
  Network,
};

struct FetchError {
  FetchErrorKind kind = FetchErrorKind::Network;
  std::string detail;        // InvalidUrl, SchemeNotAllowed, AddressRefused, Network
  std::uint64_t number = 0;  // PortNotAllowed, HttpStatus, BodyTooLarge

  // The fixed French text, the same in every interface language.
  std::string text() const;
  core::CoreError to_core() const { return core::CoreError::message(text()); }
  bool operator==(const FetchError&) const = default;
};

struct FetchRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
};

struct Fetched {
  std::string final_url;
  std::optional<std::string> content_type;
  std::string body;
};

class HttpEngine;

class FetchClient {
 public:
  static std::expected<FetchClient, FetchError> create(FetchConfig config);
  const FetchConfig& config() const;

  // Safe to call from many tasks at once; the client may be dropped while
  // fetches run (they keep what they need).
  asio::awaitable<std::expected<Fetched, FetchError>> fetch(std::string url) const;
  // The same guards for a request of any method. Header names and values
  // with control characters are refused (InvalidUrl) before any connection.
  asio::awaitable<std::expected<Fetched, FetchError>> send(FetchRequest request) const;

  struct State;

 private:
  explicit FetchClient(std::shared_ptr<const State> s) : state_(std::move(s)) {}
  std::shared_ptr<const State> state_;
};

// Checks one hop's URL: scheme, port, literal host. Nothing when it passes.
std::optional<FetchError> check_url(const Url& url, const FetchConfig& config);

// The lookup that the fetch does for each named host: the addresses, all of
// them allowed by the filter, or the failure ("host → address" when one
// address was refused).
struct ResolveRefused {
  std::string text;  // host, " → ", address
};
using ResolveResult = std::expected<std::vector<IpAddress>, std::variant<ResolveRefused, std::string>>;
ResolveResult guarded_resolve(const std::string& host, const HostLookup& lookup, const AddressFilter& filter);

// The system resolver.
std::expected<std::vector<IpAddress>, std::string> system_lookup(const std::string& host);

}  // namespace kelv::net
