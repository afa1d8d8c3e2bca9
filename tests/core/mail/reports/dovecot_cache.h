// A cache database with account "a1" next to a private Dovecot whose
// certificate the TLS layer trusts.
#pragma once

#include <memory>

#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/features/features_fixture.h"
#include "support/env_guard.h"

namespace kelv::core::mail::reports::testing {

class DovecotCacheTest : public test::features::FeaturesTest {
 protected:
  void SetUp() override {
    FeaturesTest::SetUp();
    std::string why;
    server_ = test::DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
  }

  std::unique_ptr<test::DovecotServer> server_;
  test::EnvGuard env_;
  const imap::SessionCredential cred_{imap::SessionCredential::Password{test::DovecotServer::password}};
};

}  // namespace kelv::core::mail::reports::testing
