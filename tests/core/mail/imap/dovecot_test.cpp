// Sign-in and TLS against a real Dovecot.
#include <gtest/gtest.h>

#include "core/mail/imap/auth_failure.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/net/mail_error.h"
#include "shim/runtime.h"
#include "support/env_guard.h"

namespace kelv::core::mail::imap {
namespace {

namespace asio = boost::asio;
using test::DovecotServer;

// The fixture gives each test its own Dovecot, started in SetUp, and a trust setting kept in
// environment variables. The helpers build on each other: target() and password() describe a
// sign-in, and sign_in() runs it to the end. Since env_ is declared after server_, it is destroyed
// first.
class DovecotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    // Trust comes from the system store; the tests point OpenSSL's default
    // paths at the server's certificate, or at nothing.
    trust(true);
  }
  // Both lookup paths are set, because OpenSSL consults a certificate file and a certificate
  // directory. The directory is the same either way, so the file alone decides whether the server
  // is trusted.
  void trust(bool yes) {
    env_.set("SSL_CERT_FILE", (yes ? server_->cert_file() : server_->empty_ca_file()).string());
    env_.set("SSL_CERT_DIR", server_->empty_ca_file().parent_path().string() + "/run");
  }
  // Any security value other than "ssl" takes the plain IMAP port, "none" included, so an
  // unencrypted target still points at a port where a server listens.
  ImapTarget target(std::string security, std::string host = "localhost") {
    ImapTarget t;
    t.host = std::move(host);
    t.security = security;
    t.port = security == "ssl" ? server_->imaps_port() : server_->imap_port();
    t.user = DovecotServer::user;
    return t;
  }
  static SessionCredential password(std::string pw = DovecotServer::password) {
    return SessionCredential{SessionCredential::Password{std::move(pw)}};
  }
  // Connects, runs CAPABILITY and logs out; the error when any step fails.
  Result<std::vector<std::string>> sign_in(ImapTarget t, SessionCredential cred) {
    // The parameters are captured by reference, which holds because block_on returns after the
    // coroutine has ended.
    auto r = shim::block_on([&]() -> asio::awaitable<Result<std::vector<std::string>>> {
      auto c = co_await connect_imap(t, cred);
      if (!c) co_return fail(c.error());
      auto caps = co_await c->capability(std::chrono::seconds(5));
      if (!caps) co_return fail(imap_error_text(caps.error()));
      (void)co_await c->logout(std::chrono::seconds(5));
      co_return *caps;
    });
    // There are two layers here: the outer value says whether the task ran, the inner one whether
    // the sign-in worked. A failed task is turned into an ordinary error, so callers have one
    // result to check.
    EXPECT_TRUE(r.has_value());
    return r.value_or(fail(CoreError::message("task failed")));
  }

  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
};

TEST_F(DovecotTest, LoginOverImplicitTlsAndStarttls) {
  for (const char* security : {"ssl", "starttls"}) {
    for (const char* host : {"localhost", "127.0.0.1"}) {
      auto r = sign_in(target(security, host), password());
      ASSERT_TRUE(r) << security << " " << host << ": " << r.error().text();
      // The comparison is exact and in upper case, so it relies on the client returning capability
      // names in capitals.
      bool imap4 = false;
      for (const auto& c : *r) imap4 |= c == "IMAP4REV1";
      EXPECT_TRUE(imap4) << security;
    }
  }
}

TEST_F(DovecotTest, BadPasswordIsAnAuthFailure) {
  for (const char* security : {"ssl", "starttls"}) {
    auto r = sign_in(target(security), password("wrong"));
    ASSERT_FALSE(r) << security;
    EXPECT_EQ(net::mail_error_kind(r.error()), net::MailErrorKind::Refused);
    EXPECT_TRUE(r.error().text().starts_with("IMAP: no response: [AUTHENTICATIONFAILED]")) << r.error().text();
    EXPECT_TRUE(is_auth_failure(r.error()));
    // The password given must not leak into an error text that may be displayed.
    EXPECT_EQ(r.error().text().find("wrong"), std::string::npos);
  }
}

TEST_F(DovecotTest, SelfSignedCertificateIsRefusedUnlessPinned) {
  trust(false);
  for (const char* security : {"ssl", "starttls"}) {
    auto refused = sign_in(target(security), password());
    ASSERT_FALSE(refused) << security;
    EXPECT_EQ(refused.error().kind, ErrorKind::Tls);
    EXPECT_NE(refused.error().detail().find("certificate"), std::string::npos) << refused.error().text();
    // The text shows the fingerprint the user can accept.
    EXPECT_NE(refused.error().detail().find(server_->cert_sha256()), std::string::npos) << refused.error().text();
    auto o = classify_watch_error(refused.error(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<WatchOutcome::Rejected>(o.value));
    EXPECT_TRUE(std::get<WatchOutcome::Rejected>(o.value).certificate);

    // System trust is still off here, so this sign-in can succeed through the pin alone.
    auto t = target(security);
    t.pinned_cert_sha256 = server_->cert_sha256();
    auto pinned = sign_in(t, password());
    EXPECT_TRUE(pinned) << security << ": " << pinned.error().text();
    // Pins are compared without regard to colons or letter case.
    std::string loose;
    for (char c : server_->cert_sha256())
      if (c != ':') loose.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    t.pinned_cert_sha256 = loose;
    EXPECT_TRUE(sign_in(t, password()));
  }
}

TEST_F(DovecotTest, APinMatchesOnlyItsCertificate) {
  // Even a certificate the system trusts is refused when the account pins
  // another one: a pin is never widened.
  auto t = target("ssl");
  // The pin is well formed but belongs to another certificate: 32 * 3 - 1 = 95 characters, which
  // is 32 pairs of A and 31 colons at positions 2, 5 and so on up to 92.
  t.pinned_cert_sha256 = std::string(32 * 3 - 1, 'A');
  for (std::size_t i = 2; i < t.pinned_cert_sha256->size(); i += 3) (*t.pinned_cert_sha256)[i] = ':';
  auto r = sign_in(t, password());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Tls);
  // The word separates this refusal from that of an untrusted certificate, which has the same
  // error kind.
  EXPECT_NE(r.error().detail().find("pinned"), std::string::npos);
}

TEST_F(DovecotTest, UnencryptedIsRefusedBeforeTheWire) {
  auto none = sign_in(target("none"), password());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "invalid: IMAP non chiffré désactivé pour des raisons de sécurité");
}

}  // namespace
}  // namespace kelv::core::mail::imap
