// Cross-check with an independent implementation (npm's @noble/post-quantum
// under the machine's Node): keys, ciphertexts and signatures made here are
// accepted there, and the other way round. Node runs in a temporary folder
// and is given only files; nothing touches the network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/crypto/mldsa.h"
#include "core/crypto/mlkem.h"
#include "core/crypto/random.h"
#include "hex.h"
#include "support/temp_dir.h"

namespace crypto = kelv::core::crypto;
using kelv::test::hex;
using kelv::test::unhex;

namespace {

// Makes ML-KEM-768 and ML-DSA-65 keys, ciphertexts and signatures here, has a Node script judge
// them, then checks the material the script made in return. Everything passes through in.json and
// out.json in one temporary directory, and the script runs once for the whole batch. The second
// loop pairs results with the kept keys by index, so entry i of the output must answer entry i of
// the input.
const std::filesystem::path kNobleDir = KELV_NOBLE_DIR;

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::filesystem::path& p) {
  std::string s = "'";
  for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

}  // namespace

TEST(NobleCrossCheck, KeysCiphertextsAndSignaturesAgreeBothWays) {
  ASSERT_TRUE(std::filesystem::exists(kNobleDir / "node_modules/@noble/post-quantum/package.json"))
      << "run scripts/install-deps to install the test's npm packages";
  constexpr int kRounds = 8;
  nlohmann::json in;
  in["kem"] = nlohmann::json::array();
  in["dsa"] = nlohmann::json::array();
  std::vector<crypto::mlkem768::KeyPair> kem_keys;
  std::vector<crypto::mldsa65::KeyPair> dsa_keys;
  for (int i = 0; i < kRounds; ++i) {
    auto seed = crypto::random_array<64>();
    // The script receives the 64 bytes as one seed, so the halves must stay in this order;
    // swapping them would give another key.
    auto kp = crypto::mlkem768::keygen_internal(std::span<const std::uint8_t, 32>(seed.data(), 32),
                                                std::span<const std::uint8_t, 32>(seed.data() + 32, 32));
    auto m = crypto::random_array<32>();
    auto enc = crypto::mlkem768::encaps_internal(kp.ek, m);
    auto bad_ct = enc.ct;
    bad_ct[static_cast<std::size_t>(i) * 100] ^= 0x01;
    // ML-KEM reports no error for a damaged ciphertext: it returns a secret derived from the key
    // and that ciphertext. Both implementations must agree on this value too.
    auto bad_ss = crypto::mlkem768::decaps_internal(kp.dk, bad_ct);
    in["kem"].push_back({{"seed", hex(seed)},
                         {"ek", hex(kp.ek)},
                         {"ct", hex(enc.ct)},
                         {"ss", hex(enc.key)},
                         {"badCt", hex(bad_ct)},
                         {"badSs", hex(bad_ss)}});
    kem_keys.push_back(kp);

    auto dseed = crypto::random_array<32>();
    auto dk = crypto::mldsa65::keygen_internal(dseed);
    // Lengths run 0, 37, … 259, so round 0 signs an empty message.
    std::vector<std::uint8_t> msg(static_cast<std::size_t>(i) * 37);
    crypto::fill_random(msg);
    auto sig = crypto::mldsa65::sign_deterministic(dk.sk, msg);
    auto bad_sig = sig;
    // Positions run from 5 to 2805, inside the 3309-byte signature: round 0 hits the challenge
    // hash, later rounds the response vector.
    bad_sig[static_cast<std::size_t>(i) * 400 + 5] ^= 0x08;
    in["dsa"].push_back(
        {{"seed", hex(dseed)}, {"pk", hex(dk.pk)}, {"msg", hex(msg)}, {"sig", hex(sig)}, {"badSig", hex(bad_sig)}});
    dsa_keys.push_back(dk);
  }

  kelv::test::TempDir dir;
  {
    // The enclosing block closes the stream, which flushes the file before Node reads it.
    std::ofstream f(dir / "in.json");
    f << in.dump();
  }
  std::string cmd = "cd " + quoted(dir.path()) + " && node " + quoted(kNobleDir / "crosscheck.mjs") + " check in.json out.json";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f(dir / "out.json");
  auto out = nlohmann::json::parse(f);
  // Checked before indexing, because a short array would otherwise be padded with null entries by
  // the lookups below.
  ASSERT_EQ(out["kem"].size(), static_cast<std::size_t>(kRounds));
  ASSERT_EQ(out["dsa"].size(), static_cast<std::size_t>(kRounds));

  for (int i = 0; i < kRounds; ++i) {
    const auto& k = out["kem"][static_cast<std::size_t>(i)];
    EXPECT_TRUE(k["pkMatch"].get<bool>()) << i;
    EXPECT_TRUE(k["ssMatch"].get<bool>()) << i;
    EXPECT_TRUE(k["rejectMatch"].get<bool>()) << i;
    auto ct = unhex(k["nodeCt"].get<std::string>());
    // Must stop the test on a mismatch: the copy below writes into a fixed array of this size.
    ASSERT_EQ(ct.size(), 1088u);
    crypto::mlkem768::Ciphertext c{};
    std::copy(ct.begin(), ct.end(), c.begin());
    EXPECT_EQ(hex(crypto::mlkem768::decaps_internal(kem_keys[static_cast<std::size_t>(i)].dk, c)),
              k["nodeSs"].get<std::string>())
        << i;

    const auto& d = out["dsa"][static_cast<std::size_t>(i)];
    EXPECT_TRUE(d["pkMatch"].get<bool>()) << i;
    EXPECT_TRUE(d["verified"].get<bool>()) << i;
    EXPECT_FALSE(d["tamperedVerified"].get<bool>()) << i;
    EXPECT_TRUE(d["sigMatch"].get<bool>()) << i;
    auto node_seed = unhex(d["nodeSeed"].get<std::string>());
    auto node_pk = unhex(d["nodePk"].get<std::string>());
    auto node_msg = unhex(d["nodeMsg"].get<std::string>());
    auto node_sig = unhex(d["nodeSig"].get<std::string>());
    std::array<std::uint8_t, 32> s{};
    std::copy(node_seed.begin(), node_seed.end(), s.begin());
    EXPECT_EQ(hex(crypto::mldsa65::keygen_internal(s).pk), hex(node_pk)) << i;
    EXPECT_EQ(crypto::mldsa65::verify(node_pk, node_msg, node_sig), crypto::mldsa65::Verdict::Valid) << i;
    // The same signature has just verified, so this one flipped bit is the sole cause of the
    // rejection.
    node_sig[100] ^= 1;
    EXPECT_NE(crypto::mldsa65::verify(node_pk, node_msg, node_sig), crypto::mldsa65::Verdict::Valid) << i;
  }
}
