// The user's mailbox for the verification tests: a private Dovecot, the
// session target and password, filling folders with APPEND, and which
// messages are marked read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/dovecot_session.h"
#include "support/env_guard.h"

namespace kelv::test::autoverify {

namespace imap = kelv::core::mail::imap;

class PrivateMailbox {
 public:
  // Call from SetUp, inside ASSERT_NO_FATAL_FAILURE.
  void start() {
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
  }
  imap::ImapTarget target() const {
    return imap::ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  }
  const imap::SessionCredential& credential() const { return cred_; }

  template <class F>
  void session(F body) {
    with_imap_session(target(), cred_, std::move(body));
  }
  // The folder is created first unless it is INBOX.
  void append(const std::string& folder, const std::vector<std::string>& raws) {
    using namespace std::chrono_literals;
    session([&](imap::ImapClient& c) -> boost::asio::awaitable<void> {
      if (folder != "INBOX") {
        (void)co_await c.create(folder, 5s);
      }
      for (const auto& raw : raws) EXPECT_TRUE(co_await c.append(folder, "()", std::nullopt, raw, 5s));
    });
  }
  std::vector<std::uint32_t> seen_uids(const std::string& folder) {
    using namespace std::chrono_literals;
    std::vector<std::uint32_t> out;
    session([&](imap::ImapClient& c) -> boost::asio::awaitable<void> {
      if (!co_await c.examine(folder, 5s)) co_return;
      auto s = co_await c.uid_search("SEEN", 5s);
      if (s) out = *s;
    });
    return out;
  }

 private:
  std::unique_ptr<DovecotServer> server_;
  EnvGuard env_;
  const imap::SessionCredential cred_{imap::SessionCredential::Password{DovecotServer::password}};
};

}  // namespace kelv::test::autoverify
