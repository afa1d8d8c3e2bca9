// Opening an authenticated IMAP session for an account: TCP, TLS (at once
// for "ssl", after STARTTLS for "starttls"), then LOGIN or AUTHENTICATE
// XOAUTH2, each step under its own time limit and each failure with the
// text of its step. "none" is refused before any network activity. Each
// operation opens its own session and ends it: LOGOUT after success, the
// session dropped without one after a failure. Nothing keeps sessions for
// reuse.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/session/credential.h"

namespace kelv::core::mail::imap {

// The secret one session signs in with; the IMAP code and its callers name
// it imap::SessionCredential.
using session::SessionCredential;

struct ImapTarget {
  std::string host;
  std::uint16_t port = 993;
  std::string security = "ssl";  // "ssl", "starttls" or "none"
  // The SHA-256 fingerprint of a certificate the user accepted for this
  // account; only that certificate is then accepted besides none.
  std::optional<std::string> pinned_cert_sha256;
  std::string user;
};

struct ConnectTimeouts {
  std::chrono::milliseconds connect{15000}, handshake{15000}, sign_in{15000};
};

struct ConnectOptions {
  ConnectTimeouts timeouts;
  ClientLimits limits;
};

// The XOAUTH2 refusal slot: the last challenge text the server sent.
class RefusalSlot {
 public:
  void store(std::string text);
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
};

// Records a non-empty challenge (lossy UTF-8) and answers with nothing.
std::string xoauth2_record_challenge(RefusalSlot& slot, std::string_view challenge);
std::optional<CoreError> xoauth2_refusal(RefusalSlot& slot);

// The SASL authenticator of one XOAUTH2 sign-in: it answers each challenge
// with nothing and keeps the challenge's text in the slot that the sign-in
// reads when the server refuses.
struct Xoauth2Authenticator {
  std::shared_ptr<RefusalSlot> slot;
  std::string operator()(std::string_view challenge) const { return xoauth2_record_challenge(*slot, challenge); }
};

// How many sessions signed in so far, in this process, as `target.user` on
// `target.host`:`target.port` (benchmarks and tests read it to count the
// sessions their work opened).
std::uint64_t imap_sessions_opened(const ImapTarget& target);

boost::asio::awaitable<Result<ImapClient>> connect_imap(ImapTarget target, const SessionCredential& credential,
                                                         ConnectOptions options = {});

}  // namespace kelv::core::mail::imap
