/*
 * Catches the browser redirect that ends an OAuth sign-in. open_loopback_listener binds one or two
 * acceptors to a port the system picks; wait_for_redirect then loops over them: accept, one timed
 * read, cut the target out of the request line, decode its query, compare its state. Requests that
 * fail the check are answered and the loop goes on; the first that passes ends it, and its query
 * is the result. The opener has to run first, because accept_one indexes the acceptors without
 * testing that there are any.
 */
#include "core/oauth/listener.h"

#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "core/net/mail_error.h"
#include "base/text/hex_digit.h"
#include "core/records/json_write.h"
#include "core/lang/ui_lang.h"
#include "net/url.h"
#include "shim/clock.h"
#include "base/texts/core_texts.h"

namespace kelv::core::oauth {

using kelv::base::text::hex_digit_value;

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

// Awaited operations hand back their error code as a tuple value instead of throwing, so the loops
// below can branch on it.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

std::string form_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%41" has i + 2 = 2 < 3 and becomes 4 * 16 + 1 = 65,
    // "A". A cut-off "%4" or a non-hex "%zz" is copied as it stands.
    if (s[i] == '+') out += ' ';
    else if (s[i] == '%' && i + 2 < s.size() && hex_digit_value(s[i + 1]) >= 0 &&
             hex_digit_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(s[i + 1]) * 16 + hex_digit_value(s[i + 2]));
      i += 2;
    } else out += s[i];
  }
  // UTF-8 repair has to wait until everything is decoded, since one character can span several
  // escapes: "%C3%A9" is two bytes but one letter.
  return records::utf8_lossy(out);
}

// The text is taken by value so that it lives in the coroutine frame while the write is suspended;
// the buffer only points at it. The socket is closed on return, so a connection gets one answer.
asio::awaitable<void> write_answer(tcp::socket& socket, std::string text) {
  auto w = asio::async_write(socket, asio::buffer(text), kTuple);
  co_await std::move(w);  // a failed write changes nothing
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

struct Accepted {
  boost::system::error_code ec;
  tcp::socket socket;
};

asio::awaitable<Accepted> accept_one(LoopbackListener& l) {
  if (l.acceptors.size() == 1) {
    auto a = l.acceptors[0]->async_accept(kTuple);
    auto [ec, s] = co_await std::move(a);
    co_return Accepted{ec, std::move(s)};
  }
  auto a = l.acceptors[0]->async_accept(kTuple);
  auto b = l.acceptors[1]->async_accept(kTuple);
  // The first accept to finish cancels the other. A failed accept counts as finished too, because
  // its error is a tuple value and not an exception.
  auto both = std::move(a) || std::move(b);
  auto r = co_await std::move(both);
  // Both alternatives have the same type, so only the index tells which acceptor won.
  auto& [ec, s] = r.index() == 0 ? std::get<0>(r) : std::get<1>(r);
  co_return Accepted{ec, std::move(s)};
}

}  // namespace

std::string request_target(std::string_view bytes) {
  std::string text = records::utf8_lossy(bytes);
  std::string_view line(text);
  if (const auto lf = line.find('\n'); lf != std::string_view::npos) line = line.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  // For "GET /cb?code=1 HTTP/1.1" the first word ends at 3, the target starts at 4 and ends at 14.
  // On a blank line the inner search finds nothing, the outer one then starts past the end, and
  // the result is "/".
  const auto first_end = line.find_first_of(kSpace, line.find_first_not_of(kSpace));
  if (first_end == std::string_view::npos) return "/";
  const auto start = line.find_first_not_of(kSpace, first_end);
  if (start == std::string_view::npos) return "/";
  const auto end = line.find_first_of(kSpace, start);
  return std::string(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

CallbackQuery parse_callback_query(std::string_view target) {
  CallbackQuery out;
  // The target is only a path and query, so a scheme and host are put in front to make it a full
  // URL for the parser.
  const auto url = kelv::net::parse_url("http://localhost" + std::string(target));
  if (!url) return out;
  const auto& query = url->query;
  if (!query) return out;
  std::string_view q(*query);
  // Pairs are split before they are decoded, so an escaped "%26" or "%3D" stays inside its value.
  // "a=1&&b" gives a = "1" and b = "": the empty pair is skipped and a name without "=" gets an
  // empty value.
  while (!q.empty()) {
    const auto amp = q.find('&');
    const auto pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    auto name = form_decode(pair.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    out[std::move(name)] = std::move(value);
  }
  return out;
}

// The state must match exactly even for an error, so a stray or forged request with just "error"
// in it does not end the wait.
bool is_oauth_callback(const CallbackQuery& query, std::string_view expected_state) {
  const auto state = query.find("state");
  if (state == query.end() || state->second != expected_state) return false;
  return query.contains("code") || query.contains("error");
}

// Separates a machine without an IPv6 loopback, where the opener settles for IPv4 alone, from
// failures that make it give up.
bool ipv6_loopback_unavailable(const boost::system::error_code& ec) {
  return ec == boost::system::errc::address_not_available ||
         (ec.category() == boost::system::system_category() && ec.value() == 97);
}

base::texts::CodedText loopback_listen_error(const boost::system::error_code& ec) {
  return base::texts::coded(base::texts::CoreText::Oauth_cannot_listen_on_loopback, ec.message());
}

std::string_view not_found_answer() {
  return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The texts go into the markup unescaped, so they must be valid HTML. Nothing from the callback
// query is shown on the page.
std::string callback_page(bool denied, int lang) {
  const char* code = base::texts::c_text(base::texts::CoreText::Oauth_en, lang);
  const char* title = denied ? base::texts::c_text(base::texts::CoreText::Oauth_authorization_denied, lang)
                             : base::texts::c_text(base::texts::CoreText::Oauth_authorization_received, lang);
  const char* message =
      denied ? base::texts::c_text(base::texts::CoreText::Oauth_return_to_kelvaran_to_try_again, lang)
             : base::texts::c_text(base::texts::CoreText::Oauth_return_to_kelvaran_to_finish_signing, lang);
  return fmt::format(
      "<!doctype html><html lang={}><head><meta charset=utf-8><title>Kelvaran</title></head><body "
      "style=\"font-family:system-ui,sans-serif;text-align:center;padding-top:4rem;color:#1f2937\"><h2>{}</h2><p>{}"
      "</p></body></html>",
      code, title, message);
}

std::string callback_answer(bool denied, int lang) {
  // Built first because Content-Length needs its size in bytes, which for UTF-8 text can exceed
  // the number of characters.
  const auto page = callback_page(denied, lang);
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      page.size(), page);
}

asio::awaitable<Result<LoopbackListener>> open_loopback_listener(std::string redirect_host) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code ec;
  // Returns null on failure and leaves the reason in the shared `ec`, which the caller must read
  // before the next call overwrites it.
  auto bind = [&](const asio::ip::address& addr, std::uint16_t port) {
    auto acc = std::make_shared<tcp::acceptor>(ex);
    const tcp::endpoint ep(addr, port);
    if (acc->open(ep.protocol(), ec)) return std::shared_ptr<tcp::acceptor>();
    // Keeps the IPv6 socket from also claiming IPv4, where the first acceptor already holds the
    // same port.
    if (addr.is_v6()) acc->set_option(asio::ip::v6_only(true), ec);
    if (acc->bind(ep, ec) || acc->listen(asio::socket_base::max_listen_connections, ec))
      return std::shared_ptr<tcp::acceptor>();
    return acc;
  };
  const bool both = redirect_host == "localhost";
  asio::ip::address v4 = asio::ip::address_v4::loopback();
  if (!both) {
    // Anything but "localhost" must be a literal IP address; no name is resolved here.
    v4 = asio::ip::make_address(redirect_host, ec);
    if (ec) co_return fail(CoreError::message(loopback_listen_error(ec)));
  }
  boost::system::error_code in_use;
  // Port 0 lets the system choose a free IPv4 port, but that number may be taken on ::1. Both
  // addresses must share one port, so a conflict drops the pair and tries a fresh number, up to 16
  // times. A literal address needs one bind and so gets one attempt.
  for (int attempt = 0; attempt < (both ? 16 : 1); ++attempt) {
    auto first = bind(v4, 0);
    if (!first) co_return fail(CoreError::message(loopback_listen_error(ec)));
    const auto local = first->local_endpoint(ec);
    if (ec) co_return fail(CoreError::message(ec.message()));
    LoopbackListener l;
    l.port = local.port();
    l.acceptors.push_back(first);
    if (!both) co_return l;
    auto second = bind(asio::ip::address_v6::loopback(), l.port);
    if (second) {
      l.acceptors.push_back(second);
      co_return l;
    }
    if (ipv6_loopback_unavailable(ec)) co_return l;
    if (ec != boost::system::errc::address_in_use)
      co_return fail(CoreError::message(loopback_listen_error(ec)));
    in_use = ec;
  }
  co_return fail(CoreError::message(loopback_listen_error(in_use)));
}

// The listener is held by reference and must outlive the wait. A failed accept ends the wait,
// while trouble on a single connection only moves on to the next.
asio::awaitable<Result<CallbackQuery>> wait_for_redirect(LoopbackListener& listener, std::string expected_state,
                                                         ListenerLimits limits) {
  for (;;) {
    auto accepted = co_await accept_one(listener);
    if (accepted.ec)
      co_return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Oauth_loopback_connection, accepted.ec.message())));
    tcp::socket socket = std::move(accepted.socket);
    std::string buffer(limits.buffer_size, '\0');
    auto read = socket.async_read_some(asio::buffer(buffer), kTuple);
    auto limit = shim::clock().sleep_for(limits.read_limit);
    auto race = std::move(read) || std::move(limit);
    // Index 0 is the read and index 1 the time limit; whichever finishes first cancels the other.
    auto outcome = co_await std::move(race);
    if (outcome.index() == 1) {  // silent peer: dropped, the wait goes on
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    const auto [ec, n] = std::get<0>(outcome);
    // End of stream without data is let through: the empty buffer yields the target "/", which has
    // no state and so gets the 404.
    if (ec && n == 0 && ec != asio::error::eof) {
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    // Cuts off the zero filling behind the bytes received, so that it is not parsed as part of the
    // request.
    buffer.resize(n);
    auto query = parse_callback_query(request_target(buffer));
    if (!is_oauth_callback(query, expected_state)) {
      co_await write_answer(socket, std::string(not_found_answer()));
      continue;
    }
    // The page speaks the interface language of the moment it is written:
    // the user may have switched it during the wait in the browser.
    co_await write_answer(socket, callback_answer(query.contains("error"), lang::ui_lang()));
    // Reached even if the browser left before the page was written, as write_answer drops write
    // errors. The query may hold "error" instead of "code", so the caller has to check which one
    // came.
    co_return query;
  }
}

}  // namespace kelv::core::oauth
