#include "core/carddav/client.h"

#include <boost/asio/this_coro.hpp>

#include "core/carddav/address.h"
#include "core/carddav/reason_phrase.h"
#include "base/text/base64.h"
#include "base/text/charsets.h"
#include "core/net/tls_stream.h"
#include "net/abort_token.h"
#include "net/url.h"
#include "shim/clock.h"
#include "shim/wipe.h"

namespace kelv::core::carddav {

namespace asio = boost::asio;
// The HTTP layer; the mail connections' TLS layer is core::net.
namespace net = ::kelv::net;

namespace {

CoreError plain(base::texts::CoreText t) { return CoreError::message(t); }
// A text with one field, the detail that follows our words.
CoreError plain(base::texts::CoreText t, base::texts::TextArg detail) { return CoreError::message(base::texts::coded(t, std::move(detail))); }

// Our own words for a failure, a table text; the transport's own
// description as it comes.
base::texts::TextArg transport_text(const net::ExchangeError& e) {
  switch (e.kind) {
    case net::ExchangeFailure::Timeout:
    case net::ExchangeFailure::Aborted: return {{}, {base::texts::CoreText::Carddav_timed_out}};
    case net::ExchangeFailure::Refused: return {{}, {base::texts::coded(base::texts::CoreText::Carddav_address_refused, e.detail)}};
    case net::ExchangeFailure::BodyTooLarge:
    case net::ExchangeFailure::Network: break;
  }
  return {e.detail, {}};
}

// The same as a failure of its own.
CoreError transport_failure(const net::ExchangeError& e) {
  base::texts::TextArg a = transport_text(e);
  if (!a.text.empty()) return CoreError::message(std::move(a.text.front()));
  return CoreError::message(std::move(a.data));
}

// A server certificate the handshake refused, as the mail sessions carry
// theirs: the refusal's cause, and its fingerprint at the end of
// the text, where `core::net::refused_certificate` reads it.
CoreError certificate_refusal(const net::ExchangeError& e) {
  CoreError out = plain(base::texts::CoreText::Carddav_contacts_server_unreachable,
                        {e.detail + " (SHA-256 " + e.refused_certificate + ")", {}});
  out.classification = e.pin_mismatch ? TlsCause::PinMismatch : core::net::kCertificateRefused;
  return out;
}

// The failure of an answer that is neither a success nor a redirect.
CoreError status_failure(long status) {
  if (status == 401 || status == 403) return plain(base::texts::CoreText::Carddav_username_or_password_rejected);
  if (status == 404) return plain(base::texts::CoreText::Carddav_no_address_book_at_this_address);
  return CoreError::message(
      base::texts::coded(base::texts::CoreText::Carddav_contacts_server_response, status, http_reason_phrase(status)));
}

// A Location value holds only tab and visible ASCII.
bool usable_location(std::string_view v) {
  if (v.empty()) return false;
  for (unsigned char c : v) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

}  // namespace

CardDavClient::CardDavClient(std::string username, std::string password, CardDavClientOptions options)
    : username_(std::move(username)), password_(std::move(password)), options_(std::move(options)) {}

CardDavClient::~CardDavClient() { shim::wipe(password_); }

std::string CardDavClient::authorization() const {
  std::string pair = username_ + ":" + password_;
  std::string header = "Basic " + base::text::base64_encode(pair);
  shim::wipe(pair);
  return header;
}

Result<CardDavClient> carddav_client_new(std::string username, std::string password, CardDavClientOptions options) {
  if (!options.engine) options.engine = net::HttpEngine::shared();
  if (!options.engine) return fail(plain(base::texts::CoreText::Carddav_http_client, {"moteur HTTP indisponible", {}}));
  return CardDavClient(std::move(username), std::move(password), std::move(options));
}

asio::awaitable<Result<DavAnswer>> carddav_request(const CardDavClient& client, std::string method, std::string url,
                                                   std::string depth, std::string body) {
  auto current = net::parse_url(url);
  if (!current) co_return fail(CoreError::message(current.error()));
  if (!carddav_scheme_allowed(*current)) co_return fail(plain(base::texts::CoreText::Carddav_contacts_server_must_use_https));
  std::string origin = current->origin();
  if (const auto& home = client.options().credential_url) {
    auto parsed = net::parse_url(*home);
    origin = parsed ? parsed->origin() : std::string();
  }
  auto ex = co_await asio::this_coro::executor;
  for (unsigned request = 0; request <= kMaxRedirects; ++request) {
    net::Exchange x;
    x.method = method;
    x.url = current->href;
    x.headers = {{"Depth", depth}, {"Content-Type", "application/xml; charset=utf-8"}};
    // Credentials never leave the origin the user gave them for.
    if (!origin.empty() && current->origin() == origin) {
      x.headers.emplace_back("Authorization", client.authorization());
    }
    x.body = body;
    x.user_agent = "Kelvaran";
    x.proxy_from_environment = true;
    x.connect_timeout = client.options().timeout;
    x.max_body = client.options().max_answer_bytes;
    x.ca_file = client.options().ca_file;
    x.pinned_sha256 = client.options().pinned_sha256;
    auto abort = net::AbortToken::make();
    auto timer = shim::clock().call_after(ex, client.options().timeout, [abort] { abort->fire(); });
    auto answer = co_await client.options().engine->run(std::move(x), abort);
    timer.cancel();
    long status = 0;
    const net::HeaderList* headers = nullptr;
    if (answer) {
      status = answer->status;
      headers = &answer->headers;
    } else {
      const net::ExchangeError& e = answer.error();
      // No head: the server was not reached, or did not answer.
      if (e.status == 0) {
        if (e.kind == net::ExchangeFailure::BodyTooLarge) co_return fail(plain(base::texts::CoreText::Carddav_response_too_large));
        if (!e.refused_certificate.empty()) co_return fail(certificate_refusal(e));
        co_return fail(plain(base::texts::CoreText::Carddav_contacts_server_unreachable, transport_text(e)));
      }
      // The server answered and the body of its success broke off: the
      // transport's own words, with no "unreachable" in front.
      if (e.status >= 200 && e.status <= 299) {
        if (e.kind == net::ExchangeFailure::BodyTooLarge) co_return fail(plain(base::texts::CoreText::Carddav_response_too_large));
        co_return fail(transport_failure(e));
      }
      // A redirect or a refusal is read from its head alone.
      status = e.status;
      headers = &e.headers;
    }
    if (status >= 200 && status <= 299) {
      DavAnswer a;
      a.final_url = current->href;
      a.body = base::text::CharsetDecoder::utf8_lossy().decode(answer->body);
      co_return a;
    }
    if (status >= 300 && status <= 399) {
      const std::string* location = net::find_header(*headers, "location");
      if (!location || !usable_location(*location)) co_return fail(plain(base::texts::CoreText::Carddav_redirect_without_a_destination));
      auto next = net::resolve_url(*current, *location);
      if (!next) co_return fail(CoreError::message(next.error()));
      if (!carddav_redirect_allowed(*current, *next)) co_return fail(plain(base::texts::CoreText::Carddav_contacts_server_must_use_https));
      current = std::move(next);
      continue;
    }
    co_return fail(status_failure(status));
  }
  co_return fail(plain(base::texts::CoreText::Carddav_too_many_redirects));
}

}  // namespace kelv::core::carddav
