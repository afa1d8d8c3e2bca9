// The HTTP client of the program's trusted peers (the maker's web API, the
// directory, OAuth providers): requests with a time limit for the whole
// exchange on the process clock, default headers, a body limit, and
// redirects followed here under two rules: https never leads to http, and
// credentials (Authorization, Cookie) never follow a redirect to another
// origin. Proxies come from the environment, as users of such services
// expect; the guarded fetch for untrusted URLs is fetch.h.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "net/http_engine.h"
#include "net/url.h"
#include "shim/lifetimebound.h"

namespace kelv::net {

struct HttpClientConfig {
  std::string user_agent;
  HeaderList default_headers;
  // The whole request, redirects and body included; zero for none.
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds connect_timeout{8000};
  unsigned max_redirects = 10;
  std::uint64_t max_body = 32ull * 1024 * 1024;
  bool proxy_from_environment = true;
  // TLS trust anchors instead of the system store, and the lowest version.
  std::optional<std::string> ca_file;
  long min_tls_version = 0;
  // Slower than low_speed_bytes a second for low_speed_time ends the
  // request (Timeout); zero for no such limit.
  std::uint32_t low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
  // The final answer's body piece by piece instead of HttpResponse::body
  // (redirect answers are not handed over); see Exchange::body_sink.
  std::function<bool(const BodyPiece&)> body_sink;
};

struct HttpResponse {
  long status = 0;
  HeaderList headers;
  std::string body;
  std::string final_url;
  const std::string* header(std::string_view name) const KELV_LIFETIMEBOUND { return find_header(headers, name); }
};

enum class HttpErrorKind : std::uint8_t { InvalidUrl, Timeout, Network, BodyTooLarge, Redirect };

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Network;
  std::string detail;
  // The answer's status when the failure came while its body was read
  // (time limit, cut connection, too large); 0 when no answer head came.
  long status = 0;
  // "délai dépassé", "erreur réseau : ...", ... (French, for logs and the
  // messages that wrap it).
  std::string text() const;
};

// Why a redirect from one URL to the next is refused, or nothing.
std::optional<std::string> redirect_refusal(const Url& from, const Url& to);

class HttpClient {
 public:
  explicit HttpClient(HttpClientConfig config, std::shared_ptr<HttpEngine> engine = HttpEngine::shared());
  const HttpClientConfig& config() const { return *config_; }

  asio::awaitable<std::expected<HttpResponse, HttpError>> send(HttpRequest request) const;

 private:
  std::shared_ptr<const HttpClientConfig> config_;
  std::shared_ptr<HttpEngine> engine_;
};

}  // namespace kelv::net
