// A scriptable HTTP/1.1 server on 127.0.0.1 for tests: each route answers
// with a canned reply or a function of the request; replies can stall, stay
// silent, drop their length or stream a body of a given size. Every request
// is recorded. One connection per request (the server closes after each
// answer unless a reply says otherwise). Runs on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelv::test {

struct StandInRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of that name (ASCII case-insensitive), or "".
  std::string header(std::string_view name) const;
};

struct StandInReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A body of this many bytes ('x') instead of `body`, written in chunks.
  std::optional<std::uint64_t> generated_size;
  // No Content-Length: the body ends when the connection closes.
  bool close_delimited = false;
  // Content-Length announced instead of the real one.
  std::optional<std::uint64_t> announced_length;
  // After the headers and this many body bytes, hold the connection open
  // without writing more.
  std::optional<std::uint64_t> stall_after;
  // Accept the request and never answer.
  bool silent = false;
  // Wait this long before answering.
  std::chrono::milliseconds delay{0};
};

// A plain reply: status, headers, body.
StandInReply reply(int status, std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = {});
// Accept the request and never answer.
StandInReply silent_reply();

class HttpStandIn {
 public:
  using Handler = std::function<StandInReply(const StandInRequest&)>;

  HttpStandIn();
  ~HttpStandIn();
  HttpStandIn(const HttpStandIn&) = delete;
  HttpStandIn& operator=(const HttpStandIn&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" followed by path.
  std::string url(std::string_view path = "/") const;

  // Routes match the request path (the target before "?") exactly.
  void route(std::string path, Handler handler);
  void route(std::string path, StandInReply reply);
  // Paths that begin with `prefix` and have no exact route of their own;
  // the longest matching prefix wins.
  void route_prefix(std::string prefix, Handler handler);

  std::vector<StandInRequest> requests() const;
  std::size_t hits(std::string_view path) const;
  // The most requests that were being answered at one moment.
  std::size_t max_in_flight() const;
  // Bytes of body written by the server so far, all routes.
  std::uint64_t body_bytes_sent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelv::test
