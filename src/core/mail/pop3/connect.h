// Opening a signed-in POP3 session: TCP, then TLS from the first byte
// ("ssl") or after STLS ("starttls"), the greeting, then USER and PASS or
// AUTH XOAUTH2. Unencrypted POP3 is refused right after the TCP connection.
// A refused sign-in counts as refused credentials unless the server said
// the mailbox is in use or the refusal is temporary ([IN-USE], [SYS/TEMP]).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/pop3/session.h"
#include "core/mail/session/credential.h"
#include "core/records/account.h"

namespace kelv::core::mail::pop3 {

struct Pop3Target {
  std::string host;
  std::uint16_t port = 995;
  records::Security security = records::Security::Ssl;
  // The SHA-256 fingerprint of a certificate the user accepted for this
  // account: that certificate is then accepted although it does not verify.
  std::optional<std::string> pinned_cert_sha256;
  std::string user;
};

struct Pop3ConnectTimeouts {
  std::chrono::milliseconds connect{15000}, handshake{15000};
};

// The account's incoming server, its address as the user name.
Pop3Target pop3_target_of(const records::Account& account);

asio::awaitable<Result<Pop3Session>> pop3_connect(Pop3Target target, const session::SessionCredential& credential,
                                                  Pop3ConnectTimeouts timeouts = {});

// The pieces of the opening, for sessions opened otherwise: the greeting
// check, and the sign-in with the credential's method.
asio::awaitable<Result<void>> pop3_read_greeting(Pop3Session& session);
asio::awaitable<Result<void>> pop3_sign_in(Pop3Session& session, const std::string& user,
                                           const session::SessionCredential& credential);

// The classification applied to the error of each credential step.
CoreError pop3_classify_sign_in_refusal(CoreError error);

}  // namespace kelv::core::mail::pop3
