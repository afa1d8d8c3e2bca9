// The account commands with a real Secret Service: a private session bus and
// gnome-keyring daemon started by the test in temporary folders, this same
// program run again inside it; secret-tool looks at the items directly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/commands/accounts/account_commands.h"
#include "core/keyring/keyring.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/private_keyring.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::accounts {
namespace {

namespace fs = std::filesystem;

std::string lookup(const std::string& entry) {
  return test::run_capture("secret-tool lookup service app.kelv.mails username '" + entry + "'");
}

bool in_private_session() { return std::getenv("KELV_KEYRING_SESSION") != nullptr; }

void commands_with_the_keyring() {
  keyring::set_keyring_backend(keyring::secret_service_backend());
  test::TempDir dir;
  auto db = storage::db_open(dir.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
  ASSERT_TRUE(db) << db.error().text();
  state::AppState state("/tmp/unused");
  state.db->publish(*db);

  // Remember off: an older stored copy goes, nothing new is stored, and the
  // password still serves this run.
  ASSERT_EQ(std::system("printf older | secret-tool store --label=x service app.kelv.mails username session-acc "
                        "target default"),
            0);
  records::Account a;
  a.id = "session-acc";
  a.email = "s@example.org";
  auto added = shim::block_on([&]() { return add_account(state, a, "for-this-run", false, {}); });
  ASSERT_TRUE(added && *added);
  EXPECT_EQ(lookup("session-acc"), "");
  EXPECT_EQ(*keyring::secret_get("session-acc"), "for-this-run");

  // Remember on: the keyring holds it.
  a.id = "kept-acc";
  a.email = "k@example.org";
  added = shim::block_on([&]() { return add_account(state, a, "kept secret", true, {}); });
  ASSERT_TRUE(added && *added);
  EXPECT_EQ(lookup("kept-acc"), "kept secret");

  // An OAuth account's servers never change, and nothing is dialled.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor post(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  post.non_blocking(true);
  records::Account o;
  o.id = "oauth-acc";
  o.email = "o@example.org";
  o.authMethod = records::AuthMethod::Oauth;
  o.provider = "google";
  ASSERT_TRUE(storage::account_insert(**db, o));
  ASSERT_TRUE(keyring::oauth_tokens_save("oauth-acc", {"google", "rt", "at", 1}));
  ServerSettings s;
  s.imapHost = s.smtpHost = "127.0.0.1";
  s.imapPort = s.smtpPort = post.local_endpoint().port();
  AccountHooks hooks;
  auto updated = shim::block_on([&]() { return update_account_servers(state, "oauth-acc", s, hooks); });
  ASSERT_FALSE(*updated);
  EXPECT_EQ(updated->error().text(1), "invalid: the servers of a Google or Microsoft account cannot be changed");
  boost::asio::ip::tcp::socket probe(io);
  boost::system::error_code ec;
  post.accept(probe, ec);
  EXPECT_TRUE(ec) << "no connection was made";

  // Removal takes the row, the password and the tokens.
  auto removed = shim::block_on([&]() { return remove_account(state, "oauth-acc", {}); });
  ASSERT_TRUE(removed && *removed);
  EXPECT_EQ(lookup("oauth:oauth-acc"), "");
  EXPECT_FALSE(storage::account_get(**db, "oauth-acc"));
  removed = shim::block_on([&]() { return remove_account(state, "kept-acc", {}); });
  ASSERT_TRUE(removed && *removed);
  EXPECT_EQ(lookup("kept-acc"), "");
  keyring::set_keyring_backend(nullptr);
}

TEST(AccountCommandsKeyring, InAPrivateSecretService) {
  if (in_private_session()) return commands_with_the_keyring();
  std::string why;
  if (!test::private_keyring_available(why)) GTEST_SKIP() << why;
  const auto run = test::run_in_private_keyring("AccountCommandsKeyring.InAPrivateSecretService", "KELV_KEYRING_SESSION");
  ASSERT_TRUE(run.exited) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
}

}  // namespace
}  // namespace kelv::core::commands::accounts
