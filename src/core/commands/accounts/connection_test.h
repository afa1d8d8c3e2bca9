// The connection test of an account's settings with a password: the
// incoming server (IMAP sign-in then LOGOUT, or POP3 sign-in then QUIT),
// then the SMTP server (sign-in and NOOP), always both. It never fails as a
// whole: the record says which side passed and carries one combined text,
// rendered where it is shown.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/commands/accounts/server_settings.h"
#include "base/error.h"
#include "base/texts/coded_text.h"

namespace kelv::core::commands::accounts {

struct ConnectionTest {
  ServerSettings settings;
  std::optional<base::texts::CodedText> error;
  bool incomingOk = false;
  bool smtpOk = false;
  // Each side's failure as the session gave it (a refused certificate can
  // be told from it with net::refused_certificate).
  std::optional<CoreError> incomingError;
  std::optional<CoreError> smtpError;
};

struct ConnectionTestOptions {
  // Certificates accepted although they do not verify (the user's pins).
  std::optional<std::string> incoming_pinned_cert;
  std::optional<std::string> smtp_pinned_cert;
};


// "IMAP: <text>" unless the text already starts with "IMAP" (or "POP3"),
// "SMTP: <text>" likewise, joined with " — "; none when both passed.
std::optional<base::texts::CodedText> combined_test_error(records::IncomingProtocol protocol,
                                                    const std::optional<CoreError>& incoming,
                                                    const std::optional<CoreError>& smtp);

boost::asio::awaitable<ConnectionTest> test_servers(ServerSettings settings, std::string email, std::string password,
                                                    ConnectionTestOptions options = {});
boost::asio::awaitable<ConnectionTest> test_account(std::string email, std::string password,
                                                    std::optional<ServerSettings> settings,
                                                    ConnectionTestOptions options = {});

}  // namespace kelv::core::commands::accounts
