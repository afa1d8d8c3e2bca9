// The loopback HTTP listener behind the sign-in's redirect URI: a TCP
// listener on 127.0.0.1 (and ::1 on the same port for "localhost"), serving
// one request per connection until one carries the expected state with a
// code or an error. That request gets a small page sending the user back to
// the application; every other request an empty 404.
//
// Each connection gets one read under its own time limit (5 s by default),
// so a local client that connects and stays silent cannot hold the sign-in.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include "base/error.h"

namespace kelv::core::oauth {

using CallbackQuery = std::map<std::string, std::string>;

struct LoopbackListener {
  std::vector<std::shared_ptr<boost::asio::ip::tcp::acceptor>> acceptors;
  std::uint16_t port = 0;
};

struct ListenerLimits {
  std::chrono::milliseconds read_limit{5000};
  std::size_t buffer_size = 16384;
};

boost::asio::awaitable<Result<LoopbackListener>> open_loopback_listener(std::string redirect_host);
// The caller bounds the whole wait; dropping the listener closes it. The
// browser's page is worded in the interface language read when it is
// written.
boost::asio::awaitable<Result<CallbackQuery>> wait_for_redirect(LoopbackListener& listener, std::string expected_state,
                                                                ListenerLimits limits = {});

// The query of "http://localhost" + target, percent-decoded, "+" as space; a
// later pair replaces an earlier one of the same name; empty when the target
// does not parse.
CallbackQuery parse_callback_query(std::string_view target);
bool is_oauth_callback(const CallbackQuery& query, std::string_view expected_state);
// The request target of a request's first bytes ("/" when the line has one
// word only); invalid UTF-8 is replaced.
std::string request_target(std::string_view bytes);

bool ipv6_loopback_unavailable(const boost::system::error_code& ec);
base::texts::CodedText loopback_listen_error(const boost::system::error_code& ec);

// The whole answers written to the browser.
std::string_view not_found_answer();
std::string callback_page(bool denied, int lang);
std::string callback_answer(bool denied, int lang);

}  // namespace kelv::core::oauth
