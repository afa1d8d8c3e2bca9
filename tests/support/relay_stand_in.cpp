/*
 * Runs a small coroutine server on one thread. `accept_loop` starts `serve` for each connection;
 * `serve` answers a resolve request or upgrades to a WebSocket and hands over to `relay`, which
 * reads until the connection ends. Binary frames from the host queue in their channel for
 * `web_receive`, while text frames are JSON control messages chosen by "t". Calls from the test
 * either take the mutex to read or set state, or post work to the server's thread, where the
 * WebSocket connections are used.
 */
#include "support/relay_stand_in.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace kelv::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

// Errors come back as part of the result instead of as exceptions, so a lost connection is an
// ordinary way out of a loop.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// One upgraded connection, owned by the coroutines that use it. Channels hold weak references, so
// it can go away when its `relay` ends.
struct Conn : std::enable_shared_from_this<Conn> {
  explicit Conn(beast::tcp_stream s) : ws(std::move(s)) {}
  websocket::stream<beast::tcp_stream> ws;
  std::deque<std::pair<bool, std::string>> outbox;
  // True while a `write_loop` runs. Beast allows one outstanding write per stream, so a second
  // loop must not start.
  bool writing = false;

  // On the relay's thread only.
  void send(bool text, std::string data) {
    outbox.emplace_back(text, std::move(data));
    // The running loop will find the new entry after its current write.
    if (writing) return;
    writing = true;
    asio::co_spawn(ws.get_executor(), write_loop(shared_from_this()), asio::detached);
  }

  // Takes the pointer by value so that the connection outlives each suspension.
  static asio::awaitable<void> write_loop(std::shared_ptr<Conn> self) {
    while (!self->outbox.empty()) {
      // Moved out before the wait: the bytes must stay put during the write, while `send` may add
      // to the outbox.
      auto [text, data] = std::move(self->outbox.front());
      self->outbox.pop_front();
      self->ws.text(text);
      auto [ec, n] = co_await self->ws.async_write(asio::buffer(data), kAwait);
      (void)n;
      if (ec) {
        self->outbox.clear();
        break;
      }
    }
    // Nothing suspends between the last look at the outbox and this line, so on the one thread no
    // `send` can slip in an entry that stays behind.
    self->writing = false;
  }
};

// Outlasts its connection: the secret and the queued frames stay while the host is away, and a
// resume attaches a new connection to them.
struct Channel {
  std::weak_ptr<Conn> host;
  std::string secret;
  std::deque<std::vector<std::uint8_t>> to_web;
  // Stays true once set, even after a later resume.
  bool closed_cleanly = false;
};

}  // namespace

// Shared with the thread and the posted handlers, which keep it alive while they hold it.
struct RelayStandIn::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  // Guards the fields below. Outboxes are not under it; they belong to the server's thread.
  mutable std::mutex mutex;
  std::condition_variable web_ready;
  std::map<std::string, Channel> channels;
  std::map<std::string, RelayResolveReply> resolve;
  std::vector<std::string> resolve_bodies, authorizations;
  std::string resume_refusal;
  bool lose_next = false;
  bool hold = false;
  std::size_t joins = 0;
  std::size_t next_secret = 0;
  std::vector<shim::Clock::Instant> resume_times;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kAwait);
      if (ec) co_return;
      // Started separately, so a connection that stays open does not hold up the next accept.
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::error_code nodelay_ignored;
    socket.set_option(tcp::no_delay(true), nodelay_ignored);
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    // Read as plain HTTP first, because the request itself decides between upgrade and resolve.
    // The later WebSocket accept reuses the parsed request.
    auto [ec, n] = co_await http::async_read(stream, buffer, req, kAwait);
    (void)n;
    if (ec) co_return;
    {
      std::lock_guard lock(mutex);
      // Recorded before the path is checked; a request without the header adds an empty string.
      authorizations.push_back(std::string(req[http::field::authorization]));
    }
    if (websocket::is_upgrade(req)) {
      if (req.target() != "/v1/bridge") co_return;
      auto conn = std::make_shared<Conn>(std::move(stream));
      auto [aec] = co_await conn->ws.async_accept(req, kAwait);
      if (aec) co_return;
      co_await relay(conn);
      co_return;
    }
    http::response<http::string_body> res;
    res.version(11);
    res.keep_alive(false);
    if (req.target() == "/v1/bridge/resolve" && req.method() == http::verb::post) {
      std::lock_guard lock(mutex);
      resolve_bodies.push_back(req.body());
      // With exceptions off, bad JSON gives a value that is no object, and the request ends in the
      // 404 branch.
      auto v = Json::parse(req.body(), nullptr, false);
      auto it = v.is_object() && v.contains("code") && v["code"].is_string() ? resolve.find(v["code"].get<std::string>())
                                                                             : resolve.end();
      if (it == resolve.end()) {
        res.result(404);
        res.body() = R"({"error":"not_found"})";
      } else {
        res.result(static_cast<unsigned>(it->second.status));
        res.body() = it->second.body;
      }
    } else {
      res.result(404);
    }
    res.set(http::field::content_type, "application/json");
    // Must follow the body, whose length it writes into the headers.
    res.prepare_payload();
    auto [wec, wn] = co_await http::async_write(stream, res, kAwait);
    (void)wec;
    (void)wn;
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  asio::awaitable<void> relay(std::shared_ptr<Conn> conn) {
    // The channel this connection speaks for, set by an answered join or an accepted resume.
    std::string channel;
    for (;;) {
      beast::flat_buffer buffer;
      auto [ec, n] = co_await conn->ws.async_read(buffer, kAwait);
      (void)n;
      if (ec) {
        std::lock_guard lock(mutex);
        auto it = channels.find(channel);
        // After a resume the channel may already belong to a newer connection; the late end of the
        // old one must not detach it.
        if (it != channels.end() && it->second.host.lock() == conn) {
          // Beast reports this error after a WebSocket close handshake; a cut TCP connection gives
          // a different one.
          if (ec == websocket::error::closed) it->second.closed_cleanly = true;
          it->second.host.reset();
        }
        co_return;
      }
      const auto data = beast::buffers_to_string(buffer.data());
      if (!conn->ws.got_text()) {
        std::lock_guard lock(mutex);
        auto it = channels.find(channel);
        if (it != channels.end()) {
          it->second.to_web.emplace_back(data.begin(), data.end());
          // Wakes every waiter, since they may be waiting on different channels.
          web_ready.notify_all();
        }
        continue;
      }
      auto v = Json::parse(data, nullptr, false);
      if (!v.is_object() || !v.contains("t")) continue;
      const auto t = v["t"];
      const std::string ch = v.value("channel", std::string());
      std::unique_lock lock(mutex);
      if (t == "join") {
        ++joins;
        // A held join is counted but creates no channel, and releasing the hold later does not
        // answer it.
        if (hold) continue;
        // Joining a known channel replaces its host and secret, so the old secret no longer
        // resumes it. Frames already queued are kept.
        auto& c = channels[ch];
        c.host = conn;
        c.secret = "secret-" + std::to_string(++next_secret);
        channel = ch;
        const Json reply{{"resume", c.secret}, {"t", "joined"}};
        lock.unlock();
        conn->send(true, reply.dump());
      } else if (t == "resume") {
        // Noted before any check, so refused resumes count as well.
        resume_times.push_back(shim::clock().now());
        Json reply;
        auto it = channels.find(ch);
        // The forced refusal comes first and so beats even a correct secret.
        if (!resume_refusal.empty()) {
          reply = Json{{"error", resume_refusal}, {"t", "error"}};
        } else if (it == channels.end() || v.value("secret", std::string()) != it->second.secret ||
                   v.value("role", std::string()) != "host") {
          reply = Json{{"error", "not_found"}, {"t", "error"}};
        } else {
          // The secret is left as it was, so the host can resume with it again.
          it->second.host = conn;
          channel = ch;
          reply = Json{{"t", "resumed"}};
        }
        lock.unlock();
        conn->send(true, reply.dump());
      }
    }
  }

  // Queues `f` and returns at once; its effect comes later, in the order of posting.
  template <class F>
  void on_thread(F f) {
    asio::post(io, std::move(f));
  }
};

RelayStandIn::RelayStandIn() : impl_(std::make_shared<Impl>()) {
  auto& a = impl_->acceptor;
  // Port 0 lets the system choose a free port. Binding happens before the thread starts, so `port`
  // is valid once the constructor returns.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  a.open(ep.protocol());
  a.set_option(tcp::acceptor::reuse_address(true));
  a.bind(ep);
  a.listen();
  // Must be queued before `run`, which would return at once without work.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

RelayStandIn::~RelayStandIn() {
  // Stops without finishing pending work. The join has to follow, as destroying a running
  // std::thread ends the program.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t RelayStandIn::port() const { return impl_->acceptor.local_endpoint().port(); }
std::string RelayStandIn::base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void RelayStandIn::set_resolve(const std::string& code, RelayResolveReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->resolve[code] = std::move(reply);
}

std::vector<std::string> RelayStandIn::resolve_bodies() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->resolve_bodies;
}

std::vector<std::string> RelayStandIn::authorizations() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->authorizations;
}

void RelayStandIn::web_send(const std::string& channel, std::vector<std::uint8_t> frame) {
  impl_->on_thread([impl = impl_, channel, frame = std::move(frame)]() mutable {
    std::shared_ptr<Conn> host;
    {
      std::lock_guard lock(impl->mutex);
      // The next `web_send` on any channel uses up the flag, even when its host is away.
      // `web_send_text` ignores it.
      if (impl->lose_next) {
        impl->lose_next = false;
        return;
      }
      auto it = impl->channels.find(channel);
      if (it != impl->channels.end()) host = it->second.host.lock();
    }
    // A frame for a host that is away is lost, as on the real relay.
    if (host) host->send(false, std::string(frame.begin(), frame.end()));
  });
}

void RelayStandIn::web_send_text(const std::string& channel, std::string text) {
  impl_->on_thread([impl = impl_, channel, text = std::move(text)]() mutable {
    std::shared_ptr<Conn> host;
    {
      std::lock_guard lock(impl->mutex);
      auto it = impl->channels.find(channel);
      if (it != impl->channels.end()) host = it->second.host.lock();
    }
    if (host) host->send(true, std::move(text));
  });
}

std::optional<std::vector<std::uint8_t>> RelayStandIn::web_receive(const std::string& channel,
                                                                    std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->mutex);
  // Creates the channel if the host has not joined yet. Map references survive other insertions,
  // so `c` stays valid while the wait releases the mutex.
  auto& c = impl_->channels[channel];
  if (!impl_->web_ready.wait_for(lock, wait, [&] { return !c.to_web.empty(); })) return std::nullopt;
  auto f = std::move(c.to_web.front());
  c.to_web.pop_front();
  return f;
}

void RelayStandIn::drop_host(const std::string& channel) {
  impl_->on_thread([impl = impl_, channel] {
    std::shared_ptr<Conn> host;
    {
      std::lock_guard lock(impl->mutex);
      auto it = impl->channels.find(channel);
      if (it != impl->channels.end()) host = it->second.host.lock();
    }
    if (!host) return;
    beast::error_code ignored;
    // Cuts the connection beneath the WebSocket, so no close frame goes out. The pending read in
    // `relay` then fails and detaches the host, which may happen after this call has returned.
    beast::get_lowest_layer(host->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(host->ws).socket().close(ignored);
  });
}

void RelayStandIn::end_channel(const std::string& channel, std::optional<std::string> reason) {
  // Just a message: the channel and its secret remain, and a later resume can still succeed.
  Json m{{"t", "ended"}};
  if (reason) m["reason"] = *reason;
  web_send_text(channel, m.dump());
}

void RelayStandIn::refuse_resumes(std::string code) {
  std::lock_guard lock(impl_->mutex);
  impl_->resume_refusal = std::move(code);
}

void RelayStandIn::lose_next_to_host() {
  std::lock_guard lock(impl_->mutex);
  impl_->lose_next = true;
}

void RelayStandIn::hold_joins(bool hold) {
  std::lock_guard lock(impl_->mutex);
  impl_->hold = hold;
}

std::size_t RelayStandIn::joins() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->joins;
}

std::vector<shim::Clock::Instant> RelayStandIn::resume_times() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->resume_times;
}

bool RelayStandIn::host_connected(const std::string& channel) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->channels.find(channel);
  // Expired covers both a host detached by `relay` and a channel that has had none.
  return it != impl_->channels.end() && !it->second.host.expired();
}

bool RelayStandIn::host_closed_cleanly(const std::string& channel) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->channels.find(channel);
  return it != impl_->channels.end() && it->second.closed_cleanly;
}

}  // namespace kelv::test
