// The blocked-senders sweep against a real Dovecot: only the newest 500
// inbox messages are looked at, blocked domains take their subdomains, and
// what moved to the spam folder leaves the cache.
#include <gtest/gtest.h>

#include "core/commands/rules/blocked_sweep.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/dovecot_session.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/db/accounts.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::rules {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;
using mail::imap::ImapTarget;
using mail::imap::SessionCredential;
using records::FolderRole;
using test::DovecotServer;

TEST(BlockedSweep, LooksAtTheNewest500OnARealServer) {
  std::string why;
  auto server = DovecotServer::start(why);
  ASSERT_TRUE(server) << why;
  test::EnvGuard env;
  // Must be set before the first connection, so that the TLS client accepts the test server's
  // certificate.
  env.set("SSL_CERT_FILE", server->cert_file().string());
  const ImapTarget target{"localhost", server->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  const SessionCredential cred{SessionCredential::Password{DovecotServer::password}};

  // With 1200 messages the newest 500 are 701 to 1200. Of the blocked senders, 800, 900 and 1200
  // fall inside and 100 does not.
  auto from = [](int i) -> std::string {
    switch (i) {
      case 100: return "a@spam.example";       // blocked, but older than the newest 500
      case 800: return "a@spam.example";
      case 900: return "b@sub.spam.example";   // a subdomain
      case 1000: return "c@notspam.example";   // only ends with the same letters
      case 1200: return "x@blocked.org";
      default: return "friend" + std::to_string(i) + "@example.org";
    }
  };
  test::with_imap_session(target, cred, [&](ImapClient& c) -> asio::awaitable<void> {
    // EXPECT is used in these coroutines because ASSERT does a plain return, which a coroutine
    // does not allow.
    EXPECT_TRUE(co_await c.create("Junk", 5s));
    for (int i = 1; i <= 1200; ++i) {
      std::string raw = "From: <" + from(i) + ">\r\nSubject: n" + std::to_string(i) + "\r\n\r\nbody\r\n";
      auto a = co_await c.append("INBOX", "()", std::nullopt, raw, 5s);
      if (!a) {
        ADD_FAILURE() << a.error().text();
        // Stops at the first failed append: a gap would shift the later positions and make the
        // counts below meaningless.
        break;
      }
    }
  });
  test::TempDir dir;
  auto db = storage::db_open(dir / "cache.sqlite", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
                             {}, {});
  ASSERT_TRUE(db);
  records::Account account;
  account.id = "acc";
  account.email = DovecotServer::user;
  ASSERT_TRUE(storage::account_insert(**db, account));
  // The sweep is given no destination folder, so the cache has to say which one has the spam role.
  records::Folder junk;
  junk.name = "Junk";
  junk.role = FolderRole::Spam;
  ASSERT_TRUE(storage::folders_cache_put(**db, "acc", {junk}));

  std::size_t moved = 0;
  test::with_imap_session(target, cred, [&](ImapClient& c) -> asio::awaitable<void> {
    // The inbox is selected before the sweep, which works on this same session.
    EXPECT_TRUE(co_await c.select("INBOX", 5s));
    std::vector<std::string> blocked{"@spam.example", "x@blocked.org"};
    moved = co_await sweep_blocked_senders(c, **db, account, std::move(blocked));
  });
  // These are 800 by its domain, 900 by its subdomain and 1200 by its full address.
  EXPECT_EQ(moved, 3u);
  std::pair<std::uint64_t, std::uint64_t> counts;
  // A new session asks the server itself, so the result does not rest on the sweep's own count. A
  // failed STATUS counts as 0, which fails the checks below instead of reading a missing result.
  test::with_imap_session(target, cred, [&](ImapClient& c) -> asio::awaitable<void> {
    auto inbox = co_await c.status("INBOX", "(MESSAGES)", 5s);
    auto spam = co_await c.status("Junk", "(MESSAGES)", 5s);
    counts = {inbox ? inbox->items.front().second : 0, spam ? spam->items.front().second : 0};
  });
  // 1200 less the 3 moved; messages 100 and 1000 are among those that stay.
  EXPECT_EQ(counts.first, 1197u);
  EXPECT_EQ(counts.second, 3u);
}

}  // namespace
}  // namespace kelv::core::commands::rules
