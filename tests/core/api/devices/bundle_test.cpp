// The device bundle gathered on one device and restored on another, and the
// password-protected key copy: its scrypt key against the openssl program
// and its identities restored once.
#include "core/api/devices/bundle.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/api/key_copy/key_copy.h"
#include "core/crypto/identity_keys.h"
#include "core/keyring/keyring.h"
#include "core/records/codec.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/store_fixture.h"
#include "core/storage/features/identities.h"
#include "core/storage/features/signatures.h"
#include "support/temp_dir.h"

namespace kelv::core::api::devices {
namespace {

records::Account account(const std::string& id, records::AuthMethod auth, std::optional<std::string> provider) {
  records::Account a;
  a.id = id;
  a.email = id + "@example.org";
  a.imapHost = a.smtpHost = "mail.example.org";
  a.authMethod = auth;
  a.provider = std::move(provider);
  return a;
}

// Four blocks of 32, 64, 32 and 32 bytes, filled with n, n+1, n+2 and n+3: seeds(1) holds 1s, 2s,
// 3s and 4s. The same n gives the same identity again, which is how a duplicate is made below.
records::IdentitySeeds seeds(std::uint8_t n) {
  return {"ana@example.org", "2026-01-01T00:00:00Z", std::vector<std::uint8_t>(32, n),
          std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(n + 1)),
          std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(n + 2)),
          std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(n + 3))};
}

// Puts an in-memory credential store and interface language 1 in place before a test, since the
// code under test is not handed either of them. The language found at the start is put back, so
// tests that run later do not inherit this one.
struct DeviceBundleTest : ::testing::Test {
  void SetUp() override {
    keyring::set_keyring_backend(secrets);
    saved = lang::ui_lang();
    lang::set_ui_lang(1);
  }
  void TearDown() override {
    keyring::set_keyring_backend(nullptr);
    lang::set_ui_lang(saved);
  }
  test::TempDir dir;
  // Declared after dir and so destroyed before it: the fixture lets go of the database before the
  // directory holding its file.
  std::shared_ptr<storage::CacheDb> db = test::store::open_db(dir / "kelv-mails.sqlite");
  std::shared_ptr<keyring::MemorySecretBackend> secrets = std::make_shared<keyring::MemorySecretBackend>();
  std::uint8_t saved = 0;
};

// The four accounts stand for a stored password, a missing one, Google tokens and Microsoft
// tokens; what each carries in the bundle shows which credentials travel.
TEST_F(DeviceBundleTest, GatheredWithWhatTheCredentialStoreHolds) {
  ASSERT_TRUE(storage::account_insert(*db, account("pw", records::AuthMethod::Password, std::nullopt)));
  ASSERT_TRUE(storage::account_insert(*db, account("nopw", records::AuthMethod::Password, std::nullopt)));
  ASSERT_TRUE(storage::account_insert(*db, account("google", records::AuthMethod::Oauth, "google")));
  ASSERT_TRUE(storage::account_insert(*db, account("ms", records::AuthMethod::Oauth, "microsoft")));
  ASSERT_TRUE(keyring::secret_set("pw", "secret"));
  const records::OAuthTokens tokens{"microsoft", "refresh", "access", 42};
  ASSERT_TRUE(keyring::oauth_tokens_save("ms", tokens));
  // Google tokens are in the store too, so their absence from the bundle comes from the provider
  // rule and not from an empty store.
  ASSERT_TRUE(keyring::oauth_tokens_save("google", records::OAuthTokens{"google", "r", "a", 1}));
  // This text is not JSON: unreadable preferences are left out of the bundle and do not make the
  // gathering fail.
  ASSERT_TRUE(storage::kv_setting_set(*db, "prefs", "pas du json"));

  auto g = build_device_bundle(*db, "https://directory.example.org");
  ASSERT_TRUE(g) << g.error().text();
  EXPECT_EQ(g->bundle.version, 1);
  EXPECT_EQ(g->bundle.directoryBaseUrl, "https://directory.example.org");
  ASSERT_EQ(g->bundle.accounts.size(), 4u);
  std::map<std::string, records::BundledAccount> by_id;
  for (const auto& b : g->bundle.accounts) by_id[b.account.id] = b;
  EXPECT_EQ(by_id["pw"].password, "secret");
  EXPECT_FALSE(by_id["nopw"].password);
  EXPECT_FALSE(by_id["google"].oauth) << "Google accounts sign in again on the new device";
  EXPECT_EQ(by_id["ms"].oauth, tokens);
  EXPECT_FALSE(g->bundle.prefs);
  // The Google account travels without tokens by design, so it is not counted among those that
  // lack credentials.
  EXPECT_EQ(g->without_credentials, std::vector<std::string>{"nopw"});

  // A credential store that does not answer is reported, not hidden.
  secrets->fail_with(CoreError::keyring(KeyringFailure("no store")));
  auto failing = build_device_bundle(*db, "");
  ASSERT_TRUE(failing);
  // The gathering still succeeds when the store fails: "pw" and "ms" join "nopw" because their
  // secrets could not be read, while "google" stays off the list as before.
  EXPECT_EQ(failing->without_credentials, (std::vector<std::string>{"pw", "nopw", "ms"}));
  secrets->fail_with(std::nullopt);
}

TEST_F(DeviceBundleTest, RestoredOnceAndRefusedWholeWhenUnreadable) {
  records::DeviceBundle b;
  b.version = 1;
  b.directoryBaseUrl = "https://directory.example.org";
  // Three entries but two distinct identities, so the restore below must count 2 and not 3.
  b.identities = {seeds(1), seeds(1), seeds(9)};
  b.accounts.push_back({account("pw", records::AuthMethod::Password, std::nullopt), "secret", std::nullopt});
  records::Signature sig;
  sig.id = "sig-1";
  sig.accountId = "pw";
  sig.body = "Ana";
  b.signatures = {sig};
  b.prefs = nlohmann::json{{"theme", "dark"}};
  // A sync state from before the restore, planted so that the check after it can tell a replaced
  // state from one that was never there.
  ASSERT_TRUE(storage::kv_setting_set(*db, "sync_state", R"({"since":4,"keyId":"k","items":{}})"));

  // Refusals write nothing.
  struct Bad {
    const char* what;
    records::DeviceBundle bundle;
    // Left empty where the test asks for a refusal but does not compare its wording.
    const char* text;
  };
  auto v2 = b;
  v2.version = 2;
  auto short_seed = b;
  // The last identity is the damaged one: a restore that wrote while it checked would already have
  // stored the ones ahead of it.
  short_seed.identities.back().ed25519.pop_back();
  auto plain_base = b;
  plain_base.directoryBaseUrl = "http://directory.example.org";
  for (const auto& bad : {Bad{"version 2", v2, "link version 2 not supported: update Kelvaran"},
                          Bad{"seed size", short_seed, ""}, Bad{"plain http base", plain_base, ""}}) {
    // The refusals share one database and one credential store, so anything a refused bundle left
    // behind would show in the checks that follow.
    auto r = apply_device_bundle(*db, bad.bundle);
    ASSERT_FALSE(r) << bad.what;
    if (*bad.text) {
      EXPECT_EQ(r.error().detail(), bad.text);
    }
    EXPECT_TRUE(storage::account_list(*db)->empty()) << bad.what;
    EXPECT_TRUE(storage::transfer_identities_load(*db)->empty()) << bad.what;
    EXPECT_EQ(secrets->size(), 0u) << bad.what;
  }

  auto counts = apply_device_bundle(*db, b);
  ASSERT_TRUE(counts) << counts.error().text();
  // One account, one signature and two identities, the repeated seeds(1) being counted once.
  EXPECT_EQ(*counts, (RestoreCounts{1, 1, 2}));
  EXPECT_EQ(keyring::secret_get("pw").value(), "secret");
  EXPECT_EQ(storage::signatures_list(*db, "pw")->size(), 1u);
  EXPECT_EQ(storage::kv_setting_get(*db, "prefs").value(), R"({"theme":"dark"})");
  EXPECT_EQ(storage::kv_setting_get(*db, "sync_state").value(), "");
  EXPECT_EQ(apply_device_bundle(*db, b)->identities, 0u) << "known fingerprints are not added again";
}

// scrypt as the openssl program computes it, in lower-case hex.
std::string openssl_scrypt(const std::string& password, const std::string& salt_hex, int n, int r, int p) {
  // The password stands between single quotes in a shell command, so it must not contain one
  // itself. The salt goes in as hex because it may hold bytes that are not text. scrypt needs
  // about 128 × n × r bytes: n = 65536 with r = 8 takes 64 MiB, well under the limit set here.
  const std::string cmd = "openssl kdf -keylen 32 -kdfopt 'pass:" + password + "' -kdfopt hexsalt:" + salt_hex +
                          " -kdfopt n:" + std::to_string(n) + " -kdfopt r:" + std::to_string(r) +
                          " -kdfopt p:" + std::to_string(p) + " -kdfopt maxmem_bytes:1100000000 SCRYPT";
  std::string out;
  // When the program cannot be started or prints nothing, the result is an empty string, and the
  // comparison in the test fails instead of passing unnoticed.
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  std::string hex;
  // openssl prints upper-case pairs with colons between them; keeping the hex digits and lowering
  // them turns "AB:0C" into "ab0c".
  for (char c : out) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
  }
  return hex;
}

TEST(KeyCopy, TheScryptKeyIsOpensslsWithTheAccountIdAfterTheSalt) {
  const crypto::Bytes salt = {0x01, 0x02, 0xfe, 0xff};
  const std::string context = "acct-42";
  struct Case {
    std::uint8_t log_n;
    std::uint32_t r, p;
  } cases[] = {{10, 8, 1}, {14, 16, 4}, {16, 8, 2}};
  for (const auto& c : cases) {
    // 12 is the byte length of the password without its terminating zero.
    auto key = crypto::derive_backup_key({reinterpret_cast<const std::uint8_t*>("mot de passe"), 12}, salt,
                                         {reinterpret_cast<const std::uint8_t*>(context.data()), context.size()},
                                         c.log_n, c.r, c.p);
    ASSERT_TRUE(key) << int(c.log_n);
    std::string hex;
    static constexpr char kHex[] = "0123456789abcdef";
    for (auto b : *key) {
      // High half first: 0xfe gives 'f' from 15, then 'e' from 14.
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    // The two literals join into one salt: the four salt bytes, then "acct-42" as ASCII (61 63 63
    // 74 2d 34 32). openssl wants the cost itself and not its exponent, so log_n 14 becomes 16384.
    EXPECT_EQ(hex, openssl_scrypt("mot de passe", "0102feff" "616363742d3432", 1 << c.log_n, static_cast<int>(c.r),
                                  static_cast<int>(c.p)))
        << int(c.log_n);
  }
}

// Past the accepted cost the copy is refused before its salt is even read,
// so before any derivation.
TEST(KeyCopy, CostsPastTheLimitAreRefusedFirst) {
  // Each envelope raises one cost and keeps the others moderate: logN 19, then r 17, then p 5. The
  // last two are one above the 16 and 4 that derive_backup_key accepts in the test above. "!" is
  // not base64, so a reader that began with the salt would fail with another error.
  for (const char* env : {R"({"v":1,"kdf":"scrypt","logN":19,"r":8,"p":1,"salt":"!","nonce":"!","ct":"!"})",
                          R"({"v":1,"kdf":"scrypt","logN":14,"r":17,"p":1,"salt":"!","nonce":"!","ct":"!"})",
                          R"({"v":1,"kdf":"scrypt","logN":14,"r":8,"p":5,"salt":"!","nonce":"!","ct":"!"})"}) {
    auto r = key_copy::open_key_copy(env, "pw", "acct");
    ASSERT_FALSE(r) << env;
    // The error is a variant, so its alternative is established before std::get takes it out. The
    // text is asked for in language 1 directly, which is why this test needs no fixture.
    ASSERT_TRUE(std::holds_alternative<crypto::CryptoError>(r.error())) << env;
    EXPECT_EQ(std::get<crypto::CryptoError>(r.error()).text(1), "backup parameters rejected") << env;
  }
}

TEST_F(DeviceBundleTest, KeyCopyRestoresItsIdentitiesOnce) {
  const std::string payload = records::write_json(records::key_backup::BackupPayload{{seeds(3), seeds(4)}});
  EXPECT_EQ(key_copy::restore_identities_from_copy(*db, payload).value(), 2u);
  // The second run finds both fingerprints already stored and adds nothing, so a repeated recovery
  // is harmless to the list.
  EXPECT_EQ(key_copy::restore_identities_from_copy(*db, payload).value(), 0u);
  // Three are valid JSON of the wrong shape (an array, an object without the list, a number in its
  // place) and one is not JSON; all must end as the same kind of error with the same prefix.
  for (const char* bad : {"[]", "{}", "{\"identities\":3}", "nope"}) {
    auto r = key_copy::restore_identities_from_copy(*db, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, ErrorKind::Parse);
    EXPECT_EQ(r.error().detail().rfind("key copy: ", 0), 0u) << r.error().detail();
  }
  // Sealed and opened through the same envelope code the service's copy uses.
  auto sealed = crypto::seal_key_backup({reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()},
                                        {reinterpret_cast<const std::uint8_t*>("pw"), 2},
                                        {reinterpret_cast<const std::uint8_t*>("acct-1"), 6});
  ASSERT_TRUE(sealed);
  auto opened = key_copy::open_key_copy(*sealed, "pw", "acct-1");
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), payload);
  // One letter changes case. A password that does not open the copy has its own error alternative,
  // apart from the CryptoError given for rejected parameters.
  auto wrong = key_copy::open_key_copy(*sealed, "pW", "acct-1");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(std::holds_alternative<crypto::BackupDecryptionFailed>(wrong.error()));
  // The same on the blocking pool, as sign-in and the key recovery run it.
  auto pooled = key_copy::open_key_copy_task(*sealed, "pw", "acct-1").wait();
  // Two results are nested: the outer one tells whether the task ran to its end, the inner one
  // whether the copy opened.
  ASSERT_TRUE(pooled);
  ASSERT_TRUE(*pooled);
  EXPECT_EQ(std::string((*pooled)->begin(), (*pooled)->end()), payload);
}

}  // namespace
}  // namespace kelv::core::api::devices
