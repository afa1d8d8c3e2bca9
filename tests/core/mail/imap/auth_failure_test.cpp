#include "core/mail/imap/auth_failure.h"

#include <gtest/gtest.h>

#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"

namespace kelv::core::mail::imap {
namespace {

using net::MailErrorKind;
using net::mail_error;

int variant_of(const WatchOutcome& o) { return static_cast<int>(o.value.index()); }

CoreError refused_by_handshake(std::string text) {
  auto e = CoreError::tls(std::move(text));
  e.classification = net::kCertificateRefused;
  return e;
}

TEST(AuthFailure, ClassifiesTheSessionEnds) {
  using namespace std::chrono_literals;
  enum { Dropped, Credentials, Unreachable, Rejected };
  struct Case {
    const char* name;
    CoreError error;
    std::optional<std::chrono::milliseconds> held;
    bool auth;
    int outcome;
    bool flag;  // timeout / certificate
  } cases[] = {
      {"refused LOGIN", mail_error(MailErrorKind::Refused, "IMAP: no response: [AUTHENTICATIONFAILED] Authentication failed."), {}, true, Credentials, false},
      {"login failed any case", CoreError::imap("no response: Login Failed"), {}, true, Credentials, false},
      {"refusal after an hour", CoreError::imap("no response: [AUTH] x"), 3600000ms, true, Credentials, false},
      {"time-out after establishment", mail_error(MailErrorKind::Timeout, "IMAP: idle — délai dépassé"), 5000ms, false, Dropped, false},
      {"connect time-out", mail_error(MailErrorKind::Timeout, "IMAP: connect h:993 — délai dépassé"), {}, false, Unreachable, true},
      {"connection refused", CoreError::imap("connect h:993 — Connection refused"), {}, false, Unreachable, false},
      {"untrusted certificate", refused_by_handshake("certificate verify failed: self-signed certificate (SHA-256 AB)"), {}, false, Rejected, true},
      // Only the handshake's classification counts, never the wording.
      {"the word without the handshake's mark", CoreError::tls("sslv3 alert bad certificate"), {}, false, Unreachable, false},
      {"TLS without the word", CoreError::tls("connection closed during the handshake"), {}, false, Unreachable, false},
      {"BAD answer", mail_error(MailErrorKind::Refused, "IMAP: bad response: nope"), {}, false, Rejected, false},
      {"unreadable", mail_error(MailErrorKind::Unreadable, "réponse du serveur IMAP illisible"), {}, false, Rejected, false},
      {"unencrypted refused", CoreError::invalid("IMAP non chiffré désactivé pour des raisons de sécurité"), {}, false, Unreachable, false},
      {"password missing", mail_error(MailErrorKind::PasswordMissing, "x"), {}, true, Credentials, false},
      {"tokens missing", mail_error(MailErrorKind::TokensMissing, "x"), {}, true, Credentials, false},
      {"reauthorize", mail_error(MailErrorKind::Reauthorize, "x"), {}, true, Credentials, false},
      {"sign-in refused", mail_error(MailErrorKind::SignInRefused, "x"), {}, true, Credentials, false},
      {"XOAUTH2 refusal without marker", CoreError::imap("XOAUTH2 refusé par le serveur : {\"status\":\"400\"}"), {}, false, Unreachable, false},
      {"parse", CoreError::parse("x"), {}, false, Rejected, false},
      {"unframed IMAP answer", net::unframed_answer("parse: response line too long"), {}, false, Unreachable, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_auth_failure(c.error), c.auth) << c.name;
    auto o = classify_watch_error(c.error, c.held);
    ASSERT_EQ(variant_of(o), c.outcome) << c.name;
    if (auto* u = std::get_if<WatchOutcome::Unreachable>(&o.value)) {
      EXPECT_EQ(u->timeout, c.flag) << c.name;
    }
    if (auto* r = std::get_if<WatchOutcome::Rejected>(&o.value)) {
      EXPECT_EQ(r->certificate, c.flag) << c.name;
    }
    if (auto* d = std::get_if<WatchOutcome::Dropped>(&o.value)) {
      EXPECT_EQ(d->held, *c.held) << c.name;
    }
  }
}

}  // namespace
}  // namespace kelv::core::mail::imap
