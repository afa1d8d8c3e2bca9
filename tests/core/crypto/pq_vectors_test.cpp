// ML-KEM-768 and ML-DSA-65 against the NIST ACVP vectors, the C2SP
// accumulated check and the invalid encapsulation keys; SHA-3 and SHAKE
// against the FIPS 202 examples.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/crypto/keccak.h"
#include "core/crypto/mldsa.h"
#include "core/crypto/mlkem.h"
#include "accumulated.h"
#include "hex.h"
#include "support/temp_dir.h"

namespace crypto = kelv::core::crypto;
using kelv::test::hex;
using kelv::test::unhex;

namespace {

// A missing file is reported by name but does not stop here: EXPECT_TRUE is non-fatal, and the
// parse of the empty stream then throws, which fails the calling test.
nlohmann::json load(const std::string& name) {
  std::ifstream f(kelv::test::test_data("crypto/pq/" + name));
  EXPECT_TRUE(f.good()) << name;
  return nlohmann::json::parse(f);
}

// The vectors are compared as text and hex() writes lowercase digits, so their hex is folded
// first. The cast to unsigned char matters because std::tolower is undefined for negative values
// other than EOF.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A wrong length fails the test without ending it, so the copy takes the shorter of the two sizes.
// With N = 32 and 31 decoded bytes, the last byte stays 0 and nothing is read or written out of
// bounds.
template <std::size_t N>
std::array<std::uint8_t, N> arr(const std::string& h) {
  auto v = unhex(h);
  EXPECT_EQ(v.size(), N);
  std::array<std::uint8_t, N> a{};
  std::copy_n(v.begin(), std::min(N, v.size()), a.begin());
  return a;
}


}  // namespace

// FIPS 202 example values (empty message and the 200-byte 0xa3 message).
TEST(Keccak, Fips202Examples) {
  std::vector<std::uint8_t> empty;
  // 200 bytes is longer than one block of each function tested (72 for SHA3-512, 136 for SHA3-256
  // and SHAKE256, 168 for SHAKE128), so absorbing has to carry over into a further permutation,
  // which the empty message never does.
  std::vector<std::uint8_t> a3(200, 0xa3);
  EXPECT_EQ(hex(crypto::sha3_256(empty)), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
  EXPECT_EQ(hex(crypto::sha3_512(empty)),
            "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a6"
            "15b2123af1f5f94c11e3e9402c3ac558f500199d95b6d3e301758586281dcd26");
  EXPECT_EQ(hex(crypto::sha3_256(a3)), "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787");
  EXPECT_EQ(hex(crypto::sha3_512(a3)),
            "e76dfad22084a8b1467fcf2ffa58361bec7628edf5f3fdc0e4805dc48caeeca8"
            "1b7c13c30adf52a3659584739a2df46be589c51ca1a4a8416df6545a1ce8ba00");
  std::array<std::uint8_t, 32> o128{}, o256{};
  crypto::shake128(empty, o128);
  crypto::shake256(empty, o256);
  EXPECT_EQ(hex(o128), "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");
  EXPECT_EQ(hex(o256), "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f");
  crypto::shake128(a3, o128);
  EXPECT_EQ(hex(o128), "131ab8d2b594946b9c81333f9bb6e0ce75c3b93104fa3469d3917457385da037");
  crypto::shake256(a3, o256);
  EXPECT_EQ(hex(o256), "cd8a920ed141aa0407a22d59288652e9d9f1a7ee0c1e7c1ca699424da84a904d");
}

// Absorbing and squeezing in pieces of every size gives the one-shot output.
TEST(Keccak, IncrementalMatchesOneShot) {
  std::vector<std::uint8_t> msg(1000);
  // The bytes run 3, 10, 17 and so on modulo 256. As 7 is odd, the pattern repeats only after 256
  // bytes, so swapped or repeated 136-byte blocks change the input.
  for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::vector<std::uint8_t> whole(700);
  crypto::shake256(msg, whole);
  // SHAKE256 has a 136-byte rate, so 135, 136 and 137 fall just short of, on and just past a block
  // boundary, while 7 and 8 do the same for a 64-bit lane. Most sizes leave a short last piece: at
  // 137, absorbing ends with 41 bytes and squeezing with 15.
  for (std::size_t piece : {1u, 7u, 8u, 135u, 136u, 137u, 500u}) {
    // Each size needs a fresh state, and the whole message goes in before the first squeeze,
    // because a sponge pads its input when it turns from absorbing to squeezing.
    crypto::Shake256 s;
    for (std::size_t i = 0; i < msg.size(); i += piece)
      s.absorb(std::span(msg).subspan(i, std::min(piece, msg.size() - i)));
    std::vector<std::uint8_t> out(whole.size());
    for (std::size_t i = 0; i < out.size(); i += piece)
      s.squeeze(std::span(out).subspan(i, std::min(piece, out.size() - i)));
    EXPECT_EQ(out, whole) << "piece " << piece;
  }
}

// Key generation is a pure function of d and z here, so both keys can be compared byte for byte.
TEST(MlKem768, AcvpKeyGen) {
  auto j = load("acvp-mlkem768-keygen.json");
  int n = 0;
  for (auto& g : j["testGroups"])
    for (auto& t : g["tests"]) {
      auto d = arr<32>(t["d"]);
      auto z = arr<32>(t["z"]);
      auto kp = crypto::mlkem768::keygen_internal(d, z);
      EXPECT_EQ(hex(kp.ek), lower(t["ek"])) << t["tcId"];
      EXPECT_EQ(hex(kp.dk.bytes), lower(t["dk"])) << t["tcId"];
      ++n;
    }
  // A missing "testGroups" key would read as null and loop zero times without a failure. The exact
  // count keeps the test from passing on no cases.
  EXPECT_EQ(n, 5);
}

TEST(MlKem768, AcvpEncapsulationAndDecapsulation) {
  auto j = load("acvp-mlkem768-encapdecap.json");
  int enc = 0, dec = 0;
  for (auto& g : j["testGroups"]) {
    // Encapsulation cases each carry their own key, while the other groups hold one decapsulation
    // key that all their tests share.
    if (g["function"] == "encapsulation") {
      for (auto& t : g["tests"]) {
        auto ek = arr<1184>(t["ek"]);
        // The key check is a precondition of encapsulation, so a refusal ends the test instead of
        // comparing meaningless output.
        ASSERT_TRUE(crypto::mlkem768::check_encaps_key(ek));
        auto m = arr<32>(t["m"]);
        auto r = crypto::mlkem768::encaps_internal(ek, m);
        EXPECT_EQ(hex(r.ct), lower(t["c"])) << t["tcId"];
        EXPECT_EQ(hex(r.key), lower(t["k"])) << t["tcId"];
        ++enc;
      }
    } else {
      crypto::mlkem768::DecapsKey dk;
      dk.bytes = arr<2400>(g["dk"]);
      for (auto& t : g["tests"]) {
        auto c = arr<1088>(t["c"]);
        // ML-KEM decapsulation has no error result: a bad ciphertext yields a pseudorandom key, so
        // rejected cases are checked by the same key comparison as good ones.
        EXPECT_EQ(hex(crypto::mlkem768::decaps_internal(dk, c)), lower(t["k"])) << t["tcId"];
        ++dec;
      }
    }
  }
  EXPECT_EQ(enc, 5);
  EXPECT_EQ(dec, 5);  // includes the two implicit-rejection cases 86 and 89
}

TEST(MlKem768, RefusesEveryInvalidEncapsulationKey) {
  gzFile f = gzopen(kelv::test::test_data("crypto/pq/mlkem-modulus-ML-KEM-768.txt.gz").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof(buf))) > 0) text.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  // The text is gathered whole before it is split, since a 65536-byte read can end in the middle
  // of a key's 2368 hex digits.
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    auto ek = unhex(line);
    // With the length known to be right, a refusal below must come from the key's contents and not
    // from its size.
    ASSERT_EQ(ek.size(), 1184u);
    EXPECT_FALSE(crypto::mlkem768::check_encaps_key(ek)) << "line " << count;
    ++count;
  }
  // gzread returns a negative value on error, which ends the read loop just as the end of the file
  // does. This lower bound catches a file cut short early.
  EXPECT_GT(count, 700);
}

TEST(MlDsa65, AcvpKeyGen) {
  auto j = load("acvp-mldsa65-keygen.json");
  int n = 0;
  for (auto& g : j["testGroups"])
    for (auto& t : g["tests"]) {
      auto seed = arr<32>(t["seed"]);
      auto kp = crypto::mldsa65::keygen_internal(seed);
      EXPECT_EQ(hex(kp.pk), lower(t["pk"])) << t["tcId"];
      EXPECT_EQ(hex(kp.sk.bytes), lower(t["sk"])) << t["tcId"];
      ++n;
    }
  EXPECT_EQ(n, 5);
}

TEST(MlDsa65, AcvpSigVer) {
  auto j = load("acvp-mldsa65-sigver.json");
  int n = 0;
  for (auto& g : j["testGroups"])
    for (auto& t : g["tests"]) {
      auto pk = unhex(t["pk"].get<std::string>());
      auto msg = unhex(t["message"].get<std::string>());
      auto ctx = unhex(t["context"].get<std::string>());
      auto sig = unhex(t["signature"].get<std::string>());
      // Every verdict other than Valid counts as a refusal, so a malformed signature and a wrong
      // one both match a vector whose testPassed is false.
      bool ok = crypto::mldsa65::verify(pk, msg, sig, ctx) == crypto::mldsa65::Verdict::Valid;
      EXPECT_EQ(ok, t["testPassed"].get<bool>()) << t["tcId"];
      ++n;
    }
  EXPECT_EQ(n, 5);
}

TEST(MlDsa65, Accumulated100) {
  EXPECT_EQ(kelv::test::mldsa65_accumulated(100), kelv::test::mldsa65_expected_accumulated(100));
}

