// A mail connection's byte stream: a TCP socket that is either used plainly
// (before STARTTLS) or through an OpenSSL TLS session.
//
// TLS settings: TLS 1.2 at least, trust from the system store (OpenSSL's
// default paths, which Debian keeps current; read once for all connections
// and again when its file or folder changes), the host name (or IP address)
// checked against the certificate, SNI sent for host names. A certificate
// that does not verify is refused unless its SHA-256 fingerprint is the one
// the user pinned for the account; a pin accepts that certificate only.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "base/error.h"

namespace kelv::core::net {

namespace asio = boost::asio;

struct TlsOptions {
  // Upper-case hex SHA-256 of the DER certificate, with or without colons.
  std::optional<std::string> pinned_sha256;
  std::chrono::milliseconds handshake_timeout{15000};
};


// The cause a handshake gives its `Tls` error when the server's certificate
// did not verify (a TlsCause of its own when it did not match the pin);
// only this layer sets it, so a server's own words can never pass for it.
inline constexpr TlsCause kCertificateRefused = TlsCause::CertificateRefused;

// The certificate a handshake refused: its SHA-256 fingerprint ("AB:CD:...")
// and whether it was refused for not being the pinned one.
struct RefusedCertificate {
  std::string fingerprint;
  bool pin_mismatch = false;
};
// What a certificate refusal carries, from the handshake's error as it is or
// as a mail session passed it on; none for every other error.
std::optional<RefusedCertificate> refused_certificate(const CoreError& error);

// Whether `host` can be a TLS server name: an IP address or a DNS name of
// letters, digits, hyphens and dots. The error is the reason.
std::expected<void, std::string> check_server_name(std::string_view host);

class MailStream {
 public:
  explicit MailStream(asio::ip::tcp::socket socket);
  MailStream(MailStream&&) noexcept;
  MailStream& operator=(MailStream&&) noexcept;
  ~MailStream();

  bool is_tls() const { return tls_; }
  asio::ip::tcp::socket& socket();
  // The SHA-256 fingerprint of the certificate the server presented during
  // the last handshake (also after a refused one), empty before.
  const std::string& peer_fingerprint() const;

  // Runs the client handshake on the socket. Errors are `Tls` errors
  // ("nom de serveur invalide ...", the verification failure naming the
  // certificate problem and its fingerprint) or the `Mail` time-out.
  asio::awaitable<Result<void>> tls_connect(std::string host, std::uint16_t port, TlsOptions options);

  asio::awaitable<std::size_t> read_some(asio::mutable_buffer buf, boost::system::error_code& ec);
  asio::awaitable<void> write_all(asio::const_buffer buf, boost::system::error_code& ec);

  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool tls_ = false;
};

// Opens a TCP connection (all resolved addresses in turn) under `timeout`.
// Errors: `Mail`/Timeout "IMAP: connect h:p — délai dépassé" or
// `Imap` "connect h:p — reason", with `protocol` in place of "IMAP".
asio::awaitable<Result<asio::ip::tcp::socket>> tcp_connect(std::string host, std::uint16_t port,
                                                           std::chrono::milliseconds timeout,
                                                           std::string protocol = "IMAP");

}  // namespace kelv::core::net
