// Settings-sync keys, sealed items and item identifiers: two devices with
// the same identity agree, another identity's items are set aside, and
// every damaged form has its own text.
#include "core/api/settings_sync/item_crypto.h"

#include <gtest/gtest.h>

#include "core/crypto/base64.h"
#include "core/crypto/random.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::api::settings_sync {
namespace {

// Exercises key derivation, sealing and opening of sync items on identities made of random seeds.
// Each test turns seeds into SyncKeys, seals a text and opens it again, or hands in a hand-built
// text. Opening has three outcomes: the plain bytes, OtherKey for another identity's item, or an
// error with its own kind and text. Those texts follow the process-wide interface language, so the
// test that compares them sets it first.
records::IdentitySeeds seeds() {
  records::IdentitySeeds s;
  s.email = "ana@example.org";
  auto fill = [](std::size_t n) {
    std::vector<std::uint8_t> v(n);
    crypto::fill_random(v);
    return v;
  };
  s.x25519 = fill(32);
  s.mlkem = fill(64);
  s.ed25519 = fill(32);
  s.mldsa = fill(32);
  return s;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Expects the bytes alternative: std::get throws on OtherKey, which fails the test.
std::string text_of(const std::variant<std::vector<std::uint8_t>, OtherKey>& v) {
  const auto& b = std::get<std::vector<std::uint8_t>>(v);
  return std::string(b.begin(), b.end());
}

TEST(SyncKeys, OneIdentityGivesTheSameKeysOnEveryDevice) {
  const auto id = seeds();
  const SyncKeys a = derive_sync_keys(id), b = derive_sync_keys(id);
  EXPECT_EQ(a.key_id, b.key_id);
  EXPECT_EQ(a.enc_key, b.enc_key);
  EXPECT_EQ(a.id_key, b.id_key);
  // 16 lowercase hex digits, the form of 8 bytes.
  ASSERT_EQ(a.key_id.size(), 16u);
  EXPECT_EQ(a.key_id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sync_item_id(a, "prefs", "main"), sync_item_id(b, "prefs", "main"));
  // 43 characters is what 32 bytes take in unpadded base64: ten groups of three give 40, the last
  // two bytes give 3.
  EXPECT_EQ(sync_item_id(a, "prefs", "main").size(), 43u);
  EXPECT_NE(sync_item_id(a, "accounts", "x"), sync_item_id(a, "signatures", "x"));
  // Each seed counts.
  for (auto part : {&records::IdentitySeeds::x25519, &records::IdentitySeeds::mlkem, &records::IdentitySeeds::ed25519,
                    &records::IdentitySeeds::mldsa}) {
    // One flipped bit in a copy, so that each round differs from the original in a single seed.
    auto other = id;
    (other.*part)[3] ^= 1;
    const SyncKeys c = derive_sync_keys(other);
    EXPECT_NE(c.key_id, a.key_id);
    EXPECT_NE(c.enc_key, a.enc_key);
    EXPECT_NE(c.id_key, a.id_key);
    EXPECT_NE(sync_item_id(c, "prefs", "main"), sync_item_id(a, "prefs", "main"));
  }
}

TEST(SyncItems, SealedTwiceDiffersAndOpensAgain) {
  const SyncKeys k = derive_sync_keys(seeds());
  const std::string plain = R"({"collection":"prefs","id":"main","data":{}})";
  const auto one = encrypt_sync_item(k, bytes_of(plain)).value();
  const auto two = encrypt_sync_item(k, bytes_of(plain)).value();
  // The same text sealed twice differs, so comparing sealed texts cannot tell whether content
  // changed.
  EXPECT_NE(one, two);
  EXPECT_TRUE(one.starts_with("v1." + k.key_id + "."));
  EXPECT_EQ(text_of(decrypt_sync_item(k, one).value()), plain);
  EXPECT_EQ(text_of(decrypt_sync_item(k, two).value()), plain);
  // Another identity's items are set aside, whatever their other parts hold.
  const SyncKeys other = derive_sync_keys(seeds());
  EXPECT_TRUE(std::holds_alternative<OtherKey>(decrypt_sync_item(other, one).value()));
  // The key id decides before the rest is decoded: "!!" is not base64url, yet the answer is
  // OtherKey and not a parse error.
  EXPECT_TRUE(std::holds_alternative<OtherKey>(decrypt_sync_item(k, "v1." + other.key_id + ".!!.!!").value()));
}

TEST(SyncItems, DamagedFormsHaveTheirTexts) {
  lang::set_ui_lang(1);
  const SyncKeys k = derive_sync_keys(seeds());
  const auto sealed = encrypt_sync_item(k, bytes_of("{}")).value();
  // The last dot separates the ciphertext from version, key id and nonce.
  const auto dot = sealed.rfind('.');
  auto nonce_of = [](std::size_t n) {
    std::vector<std::uint8_t> v(n, 7);
    return crypto::base64url_encode(v);
  };
  auto body = crypto::base64url_decode(sealed.substr(dot + 1)).value();
  // The bit is flipped in the decoded bytes and encoded again, so the text stays well formed and
  // only the authentication check can refuse it.
  body[0] ^= 1;
  const std::string head = "v1." + k.key_id + ".";
  struct Case {
    std::string text;
    ErrorKind kind;
    std::string message;
  };
  // A sealed text has exactly four parts; the first two rows have five and three. Nonces of 11 and
  // 13 bytes sit on either side of the accepted 12, which encode to 16 characters without padding,
  // so an added "=" is refused by the decoder.
  const Case cases[] = {
      {sealed + ".x", ErrorKind::Parse, "unreadable sync blob"},
      {"v1." + k.key_id + ".abc", ErrorKind::Parse, "unreadable sync blob"},
      {"v2" + sealed.substr(2), ErrorKind::Parse, "unknown sync format: v2"},
      {head + nonce_of(11) + ".AAAA", ErrorKind::Parse, "invalid sync nonce"},
      {head + nonce_of(13) + ".AAAA", ErrorKind::Parse, "invalid sync nonce"},
      {head + nonce_of(12) + "=.AAAA", ErrorKind::Parse, "sync blob: "},
      {sealed.substr(0, dot + 1) + crypto::base64url_encode(body), ErrorKind::Message,
       "AES-GCM decryption failed (tampered data or wrong key)"},
  };
  for (const auto& c : cases) {
    auto r = decrypt_sync_item(k, c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    // Only the start is compared, because "sync blob: " is followed by the decoder's own words.
    EXPECT_TRUE(r.error().detail().starts_with(c.message)) << c.text << " -> " << r.error().detail();
  }
  lang::set_ui_lang(0);
  EXPECT_EQ(decrypt_sync_item(k, "a.b").error().detail(), "blob de synchro illisible");
}

}  // namespace
}  // namespace kelv::core::api::settings_sync
