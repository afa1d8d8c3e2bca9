/*
 * Runs an SMTP session as coroutines over one stream. Commands go through a shared state object
 * that writes a line, feeds incoming bytes to a reply reader and returns the reply or an error,
 * while a timer per step closes the socket to wake a stuck operation. A failed read or write marks
 * the connection broken for good. A session is opened, upgraded with STARTTLS if it began in
 * clear, authenticated, then used for MAIL, RCPT and DATA.
 */
#include "core/mail/smtp/client.h"

#include <functional>
#include <mutex>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/net/mail_error.h"
#include "core/mail/session/sasl.h"
#include "core/records/client_errors.h"
#include "shim/clock.h"

namespace kelv::core::mail::smtp {

using boost::system::error_code;
using Kind = SmtpError::Kind;

// Sorts failures by reply code when a Reply or Auth error has one in 400 to 599, otherwise by
// kind. An Auth error with code 535 becomes Permanent with that code, while one with code 0, such
// as no shared mechanism, becomes Client.
CoreError map_smtp_error(const SmtpError& e) {
  using Failure = records::SmtpFailure;
  Failure f;
  std::string cause = e.text.data;
  const bool said = !e.text.text.empty();
  const bool refusal = (e.kind == SmtpError::Kind::Reply || e.kind == SmtpError::Kind::Auth) && e.code >= 400 &&
                       e.code <= 599;
  if (refusal) {
    f.kind = e.code < 500 ? Failure::Kind::Transient : Failure::Kind::Permanent;
    f.code = static_cast<std::uint16_t>(e.code);
    // The reply's own text begins with its code, which the kind now names.
    const auto code = std::to_string(e.code);
    // Codes here have exactly three digits, which the fixed offsets rely on. With code 451, "451
    // try later" becomes "try later" and a bare "451" becomes empty; "4510 x" stays whole.
    if (cause.starts_with(code) && (cause.size() == 3 || cause[3] == ' ')) cause.erase(0, cause.size() == 3 ? 3 : 4);
  } else {
    switch (e.kind) {
      case SmtpError::Kind::Connect: f.kind = Failure::Kind::Connection; break;
      case SmtpError::Kind::Timeout:
      case SmtpError::Kind::Closed:
      case SmtpError::Kind::Io: f.kind = Failure::Kind::Network; break;
      case SmtpError::Kind::Tls: f.kind = Failure::Kind::Tls; break;
      case SmtpError::Kind::Auth: f.kind = Failure::Kind::Client; break;
      case SmtpError::Kind::Protocol:
      case SmtpError::Kind::Reply: f.kind = Failure::Kind::Response; break;
    }
  }
  CoreError out;
  if (!said) {
    if (!cause.empty()) f.cause = std::move(cause);
    out = CoreError::smtp(records::smtp_failure_text(f));
  } else {
    // The kind's words, then the cause: its words and its table text.
    out = CoreError::smtp(base::texts::coded(base::texts::CoreText::Smtp_failure_and_cause, records::smtp_failure_text(f),
                                       base::texts::TextArg{std::move(cause), e.text.text}));
  }
  if (e.kind == SmtpError::Kind::Tls) out.classification = e.tls_cause;
  if (e.answer_lost) out.classification = kSmtpAnswerLost;
  return out;
}

namespace {

// One step's time limit on the process clock. When it falls due, `on_fire`
// closes what the step waits on, so the pending operation ends with an
// error and every later one fails at once.
class Deadline {
 public:
  // The callback shares ownership of the state, so one already queued when the Deadline is
  // destroyed still finds a live mutex and sees done.
  Deadline(asio::any_io_executor ex, Millis limit, std::function<void()> on_fire)
      : state_(std::make_shared<State>()) {
    state_->on_fire = std::move(on_fire);
    handle_ = shim::clock().call_after(ex, limit, [st = state_] {
      // The lock is held while on_fire runs, so finish() waits for it to end; once finish()
      // returns, on_fire can no longer touch what it captured. on_fire must not call fired() or
      // finish(), since the mutex is not recursive.
      std::lock_guard lock(st->mutex);
      if (st->done) return;
      st->fired = true;
      st->on_fire();
    });
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() { finish(); }
  bool fired() const {
    std::lock_guard lock(state_->mutex);
    return state_->fired;
  }
  // Stops the limit; true when it had fired.
  bool finish() {
    std::lock_guard lock(state_->mutex);
    if (!state_->done) {
      state_->done = true;
      handle_.cancel();
    }
    return state_->fired;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    bool done = false;
    bool fired = false;
    std::function<void()> on_fire;
  };
  std::shared_ptr<State> state_;
  shim::TimerHandle handle_;
};

std::string b64(std::string_view s) { return session::base64_encode(s); }

// The lines of the AUTH exchange hold the password or the token (in
// base64, which is no secret-keeping): they are cleared when the exchange
// ends, however it ends, so that the process's memory does not keep them.
// `first` is empty for a mechanism not known here.
struct AuthLines {
  std::string first;
  std::vector<std::string> answers;
  AuthLines() = default;
  AuthLines(const AuthLines&) = delete;
  AuthLines& operator=(const AuthLines&) = delete;
  ~AuthLines() {
    session::wipe(first);
    for (std::string& a : answers) session::wipe(a);
  }
};

void fill_auth_lines(AuthLines& out, std::string_view mech, std::string_view user, std::string_view secret) {
  std::string encoded;
  if (mech == "PLAIN") {
    // The explicit length of 1 is needed because a plain "\0" literal would convert to an empty
    // view. User "a" with secret "b" gives the bytes 00 61 00 62, encoded as "AGEAYg==".
    std::string raw = session::joined_line({std::string_view("\0", 1), user, std::string_view("\0", 1), secret});
    encoded = b64(raw);
    session::wipe(raw);
    out.first = session::joined_line({"AUTH PLAIN ", encoded, "\r\n"});
    // A server that ignores the initial response and sends a 334 gets the same credentials as its
    // first answer.
    out.answers.push_back(session::joined_line({encoded, "\r\n"}));
  } else if (mech == "LOGIN") {
    out.first = "AUTH LOGIN\r\n";
    encoded = b64(user);
    out.answers.push_back(session::joined_line({encoded, "\r\n"}));
    session::wipe(encoded);
    encoded = b64(secret);
    out.answers.push_back(session::joined_line({encoded, "\r\n"}));
  } else if (mech == "XOAUTH2") {
    // A refused token gets a 334 with an error description; the empty
    // answer lets the server finish with its final reply.
    encoded = session::xoauth2_payload(user, secret);
    out.first = session::joined_line({"AUTH XOAUTH2 ", encoded, "\r\n"});
  }
  session::wipe(encoded);
}

// A failure told as `words` followed by the table text `key`.
base::texts::TextArg said(std::string_view words, base::texts::CoreText key) { return {std::string(words), {key}}; }

}  // namespace

struct SmtpClient::Impl {
  SmtpConnectOptions options;
  net::MailStream stream;
  std::string inbuf;
  ReplyReader reader;
  Extensions ext;
  SmtpReply ehlo;
  bool broken = false;

  // options is declared before reader, so reader takes its limits from the member already filled,
  // not from the moved-from parameter.
  Impl(SmtpConnectOptions o, asio::ip::tcp::socket s)
      : options(std::move(o)), stream(std::move(s)), reader(options.limits) {}

  static SmtpError timeout(std::string_view step) {
    return {Kind::Timeout, 0, said(step, base::texts::CoreText::Smtp_timed_out)};
  }

  // The timer closes only the socket and leaves broken unset; the step that wakes up sees the
  // limit fired and calls fail_connection(). The captured this stays valid when an SmtpClient is
  // moved, because the Impl keeps its heap address, but the Impl must outlive the Deadline.
  Deadline deadline(asio::any_io_executor ex, Millis limit) {
    return Deadline(std::move(ex), limit, [this] {
      error_code ec;
      stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      stream.socket().close(ec);
    });
  }

  void fail_connection() {
    broken = true;
    stream.close();
  }

  SmtpError io_error(std::string_view step, const error_code& ec) {
    fail_connection();
    // Errors that mean the peer hung up, including a TLS stream cut without its closing alert,
    // become Closed; the rest become Io with the system's message.
    if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::ssl::error::stream_truncated)
      return {Kind::Closed, 0, said(step, base::texts::CoreText::Smtp_connection_closed_by_the_server)};
    return {Kind::Io, 0, std::string(step) + " — " + ec.message()};
  }

  // Reads one whole reply within the step's deadline.
  asio::awaitable<SmtpResult<SmtpReply>> read_reply(std::string_view step, Deadline& dl) {
    char buf[8192];
    while (true) {
      // Feeds before reading, because bytes left over from an earlier read may already complete
      // this reply; reading first could then wait for data that never comes.
      auto st = reader.feed(inbuf);
      if (st == ReplyStatus::Done) co_return reader.take();
      if (st == ReplyStatus::Malformed) {
        fail_connection();
        co_return std::unexpected(SmtpError{Kind::Protocol, 0, std::string(step) + " — " + reader.error()});
      }
      if (broken || dl.fired()) {
        fail_connection();
        co_return std::unexpected(timeout(step));
      }
      error_code ec;
      std::size_t n = co_await stream.read_some(asio::buffer(buf), ec);
      // Checked before ec: the limit ends the read by closing the socket, and that error would
      // otherwise be reported as a lost connection instead of a timeout.
      if (dl.fired()) {
        fail_connection();
        co_return std::unexpected(timeout(step));
      }
      if (ec) co_return std::unexpected(io_error(step, ec));
      inbuf.append(buf, n);
    }
  }

  asio::awaitable<SmtpResult<void>> write(std::string_view step, std::string_view bytes, Deadline& dl) {
    if (broken || dl.fired()) {
      fail_connection();
      co_return std::unexpected(timeout(step));
    }
    error_code ec;
    co_await stream.write_all(asio::buffer(bytes.data(), bytes.size()), ec);
    if (dl.fired()) {
      fail_connection();
      co_return std::unexpected(timeout(step));
    }
    if (ec) co_return std::unexpected(io_error(step, ec));
    co_return SmtpResult<void>{};
  }

  // A refusal such as 550 comes back as an error but leaves the connection open, so the caller can
  // carry on with RSET or QUIT.
  SmtpResult<SmtpReply> positive(SmtpReply r) {
    if (r.positive()) return r;
    // A 421 announces that the server closes the connection.
    if (r.code == 421) fail_connection();
    return std::unexpected(SmtpError{Kind::Reply, r.code, r.text()});
  }

  // Writes `line` + CR LF and reads the reply under one limit.
  asio::awaitable<SmtpResult<SmtpReply>> exchange(std::string_view step, std::string line, Millis limit) {
    if (broken)
      co_return std::unexpected(SmtpError{Kind::Closed, 0, said(step, base::texts::CoreText::Smtp_connection_broken)});
    auto dl = deadline(co_await asio::this_coro::executor, limit);
    line += "\r\n";
    auto w = co_await write(step, line, dl);
    if (!w) co_return std::unexpected(w.error());
    co_return co_await read_reply(step, dl);
  }

  asio::awaitable<SmtpResult<SmtpReply>> send_ehlo() {
    auto r = co_await exchange("EHLO", "EHLO " + options.client_name, options.timeouts.command);
    if (!r) co_return r;
    auto p = positive(std::move(*r));
    if (!p) co_return p;
    // Replaced only after a positive reply, so a refused EHLO leaves the previous extensions and
    // reply in place.
    ext = parse_ehlo(*p);
    ehlo = *p;
    co_return p;
  }
};

SmtpClient::SmtpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Default moves leave the source with a null impl_, so it may then only be assigned to or
// destroyed. They are defined here, like the destructor, because unique_ptr needs the complete
// Impl to delete it.
SmtpClient::SmtpClient(SmtpClient&&) noexcept = default;
SmtpClient& SmtpClient::operator=(SmtpClient&&) noexcept = default;
SmtpClient::~SmtpClient() = default;

const Extensions& SmtpClient::extensions() const { return impl_->ext; }
const SmtpReply& SmtpClient::ehlo_reply() const { return impl_->ehlo; }
bool SmtpClient::is_tls() const { return impl_->stream.is_tls(); }
bool SmtpClient::broken() const { return impl_->broken; }
const std::string& SmtpClient::peer_fingerprint() const { return impl_->stream.peer_fingerprint(); }
void SmtpClient::close() {
  impl_->broken = true;
  impl_->stream.close();
}

// In StartTls mode nothing is encrypted when this returns: the greeting and first EHLO go in
// clear, and the caller has to run starttls() before authenticate() will send anything.
asio::awaitable<SmtpResult<SmtpClient>> SmtpClient::open(SmtpConnectOptions options) {
  auto ex = co_await asio::this_coro::executor;
  const std::string where = options.host + ":" + std::to_string(options.port);

  // TCP: every resolved address in turn, all under the connect limit.
  asio::ip::tcp::resolver resolver(ex);
  asio::ip::tcp::socket socket(ex);
  error_code ec;
  bool timed_out = false;
  {
    // Cancels both, as either may be the one waiting. The Deadline's scope ends before socket is
    // moved, so the references captured here are out of use by then.
    Deadline dl(ex, options.timeouts.connect, [&resolver, &socket] {
      resolver.cancel();
      error_code ignore;
      socket.close(ignore);
    });
    auto results = co_await resolver.async_resolve(options.host, std::to_string(options.port),
                                                   asio::redirect_error(asio::use_awaitable, ec));
    if (!ec && !dl.fired()) co_await asio::async_connect(socket, results, asio::redirect_error(asio::use_awaitable, ec));
    timed_out = dl.finish();
  }
  // The timeout is tested before ec, which by then may hold only the abort the limit caused.
  if (timed_out)
    co_return std::unexpected(SmtpError{Kind::Timeout, 0, said("connect " + where, base::texts::CoreText::Smtp_timed_out)});
  if (ec) co_return std::unexpected(SmtpError{Kind::Connect, 0, "connect " + where + " — " + ec.message()});
  socket.set_option(asio::ip::tcp::no_delay(true), ec);

  auto impl = std::make_unique<Impl>(std::move(options), std::move(socket));
  auto& o = impl->options;
  if (o.mode == TlsMode::Implicit) {
    o.tls.handshake_timeout = o.timeouts.command;
    auto dl = impl->deadline(ex, o.timeouts.command);
    auto h = co_await impl->stream.tls_connect(o.host, o.port, o.tls);
    if (dl.finish()) {
      impl->fail_connection();
      co_return std::unexpected(impl->timeout("TLS"));
    }
    if (!h) {
      impl->fail_connection();
      co_return std::unexpected(SmtpError{Kind::Tls, 0, h.error().text_arg(), h.error().classification});
    }
  }
  {
    auto dl = impl->deadline(ex, o.timeouts.greeting);
    auto g = co_await impl->read_reply("greeting", dl);
    if (!g) co_return std::unexpected(g.error());
    if (g->code != 220) {
      impl->fail_connection();
      co_return std::unexpected(SmtpError{Kind::Reply, g->code, g->text()});
    }
  }
  auto e = co_await impl->send_ehlo();
  if (!e) {
    impl->fail_connection();
    co_return std::unexpected(e.error());
  }
  co_return SmtpClient(std::move(impl));
}

asio::awaitable<SmtpResult<void>> SmtpClient::starttls() {
  auto& im = *impl_;
  auto r = co_await im.exchange("STARTTLS", "STARTTLS", im.options.timeouts.command);
  if (!r) co_return std::unexpected(r.error());
  // A refusal leaves the connection open and in clear; authenticate() still refuses to send
  // secrets over it.
  if (r->code != 220) {
    co_return std::unexpected(SmtpError{Kind::Reply, r->code, r->text()});
  }
  if (!im.inbuf.empty()) {
    // Whatever came with the 220 was sent in clear; taken after the upgrade
    // it would pass for protected data (command injection).
    im.fail_connection();
    co_return std::unexpected(
        SmtpError{Kind::Protocol, 0, said({}, base::texts::CoreText::Smtp_starttls_data_received_before_the_tls)});
  }
  auto ex = co_await asio::this_coro::executor;
  im.options.tls.handshake_timeout = im.options.timeouts.command;
  auto dl = im.deadline(ex, im.options.timeouts.command);
  auto h = co_await im.stream.tls_connect(im.options.host, im.options.port, im.options.tls);
  if (dl.finish()) {
    im.fail_connection();
    co_return std::unexpected(im.timeout("TLS"));
  }
  if (!h) {
    im.fail_connection();
    co_return std::unexpected(SmtpError{Kind::Tls, 0, h.error().text_arg(), h.error().classification});
  }
  // What the server announced in clear counts for nothing now.
  im.ext = {};
  im.ehlo = {};
  auto e = co_await im.send_ehlo();
  if (!e) co_return std::unexpected(e.error());
  co_return SmtpResult<void>{};
}

asio::awaitable<SmtpResult<SmtpReply>> SmtpClient::ehlo() { co_return co_await impl_->send_ehlo(); }

asio::awaitable<SmtpResult<SmtpReply>> SmtpClient::command(std::string line, Millis limit) {
  // Taken before line is moved away, and kept in this frame because exchange() holds only a view
  // of it. For "VRFY bob" the step is "VRFY".
  std::string step = line.substr(0, line.find(' '));
  auto r = co_await impl_->exchange(step, std::move(line), limit);
  if (!r) co_return r;
  co_return impl_->positive(std::move(*r));
}

asio::awaitable<SmtpResult<void>> SmtpClient::authenticate(std::string user, std::string secret,
                                                           std::vector<std::string> mechanisms) {
  auto& im = *impl_;
  // Secrets travel only inside TLS, whatever the caller asked for.
  if (!im.stream.is_tls())
    co_return std::unexpected(SmtpError{Kind::Auth, 0, said({}, base::texts::CoreText::Smtp_auth_refused_without_tls)});
  std::string mech;
  // The caller's order decides, not the server's: with XOAUTH2 then PLAIN wanted and only LOGIN
  // and PLAIN announced, PLAIN is used.
  for (const auto& m : mechanisms) {
    if (im.ext.auth.contains(m)) {
      mech = m;
      break;
    }
  }
  if (mech.empty())
    co_return std::unexpected(SmtpError{Kind::Auth, 0, "No compatible authentication mechanism was found"});

  AuthLines lines;
  fill_auth_lines(lines, mech, user, secret);
  if (lines.first.empty())
    co_return std::unexpected(SmtpError{Kind::Auth, 0, "No compatible authentication mechanism was found"});
  const std::vector<std::string>& answers = lines.answers;

  if (im.broken) co_return std::unexpected(im.timeout("AUTH"));
  // One limit spans the whole exchange, so a server cannot stretch it by sending challenge after
  // challenge.
  auto dl = im.deadline(co_await asio::this_coro::executor, im.options.timeouts.auth);
  auto w = co_await im.write("AUTH", lines.first, dl);
  if (!w) co_return std::unexpected(w.error());
  for (std::size_t challenges = 0;; ++challenges) {
    auto r = co_await im.read_reply("AUTH", dl);
    if (!r) co_return std::unexpected(r.error());
    if (r->code == 235) co_return SmtpResult<void>{};
    if (r->code != 334) {
      if (r->code == 421) im.fail_connection();
      co_return std::unexpected(SmtpError{Kind::Auth, r->code, r->text()});
    }
    // challenges counts the answers already sent, so ten are answered (0 to 9) and the eleventh
    // 334 gets the cancel line.
    if (challenges >= 10) {
      // Cancel the exchange; the caller aborts the connection.
      (void)co_await im.write("AUTH", "*\r\n", dl);
      co_return std::unexpected(SmtpError{Kind::Auth, 0, "Unexpected number of challenges"});
    }
    // With LOGIN, challenge 0 gets the user, 1 the secret and later ones an empty line. XOAUTH2
    // stores no answers, so it gets the empty line from the first 334.
    const std::string_view answer = challenges < answers.size() ? std::string_view(answers[challenges]) : "\r\n";
    auto a = co_await im.write("AUTH", answer, dl);
    if (!a) co_return std::unexpected(a.error());
  }
}

asio::awaitable<SmtpResult<SmtpReply>> SmtpClient::mail_from(std::string address, EsmtpParams params) {
  // Checked before writing, so a bad address fails without an exchange and leaves the connection
  // as it was. Emptiness is left to the check here, as MAIL FROM:<> is the null sender used for
  // bounces.
  if (auto ok = check_envelope_address(address); !ok)
    co_return std::unexpected(SmtpError{Kind::Protocol, 0, "MAIL FROM — " + ok.error()});
  auto r = co_await impl_->exchange("MAIL", "MAIL FROM:<" + address + ">" + format_params(params),
                                    impl_->options.timeouts.mail);
  if (!r) co_return r;
  co_return impl_->positive(std::move(*r));
}

asio::awaitable<SmtpResult<SmtpReply>> SmtpClient::rcpt_to(std::string address, EsmtpParams params) {
  // Unlike the sender, a recipient can't be empty, so that is refused even when the check passes
  // it.
  if (auto ok = check_envelope_address(address); !ok || address.empty())
    co_return std::unexpected(
        SmtpError{Kind::Protocol, 0, "RCPT TO — " + (ok ? std::string("empty address") : ok.error())});
  auto r = co_await impl_->exchange("RCPT", "RCPT TO:<" + address + ">" + format_params(params),
                                    impl_->options.timeouts.mail);
  if (!r) co_return r;
  co_return impl_->positive(std::move(*r));
}

// body is first read after the server's 354, so the caller must keep its buffer alive across that
// wait.
asio::awaitable<SmtpResult<SmtpReply>> SmtpClient::data(std::string_view body) {
  auto& im = *impl_;
  auto r = co_await im.exchange("DATA", "DATA", im.options.timeouts.data_start);
  if (!r) co_return r;
  if (r->code != 354) {
    // Only 354 invites the message. Another positive code, such as 250, is turned into an error
    // here, since positive() would let it pass as success.
    if (r->positive()) co_return std::unexpected(SmtpError{Kind::Protocol, r->code, "DATA — " + r->text()});
    co_return im.positive(std::move(*r));
  }
  // Nothing is written after this buffer, so dot_stuff has to supply the closing "." line as well.
  std::string stuffed = dot_stuff(body);
  auto ex = co_await asio::this_coro::executor;
  {
    auto dl = im.deadline(ex, im.options.timeouts.data_block);
    auto w = co_await im.write("DATA", stuffed, dl);
    if (!w) co_return std::unexpected(w.error());
  }
  auto dl = im.deadline(ex, im.options.timeouts.data_end);
  auto fin = co_await im.read_reply("DATA", dl);
  if (!fin) {
    auto e = fin.error();
    // The message is fully written by now, so a lost connection or a timeout leaves its fate
    // unknown and a blind resend could deliver it twice. A malformed reply doesn't set the flag,
    // nor does a failure during the write above.
    e.answer_lost = e.kind == Kind::Closed || e.kind == Kind::Io || e.kind == Kind::Timeout;
    co_return std::unexpected(std::move(e));
  }
  co_return im.positive(std::move(*fin));
}

asio::awaitable<SmtpResult<void>> SmtpClient::rset() {
  auto r = co_await command("RSET", impl_->options.timeouts.command);
  if (!r) co_return std::unexpected(r.error());
  co_return SmtpResult<void>{};
}

asio::awaitable<SmtpResult<void>> SmtpClient::quit() {
  auto r = co_await impl_->exchange("QUIT", "QUIT", impl_->options.timeouts.quit);
  // Closes whatever the reply was; a refusal of QUIT isn't reported, only a failed exchange is.
  close();
  if (!r) co_return std::unexpected(r.error());
  co_return SmtpResult<void>{};
}

asio::awaitable<void> SmtpClient::abort() {
  if (!impl_->broken) {
    // Sends QUIT without waiting for a reply and drops a write error, as the connection is closed
    // either way.
    auto dl = impl_->deadline(co_await asio::this_coro::executor, impl_->options.timeouts.quit);
    (void)co_await impl_->write("QUIT", "QUIT\r\n", dl);
  }
  close();
}

}  // namespace kelv::core::mail::smtp
