// The list tasks' own INBOX reads on a private Dovecot: whole messages for
// the bounce task (left unread), and the Authentication-Results header for
// the mail commands, kept only when the account's provider wrote it (the
// provider matching itself is the text library's).
#include <gtest/gtest.h>

#include "core/lists/list_bounces.h"
#include "core/lists/list_commands.h"
#include "core/mail/imap/detail.h"
#include "core/mail/reports/dovecot_cache.h"
#include "shim/runtime.h"

namespace kelv::core::lists {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;

class InboxTasks : public mail::reports::testing::DovecotCacheTest {
 protected:
  void SetUp() override {
    DovecotCacheTest::SetUp();
    if (HasFatalFailure()) return;
    account_.id = "a1";
    account_.email = DovecotServer::user;
    account_.imapHost = "localhost";
    account_.imapPort = server_->imaps_port();
    const std::string messages[] = {
        "Authentication-Results: mx.localhost; dmarc=pass header.from=example.net\r\n"
        "From: ann@example.net\r\nSubject: subscribe\r\n\r\nhi\r\n",
        "Authentication-Results: mx.other-provider.example; dmarc=pass header.from=example.net\r\n"
        "From: bob@example.net\r\nSubject: subscribe\r\n\r\nhi\r\n",
        "From: cy@example.net\r\nSubject: subscribe\r\n\r\nhi\r\n",
    };
    auto ok = shim::block_on([&]() -> asio::awaitable<bool> {
      auto c = co_await mail::imap::connect_imap(mail::imap::imap_target_of(account_), cred_);
      if (!c) co_return false;
      for (const auto& m : messages) {
        if (!co_await c->append("INBOX", "()", std::nullopt, m, 5s)) co_return false;
      }
      (void)co_await c->logout(5s);
      co_return true;
    });
    ASSERT_TRUE(ok && *ok);
  }

  records::Account account_;
};

TEST_F(InboxTasks, RawMessagesAndOwnProviderResults) {
  const std::vector<std::uint32_t> uids{1, 2, 3};
  auto raw = shim::block_on([&]() -> asio::awaitable<Result<std::vector<std::string>>> {
    co_return co_await fetch_inbox_raw(account_, cred_, uids);
  });
  ASSERT_TRUE(raw && *raw) << (raw && !*raw ? (*raw).error().text() : "");
  ASSERT_EQ((*raw)->size(), 3u);
  EXPECT_NE((**raw)[2].find("From: cy@example.net"), std::string::npos);

  auto auth = shim::block_on([&]() -> asio::awaitable<Result<std::map<std::uint32_t, records::AuthResults>>> {
    co_return co_await inbox_auth_results(account_, cred_, uids);
  });
  ASSERT_TRUE(auth && *auth) << (auth && !*auth ? (*auth).error().text() : "");
  // The test server's name, "localhost", belongs to no provider: no
  // header is believed, whoever claims to have written it.
  EXPECT_TRUE((*auth)->empty());

  // Both reads left the messages unread.
  auto seen = shim::block_on([&]() -> asio::awaitable<bool> {
    auto c = co_await mail::imap::connect_imap(mail::imap::imap_target_of(account_), cred_);
    if (!c || !co_await c->select("INBOX", 5s)) co_return true;
    auto f = co_await c->fetch("1:3", "(UID FLAGS)", true, 5s);
    (void)co_await c->logout(5s);
    bool any = !f;
    if (f) {
      for (auto& o : *f) any = any || !o || o->has_flag("\\Seen");
    }
    co_return any;
  });
  ASSERT_TRUE(seen);
  EXPECT_FALSE(*seen);
}

}  // namespace
}  // namespace kelv::core::lists
