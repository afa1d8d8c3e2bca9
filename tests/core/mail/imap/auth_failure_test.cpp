/*
 * Checks how the end of an IMAP session is judged: whether an error means refused credentials, and
 * which WatchOutcome it leads to. The first test hands ready-made errors to is_auth_failure and
 * classify_watch_error, with or without the time the session had held. The second starts from raw
 * server lines and follows them through parsing and error building to the same two functions. Both
 * compare the outcome by its position in the variant, so their local enums must follow the order
 * of its alternatives.
 */
#include "core/mail/imap/auth_failure.h"

#include <gtest/gtest.h>

#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/parser.h"
#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"

namespace kelv::core::mail::imap {
namespace {

using net::MailErrorKind;
using net::mail_error;

// Reordering the alternatives of WatchOutcome changes these numbers, and the enums in both tests
// have to change with them.
int variant_of(const WatchOutcome& o) { return static_cast<int>(o.value.index()); }

// Sets the same classification that the certificate rows depend on, since the text alone does not
// lead to a certificate rejection.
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
    // How long the session was established before it ended; empty when it never was. The same kind
    // of time-out gives Dropped with 5000 ms and Unreachable without, whereas a refused login
    // stays Credentials even after an hour.
    std::optional<std::chrono::milliseconds> held;
    bool auth;
    int outcome;
    // Read as timeout for Unreachable and as certificate for Rejected; in the other rows it has no
    // effect.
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
    // The variant is settled first, so that the blocks below test the flag belonging to the
    // alternative the row expects.
    ASSERT_EQ(variant_of(o), c.outcome) << c.name;
    if (auto* u = std::get_if<WatchOutcome::Unreachable>(&o.value)) {
      EXPECT_EQ(u->timeout, c.flag) << c.name;
    }
    if (auto* r = std::get_if<WatchOutcome::Rejected>(&o.value)) {
      EXPECT_EQ(r->certificate, c.flag) << c.name;
    }
    if (auto* d = std::get_if<WatchOutcome::Dropped>(&o.value)) {
      // A row that expects Dropped must set held, because it is dereferenced here; the duration
      // has to arrive unchanged.
      EXPECT_EQ(d->held, *c.held) << c.name;
    }
  }
}

// A refusal's status line, from the wire to the decision: the response code
// read with the line travels on the error the program sees, and decides
// refused credentials whatever the words around it; a line without a code
// is judged by its words alone.
TEST(AuthFailure, StatusLineCodesReachTheDecision) {
  using C = ImapResponseCode;
  // The values are explicit because the two alternatives are not neighbours in the variant: 1 and
  // 3, as in the enum of the first test.
  enum { Credentials = 1, Rejected = 3 };
  // The code and the words are tested against each other. "mechanism refused" counts as a
  // credentials failure through its code alone, "LOGIN failed" has no code and counts through its
  // words, and [ALERT] with "Account disabled" does not count.
  struct Case {
    const char* line;
    C code;
    bool auth;
  } cases[] = {
      {"K1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n", C::AuthenticationFailed, true},
      {"K1 no [authenticationfailed] nope\r\n", C::AuthenticationFailed, true},
      {"K1 NO [AuthenticationFailed]\r\n", C::AuthenticationFailed, true},
      {"K1 BAD [AUTHENTICATIONFAILED] mechanism refused\r\n", C::AuthenticationFailed, true},
      {"* BYE [AUTHENTICATIONFAILED] go away\r\n", C::AuthenticationFailed, true},
      {"K1 NO [UNAVAILABLE] Try again later\r\n", C::Other, false},
      {"K1 NO [ALERT] Account disabled\r\n", C::Other, false},
      {"K1 BAD [CAPABILITY IMAP4rev1 IDLE] unknown command\r\n", C::Capability, false},
      {"K1 NO Mailbox does not exist\r\n", C::None, false},
      {"K1 NO LOGIN failed\r\n", C::None, true},
      {"K1 NO Invalid credentials (Failure)\r\n", C::None, true},
  };
  for (const auto& c : cases) {
    auto r = parse_response(c.line);
    ASSERT_TRUE(r) << c.line;
    const StatusText* st = status_text_of(*r);
    // Tagged NO and BAD and the untagged BYE must all yield a status text, which the next step
    // dereferences.
    ASSERT_NE(st, nullptr) << c.line;
    const CoreError error = imap_error_text(status_refusal(*st));
    EXPECT_EQ(error.imap_code, c.code) << c.line;
    // The server did answer, so the error is of the Refused kind for every line. That is why a
    // line that is not about credentials ends as Rejected and not as Unreachable.
    EXPECT_EQ(net::mail_error_kind(error), MailErrorKind::Refused) << c.line;
    EXPECT_EQ(is_auth_failure(error), c.auth) << c.line;
    EXPECT_EQ(variant_of(classify_watch_error(error, std::nullopt)), c.auth ? Credentials : Rejected) << c.line;
  }
}

}  // namespace
}  // namespace kelv::core::mail::imap
