/*
 * Opens a WebSocket to the bridge relay, over TLS or plain TCP, and performs the join or resume
 * exchange on it. One template wraps both stream kinds behind RelaySocket, so the code after the
 * connection does not depend on the transport. connect_bridge_relay goes through lookup, TCP
 * connect, TLS when asked for, then the WebSocket handshake, under a single RelayDeadline. Joining
 * and resuming then send one request with the time that remains. A deadline acts by shutting the
 * socket, which makes the pending operation fail; its fired flag lets the step report a time-out
 * instead of that error.
 */
#include "bridge/relay.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include "core/lang/ui_lang.h"
#include "net/url.h"

namespace kelv::bridge {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

// Gives each operation's error code back as part of a tuple instead of throwing, hence the `auto
// [ec, ...]` bindings below.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// The largest frame the relay may send: a sealed attachment chunk is about
// 90 KiB; anything far beyond is refused by the WebSocket layer.
constexpr std::size_t kMaxFrame = 4 * 1024 * 1024;

std::string unreachable(std::string_view cause) {
  return lang::format(lang::CoreText::Bridge_relay_unreachable, cause);
}

// Instances must be owned by a shared_ptr, because close() calls shared_from_this() to arm its
// deadline. The constructor passes its arguments straight to the stream: an executor, plus the TLS
// context for the TLS kind.
template <class Stream>
class BeastRelaySocket final : public RelaySocket, public std::enable_shared_from_this<BeastRelaySocket<Stream>> {
 public:
  template <class... A>
  explicit BeastRelaySocket(A&&... args) : ws_(std::forward<A>(args)...) {
    ws_.read_message_max(kMaxFrame);
  }
  Stream& ws() { return ws_; }
  asio::any_io_executor executor() override { return ws_.get_executor(); }

  asio::awaitable<std::expected<RelayFrame, std::string>> read() override {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws_.async_read(buffer, kAwait);
    // A close frame and a bare end of stream give the same "relay_closed", so callers need to test
    // for one text only.
    if (ec == websocket::error::closed || ec == asio::error::eof) co_return std::unexpected(std::string("relay_closed"));
    if (ec) co_return std::unexpected(ec.message());
    RelayFrame f;
    f.text = ws_.got_text();
    const auto data = buffer.cdata();
    const auto* p = static_cast<const std::uint8_t*>(data.data());
    // The buffer belongs to this call alone, so the payload is copied into the frame before it
    // goes away. A flat_buffer is contiguous, which makes one pointer and `n` enough.
    f.bytes.assign(p, p + n);
    co_return f;
  }

  // Taking `bytes` by value keeps them alive in the coroutine until the write ends. Beast allows
  // one write at a time on a stream, so a caller must wait for one to finish before starting the
  // next.
  asio::awaitable<std::expected<void, std::string>> write(bool text, std::vector<std::uint8_t> bytes) override {
    ws_.text(text);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(bytes), kAwait);
    (void)n;
    if (ec) co_return std::unexpected(ec.message());
    co_return std::expected<void, std::string>{};
  }

  asio::awaitable<void> close(shim::Clock::Duration limit) override {
    if (!ws_.is_open()) co_return;
    // Waiting for the peer's close frame could last as long as the peer stays silent; the deadline
    // shuts the socket and so ends the wait. The outcome is ignored because the connection is
    // finished either way.
    RelayDeadline deadline(this->shared_from_this(), limit);
    auto [ec] = co_await ws_.async_close(websocket::close_code::normal, kAwait);
    (void)ec;
  }

  void shut() override {
    beast::error_code ignored;
    // Goes straight to the TCP socket, skipping the WebSocket close frame and the TLS shutdown,
    // which could both wait on the peer. Errors are ignored so that shutting a closed socket does
    // no harm.
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  Stream ws_;
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Built once, on first use, and shared by all TLS connections. It checks the certificate chain
// against the system's default authorities and refuses versions below TLS 1.2; the host name is
// checked per connection in connect_bridge_relay.
asio::ssl::context& tls_context() {
  static asio::ssl::context ctx = [] {
    asio::ssl::context c(asio::ssl::context::tls_client);
    c.set_default_verify_paths();
    c.set_verify_mode(asio::ssl::verify_peer);
    SSL_CTX_set_min_proto_version(c.native_handle(), TLS1_2_VERSION);
    return c;
  }();
  return ctx;
}

struct Target {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string path;
};

std::expected<Target, std::string> relay_target(const api::DirectoryConfig& config) {
  auto url = net::parse_url(api::bridge_relay_url(config));
  if (!url) return std::unexpected(url.error());
  Target t;
  if (url->scheme == "wss") t.tls = true;
  else if (url->scheme != "ws") return std::unexpected("schéma non pris en charge : " + url->scheme);
  t.host = url->host;
  // An IPv6 literal loses its brackets, "[::1]" becoming "::1", because the resolver and the
  // certificate check take the bare address.
  if (t.host.size() > 2 && t.host.front() == '[') t.host = t.host.substr(1, t.host.size() - 2);
  t.port = std::to_string(url->port.value_or(t.tls ? 443 : 80));
  t.path = url->path.empty() ? "/" : url->path;
  return t;
}

template <class Socket>
void add_authorization(Socket& s, std::string value) {
  // The decorator runs when the upgrade request is built, so it must be set before the WebSocket
  // handshake, and it owns its copy of the value until then.
  s->ws().set_option(websocket::stream_base::decorator([value = std::move(value)](websocket::request_type& req) {
    req.set(beast::http::field::authorization, value);
  }));
}

}  // namespace

RelayDeadline::RelayDeadline(const RelaySocketPtr& socket, shim::Clock::Duration limit)
    : fired_(std::make_shared<bool>(false)) {
  // The timer holds the socket weakly, so a pending deadline does not keep a dropped connection
  // alive. The flag is shared so that the callback never writes into a destroyed RelayDeadline,
  // and it is set before shut() so that the step woken by the failure already sees it.
  std::weak_ptr<RelaySocket> weak = socket;
  timer_ = shim::clock().call_after(socket->executor(), limit, [weak, fired = fired_]() {
    if (auto s = weak.lock()) {
      *fired = true;
      s->shut();
    }
  });
}

// Without the cancel, a connection opened in time and handed to the caller would still be shut
// once the limit passed.
RelayDeadline::~RelayDeadline() { timer_.cancel(); }

std::expected<std::string, std::string> bridge_authorization(const api::DirectoryConfig& config) {
  std::string value = "Bearer " + config.session_token.value_or("");
  for (unsigned char c : value) {
    // Refuses control bytes except tab (9). A line break in the token would otherwise end the
    // header and begin another one.
    if (c <= 8 || (c >= 10 && c <= 31) || c == 127) return std::unexpected(std::string("jeton invalide"));
  }
  return value;
}

asio::awaitable<std::expected<RelaySocketPtr, std::string>> connect_bridge_relay(api::DirectoryConfig config,
                                                                                shim::Clock::Duration limit) {
  auto target = relay_target(config);
  if (!target) co_return std::unexpected(target.error());
  auto auth = bridge_authorization(config);
  if (!auth) co_return std::unexpected(auth.error());
  auto ex = co_await asio::this_coro::executor;

  // The socket exists before the name lookup so that the deadline has
  // something to shut; the lookup itself is short and bounded by the
  // resolver's own limits.
  std::shared_ptr<RelaySocket> socket;
  beast::tcp_stream* tcp_layer = nullptr;
  std::function<asio::awaitable<beast::error_code>()> handshake;
  if (target->tls) {
    auto s = std::make_shared<BeastRelaySocket<TlsWs>>(ex, tls_context());
    tcp_layer = &beast::get_lowest_layer(s->ws());
    add_authorization(s, *auth);
    socket = s;
  } else {
    auto s = std::make_shared<BeastRelaySocket<PlainWs>>(ex);
    tcp_layer = &beast::get_lowest_layer(s->ws());
    add_authorization(s, *auth);
    socket = s;
  }
  RelayDeadline deadline(socket, limit);
  auto fail = [&](const beast::error_code& ec) {
    // After a time-out, `ec` only tells that the socket was closed under the operation, so the
    // deadline's own text takes its place.
    return std::unexpected(unreachable(deadline.fired() ? std::string(kRelayTimeout) : ec.message()));
  };

  tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(target->host, target->port, kAwait);
  if (rec) co_return fail(rec);
  // Shutting the socket does not stop the lookup, which can still succeed after the deadline. The
  // connect would then open the socket again, with no deadline left to bound it.
  if (deadline.fired()) co_return std::unexpected(unreachable(kRelayTimeout));
  auto [cec, ep] = co_await asio::async_connect(tcp_layer->socket(), endpoints, kAwait);
  (void)ep;
  if (cec) co_return fail(cec);
  // Calls and answers are small exchanges that wait on each other: without
  // this, Nagle's algorithm holds a frame's tail until the peer's delayed
  // acknowledgement, some 40 ms per answer.
  beast::error_code nodelay_ignored;
  tcp_layer->socket().set_option(tcp::no_delay(true), nodelay_ignored);

  std::string host_header = target->host;
  if (target->tls) {
    // The cast is valid because the same `tls` flag chose the type when the socket was made; the
    // two branches must change together.
    auto* s = static_cast<BeastRelaySocket<TlsWs>*>(socket.get());
    auto& ssl = s->ws().next_layer();
    if (!SSL_set_tlsext_host_name(ssl.native_handle(), target->host.c_str())) {
      co_return std::unexpected(unreachable("nom de serveur invalide"));
    }
    // The chain check alone would accept a valid certificate issued for any other host; this ties
    // it to the name that was asked for.
    ssl.set_verify_callback(asio::ssl::host_name_verification(target->host));
    auto [hec] = co_await ssl.async_handshake(asio::ssl::stream_base::client, kAwait);
    if (hec) co_return fail(hec);
    auto [wec] = co_await s->ws().async_handshake(host_header, target->path, kAwait);
    if (wec) co_return fail(wec);
  } else {
    auto* s = static_cast<BeastRelaySocket<PlainWs>*>(socket.get());
    auto [wec] = co_await s->ws().async_handshake(host_header, target->path, kAwait);
    if (wec) co_return fail(wec);
  }
  // The deadline may pass just as the handshake succeeds. The socket is then already shut and must
  // not be returned as open.
  if (deadline.fired()) co_return std::unexpected(unreachable(kRelayTimeout));
  co_return socket;
}

asio::awaitable<std::expected<Json, std::string>> relay_request(RelaySocketPtr socket, Json request,
                                                                std::string expected) {
  const std::string text = request.dump();
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto sent = co_await socket->write(true, std::move(bytes));
  if (!sent) co_return std::unexpected(sent.error());
  for (;;) {
    auto frame = co_await socket->read();
    if (!frame) co_return std::unexpected(frame.error());
    if (!frame->text) continue;
    auto v = Json::parse(frame->bytes.begin(), frame->bytes.end(), nullptr, false);
    // Bad JSON parses to a discarded value, which is not an object, so this test skips it as well.
    if (!v.is_object()) continue;
    auto t = v.find("t");
    if (t == v.end() || !t->is_string()) continue;
    // While waiting for "joined", a frame {"t": "error", "error": "not_found"} ends the loop with
    // "not_found", and a frame with another "t" is passed over. The loop has no time limit of its
    // own; bounded_request supplies one.
    if (*t == expected) co_return v;
    if (*t == "error") {
      auto e = v.find("error");
      co_return std::unexpected(e != v.end() && e->is_string() ? e->get<std::string>() : std::string("error"));
    }
  }
}

namespace {

// A request bounded like the connection: the deadline shuts the socket and
// the request reports the time-out rather than the read error it causes.
asio::awaitable<std::expected<Json, std::string>> bounded_request(RelaySocketPtr socket, Json request,
                                                                 std::string expected,
                                                                 shim::Clock::Duration limit) {
  RelayDeadline deadline(socket, limit);
  auto r = co_await relay_request(socket, std::move(request), std::move(expected));
  if (!r && deadline.fired()) co_return std::unexpected(std::string(kRelayTimeout));
  co_return r;
}

}  // namespace

asio::awaitable<std::expected<JoinedChannel, std::string>> join_bridge_channel(api::DirectoryConfig config,
                                                                              std::string channel,
                                                                              shim::Clock::Duration limit) {
  const auto start = shim::clock().now();
  auto socket = co_await connect_bridge_relay(config, limit);
  if (!socket) co_return std::unexpected(socket.error());
  // The limit covers both steps: with 55 s allowed and 12 s spent connecting, the join has 43 s
  // left.
  const auto left = limit - (shim::clock().now() - start);
  Json join{{"channel", channel}, {"t", "join"}};
  auto reply = co_await bounded_request(*socket, std::move(join), "joined", left);
  if (!reply) co_return std::unexpected(reply.error());
  JoinedChannel j;
  j.socket = *socket;
  // The secret is optional in the reply. When it is absent or not a string, resume_secret stays
  // empty and the join still succeeds.
  if (auto r = reply->find("resume"); r != reply->end() && r->is_string()) j.resume_secret = r->get<std::string>();
  co_return j;
}

asio::awaitable<std::expected<RelaySocketPtr, std::string>> resume_bridge_channel(api::DirectoryConfig config,
                                                                                 std::string channel,
                                                                                 std::string secret,
                                                                                 shim::Clock::Duration limit) {
  const auto start = shim::clock().now();
  auto socket = co_await connect_bridge_relay(config, limit);
  if (!socket) co_return std::unexpected(socket.error());
  const auto left = limit - (shim::clock().now() - start);
  Json resume{{"channel", channel}, {"role", "host"}, {"secret", secret}, {"t", "resume"}};
  // A time-out here gives the bare kRelayTimeout text, while one during the connection comes
  // wrapped in the "relay unreachable" text.
  auto reply = co_await bounded_request(*socket, std::move(resume), "resumed", left);
  if (!reply) co_return std::unexpected(reply.error());
  co_return *socket;
}

}  // namespace kelv::bridge
