/*
 * Accepts connections on a loopback port and answers one HTTP request on each with a reply chosen
 * by path. The constructor opens the listener and starts a thread that runs the io_context; there
 * accept_loop starts a serve coroutine per connection, which reads the request, logs it, calls the
 * handler and writes the reply with its delays or stalls. Handlers run on that one thread, so a
 * handler that blocks holds up the other connections. The mutex guards the routes, the request log
 * and the in-flight counts, which tests reach from their own threads.
 */
#include "support/http_stand_in.h"

#include <atomic>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace kelv::test {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds ASCII letters only, whatever the locale: 'A' is 65 and 'a' is 97, hence the 32.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

StandInReply reply(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  StandInReply r;
  r.status = status;
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

StandInReply silent_reply() {
  StandInReply r;
  r.silent = true;
  return r;
}

std::string StandInRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return {};
}

struct HttpStandIn::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, Handler> routes;
  std::map<std::string, Handler> prefix_routes;
  std::vector<StandInRequest> requests;
  // Atomic because the server thread adds to it while body_bytes_sent reads it without the mutex.
  std::atomic<std::uint64_t> body_bytes{0};
  std::size_t in_flight = 0;
  std::size_t max_in_flight = 0;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      asio::co_spawn(io, serve(std::move(s)), asio::detached);
    }
  }

  // The coroutine owns the socket, so the connection closes whenever it ends, by return or by
  // exception.
  asio::awaitable<void> serve(tcp::socket s) {
    try {
      asio::streambuf buf;
      // The read may go past the blank line. n counts only up to its end, so what stays in buf
      // after consume is the start of the body.
      const std::size_t n = co_await asio::async_read_until(s, buf, "\r\n\r\n", asio::use_awaitable);
      std::string head(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + static_cast<long>(n));
      buf.consume(n);
      StandInRequest req;
      std::size_t pos = head.find("\r\n");
      const std::string first = head.substr(0, pos);
      // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
      // from 4, "/a?b=1".
      const auto sp1 = first.find(' ');
      const auto sp2 = first.find(' ', sp1 + 1);
      req.method = first.substr(0, sp1);
      req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
      while (pos != std::string::npos && pos + 2 < head.size()) {
        const auto next = head.find("\r\n", pos + 2);
        const std::string_view line(head.data() + pos + 2, next - pos - 2);
        pos = next;
        if (line.empty()) break;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        req.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
      }
      if (auto cl = req.header("Content-Length"); !cl.empty()) {
        const std::size_t want = std::stoul(cl);
        // Part or all of the body may have arrived with the headers, so this reads only while
        // bytes are missing.
        while (buf.size() < want) {
          co_await asio::async_read(s, buf, asio::transfer_at_least(1), asio::use_awaitable);
        }
        req.body.assign(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + static_cast<long>(want));
      }
      const std::string path = req.target.substr(0, req.target.find('?'));
      Handler h;
      {
        // The handler is copied under the lock and called after it is released, so a handler may
        // itself call route or requests on this server.
        std::lock_guard lock(mutex);
        requests.push_back(req);
        if (auto it = routes.find(path); it != routes.end()) {
          h = it->second;
        } else {
          std::size_t best = 0;
          for (const auto& [prefix, handler] : prefix_routes) {
            // The longest match wins: "/v1/lists" beats "/v1" for "/v1/lists/a". With >= rather
            // than >, an empty prefix can serve as a catch-all.
            if (path.starts_with(prefix) && prefix.size() >= best) {
              best = prefix.size();
              h = handler;
            }
          }
        }
      }
      StandInReply answer = h ? h(req) : test::reply(404, {}, "not found");
      // Counts a request from the return of its handler until serve leaves the block, delays and
      // stalls included; the destructor also covers co_return and exceptions.
      struct InFlight {
        Impl& impl;
        explicit InFlight(Impl& i) : impl(i) {
          std::lock_guard lock(impl.mutex);
          impl.max_in_flight = std::max(impl.max_in_flight, ++impl.in_flight);
        }
        ~InFlight() {
          std::lock_guard lock(impl.mutex);
          --impl.in_flight;
        }
      } in_flight_guard(*this);
      if (answer.delay.count() > 0) {
        asio::steady_timer t(io, answer.delay);
        co_await t.async_wait(asio::use_awaitable);
      }
      if (answer.silent) {
        // An hour outlasts a test, so the client sees an open connection with no bytes until its
        // own timeout.
        asio::steady_timer t(io, std::chrono::hours(1));
        co_await t.async_wait(asio::use_awaitable);
        co_return;
      }
      const std::uint64_t size = answer.generated_size ? *answer.generated_size : answer.body.size();
      std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
      for (const auto& [k, v] : answer.headers) out += k + ": " + v + "\r\n";
      if (!answer.close_delimited) {
        // announced_length changes only this header: with 10 announced for a body of 5, the client
        // gets 5 bytes and then the close.
        out += "Content-Length: " + std::to_string(answer.announced_length.value_or(size)) + "\r\n";
      }
      out += "Connection: close\r\n\r\n";
      co_await asio::async_write(s, asio::buffer(out), asio::use_awaitable);
      // With a body of 10 bytes, stall_after 4 sends 4 and 20 sends all 10; both then hold the
      // connection open below.
      const std::uint64_t limit = answer.stall_after ? std::min(*answer.stall_after, size) : size;
      if (answer.generated_size) {
        // One chunk is sent again and again, so a huge body needs little memory: 150000 bytes go
        // out as 65536, 65536 and 18928.
        const std::string chunk(64 * 1024, 'x');
        std::uint64_t sent = 0;
        while (sent < limit) {
          const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit - sent));
          co_await asio::async_write(s, asio::buffer(chunk.data(), k), asio::use_awaitable);
          sent += k;
          body_bytes += k;
        }
      } else if (limit > 0 && req.method != "HEAD") {
        co_await asio::async_write(s, asio::buffer(answer.body.data(), limit), asio::use_awaitable);
        body_bytes += limit;
      }
      if (answer.stall_after) {
        asio::steady_timer t(io, std::chrono::hours(1));
        co_await t.async_wait(asio::use_awaitable);
      }
      boost::system::error_code ec;
      // The error code overload keeps a client that has already gone from causing an exception
      // here.
      s.shutdown(tcp::socket::shutdown_both, ec);
    } catch (const std::exception&) {
    }
  }
};

HttpStandIn::HttpStandIn() : impl_(std::make_unique<Impl>()) {
  // Port 0 lets the system pick a free port, which port() reads back, so several servers can run
  // side by side.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // Spawned before the thread starts, because run() returns at once when the io_context has no
  // work.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

HttpStandIn::~HttpStandIn() {
  // The accept loop keeps run() busy, so without stop() the join would wait forever.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t HttpStandIn::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string HttpStandIn::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

void HttpStandIn::route(std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[std::move(path)] = std::move(handler);
}

void HttpStandIn::route_prefix(std::string prefix, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->prefix_routes[std::move(prefix)] = std::move(handler);
}

void HttpStandIn::route(std::string path, StandInReply reply) {
  route(std::move(path), [reply](const StandInRequest&) { return reply; });
}

std::vector<StandInRequest> HttpStandIn::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t HttpStandIn::hits(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::size_t n = 0;
  // Counts logged requests with or without a matching route; the query is cut off first, so
  // "/a?x=1" is a hit for "/a".
  for (const auto& r : impl_->requests) n += r.target.substr(0, r.target.find('?')) == path;
  return n;
}

std::size_t HttpStandIn::max_in_flight() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->max_in_flight;
}

std::uint64_t HttpStandIn::body_bytes_sent() const { return impl_->body_bytes; }

}  // namespace kelv::test
