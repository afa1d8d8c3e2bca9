/*
 * Fetches a URL over HTTP or HTTPS, following redirects itself so that each hop passes the same
 * checks of scheme, port and address. FetchClient::send validates the request, arms one deadline
 * for the whole chain and hands over to run_hops. That loop checks the URL, resolves and filters
 * the host's addresses, pins them for the engine, runs the exchange, then returns the body, an
 * error or moves on to the next URL. The abort token ties the steps together: when the deadline
 * fires it, waiting ends and the failure is reported as a timeout.
 */
#include "net/fetch.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include <boost/asio/this_coro.hpp>

#include "base/text/header_text.h"
#include "net/abort_token.h"
#include "net/blocking.h"
#include "net/http_engine.h"
#include "shim/clock.h"

namespace kelv::net {

namespace text = kelv::base::text;

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(8);

// Refuses control characters, so a value holding a line break cannot start another header. The
// unsigned type matters: bytes from 128 up would be negative as signed chars. An empty value
// passes.
bool visible_ascii_or_tab(std::string_view v) {
  for (unsigned char c : v) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

// Copies the raw bytes in network order, 4 for IPv4 and 16 for IPv6. Other families give nothing,
// which callers skip or refuse.
std::optional<IpAddress> address_of(const sockaddr* sa) {
  IpAddress a;
  if (sa->sa_family == AF_INET) {
    std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
    return a;
  }
  if (sa->sa_family == AF_INET6) {
    a.v6 = true;
    std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
    return a;
  }
  return std::nullopt;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Keeps the bare media type: "Text/HTML; charset=utf-8" becomes "text/html". Without a semicolon,
// `find` returns npos and the whole value is kept.
std::optional<std::string> content_type_of(const HeaderList& headers) {
  const std::string* v = find_header(headers, "Content-Type");
  if (!v || !visible_ascii_or_tab(*v)) return std::nullopt;
  std::string_view t = *v;
  t = t.substr(0, t.find(';'));
  return text::ascii_lower(trim_ascii(t));
}

FetchError err(FetchErrorKind k, std::string detail = {}, std::uint64_t n = 0) { return {k, std::move(detail), n}; }

// Also used for the method, which like a header name must not be empty or hold spaces, control
// characters or colons.
bool header_name_ok(std::string_view n) {
  if (n.empty()) return false;
  for (unsigned char c : n) {
    if (c <= 32 || c >= 127 || c == ':') return false;
  }
  return true;
}

bool scheme_allowed(const std::string& scheme, const FetchConfig& config) {
  for (const auto& s : config.allowed_schemes) {
    if (s == scheme) return true;
  }
  return false;
}

std::optional<FetchError> check_request(const FetchRequest& r) {
  if (!header_name_ok(r.method)) return err(FetchErrorKind::InvalidUrl, "méthode invalide");
  for (const auto& h : r.headers) {
    if (!header_name_ok(h.first) || !visible_ascii_or_tab(h.second)) {
      return err(FetchErrorKind::InvalidUrl, "en-tête invalide");
    }
  }
  return std::nullopt;
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

// Built once, on first use; callers then share the same immutable function.
AddressFilter public_address_filter() {
  static const AddressFilter filter =
      std::make_shared<const std::function<bool(const IpAddress&)>>(&text::is_public_address);
  return filter;
}

std::string FetchError::text() const {
  switch (kind) {
    case FetchErrorKind::InvalidUrl: return "URL invalide : " + detail;
    case FetchErrorKind::SchemeNotAllowed: return "schéma non autorisé : " + detail;
    case FetchErrorKind::PortNotAllowed: return "port non autorisé : " + std::to_string(number);
    case FetchErrorKind::AddressRefused: return "adresse non publique refusée : " + detail;
    case FetchErrorKind::TooManyRedirects: return "trop de redirections";
    case FetchErrorKind::HttpStatus: return "réponse HTTP " + std::to_string(number);
    case FetchErrorKind::BodyTooLarge: return "réponse trop volumineuse (> " + std::to_string(number) + " octets)";
    case FetchErrorKind::Timeout: return "délai dépassé";
    case FetchErrorKind::Network: return "erreur réseau : " + detail;
  }
  return "erreur réseau : " + detail;
}

// Runs before every hop, so a redirect meets the same rules as the first URL. A scheme must be
// http or https even if the configuration lists others; no port list means any port. A host
// written as an IP address is filtered here because it skips name resolution, and without a filter
// it is refused.
std::optional<FetchError> check_url(const Url& url, const FetchConfig& config) {
  if ((url.scheme != "https" && url.scheme != "http") || !scheme_allowed(url.scheme, config)) {
    return err(FetchErrorKind::SchemeNotAllowed, url.scheme);
  }
  const auto port = url.effective_port();
  if (!port) return err(FetchErrorKind::InvalidUrl, "port inconnu");
  if (config.allowed_ports) {
    bool found = false;
    for (auto p : *config.allowed_ports) found = found || p == *port;
    if (!found) return err(FetchErrorKind::PortNotAllowed, {}, *port);
  }
  if (!url.has_host()) return err(FetchErrorKind::InvalidUrl, "hôte manquant");
  if (auto ip = text::parse_ip_literal(url.host)) {
    if (!config.address_filter || !(*config.address_filter)(*ip)) {
      return err(FetchErrorKind::AddressRefused, text::ip_to_string(*ip));
    }
  }
  return std::nullopt;
}

std::expected<std::vector<IpAddress>, std::string> system_lookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo would list each address once per type. The port "0" is a
  // placeholder, since only the IP addresses are kept.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(host.c_str(), "0", &hints, &res);
  if (rc != 0) return std::unexpected(std::string(gai_strerror(rc)) + " (" + host + ")");
  std::vector<IpAddress> out;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (auto a = address_of(p->ai_addr)) out.push_back(*a);
  }
  freeaddrinfo(res);
  return out;
}

// One refused address refuses the whole name, even if the others pass, so a list that comes back
// holds accepted addresses only. A missing filter refuses everything, and an empty answer is an
// error. Without a `lookup`, the system resolver is used.
ResolveResult guarded_resolve(const std::string& host, const HostLookup& lookup, const AddressFilter& filter) {
  auto found = lookup ? lookup(host) : system_lookup(host);
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::unexpected("aucune adresse pour " + host);
  for (const auto& a : *found) {
    if (!filter || !(*filter)(a)) return std::unexpected(ResolveRefused{host + " → " + text::ip_to_string(a)});
  }
  return std::move(*found);
}

struct FetchClient::State {
  FetchConfig config;
  std::shared_ptr<HttpEngine> engine;
};

std::expected<FetchClient, FetchError> FetchClient::create(FetchConfig config) {
  auto s = std::make_shared<State>();
  s->config = std::move(config);
  // Turns a failure to start the engine into an ordinary error, so callers need not catch it.
  try {
    s->engine = HttpEngine::create();
  } catch (const std::exception& e) {
    return std::unexpected(err(FetchErrorKind::Network, e.what()));
  }
  return FetchClient(std::move(s));
}

const FetchConfig& FetchClient::config() const { return state_->config; }

namespace {

asio::awaitable<std::expected<Fetched, FetchError>> run_hops(std::shared_ptr<const FetchClient::State>,
                                                             Url current, FetchRequest request,
                                                             std::shared_ptr<AbortToken> abort);

}  // namespace

asio::awaitable<std::expected<Fetched, FetchError>> FetchClient::fetch(std::string url_text) const {
  FetchRequest request;
  request.url = std::move(url_text);
  co_return co_await send(std::move(request));
}

// The coroutine copies the shared state at its start and does not use the client after that, so
// the client may go away while a fetch runs. It must still exist when the awaitable is first
// resumed. The deadline covers all hops together, not each one; a negative timeout also means
// none.
asio::awaitable<std::expected<Fetched, FetchError>> FetchClient::send(FetchRequest request) const {
  auto state = state_;
  if (auto bad = check_request(request)) co_return std::unexpected(std::move(*bad));
  auto parsed = parse_url(trim_ascii(request.url));
  if (!parsed) co_return std::unexpected(err(FetchErrorKind::InvalidUrl, parsed.error()));
  auto abort = AbortToken::make();
  const auto timeout = state->config.timeout;
  shim::TimerHandle timer;
  // A timeout too large to add to now means no deadline.
  const bool has_deadline = timeout.count() >= 0 && timeout < std::chrono::hours(24 * 365 * 100);
  if (has_deadline) {
    auto ex = co_await asio::this_coro::executor;
    timer = shim::clock().call_after(ex, std::chrono::duration_cast<shim::Clock::Duration>(timeout),
                                     [abort] { abort->fire(); });
  }
  auto result = co_await run_hops(state, std::move(*parsed), std::move(request), abort);
  timer.cancel();
  // Whatever error the abort provoked along the way is reported as a timeout. A result that
  // succeeded just as the token fired is kept.
  if (!result && abort->fired()) co_return std::unexpected(err(FetchErrorKind::Timeout));
  co_return result;
}

namespace {

// An abort counts as a timeout because the deadline is what fires the token. For a body too large,
// the number reported is the configured limit, not the size received.
FetchError exchange_error(const ExchangeError& e, const std::string& host, std::uint64_t max_bytes) {
  switch (e.kind) {
    case ExchangeFailure::Refused: return err(FetchErrorKind::AddressRefused, host + " → " + e.detail);
    case ExchangeFailure::Timeout:
    case ExchangeFailure::Aborted: return err(FetchErrorKind::Timeout);
    case ExchangeFailure::BodyTooLarge: return err(FetchErrorKind::BodyTooLarge, {}, max_bytes);
    case ExchangeFailure::Network: break;
  }
  return err(FetchErrorKind::Network, e.detail);
}

// Makes at most max_redirects + 1 requests: with a limit of 3, the fourth answer must be final.
// `current` and `request` carry over from hop to hop, while the exchange is built anew because the
// engine call consumes it.
asio::awaitable<std::expected<Fetched, FetchError>> run_hops(std::shared_ptr<const FetchClient::State> state,
                                                             Url current, FetchRequest request,
                                                             std::shared_ptr<AbortToken> abort) {
  const FetchConfig& config = state->config;
  const AddressFilter filter = config.address_filter;
  std::vector<std::string> requested;
  for (unsigned hop = 0; hop <= config.max_redirects; ++hop) {
    if (abort->fired()) co_return std::unexpected(err(FetchErrorKind::Timeout));
    if (auto bad = check_url(current, config)) co_return std::unexpected(*bad);

    Exchange x;
    x.method = request.method;
    x.headers = request.headers;
    x.body = request.body;
    x.url = current.href;
    // Added before the request runs, so `follow_redirect` sees the whole chain, including the URL
    // that is redirecting.
    requested.push_back(current.href);
    x.user_agent = config.user_agent;
    x.connect_timeout = kConnectTimeout;
    x.max_body = config.max_bytes;
    x.proxy_from_environment = false;
    x.ca_file = config.ca_file;
    const std::string host(current.bare_host());
    // Answers no for a missing filter or a family other than IPv4 and IPv6.
    x.vet_address = [filter](const sockaddr* sa, socklen_t) {
      auto a = address_of(sa);
      return a && filter && (*filter)(*a);
    };
    if (!text::parse_ip_literal(current.host)) {
      // The resolver captures copies, not references: after an abort the lookup runs on in the
      // blocking pool and may outlast this coroutine.
      HostLookup lookup = config.lookup;
      // A named function object: g++ 12 mishandles lambda temporaries
      // inside a co_await expression.
      std::function<ResolveResult()> resolve = [host, lookup, filter] { return guarded_resolve(host, lookup, filter); };
      auto resolved = co_await run_blocking_abortable<ResolveResult>(std::move(resolve), abort);
      // An empty outer result means the token fired before the lookup ended; the lookup's own
      // failure is in the inner one.
      if (!resolved) co_return std::unexpected(err(FetchErrorKind::Timeout));
      if (!*resolved) {
        const auto& why = resolved->error();
        if (const auto* r = std::get_if<ResolveRefused>(&why)) {
          co_return std::unexpected(err(FetchErrorKind::AddressRefused, r->text));
        }
        co_return std::unexpected(err(FetchErrorKind::Network, std::get<std::string>(why)));
      }
      // Ties the name and port to the addresses just vetted, in their order. Host h on port 443
      // with an IPv4 address A and an IPv6 address B gives "h:443:A,[B]"; the brackets keep the
      // colons of B apart from the separators.
      std::string pin = host + ":" + std::to_string(*current.effective_port()) + ":";
      bool first = true;
      for (const auto& a : **resolved) {
        if (!first) pin += ',';
        first = false;
        pin += a.v6 ? "[" + text::ip_to_string(a) + "]" : text::ip_to_string(a);
      }
      x.resolve_pin = std::move(pin);
    }

    auto answer = co_await state->engine->run(std::move(x), abort);
    if (!answer) co_return std::unexpected(exchange_error(answer.error(), host, config.max_bytes));
    const long status = answer->status;
    // Any 3xx answer with a usable Location is a candidate to follow. Without one, the status
    // itself is the error.
    if (status >= 300 && status <= 399) {
      const auto as_final = err(FetchErrorKind::HttpStatus, {}, static_cast<std::uint64_t>(status));
      const std::string* location = find_header(answer->headers, "Location");
      if (!location || !visible_ascii_or_tab(*location)) co_return std::unexpected(as_final);
      auto next = resolve_url(current, *location);
      if (!next) co_return std::unexpected(err(FetchErrorKind::InvalidUrl, next.error()));
      // With this option, a redirect past the limit or to a scheme not allowed gives its own HTTP
      // status, in place of the error the next round would give.
      if (config.stop_at_refused_redirect && (hop == config.max_redirects || !scheme_allowed(next->scheme, config))) {
        co_return std::unexpected(as_final);
      }
      if (config.follow_redirect && !config.follow_redirect(next->href, requested)) co_return std::unexpected(as_final);
      // After 301, 302 or 303 any other method turns into a GET without its body, and the
      // Content-Type that described the body goes too. 307 and 308 repeat the method and body
      // unchanged.
      if (is_redirect(status) && status != 307 && status != 308 && request.method != "GET") {
        request.method = "GET";
        request.body.reset();
        std::erase_if(request.headers, [](const auto& h) { return text::ascii_lower(h.first) == "content-type"; });
      }
      current = std::move(*next);
      continue;
    }
    if (status < 200 || status > 299) {
      co_return std::unexpected(err(FetchErrorKind::HttpStatus, {}, static_cast<std::uint64_t>(status)));
    }
    Fetched out;
    out.final_url = current.href;
    out.content_type = content_type_of(answer->headers);
    out.body = std::move(answer->body);
    co_return out;
  }
  // Reached when the last request allowed was answered by yet another redirect.
  co_return std::unexpected(err(FetchErrorKind::TooManyRedirects));
}

}  // namespace

}  // namespace kelv::net
