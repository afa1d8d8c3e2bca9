// Named secrets over the in-memory double: where a password lives, what a
// failing store does to it, and the cache key that is never overwritten.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/keyring/keyring.h"

namespace kelv::test {
namespace {

using namespace core;
using namespace core::keyring;
using ::testing::HasSubstr;

// Backend and session passwords belong to the whole process, not to the fixture. Both are reset
// before and after each test so that no password or failure setting reaches the next one.
class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_passwords_clear();
    set_keyring_backend(store);
  }
  void TearDown() override {
    set_keyring_backend(nullptr);
    session_passwords_clear();
  }
  // Asks the double directly and so sees only what was really stored, never the session copy. It
  // dereferences the result unchecked, so call it only while the store is not set to fail.
  std::optional<std::string> stored(std::string_view entry) { return *store->get(kService, entry); }

  std::shared_ptr<MemorySecretBackend> store = std::make_shared<MemorySecretBackend>();
};

// The code kKeyringUnavailable is what sets this apart from a store that exists but is locked.
// Only this failure lets secret_get fall back to the session copy.
CoreError unavailable() {
  return CoreError::keyring(KeyringFailure("Couldn't access platform secure storage: no session bus", kKeyringUnavailable));
}

TEST_F(KeyringTest, PasswordMovesBetweenStoreAndMemory) {
  ASSERT_TRUE(secret_keep_in_memory("acc", "session-pw"));
  EXPECT_EQ(stored("acc"), std::nullopt);
  EXPECT_EQ(*secret_get("acc"), "session-pw");
  ASSERT_TRUE(secret_set("acc", "stored-pw"));
  EXPECT_EQ(stored("acc"), "stored-pw");
  EXPECT_EQ(*secret_get("acc"), "stored-pw");
  // Removes the entry behind the back of the keyring functions; a leftover session copy would now
  // show up as a successful read.
  ASSERT_TRUE(store->remove(kService, "acc"));
  EXPECT_FALSE(secret_get("acc"));  // the memory copy went with secret_set
  ASSERT_TRUE(secret_set("acc", ""));
  EXPECT_EQ(*secret_get("acc"), "");  // an empty stored password is a password
  ASSERT_TRUE(secret_delete("acc"));
  ASSERT_TRUE(secret_delete("acc"));  // missing entries delete fine
}

TEST_F(KeyringTest, MissingPasswordTextFollowsTheLanguage) {
  // Language 5 is not a known one and gets the French text, like 0.
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0, "mot de passe absent pour acc"}, {1, "password missing for acc"},
      {2, "Passwort fehlt für acc"},       {5, "mot de passe absent pour acc"}};
  for (const auto& [lang, text] : cases) {
    auto r = secret_get("acc");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Classified);
    EXPECT_EQ(r.error().classification, 1);
    EXPECT_EQ(r.error().text(lang), text);
  }
}

TEST_F(KeyringTest, FailingStoreNeverLosesThePassword) {
  ASSERT_TRUE(secret_keep_in_memory("acc", "pw"));
  // Made without the unavailable code, so it counts as a store that is present and refuses.
  store->fail_with(CoreError::keyring(KeyringFailure("Platform secure storage failure: locked")));
  // Remembering fails: the session copy is kept.
  EXPECT_FALSE(secret_set("acc", "pw"));
  // A locked store is an error even though memory has the password.
  EXPECT_FALSE(secret_get("acc"));
  // With no Secret Service at all, the session copy serves.
  store->fail_with(unavailable());
  EXPECT_EQ(*secret_get("acc"), "pw");
  // Keeping a password in memory works even while the store is failing.
  ASSERT_TRUE(secret_keep_in_memory("other", "pw2"));
  EXPECT_EQ(*secret_get("other"), "pw2");
  // Clears the failure, so the next secret_set succeeds and drops the session copy. The
  // unavailable store then has nothing to fall back on.
  store->fail_with(std::nullopt);
  ASSERT_TRUE(secret_set("acc", "pw"));
  store->fail_with(unavailable());
  EXPECT_FALSE(secret_get("acc"));  // stored, not in memory any more
}

TEST_F(KeyringTest, OAuthTokensRoundTripAndMissingOnesAreClassified) {
  auto missing = oauth_tokens_load("a1");
  ASSERT_FALSE(missing);
  // Missing tokens are class 2 and a missing password is class 1, so callers can tell them apart
  // without reading the text.
  EXPECT_EQ(missing.error().classification, 2);
  EXPECT_EQ(missing.error().text(1), "OAuth tokens missing for a1");
  OAuthTokens t{"google", "refresh \"x\"", "access", 1700000000};
  ASSERT_TRUE(oauth_tokens_save("a1", t));
  // Compares the stored text exactly: member names, their order and the escaped quotes are all
  // part of the format.
  EXPECT_EQ(stored("oauth:a1"),
            R"({"provider":"google","refreshToken":"refresh \"x\"","accessToken":"access","expiresAt":1700000000})");
  EXPECT_EQ(*oauth_tokens_load("a1"), t);
  // This is valid JSON, but the provider is a number, so the tokens count as unreadable, not as
  // missing.
  ASSERT_TRUE(store->set(kService, "oauth:a1", "{\"provider\":1}"));
  auto bad = oauth_tokens_load("a1");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().text(2), testing::StartsWith("unlesbare Token: "));
  ASSERT_TRUE(oauth_tokens_delete("a1"));
  EXPECT_EQ(stored("oauth:a1"), std::nullopt);
  ASSERT_TRUE(api_key_store("k"));
  EXPECT_EQ(stored(kApiKeyEntry), "k");
  ASSERT_TRUE(api_key_delete());
}

TEST_F(KeyringTest, CacheKeyIsCreatedOnlyWhenAllowedAndNeverOverwritten) {
  // Without permission to create, a missing key is an error and the store stays empty.
  EXPECT_FALSE(cache_key_get_or_create(false));
  EXPECT_EQ(stored(kCacheKeyEntry), std::nullopt);
  auto made = cache_key_get_or_create(true);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size(), 64u);
  EXPECT_EQ(made->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(*cache_key_get_or_create(true), *made);
  EXPECT_EQ(*cache_key_get_or_create(false), *made);

  // Upper-case digits are accepted and returned unchanged, although new keys are made in lower
  // case.
  std::string upper(64, 'A');
  ASSERT_TRUE(store->set(kService, kCacheKeyEntry, upper));
  EXPECT_EQ(*cache_key_get_or_create(true), upper);
  // One digit short, one too many, and the right length with a letter that is not hex. Each is
  // refused and left in place, because a replacement would make data under the old key unreadable.
  for (std::string bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    ASSERT_TRUE(store->set(kService, kCacheKeyEntry, bad));
    auto r = cache_key_get_or_create(true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(1), text_cache_key_malformed().render(1));
    EXPECT_EQ(stored(kCacheKeyEntry), bad);
  }
  store->fail_with(unavailable());
  auto r = cache_key_get_or_create(true);
  ASSERT_FALSE(r);
  // The store still holds a malformed key, but the failed read is what gets reported.
  EXPECT_EQ(r.error().kind, ErrorKind::Keyring);
}

}  // namespace
}  // namespace kelv::test
