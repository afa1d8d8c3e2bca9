// The host's connection to the maker's bridge relay: a WebSocket (plain for
// "ws", over the program's TLS client for "wss") that carries the relay's
// JSON control messages as text frames and the peers' frames as binary ones.
//
// Every step that waits on the relay (opening, a join, a resume) is bounded
// by a deadline on the process clock: when it passes, the connection is shut
// and the step fails with "délai dépassé".
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "bridge/core_names.h"
#include "core/api/directory_config.h"
#include "shim/clock.h"

namespace kelv::bridge {

namespace asio = boost::asio;

// One frame read from the relay; `closed` marks the end of the stream.
struct RelayFrame {
  bool text = false;
  std::vector<std::uint8_t> bytes;
};

inline constexpr std::string_view kRelayTimeout = "délai dépassé";

class RelaySocket {
 public:
  virtual ~RelaySocket() = default;
  virtual asio::any_io_executor executor() = 0;
  // The next text or binary frame (pings and pongs are answered and skipped
  // by the WebSocket layer); an error text for a failed read or the end of
  // the stream ("relay_closed").
  virtual asio::awaitable<std::expected<RelayFrame, std::string>> read() = 0;
  virtual asio::awaitable<std::expected<void, std::string>> write(bool text, std::vector<std::uint8_t> bytes) = 0;
  // Sends a close frame with status 1000; gives up at `limit`.
  virtual asio::awaitable<void> close(shim::Clock::Duration limit) = 0;
  // Shuts the connection at once, from the socket's executor: every pending
  // operation ends with an error.
  virtual void shut() = 0;
};

using RelaySocketPtr = std::shared_ptr<RelaySocket>;

// Whether a step's deadline shut the connection.
class RelayDeadline {
 public:
  // Arms a shut of `socket` after `limit` on the process clock.
  RelayDeadline(const RelaySocketPtr& socket, shim::Clock::Duration limit);
  ~RelayDeadline();
  RelayDeadline(const RelayDeadline&) = delete;
  RelayDeadline& operator=(const RelayDeadline&) = delete;
  bool fired() const { return *fired_; }

 private:
  std::shared_ptr<bool> fired_;
  shim::TimerHandle timer_;
};

// "Bearer " + token, refused ("jeton invalide") when it holds a control byte.
std::expected<std::string, std::string> bridge_authorization(const api::DirectoryConfig& config);

// Opens the WebSocket to `bridge_relay_url` with the authorization header,
// within `limit`. Failures: the URL's own error, "jeton invalide", or the
// three-language "relay unreachable: " text followed by the cause.
asio::awaitable<std::expected<RelaySocketPtr, std::string>> connect_bridge_relay(api::DirectoryConfig config,
                                                                                shim::Clock::Duration limit);

// Sends `request` as one text frame and reads until a text frame whose "t"
// is `expected` (its object) or "error" (its "error" text, else "error");
// other frames are skipped. The end of the stream gives "relay_closed".
asio::awaitable<std::expected<nlohmann::json, std::string>> relay_request(RelaySocketPtr socket,
                                                                         nlohmann::json request,
                                                                         std::string expected);

struct JoinedChannel {
  RelaySocketPtr socket;
  std::string resume_secret;
};

// The longest wait of a connection, a join or a resume attempt.
inline constexpr std::chrono::seconds kResumeWindow{55};

// Connects and joins `channel` as host, the whole within `limit`.
asio::awaitable<std::expected<JoinedChannel, std::string>> join_bridge_channel(
    api::DirectoryConfig config, std::string channel, shim::Clock::Duration limit = kResumeWindow);

// Connects and resumes `channel` within `limit`. The error is the relay's
// code ("not_found", "not_authenticated", ...) or the failure's text.
asio::awaitable<std::expected<RelaySocketPtr, std::string>> resume_bridge_channel(api::DirectoryConfig config,
                                                                                 std::string channel,
                                                                                 std::string secret,
                                                                                 shim::Clock::Duration limit);

}  // namespace kelv::bridge
