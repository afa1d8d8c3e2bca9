// An authenticated SMTP session for one account: implicit TLS ("ssl") or a
// mandatory STARTTLS upgrade ("starttls"), EHLO, then AUTH with PLAIN and
// LOGIN for a password or XOAUTH2 for an access token. "none" is refused
// before any network access.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/smtp/client.h"
#include "core/records/account.h"
#include "shim/wipe.h"

namespace kelv::core::mail::smtp {

// The sign-in secret of an account: its password or an OAuth access token.
struct LoginSecret {
  bool access_token = false;
  shim::SecretText text;
};

// What a session needs of the account.
struct SmtpServer {
  std::string account_id;
  std::string user;  // the account's address
  std::string host;
  std::uint16_t port = 465;
  records::Security security = records::Security::Ssl;
  // The SHA-256 fingerprint of a certificate the user accepted for this
  // server; without one, the chain and the host name are checked.
  std::optional<std::string> pinned_cert_sha256;
};

SmtpServer smtp_server_of(const records::Account& account, std::optional<std::string> pinned_cert_sha256);

struct SessionOptions {
  SmtpTimeouts timeouts;
};

// The `Invalid` refusal of unencrypted SMTP.
CoreError unencrypted_smtp_refusal();

// A session error: `core` is what the caller returns; `client` is the
// client's failure when there is one.
struct SessionFailure {
  CoreError core;
  std::optional<SmtpError> client;
};

struct SignedIn {
  SmtpClient client;
  // The lines of the extra EHLO (open_session with `extra_ehlo`).
  std::vector<std::string> ehlo_lines;
};

// Connects, upgrades and signs in. With `extra_ehlo` an EHLO is sent once
// more as an ordinary command before AUTH and its lines are kept.
boost::asio::awaitable<std::expected<SignedIn, SessionFailure>> open_session(const SmtpServer& server,
                                                                            const LoginSecret& secret,
                                                                            const SessionOptions& options,
                                                                            bool extra_ehlo);

}  // namespace kelv::core::mail::smtp
