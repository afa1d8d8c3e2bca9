/*
 * Checks how blocked-sender entries are normalised, matched against senders and stored in the
 * preferences. The first two tests are pure functions over tables of cases; the others run on a
 * database and compare what the functions return with the JSON in kvpf_settings. An address is
 * normalised before it is stored, so matching can rely on lower-case entries, with a leading "@"
 * marking a whole domain.
 */
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "core/commands/rules/blocked_senders.h"
#include "core/storage/features/features_fixture.h"
#include "core/storage/features/preferences.h"

namespace kelv::test::rules {
namespace {

using namespace core::commands::rules;

// A bare domain gains the "@", so "example.com" and "@example.com" give one entry. The refused
// cases cover a domain without a dot, with an underscore or a non-ASCII letter, and with a dot at
// either end.
TEST(BlockedSenders, Normalisation) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"  <Spam@Example.COM> ", "spam@example.com"},
      {"example.com", "@example.com"},
      {"@Example.com", "@example.com"},
      {"a b@example.com", std::nullopt},
      {"a,b@example.com", std::nullopt},
      {"x@localhost", std::nullopt},
      {"x@ex_ample.com", std::nullopt},
      {"x@exämple.com", std::nullopt},
      {"x@.example.com", std::nullopt},
      {"x@example.com.", std::nullopt},
      {"\"x\"@example.com", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_valid_address(c.in), c.out) << c.in;
}

// A domain entry matches at a dot boundary: "@spam.org" takes mail.spam.org but not notspam.org.
// The sender is trimmed and compared without case, and one without an "@" matches nothing.
TEST(BlockedSenders, Matching) {
  const std::vector<std::string> list = {"@spam.org", "bad@x.org"};
  struct Case {
    const char* sender;
    bool blocked;
  } cases[] = {
      {"a@spam.org", true}, {"a@mail.spam.org", true}, {"a@notspam.org", false}, {" BAD@X.org ", true},
      {"good@x.org", false}, {"spam.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_blocked(list, c.sender), c.blocked) << c.sender;
  // The middle item keeps its default sender, which must not be selected.
  std::vector<core::records::MailListItem> items(3);
  items[0].fromAddr = "a@spam.org";
  items[2].fromAddr = "ok@x.org";
  auto sel = select_blocked(items, list);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0].fromAddr, "a@spam.org");
}

class BlockedDbTest : public features::FeaturesTest {};

TEST_F(BlockedDbTest, AddKeepsOtherPreferencesAndSorts) {
  sql("INSERT INTO kvpf_settings (key, value) VALUES ('prefs', ?1)",
      std::string(R"({"theme":"dark","blockedSenders":["z@x.org","bogus"]})"));
  auto list = add_blocked_sender(*db, {"<A@X.org>", "z@x.org", "not valid"});
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<std::string>{"a@x.org", "z@x.org"}));
  EXPECT_EQ(text_of("SELECT value FROM kvpf_settings WHERE key = 'prefs'"),
            R"({"blockedSenders":["a@x.org","z@x.org"],"theme":"dark"})");
  EXPECT_EQ(load_blocked_senders(*db), *list);

  // Valid JSON that is not an object is replaced by a new object instead of making the add fail.
  sql("UPDATE kvpf_settings SET value = '[1,2]'");
  ASSERT_TRUE(add_blocked_sender(*db, {"example.com"}));
  EXPECT_EQ(text_of("SELECT value FROM kvpf_settings WHERE key = 'prefs'"), R"({"blockedSenders":["@example.com"]})");
}

// Entries kept on this device only (the "prefs_local" part) block as the
// synchronised ones do; unreadable preferences block nobody.
TEST_F(BlockedDbTest, LoadSeesTheDeviceOnlyEntries) {
  sql("INSERT INTO kvpf_settings (key, value) VALUES ('prefs', ?1)", std::string(R"({"blockedSenders":["b@x.org"]})"));
  sql("INSERT INTO kvpf_settings (key, value) VALUES ('prefs_local', ?1)",
      std::string(R"({"blockedSenders":["@Local.example","a@x.org"]})"));
  // Both lists come back as one, normalised and sorted; "@" sorts before the letters, so the
  // domain is first.
  EXPECT_EQ(load_blocked_senders(*db), (std::vector<std::string>{"@local.example", "a@x.org", "b@x.org"}));
  sql("DROP TABLE kvpf_settings");
  EXPECT_TRUE(load_blocked_senders(*db).empty());
}

// Updates from two threads at once: none is lost, as each reads and
// writes the preferences inside one write transaction.
TEST_F(BlockedDbTest, ConcurrentUpdatesAreNotLost) {
  // The 4 threads add 10 different addresses each, u0-0 to u3-9, so one overwritten update would
  // leave fewer than 40.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(add_blocked_sender(*db, {"u" + std::to_string(t) + "-" + std::to_string(i) + "@x.org"}));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(load_blocked_senders(*db).size(), 40u);
}

// Without a cached folder list there is no name; with one, the role decides, whatever the folder
// is called.
TEST_F(BlockedDbTest, SpamFolder) {
  EXPECT_EQ(spam_folder_name(*db, "a1"), std::nullopt);
  sql("INSERT INTO folders_cache (account_id, json, updated_at) VALUES ('a1', ?1, 0)",
      std::string(R"([{"name":"INBOX","role":"inbox"},{"name":"Pourriel","role":"spam"}])"));
  EXPECT_EQ(spam_folder_name(*db, "a1"), "Pourriel");
}

}  // namespace
}  // namespace kelv::test::rules
