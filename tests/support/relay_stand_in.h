// The maker's bridge relay on 127.0.0.1 for tests: the WebSocket at
// /v1/bridge (join, joined with a resume secret, resume, error, ended) and
// the code resolution at /v1/bridge/resolve. The browser's side is played
// by the stand-in itself: a test hands it frames for the host and takes the
// host's frames for the browser. Faults on demand: drop the host's
// connection, refuse resumes, lose frames, end the channel, never answer a
// join. Runs on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shim/clock.h"

namespace kelv::test {

struct RelayResolveReply {
  int status = 200;
  std::string body;
};

class RelayStandIn {
 public:
  RelayStandIn();
  ~RelayStandIn();
  RelayStandIn(const RelayStandIn&) = delete;
  RelayStandIn& operator=(const RelayStandIn&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT": the API base the relay's address derives from.
  std::string base_url() const;

  // /v1/bridge/resolve: the answer for a code (unknown codes get 404).
  void set_resolve(const std::string& code, RelayResolveReply reply);
  // The request bodies and authorization headers the resolver received.
  std::vector<std::string> resolve_bodies() const;
  // The authorization header of every WebSocket opening and resolve request.
  std::vector<std::string> authorizations() const;

  // The browser's side of a channel: a frame to the host (binary), and the
  // next frame the host sent (binary), waiting at most `wait` of real time.
  void web_send(const std::string& channel, std::vector<std::uint8_t> frame);
  void web_send_text(const std::string& channel, std::string text);
  std::optional<std::vector<std::uint8_t>> web_receive(const std::string& channel,
                                                       std::chrono::milliseconds wait = std::chrono::seconds(5));

  // Closes the host's TCP connection without a WebSocket close.
  void drop_host(const std::string& channel);
  // Sends the host {"t":"ended"} with this reason (none: without "reason").
  void end_channel(const std::string& channel, std::optional<std::string> reason);
  // Every further resume is refused with this code; "" accepts them again.
  void refuse_resumes(std::string code);
  // The next frame from the browser to the host is lost.
  void lose_next_to_host();
  // Joins are read but never answered while set.
  void hold_joins(bool hold);

  std::size_t joins() const;
  // The process-clock times at which resumes arrived.
  std::vector<shim::Clock::Instant> resume_times() const;
  bool host_connected(const std::string& channel) const;
  // The host closed the channel's connection with a WebSocket close frame.
  bool host_closed_cleanly(const std::string& channel) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kelv::test
