// An open POP3 connection owned by one task: command lines out, reply lines
// and multi-line blocks in, through an 8 KiB read buffer. Every reply line
// (and every data line of a block) must arrive within 60 s of its start and
// every command must be written within 60 s, on the core's clock; a
// time-out or an I/O failure leaves the session closed. Dropping a session
// closes the connection without QUIT, so the server forgets its DELEs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/pop3/reply.h"
#include "core/net/tls_stream.h"

namespace kelv::core::mail::pop3 {

namespace asio = boost::asio;

inline constexpr std::chrono::seconds kLineTimeout{60};

class Pop3Session {
 public:
  explicit Pop3Session(net::MailStream stream);
  Pop3Session(Pop3Session&&) noexcept = default;
  Pop3Session& operator=(Pop3Session&&) noexcept = default;

  net::MailStream& stream() { return stream_; }
  bool closed() const { return closed_; }
  // Bytes received and not read yet (STLS refuses them before TLS).
  std::size_t buffered() const { return in_.pending(); }

  // One reply line without its line end (every trailing CR and LF).
  asio::awaitable<Result<std::string>> pop3_read_line();
  // Writes `line` and CR LF. The caller checks the arguments it put in.
  // The write has 60 s unless `bounded` is false (the STLS line, a few
  // bytes on a connection just opened, is written without a limit).
  asio::awaitable<Result<void>> pop3_send_line(std::string_view line, bool bounded = true);
  // The data block of a multi-line reply, at most `limit` bytes.
  asio::awaitable<Result<std::string>> pop3_read_multiline(std::size_t limit);

  void close();

 private:
  enum class Fill { Data, Closed, Failed };
  // One read into the buffer; `expired` tells whether the running step's
  // deadline passed meanwhile.
  asio::awaitable<Fill> fill(CoreError& error, const bool& expired);

  net::MailStream stream_;
  LineBuffer in_;
  std::string chunk_;
  bool closed_ = false;
};

// Refuses CR, LF and NUL in a text that goes into a command line.
Result<void> check_command_argument(std::string_view arg);

// Sends `line`, reads one reply line and checks it under `name`: the text
// after "+OK".
asio::awaitable<Result<std::string>> pop3_command(Pop3Session& session, std::string_view line, StepName name);

// QUIT, its reply checked, then the connection closed whatever happened.
asio::awaitable<Result<void>> pop3_quit(Pop3Session session);

}  // namespace kelv::core::mail::pop3
