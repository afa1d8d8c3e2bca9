/*
 * Sends one account's messages over a connection that is kept between them. A send takes the idle
 * client out of the shared state, resets it or signs in afresh, runs MAIL, RCPT and DATA, and puts
 * the client back only while it is still usable. A lost idle connection is replaced at most once
 * per message, and only up to MAIL FROM. Sending and closing take the same mutex, so a close waits
 * for a running send.
 */
#include "core/mail/smtp/transport.h"

#include "core/mail/smtp/params.h"
#include "core/net/mail_error.h"
#include "shim/async_mutex.h"

namespace kelv::core::mail::smtp {

struct SmtpTransport::Impl {
  SmtpServer server;
  LoginSecret secret;
  SessionOptions options;
  // Empty while a send holds the client, and after a failure that closed it.
  std::optional<SmtpClient> idle;
  std::size_t opened = 0;
  shim::AsyncMutex mutex;
};

SmtpTransport::SmtpTransport(SmtpServer server, LoginSecret secret, SessionOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->server = std::move(server);
  impl_->secret = std::move(secret);
  impl_->options = options;
}
// Defaulted here, below the definition of Impl, because destroying a unique_ptr needs the complete
// type.
SmtpTransport::SmtpTransport(SmtpTransport&&) noexcept = default;
SmtpTransport& SmtpTransport::operator=(SmtpTransport&&) noexcept = default;
SmtpTransport::~SmtpTransport() = default;

std::size_t SmtpTransport::connections_opened() const { return impl_->opened; }

Result<SmtpTransport> smtp_transport_build(const SmtpServer& server, const LoginSecret& secret,
                                           SessionOptions options) {
  if (server.security == records::Security::None) return fail(unencrypted_smtp_refusal());
  // A host the client cannot use is the client's refusal (an `Smtp` error),
  // not a failure to build TLS parameters.
  if (auto ok = net::check_server_name(server.host); !ok)
    return fail(CoreError::smtp(base::texts::coded(base::texts::CoreText::Smtp_invalid_server_name, server.host, ok.error())));
  // Nothing is connected yet; the first send signs in.
  return SmtpTransport(server, secret, options);
}

namespace {

TransportError client_failure(const SmtpError& e) { return {map_smtp_error(e), e.text}; }

// The idle connection is gone: closed by the server, or a 421.
bool connection_lost(const SmtpError& e) {
  return e.kind == SmtpError::Kind::Closed || e.kind == SmtpError::Kind::Io || e.code == 421;
}

}  // namespace

boost::asio::awaitable<std::expected<void, TransportError>> SmtpTransport::send(const mime::Envelope& envelope,
                                                                                std::string_view bytes) {
  using Out = std::expected<void, TransportError>;
  // Held across every await until the send returns, so concurrent sends go one after another and
  // never mix their commands.
  auto guard = co_await impl_->mutex.lock();
  auto& im = *impl_;

  std::optional<SmtpClient> conn = std::move(im.idle);
  // Moving from an optional leaves it engaged. Without the reset, a send that fails would leave a
  // moved-from client behind for the next one.
  im.idle.reset();
  bool reconnected = false;
  while (true) {
    if (!conn) {
      auto s = co_await open_session(im.server, im.secret, im.options, false);
      // Counted before the result is looked at, so failed sign-ins are included.
      ++im.opened;
      if (!s) {
        const auto& failure = s.error();
        auto text = failure.client ? failure.client->text : failure.core.detail_arg();
        co_return Out(std::unexpect, TransportError{failure.core, std::move(text)});
      }
      conn.emplace(std::move(s->client));
      reconnected = true;
    } else {
      // Clears what an earlier message may have left open, and shows whether the idle connection
      // still lives.
      auto r = co_await conn->rset();
      if (!r) {
        conn->close();
        conn.reset();
        // If the server closed the idle connection, the loop starts over with `conn` empty and
        // signs in. Other RSET failures are returned.
        if (connection_lost(r.error()) && !reconnected) continue;
        co_return Out(std::unexpect, client_failure(r.error()));
      }
    }

    EsmtpParams mail;
    if (has_8bit(bytes)) {
      if (!conn->extensions().eightbitmime) {
        co_await conn->abort();
        auto e = CoreError::smtp(base::texts::CoreText::Smtp_the_smtp_server_does_not_accept);
        co_return Out(std::unexpect, TransportError{e, e.detail_arg()});
      }
      mail.emplace_back("BODY", "8BITMIME");
    }
    auto kept = non_ascii_addresses(envelope);
    if (!kept.empty()) {
      if (!conn->extensions().smtputf8) {
        // Still usable: the next message may go over it after RSET.
        im.idle = std::move(conn);
        std::string text = "the server does not announce SMTPUTF8";
        co_return Out(std::unexpect, TransportError{CoreError::smtp(text), base::texts::TextArg{text, {}}});
      }
      mail.emplace_back("SMTPUTF8", "");
    }

    auto m = co_await conn->mail_from(envelope.from.value_or(""), mail);
    if (!m) {
      // The server has taken nothing of the message yet, so starting over cannot send it twice. On
      // a fresh connection `reconnected` is already true, so a second loss is returned and the
      // loop ends.
      if (connection_lost(m.error()) && !reconnected) {
        conn->close();
        conn.reset();
        continue;
      }
      co_await conn->abort();
      co_return Out(std::unexpect, client_failure(m.error()));
    }
    const EsmtpParams no_params;
    for (const auto& r : envelope.to) {
      auto rr = co_await conn->rcpt_to(r, no_params);
      if (!rr) {
        co_await conn->abort();
        co_return Out(std::unexpect, client_failure(rr.error()));
      }
    }
    auto d = co_await conn->data(bytes);
    // A loss here is not retried: the server may have accepted the message and only its reply gone
    // missing, so a repeat could deliver it twice.
    if (!d) {
      co_await conn->abort();
      co_return Out(std::unexpect, client_failure(d.error()));
    }
    im.idle = std::move(conn);
    co_return Out();
  }
}

boost::asio::awaitable<void> SmtpTransport::close() {
  auto guard = co_await impl_->mutex.lock();
  if (auto& idle = impl_->idle) {
    // The outcome of QUIT does not matter, as the client is dropped either way and a later send
    // signs in anew.
    auto q = co_await idle->quit();
    (void)q;
    idle.reset();
  }
}

}  // namespace kelv::core::mail::smtp
