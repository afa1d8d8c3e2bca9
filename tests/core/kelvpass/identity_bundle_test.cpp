/*
 * Checks how a transfer identity is built from its key seeds, stored as a row, moved to another
 * address and published as a bundle. Fixed seeds make most of the keys repeatable, so a test can
 * change the address alone and see which fingerprint follows it. Newly generated identities are
 * used where fresh keys or the creation time matter, the latter under a manual clock. The bundle
 * checks start from one valid bundle and spoil a single property in each copy.
 */
#include "core/kelvpass/identity_bundle.h"

#include <gtest/gtest.h>

#include "base/text/base64.h"
#include "shim/clock.h"

namespace kelv::core::kelvpass {
namespace {

// The seeds are the same for each address, so two identities made here share all their keys and
// differ by address alone. Each kind of seed has its own filler, so mixing two of them up would
// change the result.
crypto::TransferIdentity fixed_identity(std::string_view address) {
  std::array<std::uint8_t, 32> x{}, ed{}, ml{};
  std::array<std::uint8_t, 64> kem{};
  x.fill(1);
  kem.fill(2);
  ed.fill(3);
  ml.fill(4);
  return crypto::identity_from_seeds(address, "2026-01-01T00:00:00Z", x, kem, ed, ml);
}

TEST(IdentityBundle, OneAccountKeyPerAddressAndBackFromTheStore) {
  // Spaces around the address and capital letters are removed before it enters the identity.
  // Without that, one mailbox could have several fingerprints.
  const auto alice = fixed_identity(" Alice@Example.COM ");
  EXPECT_EQ(alice.email, "alice@example.com");
  const auto row = identity_row(alice);
  EXPECT_EQ(row.fingerprint.size(), 39u);
  EXPECT_EQ(row.fingerprint.find_first_not_of("0123456789ABCDEF "), std::string::npos);
  // The fingerprint is worked out again from the identity that was read back, so a key lost or
  // changed on the way through the row would show.
  const auto back = identity_from_row(row);
  EXPECT_EQ(crypto::identity_fingerprint(back), row.fingerprint);

  // The same account key under another address: same account-key
  // fingerprint, another identity fingerprint.
  const auto bob = rebuild_identity_for_address(alice, "bob@example.com");
  EXPECT_EQ(crypto::account_key_fingerprint(bob), crypto::account_key_fingerprint(alice));
  EXPECT_NE(crypto::identity_fingerprint(bob), crypto::identity_fingerprint(alice));
  EXPECT_EQ(crypto::account_key_fingerprint(alice).size(), 39u);

  const auto view = identity_public_view(bob);
  EXPECT_EQ(view.email, "bob@example.com");
  EXPECT_EQ(view.account_key_fingerprint, crypto::account_key_fingerprint(alice));
  EXPECT_EQ(view.bundle.fingerprint, view.fingerprint);

  const auto fresh = generate_identity_keys("carol@example.com");
  EXPECT_NE(crypto::account_key_fingerprint(fresh), crypto::account_key_fingerprint(alice));
  // Whole seconds, or with 3, 6 or 9 digits after them.
  EXPECT_TRUE(fresh.created_at.ends_with("+00:00")) << fresh.created_at;
  // 25 characters are whole seconds; a dot with 3, 6 or 9 digits adds 4, 7 or 10, which gives 29,
  // 32 or 35. The real clock decides which one appears.
  EXPECT_TRUE(fresh.created_at.size() == 25u || fresh.created_at.size() == 29u || fresh.created_at.size() == 32u ||
              fresh.created_at.size() == 35u)
      << fresh.created_at;
}

// The creation time is the instant the key was made, to the sub-second.
TEST(IdentityBundle, CreationTimeKeepsItsFraction) {
  struct Case {
    std::chrono::nanoseconds after;
    const char* want;
  } cases[] = {
      {std::chrono::nanoseconds(0), "2023-11-14T22:13:20+00:00"},
      {std::chrono::milliseconds(250), "2023-11-14T22:13:20.250+00:00"},
      {std::chrono::microseconds(1), "2023-11-14T22:13:20.000001+00:00"},
      {std::chrono::nanoseconds(7), "2023-11-14T22:13:20.000000007+00:00"},
  };
  for (const Case& c : cases) {
    // A new clock in each pass starts again from the same instant, so the advances do not add up.
    shim::ScopedManualClock clock;
    clock->advance(c.after);
    EXPECT_EQ(generate_identity_keys("carol@example.com").created_at, c.want);
  }
}

TEST(IdentityBundle, PublishedBundleChecks) {
  const auto id = fixed_identity("alice@example.com");
  const auto good = build_public_bundle(id);
  // The untouched bundle must pass, or the refusals below would prove nothing.
  ASSERT_TRUE(check_public_bundle(good));
  // One base64 text holds both signatures, 64 bytes of Ed25519 and 3309 of ML-DSA-65, 3373 in all.
  EXPECT_EQ(base::text::base64_decode(good.selfSig)->size(), 64u + 3309u);

  // Shortens the decoded bytes and encodes them again. The text stays valid base64, so the length
  // is what must be refused.
  auto cut = [](const std::string& b64, std::size_t drop) {
    auto bytes = *base::text::base64_decode(b64);
    bytes.resize(bytes.size() - drop);
    return base::text::base64_encode(bytes);
  };
  struct Case {
    const char* what;
    std::function<void(records::PublicBundle&)> spoil;
  };
  const Case cases[] = {
      {"fingerprint in lower case", [](auto& b) {
         // The hex digits keep their value, but the fingerprint must match as text.
         for (auto& c : b.fingerprint) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
       }},
      {"another address", [](auto& b) { b.email = "mallory@example.com"; }},
      {"short X25519 key", [&](auto& b) { b.encryption.x25519 = cut(b.encryption.x25519, 1); }},
      {"short ML-KEM key", [&](auto& b) { b.encryption.mlkem768 = cut(b.encryption.mlkem768, 1); }},
      {"short Ed25519 key", [&](auto& b) { b.signing.ed25519 = cut(b.signing.ed25519, 1); }},
      {"short ML-DSA key", [&](auto& b) { b.signing.mldsa65 = cut(b.signing.mldsa65, 1); }},
      {"short self-signature", [&](auto& b) { b.selfSig = cut(b.selfSig, 1); }},
      {"long self-signature",
       [](auto& b) {
         auto bytes = *base::text::base64_decode(b.selfSig);
         // One byte beyond the expected 3373: a check that read just the bytes it needs would miss
         // it.
         bytes.push_back(0);
         b.selfSig = base::text::base64_encode(bytes);
       }},
      {"self-signature of another key", [](auto& b) {
         // The other identity has the same keys, so this is a well-formed signature of the right
         // length made for the bundle of another address.
         b.selfSig = build_public_bundle(fixed_identity("alice@example.org")).selfSig;
       }},
      {"not base64", [](auto& b) { b.signing.ed25519 = "***"; }},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so the faults do not pile up.
    auto b = good;
    c.spoil(b);
    EXPECT_FALSE(check_public_bundle(b)) << c.what;
  }

  // A recipient's bundle whose self-signature does not verify is reported
  // as such, in the interface language, with the verifier's reason.
  auto forged = good;
  forged.selfSig = build_public_bundle(fixed_identity("alice@example.org")).selfSig;
  const auto refused = check_public_bundle(forged);
  ASSERT_FALSE(refused);
  // The reason after the colon is translated along with the sentence, not left in one language.
  EXPECT_EQ(refused.error().text(0), "auto-signature invalide: signature Ed25519 invalide");
  EXPECT_EQ(refused.error().text(1), "invalid self-signature: invalid Ed25519 signature");
  EXPECT_EQ(refused.error().text(2), "ungültige Eigensignatur: ungültige Ed25519-Signatur");
}

}  // namespace
}  // namespace kelv::core::kelvpass
