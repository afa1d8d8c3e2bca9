// RSA blind signatures against the RFC 9474 Appendix A vector, the full
// protocol with fresh randomness, and the public key parsing.
#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <fstream>
#include <map>

#include "core/crypto/base64.h"
#include "core/crypto/blind_rsa.h"
#include "hex.h"
#include "support/blind_rsa_signer.h"
#include "support/temp_dir.h"

namespace br = kelv::core::crypto::blind_rsa;
using br::Bytes;
using kelv::test::hex;
using kelv::test::unhex;

namespace {

using kelv::test::blind_rsa::cat;
using kelv::test::blind_rsa::pss_spki;
using kelv::test::blind_rsa::server_sign;
using kelv::test::blind_rsa::tlv;

// Checks RSA blind signing from both ends: the client code blinds a message, finalizes the answer
// and verifies the result, while server_sign from the test support plays the signer with the
// vector's private exponent. finalize needs the same message and the inverse made by that very
// blinding. The vector's key serves all the tests, also those with fresh randomness. The parsing
// test wraps the same numbers in DER, and the last test carries a signature through the token
// text.
std::map<std::string, Bytes> load_vector() { return kelv::test::blind_rsa::load_rfc9474_vector(); }

}  // namespace

// RFC 9474 Appendix A (see the vector file's header for how it is read).
TEST(BlindRsa, Rfc9474Vector) {
  auto v = load_vector();
  // 512 bytes are a 4096-bit modulus. A name missing from the map would give an empty value
  // through operator[], and this stops the test before such a value is used as the key.
  ASSERT_EQ(v["n"].size(), 512u);
  auto pk = br::public_key_from_components(v["n"], v["e"]);
  ASSERT_TRUE(pk) << pk.error();
  EXPECT_EQ(pk->modulus_size(), 512u);
  // Salt and inverse come from the vector instead of fresh randomness, which makes the blinded
  // message repeatable byte for byte.
  auto b = br::blind_with(*pk, v["msg"], v["salt"], v["inv"]);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(hex(b->blinded_msg), hex(v["blinded_msg"]));
  auto blind_sig = server_sign(b->blinded_msg, v["d"], v["n"]);
  EXPECT_EQ(hex(blind_sig), hex(v["blind_sig"]));
  auto sig = br::finalize(*pk, v["msg"], blind_sig, b->inv);
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_EQ(hex(*sig), hex(v["sig"]));
  EXPECT_TRUE(br::verify(*pk, v["msg"], *sig));
}

TEST(BlindRsa, FreshBlindingRoundTripAndRefusals) {
  auto v = load_vector();
  auto pk = *br::public_key_from_components(v["n"], v["e"]);
  Bytes msg(61, 0x42);
  auto b1 = br::blind(pk, msg);
  auto b2 = br::blind(pk, msg);
  ASSERT_TRUE(b1 && b2);
  EXPECT_NE(b1->blinded_msg, b2->blinded_msg);  // unlinkable requests
  auto sig = br::finalize(pk, msg, server_sign(b1->blinded_msg, v["d"], v["n"]), b1->inv);
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_TRUE(br::verify(pk, msg, *sig));

  // A signature over something else, a tampered answer, a short answer.
  auto wrong = server_sign(b2->blinded_msg, v["d"], v["n"]);
  // wrong is a proper signature, but over the second blinding. Unblinding it with the first
  // inverse gives nothing valid for msg, so finalize must verify its result before handing it out.
  EXPECT_FALSE(br::finalize(pk, msg, wrong, b1->inv));
  auto tampered = server_sign(b1->blinded_msg, v["d"], v["n"]);
  tampered[100] ^= 1;
  EXPECT_FALSE(br::finalize(pk, msg, tampered, b1->inv));
  // This answer is one byte shorter than the modulus; the next one has the right length but too
  // large a value.
  EXPECT_FALSE(br::finalize(pk, msg, Bytes(511, 1), b1->inv));
  EXPECT_FALSE(br::finalize(pk, msg, Bytes(512, 0xff), b1->inv));  // not below n
  auto other_msg = msg;
  other_msg[0] ^= 1;
  EXPECT_FALSE(br::verify(pk, other_msg, *sig));
}

TEST(BlindRsa, PublicKeyParsing) {
  auto v = load_vector();
  auto spki = pss_spki(v["n"], v["e"]);
  auto pk = br::public_key_from_spki(spki);
  ASSERT_TRUE(pk) << pk.error();
  EXPECT_EQ(pk->modulus_size(), 512u);
  auto b = br::blind_with(*pk, v["msg"], v["salt"], v["inv"]);
  ASSERT_TRUE(b);
  // With salt and inverse fixed, an equal blinded message shows that the parsed key holds the same
  // n and e as the vector.
  EXPECT_EQ(b->blinded_msg, v["blinded_msg"]);

  // The first entry keeps n and e and swaps only the algorithm identifier, so good numbers under
  // another identifier are refused. The next two are one byte longer and one byte shorter than the
  // accepted encoding, so the input must end exactly where the key does.
  struct Case {
    const char* name;
    Bytes der;
  } bad[] = {
      {"rsaEncryption identifier", pss_spki(v["n"], v["e"], unhex("2a864886f70d010101"))},
      {"trailing byte", cat({spki, {0x00}})},
      {"truncated", Bytes(spki.begin(), spki.end() - 1)},
      {"too short", Bytes(72, 0x30)},
      {"too long", Bytes(801, 0x30)},
      {"garbage", Bytes(300, 0x41)},
  };
  for (const auto& c : bad) EXPECT_FALSE(br::public_key_from_spki(c.der)) << c.name;
  // A small modulus is refused.
  Bytes small_n(128, 0xc5);
  // The low bit keeps the number odd, as an RSA modulus must be, and the leading 0xc5 makes it a
  // full 1024 bits, so its size is what sets it apart.
  small_n.back() |= 1;
  EXPECT_FALSE(br::public_key_from_spki(pss_spki(small_n, v["e"])));
}

TEST(BlindRsa, TokenMessageAndText) {
  std::array<std::uint8_t, 32> nonce{};
  for (std::size_t i = 0; i < 32; ++i) nonce[i] = static_cast<std::uint8_t>(i);
  std::uint64_t week = 1767571200;  // 2026-01-05, a Monday
  auto m = br::token_message(week, nonce);
  ASSERT_EQ(m.size(), br::kTokenMessageSize);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 21), "kelvaran-img-token-v1");
  // The week is written as eight bytes, most significant first: 1767571200 is 0x695aff00. The
  // message is thus 21 bytes of label, 8 of week and 32 of nonce, 61 in all.
  EXPECT_EQ(hex(Bytes(m.begin() + 21, m.begin() + 29)), "00000000695aff00");
  EXPECT_EQ(Bytes(m.begin() + 29, m.end()), Bytes(nonce.begin(), nonce.end()));

  // A real token over that message, signed with the vector's key.
  auto v = load_vector();
  auto pk = *br::public_key_from_components(v["n"], v["e"]);
  auto b = *br::blind(pk, m);
  auto sig = *br::finalize(pk, m, server_sign(b.blinded_msg, v["d"], v["n"]), b.inv);
  auto text = br::token_text(week, nonce, sig);
  // The text uses the URL alphabet without padding, so none of these three characters may appear.
  EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
  auto raw = kelv::core::crypto::base64url_decode(text);
  ASSERT_TRUE(raw);
  // The token carries week, nonce and signature, so the signature starts at byte 8 + 32 = 40. The
  // label is not in it; whoever verifies must rebuild the message from the week and the nonce.
  ASSERT_EQ(raw->size(), 8u + 32u + 512u);
  EXPECT_TRUE(br::verify(pk, m, Bytes(raw->begin() + 40, raw->end())));
}
