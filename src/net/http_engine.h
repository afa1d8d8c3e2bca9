// libcurl's multi interface driven by Asio: one thread of its own runs the
// multi handle, waits on libcurl's sockets and timer, and hands each finished
// exchange back to the awaiting task on that task's own executor.
//
// An exchange is one request and one answer: redirects are never followed
// here (the clients above decide what a redirect may carry), no proxy is
// taken from the environment unless asked, and the body stops at a limit
// before it grows past it. Every HTTP client of the program runs on an
// engine: the shared one, or one of its own when it must not share
// connections (the guarded fetch).
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "net/abort_token.h"
#include "shim/lifetimebound.h"

namespace kelv::net {

namespace asio = boost::asio;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first header of that name (ASCII case-insensitive).
const std::string* find_header(const HeaderList& headers KELV_LIFETIMEBOUND, std::string_view name);

// One piece of an answer's body handed to a sink as it arrives.
struct BodyPiece {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::string_view data;
};

struct Exchange {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
  std::string user_agent;
  // Off: the environment's proxy variables are ignored.
  bool proxy_from_environment = false;
  std::chrono::milliseconds connect_timeout{8000};
  // libcurl's own limit on the whole exchange; zero for none (the callers
  // usually keep their deadline on the process clock instead).
  std::chrono::milliseconds total_timeout{0};
  std::uint64_t max_body = 64ull * 1024 * 1024;
  // Pinned addresses for a named host: "host:port:addr[,addr...]".
  std::optional<std::string> resolve_pin;
  // Judges every address a connection is about to be opened to; false
  // refuses the connection. Runs on the engine thread.
  std::function<bool(const sockaddr*, socklen_t)> vet_address;
  // TLS: extra trust anchors instead of the system store, the lowest
  // version accepted (a CURL_SSLVERSION_* value; 0 for libcurl's default).
  std::optional<std::string> ca_file;
  long min_tls_version = 0;
  // The SHA-256 fingerprint ("AB:CD:...") of a certificate the user
  // accepted although it does not verify: that certificate is accepted as
  // itself, whatever its chain, dates or names, and every other one is
  // refused, even a valid one. Such an exchange has a connection of its own.
  std::optional<std::string> pinned_sha256;
  // When set, the body goes to the sink piece by piece (on the engine
  // thread) instead of into Answer::body, and max_body does not apply;
  // false from the sink stops the exchange (Aborted).
  std::function<bool(const BodyPiece&)> body_sink;
  // Slower than low_speed_bytes a second for low_speed_time: Timeout.
  std::uint32_t low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
};

enum class ExchangeFailure : std::uint8_t {
  Network,       // connection, TLS, protocol: `detail` says what
  Timeout,       // libcurl's connect or total limit
  BodyTooLarge,  // announced or received body beyond max_body
  Refused,       // vet_address said no: `detail` holds the address
  Aborted,       // the abort token fired
};

struct ExchangeError {
  ExchangeFailure kind = ExchangeFailure::Network;
  std::string detail;
  // The status of the final answer when its head had arrived before the
  // failure (the body was being read); 0 when no head came.
  long status = 0;
  // That answer's headers, when its head had arrived.
  HeaderList headers = {};
  // The server's certificate when the handshake refused it (it did not
  // verify, or was not the pinned one): its SHA-256 fingerprint
  // ("AB:CD:..."), and whether it was refused for not being the pinned one.
  std::string refused_certificate = {};
  bool pin_mismatch = false;
};

struct Answer {
  long status = 0;
  HeaderList headers;
  std::string body;
};

class HttpEngine {
 public:
  // A new engine with its own thread and connection pool, or libcurl's
  // reason why none could be made.
  static std::expected<std::shared_ptr<HttpEngine>, std::string> try_create();
  // The same for callers that cannot run without one: a failure aborts.
  static std::shared_ptr<HttpEngine> create();
  // The process-wide engine of the maker's API and other trusted peers,
  // made on first use; try_shared gives the reason when it could not be.
  static std::expected<std::shared_ptr<HttpEngine>, std::string> try_shared();
  static std::shared_ptr<HttpEngine> shared();

  virtual ~HttpEngine() = default;
  // Runs one exchange. When `abort` fires the exchange stops at once and
  // ends with Aborted. Completes on the awaiting task's executor.
  virtual asio::awaitable<std::expected<Answer, ExchangeError>> run(Exchange exchange,
                                                                  std::shared_ptr<AbortToken> abort = nullptr) = 0;
};

}  // namespace kelv::net
