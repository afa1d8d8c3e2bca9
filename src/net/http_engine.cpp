/*
 * Runs HTTP exchanges with libcurl's multi interface on one thread, driven by an asio loop. `run`
 * packs the exchange and its completion handler into a `Transfer` and posts it to the loop, where
 * `start` sets up the easy handle. libcurl then says through callbacks which sockets and which
 * timeout to wait for; their events go back into `curl_multi_socket_action`, and `check_done`
 * passes ended transfers to `finish`, which builds the result. The maps, the timer and the libcurl
 * handles have no lock, so they may be touched only on that thread, or in the destructor once it
 * is joined.
 */
#include "net/http_engine.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <charconv>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/text/fingerprint.h"
#include "base/text/header_text.h"
#include "shim/fatal.h"
#include "shim/runtime.h"
#include "shim/thread_name.h"

namespace kelv::net {

namespace {

using Result = std::expected<Answer, ExchangeError>;
using Handler = asio::any_completion_handler<void(Result)>;

// Outside input: the header section of one answer stays small.
constexpr std::size_t kMaxHeaders = 256;
// Counted over all heads of an exchange, 1xx heads included: beyond 262144 bytes `header_cb` stops
// the transfer. Past `kMaxHeaders`, by contrast, further fields are just left out and the transfer
// goes on.
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

// libcurl's global set-up, done once; its outcome holds for the whole process.
CURLcode global_init_once() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code;
}

std::string_view trim_http_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string sockaddr_text(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

// What the TLS verification of one exchange's connection saw.
struct CertificateCheck {
  std::optional<std::string> pin;  // normalised
  // Stays empty when no handshake took place for this exchange, for instance on a reused
  // connection.
  std::string leaf_fingerprint;
  bool refused = false;
  bool pin_mismatch = false;
};

int certificate_check_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// OpenSSL's verification of each certificate of the chain, the server's
// own last: its fingerprint is kept; a pin decides alone.
int verify_certificate(int preverify_ok, X509_STORE_CTX* ctx) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl ? static_cast<CertificateCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), certificate_check_index()))
                    : nullptr;
  if (!check) return preverify_ok;
  // This is the server's own certificate at every call for the chain, so its fingerprint is known
  // even when the first call is about an issuer. The test for empty saves hashing it again.
  if (X509* leaf = X509_STORE_CTX_get0_cert(ctx); leaf && check->leaf_fingerprint.empty()) {
    unsigned char* der = nullptr;
    const int len = i2d_X509(leaf, &der);
    if (len > 0) check->leaf_fingerprint = base::text::sha256_fingerprint(der, static_cast<std::size_t>(len));
    OPENSSL_free(der);
  }
  if (check->pin) {
    // A fingerprint that could not be computed is empty and counts as a mismatch. On a match the
    // error that OpenSSL set, such as that of a self-signed certificate, is wiped and the
    // verification goes on.
    if (!check->leaf_fingerprint.empty() && check->leaf_fingerprint == *check->pin) {
      X509_STORE_CTX_set_error(ctx, X509_V_OK);
      return 1;
    }
    check->refused = true;
    check->pin_mismatch = true;
    return 0;
  }
  if (!preverify_ok) check->refused = true;
  return preverify_ok;
}

// libcurl hands each new connection's TLS context here before its handshake.
CURLcode prepare_tls_context(CURL*, void* ssl_ctx, void* data) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  SSL_CTX_set_ex_data(ctx, certificate_check_index(), data);
  // Verification is set again here because switching off CURLOPT_SSL_VERIFYPEER, as for a pinned
  // exchange, would let the handshake succeed whatever the callback answers.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verify_certificate);
  return CURLE_OK;
}

// All that one exchange needs from `start` to its result. libcurl keeps raw pointers into it
// (callback data, error buffer, request body), so `transfers_` holds it by shared pointer while
// the easy handle is in the multi handle.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* resolve_list = nullptr;
  Exchange ex;
  Answer answer;
  std::size_t header_bytes = 0;
  // The status of the last answer head read in full (1xx heads excepted).
  long head_status = 0;
  bool too_large = false;
  bool aborted = false;
  std::string refused;
  CertificateCheck certificate;
  std::optional<Handler> handler;
  std::shared_ptr<AbortToken> abort;
  char errbuf[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // The easy handle goes first since it still refers to both lists; it must have left the multi
    // handle by now.
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
    if (resolve_list) curl_slist_free_all(resolve_list);
  }
};

// Waits on a socket that libcurl owns: the descriptor is only lent to asio, so it must be given
// back with `release` before this is destroyed, or asio would close it.
struct SocketWatch {
  SocketWatch(asio::io_context& io, curl_socket_t s) : fd(s), sd(io) {
    boost::system::error_code ec;
    sd.assign(s, ec);
  }
  curl_socket_t fd;
  asio::posix::stream_descriptor sd;
  int want = 0;
  bool reading = false;
  bool writing = false;
  // Set once libcurl has dropped the socket; a wait handler already queued then does nothing,
  // since the number may by then belong to another socket.
  bool gone = false;
};

class CurlEngine final : public HttpEngine {
 public:
  // Takes over `multi`, a handle made by curl_multi_init.
  explicit CurlEngine(CURLM* multi) : guard_(io_.get_executor()), timer_(io_), multi_(multi) {
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlEngine::socket_cb);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlEngine::timer_cb);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    thread_ = std::thread([this] {
      shim::set_current_thread_name("kelv-http");
      io_.run();
    });
  }

  ~CurlEngine() override {
    guard_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
    // The loop is stopped: what is left is torn down from here.
    for (auto& [easy, t] : transfers_) {
      curl_multi_remove_handle(multi_, easy);
      t->aborted = true;
      complete(*t, std::unexpected(ExchangeError{ExchangeFailure::Aborted, "client arrêté"}));
    }
    transfers_.clear();
    for (auto& [fd, w] : sockets_) {
      w->gone = true;
      // libcurl closes its own sockets in `curl_multi_cleanup`, so asio must let go of them first;
      // removal callbacks during the cleanup then find an empty map.
      w->sd.release();
    }
    sockets_.clear();
    curl_multi_cleanup(multi_);
  }

  asio::awaitable<Result> run(Exchange exchange, std::shared_ptr<AbortToken> abort) override {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
        [this, ex = std::move(exchange), abort = std::move(abort)](auto handler) mutable {
          auto t = std::make_shared<Transfer>();
          t->ex = std::move(ex);
          t->abort = std::move(abort);
          t->handler.emplace(std::move(handler));
          asio::post(io_, [this, t] { start(t); });
        },
        asio::use_awaitable);
  }

 private:
  // Hands the result over at most once: the handler is taken out of the transfer first, so a
  // second call finds none and returns.
  static void complete(Transfer& t, Result r) {
    if (t.abort) t.abort->clear();
    if (!t.handler) return;
    Handler h = std::move(*t.handler);
    t.handler.reset();
    shim::detail::complete_later(std::move(h), std::move(r));
  }

  void start(const std::shared_ptr<Transfer>& t) {
    CURL* e = curl_easy_init();
    if (!e) {
      complete(*t, std::unexpected(ExchangeError{ExchangeFailure::Network, "curl_easy_init"}));
      return;
    }
    t->easy = e;
    // A reference, not a copy: CURLOPT_POSTFIELDS stores only the pointer, so the body must stay
    // in the transfer until the end. Options such as the URL are copied by libcurl.
    const Exchange& x = t->ex;
    curl_easy_setopt(e, CURLOPT_URL, x.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    // Without this libcurl may use signals for name lookup timeouts, which does not work in a
    // program with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (!x.proxy_from_environment) curl_easy_setopt(e, CURLOPT_PROXY, "");
    if (!x.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, x.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(x.connect_timeout.count()));
    if (x.total_timeout.count() > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(x.total_timeout.count()));
    if (x.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (x.method != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, x.method.c_str());
    }
    if (x.body) {
      // POSTFIELDS alone already turns the transfer into a POST; CURLOPT_CUSTOMREQUEST changes
      // only the method word that is sent. So PUT with a body goes out as PUT, and GET with a body
      // as POST.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.body->size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, x.body->data());
      if (x.method == "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "POST");
    }
    for (const auto& [name, value] : x.headers) {
      const std::string line = name + ": " + value;
      t->header_list = curl_slist_append(t->header_list, line.c_str());
    }
    // libcurl adds "Expect: 100-continue" to larger bodies; peers rarely want it.
    t->header_list = curl_slist_append(t->header_list, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);
    if (x.resolve_pin) {
      t->resolve_list = curl_slist_append(t->resolve_list, x.resolve_pin->c_str());
      curl_easy_setopt(e, CURLOPT_RESOLVE, t->resolve_list);
    }
    if (x.vet_address) {
      curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &CurlEngine::open_socket_cb);
      curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());
    }
    if (x.ca_file) curl_easy_setopt(e, CURLOPT_CAINFO, x.ca_file->c_str());
    if (x.min_tls_version != 0) curl_easy_setopt(e, CURLOPT_SSLVERSION, x.min_tls_version);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &prepare_tls_context);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t->certificate);
    if (x.pinned_sha256) {
      // The pin is the whole verification, done in the handshake: libcurl's
      // own checks of the chain and the names are off for this exchange,
      // which never shares a connection with another.
      t->certificate.pin = base::text::normalize_fingerprint(*x.pinned_sha256);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
      curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    if (x.low_speed_bytes > 0 && x.low_speed_time.count() > 0) {
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(x.low_speed_bytes));
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(x.low_speed_time.count()));
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlEngine::header_cb);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlEngine::write_cb);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());

    transfers_[e] = t;
    if (t->abort) {
      // The transfer holds the token, so a strong pointer here would form a cycle. The firing may
      // come from another thread; hence the post to the loop, where the abort cannot overlap with
      // `start` or a libcurl callback.
      std::weak_ptr<Transfer> weak = t;
      t->abort->on_fire([this, weak] {
        asio::post(io_, [this, weak] {
          if (auto s = weak.lock()) abort_transfer(s);
        });
      });
    }
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
      transfers_.erase(e);
      complete(*t, std::unexpected(ExchangeError{ExchangeFailure::Network, "curl_multi_add_handle"}));
    }
  }

  void abort_transfer(const std::shared_ptr<Transfer>& t) {
    if (!transfers_.contains(t->easy)) return;
    t->aborted = true;
    finish(t->easy, CURLE_ABORTED_BY_CALLBACK);
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = transfers_.find(easy);
    if (it == transfers_.end()) return;
    // This copy keeps the transfer alive after the erase. Its destructor cleans up the easy
    // handle, so the handle has to be removed from the multi handle before that.
    std::shared_ptr<Transfer> t = it->second;
    transfers_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    Result r;
    // The flags are tested before `code`, because libcurl reports a callback that stopped the
    // transfer only as a general write or connect error. A refused address wins even if another
    // socket brought a full answer.
    if (t->aborted) {
      r = std::unexpected(ExchangeError{ExchangeFailure::Aborted, "requête abandonnée"});
    } else if (!t->refused.empty()) {
      r = std::unexpected(ExchangeError{ExchangeFailure::Refused, t->refused});
    } else if (t->too_large) {
      r = std::unexpected(ExchangeError{ExchangeFailure::BodyTooLarge, {}});
    } else if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      t->answer.status = status;
      r = std::move(t->answer);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      r = std::unexpected(ExchangeError{ExchangeFailure::Timeout, curl_easy_strerror(code)});
    } else {
      std::string detail = t->errbuf[0] ? std::string(t->errbuf) : std::string(curl_easy_strerror(code));
      r = std::unexpected(ExchangeError{ExchangeFailure::Network, std::move(detail)});
    }
    // A certificate that did not verify, or whose names do not match the
    // server's, or that is not the pinned one.
    const bool certificate_refused =
        t->certificate.refused || (code == CURLE_PEER_FAILED_VERIFICATION && !t->certificate.leaf_fingerprint.empty());
    // A name mismatch leaves `refused` false when the chain itself verified; then libcurl's code
    // together with a known fingerprint shows it. Abort, timeout and the other kinds keep their
    // meaning and carry no certificate.
    if (!r && certificate_refused && r.error().kind == ExchangeFailure::Network) {
      r.error().refused_certificate = t->certificate.leaf_fingerprint;
      r.error().pin_mismatch = t->certificate.pin_mismatch;
      if (t->certificate.pin_mismatch) r.error().detail = "certificate does not match the pinned fingerprint";
    }
    if (!r) {
      r.error().status = t->head_status;
      if (t->head_status != 0) r.error().headers = std::move(t->answer.headers);  // NOLINT(clang-analyzer-cplusplus.Move): the answer moved only into a result that holds it
    }
    complete(*t, std::move(r));
  }

  void check_done() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      // `m` is no longer valid once `finish` removes the handle, so both values are read from it
      // before the call.
      if (m->msg == CURLMSG_DONE) finish(m->easy_handle, m->data.result);
    }
  }

  void on_event(curl_socket_t fd, int flags) {
    int running = 0;
    curl_multi_socket_action(multi_, fd, flags, &running);
    check_done();
    // The watch is looked up anew since libcurl may have dropped this socket, or opened another
    // with the same number, during the action. Waits fire once, so a socket still wanted is armed
    // again.
    if (auto it = sockets_.find(fd); it != sockets_.end()) arm(it->second);
  }

  // At most one wait per direction is pending. `want` is a bit set: CURL_POLL_INOUT (3) holds both
  // CURL_POLL_IN (1) and CURL_POLL_OUT (2) and starts both waits. Each handler holds the watch, so
  // the watch outlives its removal from `sockets_`.
  void arm(const std::shared_ptr<SocketWatch>& w) {
    if (w->gone) return;
    if ((w->want & CURL_POLL_IN) && !w->reading) {
      w->reading = true;
      w->sd.async_wait(asio::posix::stream_descriptor::wait_read, [this, w](boost::system::error_code ec) {
        w->reading = false;
        if (w->gone || ec == asio::error::operation_aborted) return;
        on_event(w->fd, ec ? CURL_CSELECT_ERR : CURL_CSELECT_IN);
      });
    }
    if ((w->want & CURL_POLL_OUT) && !w->writing) {
      w->writing = true;
      w->sd.async_wait(asio::posix::stream_descriptor::wait_write, [this, w](boost::system::error_code ec) {
        w->writing = false;
        if (w->gone || ec == asio::error::operation_aborted) return;
        on_event(w->fd, ec ? CURL_CSELECT_ERR : CURL_CSELECT_OUT);
      });
    }
  }

  static int socket_cb(CURL*, curl_socket_t s, int what, void* userp, void*) {
    auto* self = static_cast<CurlEngine*>(userp);
    if (what == CURL_POLL_REMOVE) {
      if (auto it = self->sockets_.find(s); it != self->sockets_.end()) {
        it->second->gone = true;
        it->second->sd.release();
        self->sockets_.erase(it);
      }
      return 0;
    }
    auto& w = self->sockets_[s];
    if (!w) w = std::make_shared<SocketWatch>(self->io_, s);
    w->want = what;
    // A wait for a direction no longer wanted runs out harmlessly: its
    // event goes to libcurl, which ignores it.
    self->arm(w);
    return 0;
  }

  // libcurl has one timeout for all transfers; each call replaces the former one and a negative
  // value only cancels it. Even 0 goes through the timer, as `curl_multi_socket_action` must not
  // be called from within this callback.
  static int timer_cb(CURLM*, long ms, void* userp) {
    auto* self = static_cast<CurlEngine*>(userp);
    self->timer_.cancel();
    if (ms < 0) return 0;
    self->timer_.expires_after(std::chrono::milliseconds(ms));
    self->timer_.async_wait([self](boost::system::error_code ec) {
      if (ec) return;
      int running = 0;
      curl_multi_socket_action(self->multi_, CURL_SOCKET_TIMEOUT, 0, &running);
      self->check_done();
    });
    return 0;
  }

  static curl_socket_t open_socket_cb(void* clientp, curlsocktype purpose, curl_sockaddr* addr) {
    auto* t = static_cast<Transfer*>(clientp);
    // Only the first refused address is kept for the error text; from then on further addresses of
    // the host get no socket either, even ones that would pass.
    if (purpose == CURLSOCKTYPE_IPCXN && t->ex.vet_address && !t->ex.vet_address(&addr->addr, addr->addrlen)) {
      if (t->refused.empty()) t->refused = sockaddr_text(&addr->addr);
      return CURL_SOCKET_BAD;
    }
    if (!t->refused.empty()) return CURL_SOCKET_BAD;  // all or nothing
    return socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
  }

  static std::size_t header_cb(char* buf, std::size_t size, std::size_t n, void* ud) {
    auto* t = static_cast<Transfer*>(ud);
    const std::size_t len = size * n;
    const std::string_view line(buf, len);
    t->header_bytes += len;
    if (t->header_bytes > kMaxHeaderBytes) return 0;
    if (line.starts_with("HTTP/")) {
      t->answer.headers.clear();  // a new answer (after 1xx)
      return len;
    }
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) t->head_status = status;
      // Refuses a declared length above the limit before the body is read: with `max_body` at 100,
      // 101 ends here and 100 passes. A missing or unreadable length is left to the count in
      // `write_cb`.
      if (status >= 200 && status < 300 && !t->ex.body_sink) {
        if (const std::string* cl = find_header(t->answer.headers, "Content-Length")) {
          std::uint64_t v = 0;
          const auto [p, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), v);
          // On overflow `from_chars` leaves `v` at 0, which would pass the comparison.
          const bool overflow = ec == std::errc::result_out_of_range;
          if (overflow || (ec == std::errc{} && v > t->ex.max_body)) {
            t->too_large = true;
            return 0;
          }
        }
      }
      return len;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return len;
    if (t->answer.headers.size() >= kMaxHeaders) return len;
    t->answer.headers.emplace_back(std::string(trim_http_space(line.substr(0, colon))),
                                   std::string(trim_http_space(line.substr(colon + 1))));
    return len;
  }

  static std::size_t write_cb(char* buf, std::size_t size, std::size_t n, void* ud) {
    auto* t = static_cast<Transfer*>(ud);
    const std::size_t len = size * n;
    // With a sink the body is neither stored nor measured against `max_body`; the sink stops the
    // transfer by returning false.
    if (t->ex.body_sink) {
      BodyPiece piece;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &piece.status);
      if (const std::string* cl = find_header(t->answer.headers, "Content-Length")) {
        std::uint64_t v = 0;
        const auto [p, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), v);
        if (ec == std::errc{} && p == cl->data() + cl->size()) piece.content_length = v;
      }
      piece.data = std::string_view(buf, len);
      if (!t->ex.body_sink(piece)) {
        t->aborted = true;
        return 0;
      }
      return len;
    }
    // Tested before the append, so the stored body never exceeds the limit: with 8 of 10 bytes
    // held, a piece of 2 fits and one of 3 stops the transfer.
    if (t->answer.body.size() + len > t->ex.max_body) {
      t->too_large = true;
      return 0;
    }
    t->answer.body.append(buf, len);
    return len;
  }

  // Declared first because the guard, the timer and the sockets' descriptors are built on it, and
  // so destroyed last.
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::steady_timer timer_;
  CURLM* multi_ = nullptr;
  std::map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
  std::map<CURL*, std::shared_ptr<Transfer>> transfers_;
  std::thread thread_;
};

}  // namespace

// The first match wins when a name is repeated, and names are compared without regard to case. The
// pointer leads into `headers` and is good only while that list is unchanged.
const std::string* find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (base::text::ascii_iequals(n, name)) return &v;
  }
  return nullptr;
}

std::expected<std::shared_ptr<HttpEngine>, std::string> HttpEngine::try_create() {
  if (const CURLcode code = global_init_once(); code != CURLE_OK) return std::unexpected(curl_easy_strerror(code));
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return std::unexpected("curl_multi_init");
  try {
    return std::make_shared<CurlEngine>(multi);
  } catch (const std::exception& e) {
    // The engine's thread could not start; the handle is still ours.
    curl_multi_cleanup(multi);
    return std::unexpected(e.what());
  }
}

std::shared_ptr<HttpEngine> HttpEngine::create() {
  auto engine = try_create();
  // Without it no request could ever run: nothing to fall back to.
  if (!engine) shim::fatal("client HTTP");
  return std::move(*engine);
}

std::expected<std::shared_ptr<HttpEngine>, std::string> HttpEngine::try_shared() {
  // Never destroyed: tasks may still run exchanges while the process exits.
  static auto* engine = new std::expected<std::shared_ptr<HttpEngine>, std::string>(try_create());
  // A copy of the shared pointer or of the error; a failed first attempt is kept too, so later
  // calls do not try again.
  return *engine;
}

std::shared_ptr<HttpEngine> HttpEngine::shared() {
  auto engine = try_shared();
  if (!engine) shim::fatal("client HTTP");
  return std::move(*engine);
}

}  // namespace kelv::net
