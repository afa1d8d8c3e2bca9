/*
 * Sends one request and follows its redirects hop by hop, each hop being a separate exchange on
 * the engine. `send` makes one abort token and at most one timer for the entire chain, and `run`
 * loops: build the exchange from the request, await it, then either return the answer or check the
 * redirect target and go round again. Changes that a redirect makes to the request stay for the
 * hops after it. Engine failures are turned into `HttpError` here.
 */
#include "net/http_client.h"

#include <boost/asio/this_coro.hpp>

#include "base/text/header_text.h"
#include "net/url.h"
#include "shim/clock.h"

namespace kelv::net {

namespace text = kelv::base::text;

namespace {

bool is_credential(std::string_view name) {
  return text::ascii_iequals(name, "Authorization") || text::ascii_iequals(name, "Cookie") ||
         text::ascii_iequals(name, "Proxy-Authorization");
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::expected<HttpResponse, HttpError> fail(HttpErrorKind k, std::string d) {
  return std::unexpected(HttpError{k, std::move(d)});
}

asio::awaitable<std::expected<HttpResponse, HttpError>> run(std::shared_ptr<const HttpClientConfig> config,
                                                           std::shared_ptr<HttpEngine> engine, HttpRequest request,
                                                           std::shared_ptr<AbortToken> abort) {
  auto current = parse_url(request.url);
  if (!current) co_return fail(HttpErrorKind::InvalidUrl, current.error());
  if (current->scheme != "http" && current->scheme != "https") {
    co_return fail(HttpErrorKind::InvalidUrl, "scheme " + current->scheme);
  }
  // Each hop is compared with the origin of the first URL, not of the hop before: in a chain A, B,
  // A the request's credential headers are left out at B and sent again on the return to A.
  const std::string first_origin = current->origin();
  for (unsigned hop = 0;; ++hop) {
    Exchange x;
    x.method = request.method;
    x.url = current->href;
    x.body = request.body;
    x.user_agent = config->user_agent;
    x.proxy_from_environment = config->proxy_from_environment;
    x.connect_timeout = config->connect_timeout;
    x.max_body = config->max_body;
    x.ca_file = config->ca_file;
    x.min_tls_version = config->min_tls_version;
    x.low_speed_bytes = config->low_speed_bytes;
    x.low_speed_time = config->low_speed_time;
    if (request.body_sink) {
      // Redirect answers' own bodies stay out of the sink.
      x.body_sink = [sink = request.body_sink](const BodyPiece& piece) {
        // True lets the transfer go on, so the redirect's answer is read to its end and its
        // Location can be followed; false would abort the exchange.
        if (is_redirect(piece.status)) return true;
        return sink(piece);
      };
    }
    const bool same_origin = current->origin() == first_origin;
    for (const auto& h : config->default_headers) {
      // A request's own header replaces the default of the same name, whatever its case.
      if (!find_header(request.headers, h.first)) x.headers.push_back(h);
    }
    for (const auto& h : request.headers) {
      if (!same_origin && is_credential(h.first)) continue;
      x.headers.push_back(h);
    }
    auto answer = co_await engine->run(std::move(x), abort);
    if (!answer) {
      const auto& e = answer.error();
      HttpError out;
      switch (e.kind) {
        case ExchangeFailure::Timeout:
        // The deadline in `send` fires the token and comes back as Aborted, so it has to be mapped
        // to Timeout here.
        case ExchangeFailure::Aborted: out = {HttpErrorKind::Timeout, {}}; break;
        case ExchangeFailure::BodyTooLarge:
          out = {HttpErrorKind::BodyTooLarge, std::to_string(config->max_body)};
          break;
        default: out = {HttpErrorKind::Network, e.detail}; break;
      }
      out.status = e.status;
      co_return std::unexpected(std::move(out));
    }
    const std::string* location = find_header(answer->headers, "Location");
    if (!is_redirect(answer->status) || !location) {
      HttpResponse r;
      r.status = answer->status;
      r.headers = std::move(answer->headers);
      r.body = std::move(answer->body);
      r.final_url = current->href;
      co_return r;
    }
    // `hop` counts the redirects already followed: with the limit at 10, up to 11 requests go out
    // and a redirect in the eleventh answer fails; with 0, the first redirect fails.
    if (hop >= config->max_redirects) co_return fail(HttpErrorKind::Redirect, "trop de redirections");
    auto next = resolve_url(*current, *location);
    if (!next) co_return fail(HttpErrorKind::InvalidUrl, next.error());
    if (auto why = redirect_refusal(*current, *next)) co_return fail(HttpErrorKind::Redirect, *why);
    // 303, and 301/302 after a POST, continue as a GET without a body.
    if (answer->status == 303 || ((answer->status == 301 || answer->status == 302) && request.method == "POST")) {
      // The change is made on `request` itself, so a 307 that comes after a 303 repeats the GET,
      // not the first method and body.
      request.method = "GET";
      request.body.reset();
    }
    current = std::move(next);
  }
}

}  // namespace

std::optional<std::string> redirect_refusal(const Url& from, const Url& to) {
  if (to.scheme != "http" && to.scheme != "https") return "redirection vers le schéma " + to.scheme + " refusée";
  if (from.scheme == "https" && to.scheme == "http") return "redirection de https vers http refusée";
  return std::nullopt;
}

std::string HttpError::text() const {
  switch (kind) {
    case HttpErrorKind::InvalidUrl: return "URL invalide : " + detail;
    case HttpErrorKind::Timeout: return "délai dépassé";
    case HttpErrorKind::BodyTooLarge: return "réponse trop volumineuse (> " + detail + " octets)";
    case HttpErrorKind::Redirect: return detail;
    case HttpErrorKind::Network: break;
  }
  return "erreur réseau : " + detail;
}

HttpClient::HttpClient(HttpClientConfig config, std::shared_ptr<HttpEngine> engine)
    : config_(std::make_shared<const HttpClientConfig>(std::move(config))), engine_(std::move(engine)) {}

asio::awaitable<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) const {
  // Copies in the coroutine's frame keep config and engine alive if the client is destroyed while
  // the request runs; the client itself must still exist when the awaitable is first resumed.
  auto config = config_;
  auto engine = engine_;
  auto abort = AbortToken::make();
  shim::TimerHandle timer;
  if (config->timeout.count() > 0) {
    auto ex = co_await asio::this_coro::executor;
    timer = shim::clock().call_after(ex, config->timeout, [abort] { abort->fire(); });
  }
  auto r = co_await run(config, engine, std::move(request), abort);
  timer.cancel();
  co_return r;
}

}  // namespace kelv::net
