// The host side of a web session: one task that owns the relay socket and
// the session keys, fed by one event queue. A reader coroutine turns every
// frame of the socket into an event (reads are never cancelled: a cancelled
// WebSocket read can leave the stream unusable); the session controls'
// commands, the answers of finished calls and the timers (on the process
// clock) arrive on the same queue, one event handled at a time.
//
// Limits beyond the protocol's own: the browser must be accepted within
// kVerifyLimit of the handshake; at most kMaxRunningCalls calls run at once
// (kMaxWaitingCalls more wait their turn, further ones are refused); a
// connection loss is resumed within kResumeWindow while commands are still
// served, so ending a session never waits on the relay. A session whose
// browser was not announced in advance (found through a short code) stays
// read-only until the user confirms the long check code.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "bridge/core_names.h"
#include "core/api/directory_config.h"
#include "bridge/params.h"
#include "bridge/relay.h"
#include "core/records/events.h"
#include "shim/app_handle.h"

namespace kelv::bridge {

inline constexpr std::chrono::seconds kIdleLimit{900};
inline constexpr std::chrono::seconds kVerifyLimit{300};
inline constexpr std::size_t kMaxRunningCalls = 8;
inline constexpr std::size_t kMaxWaitingCalls = 64;
inline constexpr std::chrono::seconds kCloseLimit{5};

struct HostCommand {
  enum class Kind : std::uint8_t { Accept, Refuse, End, ConfirmCheck };
  Kind kind = Kind::End;
  bool read_only = false;
  std::string reason;

  static HostCommand accept(bool read_only) { return {Kind::Accept, read_only, {}}; }
  static HostCommand refuse() { return {Kind::Refuse, false, {}}; }
  static HostCommand end(std::string reason) { return {Kind::End, false, std::move(reason)}; }
  static HostCommand confirm_check() { return {Kind::ConfirmCheck, false, {}}; }
};

namespace detail {
struct CommandChannel;
}

// The session controls' end of the command channel. Sending never blocks;
// it gives false once the host has gone.
class HostCommandSender {
 public:
  explicit HostCommandSender(std::shared_ptr<detail::CommandChannel> c);
  HostCommandSender(const HostCommandSender& o);
  HostCommandSender& operator=(const HostCommandSender&) = delete;
  ~HostCommandSender();
  bool send(HostCommand command) const;

 private:
  std::shared_ptr<detail::CommandChannel> c_;
};

// The host's end; commands sent before the host starts wait in it.
class HostCommandReceiver {
 public:
  explicit HostCommandReceiver(std::shared_ptr<detail::CommandChannel> c) : c_(std::move(c)) {}
  HostCommandReceiver(HostCommandReceiver&&) noexcept = default;
  HostCommandReceiver& operator=(HostCommandReceiver&&) noexcept = default;
  ~HostCommandReceiver();
  const std::shared_ptr<detail::CommandChannel>& channel() const { return c_; }

 private:
  std::shared_ptr<detail::CommandChannel> c_;
};

std::pair<HostCommandSender, HostCommandReceiver> make_host_command_channel();

using BridgeCallResult = std::expected<nlohmann::json, BridgeError>;

// What the host needs of the rest of the program: running one call, and the
// accounts kept away from web sessions (the "excluded" list of "accept").
struct HostServices {
  std::function<asio::awaitable<BridgeCallResult>(std::string method, nlohmann::json params, bool read_only)> run_call;
  std::function<nlohmann::json()> excluded_accounts;
  // Told, for tests and diagnostics, when the host waits before a resume
  // attempt ("resume_wait") and when it takes a command ("command").
  std::function<void(std::string_view)> on_step;
};

struct HostTaskArgs {
  shim::AppHandle app;
  std::shared_ptr<records::BridgeStatusCell> status;
  HostCommandReceiver commands;
  RelaySocketPtr socket;
  api::DirectoryConfig config;
  std::string channel;
  std::string resume_secret;
  std::optional<std::string> expected_fingerprint;
  HostServices services;
};

// The session's loop; ends on its own (the status says why).
asio::awaitable<void> run_bridge_host_channel(HostTaskArgs args);

// Starts the loop on the socket's executor, detached. A fault of the loop
// ends the status with "crashed".
void run_bridge_host_task(HostTaskArgs args);

}  // namespace kelv::bridge
