/*
 * Exercises the stored list of pending verification requests and the rules for registering one.
 * The list is JSON in the `autoverify_pending` setting, keyed by the lower-cased address;
 * registering writes an entry and calls a start hook. The tests pass a recording hook, so no
 * mailbox is watched, and read the list back after each step to see what registering, noting
 * refused codes and removing leave behind.
 */
#include "core/api/autoverify/pending.h"

#include <gtest/gtest.h>

#include "../api_fixture.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api::autoverify {
namespace {

using test::api::ApiTest;

records::Account account(std::string id, std::string email, std::int64_t created) {
  records::Account a;
  a.id = std::move(id);
  a.email = std::move(email);
  a.imapHost = "imap.example.org";
  a.imapPort = 993;
  a.smtpHost = "smtp.example.org";
  a.smtpPort = 587;
  a.createdAt = created;
  return a;
}

// Takes the place of the code that launches a task. Both vectors grow together, so the same index
// in `jobs` and `tokens` means the same registration. The hook captures `this`, so the object has
// to outlive every registration that uses it.
struct Started {
  std::vector<std::pair<std::string, AutoverifyJob>> jobs;
  std::vector<shim::CancelToken> tokens;
  StartAutoverify hook() {
    return [this](records::Account a, AutoverifyJob job, shim::CancelToken token, std::uint64_t, std::string) {
      jobs.emplace_back(a.id, std::move(job));
      tokens.push_back(token);
    };
  }
};

TEST_F(ApiTest, RegistrationReplacesAndCarriesRefusedCodes) {
  ASSERT_TRUE(storage::account_insert(*db, account("imap", "Alice@Example.org", 100)));
  // A stored value that does not parse counts as an empty list: registering still succeeds and
  // overwrites it.
  ASSERT_TRUE(storage::kv_setting_set(*db, "autoverify_pending", "not json"));
  Started started;
  ASSERT_TRUE(register_autoverify_request(*db, "https://dir.test/", "ALICE@example.org", "Kelvaran <Verify@Dir.Test>",
                                          1000, "n1", started.hook()));
  auto map = load_autoverify_pending(*db);
  ASSERT_EQ(map.size(), 1u);
  // Three spellings of the address meet here: the account's, the request's and the lower-cased
  // key. The sender is cut out of its angle brackets and lower-cased too, while the base URL is
  // kept as given.
  const auto& p = map.at("alice@example.org");
  EXPECT_EQ(p.sender, "verify@dir.test");
  EXPECT_EQ(p.baseUrl, "https://dir.test/");
  ASSERT_EQ(started.jobs.size(), 1u);
  EXPECT_EQ(started.jobs[0].first, "imap");

  // The task records a refused code; a new request keeps it refused.
  {
    std::lock_guard lock(started.jobs[0].second.tried->mutex);
    // The job's set is shared with the running task, hence the lock. It is separate from the
    // stored list, which the next call updates.
    started.jobs[0].second.tried->codes.insert("111111");
  }
  update_pending_tried(*db, "alice@example.org", {"111111"});
  ASSERT_TRUE(register_autoverify_request(*db, "https://dir.test/", "alice@example.org", "verify@dir.test", 2000,
                                          std::nullopt, started.hook()));
  EXPECT_TRUE(started.tokens[0].fired()) << "the first task is told to stop";
  EXPECT_FALSE(started.tokens[1].fired());
  map = load_autoverify_pending(*db);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("alice@example.org").tried, (std::vector<std::string>{"111111"}));
  // Only the refused codes carry over. The nonce is replaced even by nothing, so "n1" does not
  // survive the second request.
  EXPECT_EQ(map.at("alice@example.org").nonce, std::nullopt);

  // Removing an address that has no request leaves the others alone.
  remove_pending(*db, "nobody@example.org");
  EXPECT_EQ(load_autoverify_pending(*db).size(), 1u);
  remove_pending(*db, "alice@example.org");
  EXPECT_TRUE(load_autoverify_pending(*db).empty());
}

TEST_F(ApiTest, RegistrationNeedsAWatchableImapAccount) {
  auto pop = account("pop", "pop@example.org", 100);
  pop.protocol = records::IncomingProtocol::Pop3;
  auto google = account("g", "g@gmail.example", 100);
  google.provider = "google";
  google.authMethod = records::AuthMethod::Oauth;
  ASSERT_TRUE(storage::account_insert(*db, pop));
  ASSERT_TRUE(storage::account_insert(*db, google));
  ASSERT_TRUE(storage::kv_setting_set(
      *db, "autoverify_pending",
      R"({"pop@example.org":{"email":"pop@example.org","sender":"v@d","baseUrl":"u","requestedAt":1}})"));
  ASSERT_EQ(load_autoverify_pending(*db).size(), 1u) << "nonce and tried may be missing";
  Started started;
  // A POP3 account, a Google account signed in with OAuth and an address with no account are all
  // turned down before the hook is called, so no job is recorded.
  for (const char* address : {"pop@example.org", "g@gmail.example", "unknown@example.org"}) {
    EXPECT_FALSE(register_autoverify_request(*db, "u", address, "v@d", 1, std::nullopt, started.hook())) << address;
  }
  EXPECT_FALSE(register_autoverify_request(*db, "u", "pop@example.org", "no sender", 1, std::nullopt, started.hook()));
  EXPECT_TRUE(started.jobs.empty());
  EXPECT_TRUE(load_autoverify_pending(*db).empty()) << "the POP3 address's request is dropped";

  // One request without "requestedAt" spoils the whole stored list.
  ASSERT_TRUE(storage::kv_setting_set(*db, "autoverify_pending",
                                      R"({"a@b":{"email":"a@b","sender":"v@d","baseUrl":"u"}})"));
  EXPECT_TRUE(load_autoverify_pending(*db).empty());
}

}  // namespace
}  // namespace kelv::core::api::autoverify
