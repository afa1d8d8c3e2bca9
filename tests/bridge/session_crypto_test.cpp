// The web session's handshake and frames: tables of the host's own checks,
// and a browser written apart (Node's X25519, HKDF and AES-GCM with npm's
// ML-KEM-768) that must reach the same keys, code and fingerprint.
#include "bridge/session_crypto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/crypto/classic.h"
#include "core/crypto/mlkem.h"
#include "core/crypto/random.h"
#include "support/temp_dir.h"

namespace kelv::bridge {
namespace {

namespace kem = core::crypto::mlkem768;
using Bytes = std::vector<std::uint8_t>;

// Writes two lower-case digits a byte, high half first, so 0x1f becomes "1f"; the browser script
// gets the reply and the frame as arguments in this form.
std::string hex(std::span<const std::uint8_t> b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Reads two digits at a time. The bound i + 1 < size leaves out a last character without a
// partner, such as the newline that ends a program's output, so "0a1" gives the one byte 0x0a. A
// pair that does not start like a number makes std::stoi throw.
Bytes unhex(std::string_view h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// A hello as a browser makes it: an X25519 public key and an ML-KEM key.
Bytes make_hello() {
  auto seed = core::crypto::random_array<64>();
  auto kp = kem::keygen_internal(std::span<const std::uint8_t, 32>(seed.data(), 32),
                                 std::span<const std::uint8_t, 32>(seed.data() + 32, 32));
  auto x = core::crypto::random_array<32>();
  auto pub = core::crypto::x25519_public(x);
  // The X25519 key fills bytes 0 to 31 and the ML-KEM key starts at byte 32; the checks below edit
  // bytes by these offsets. Both private halves are dropped on return, so this hello can test the
  // host's side but cannot finish a session.
  Bytes hello(pub.begin(), pub.end());
  hello.insert(hello.end(), kp.ek.begin(), kp.ek.end());
  return hello;
}

// popen and system both go through a shell; the quotes keep a path with spaces as one argument.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(BridgeHandshake, HelloChecksAndDeterminism) {
  const Bytes hello = make_hello();
  // One byte too few and one too many are both refused, so the length must match exactly.
  EXPECT_EQ(bridge_handshake(Bytes(hello.begin(), hello.end() - 1)).error(), "message d'appairage invalide");
  Bytes longer = hello;
  longer.push_back(0);
  EXPECT_EQ(bridge_handshake(longer).error(), "message d'appairage invalide");
  Bytes bad = hello;
  // ML-KEM packs its coefficients in 12 bits, low bits first: byte 32 holds the low eight of the
  // first and the low half of byte 33 the top four. 3329 is the modulus, so this is the smallest
  // value out of range (3328 would pass). The upper half of byte 33 belongs to the second
  // coefficient and is kept.
  bad[32] = 0x01;                                         // first coefficient: 0x?01
  bad[33] = static_cast<std::uint8_t>((bad[33] & 0xf0) | 0x0d);  // ... = 0xd01 = 3329
  EXPECT_EQ(bridge_handshake(bad).error(), "clé ML-KEM invalide");
  // A browser key of small order (here zero) would leave the shared secret
  // to the ML-KEM half alone.
  Bytes small_order = hello;
  std::fill(small_order.begin(), small_order.begin() + 32, std::uint8_t{0});
  EXPECT_EQ(bridge_handshake(small_order).error(), "message d'appairage invalide");

  // With the host's secret and m fixed, nothing random is left, so two runs over one hello must
  // agree in reply, code and both keys.
  const auto secret = core::crypto::random_array<32>();
  const auto m = core::crypto::random_array<32>();
  auto a = bridge_handshake_with(hello, secret, m);
  auto b = bridge_handshake_with(hello, secret, m);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->reply, b->reply);
  EXPECT_EQ(a->verification_code, b->verification_code);
  EXPECT_EQ(a->web_to_host, b->web_to_host);
  EXPECT_EQ(a->host_to_web, b->host_to_web);
  EXPECT_NE(a->web_to_host, a->host_to_web);
  // Three characters, a space at index 3, then three more.
  ASSERT_EQ(a->verification_code.size(), 7u);
  EXPECT_EQ(a->verification_code[3], ' ');
  Bytes changed = hello;
  // One bit of the X25519 part: the hello still passes every check, but both keys must come out
  // different.
  changed[5] ^= 1;
  auto c = bridge_handshake_with(changed, secret, m);
  ASSERT_TRUE(c);
  EXPECT_NE(c->web_to_host, a->web_to_host);
  EXPECT_NE(c->host_to_web, a->host_to_web);

  const std::string fp = bridge_hello_fingerprint(hello);
  // 22 characters without "+", "/" or "=" are what 16 bytes take in unpadded base64url: 128 bits
  // at six a character, rounded up.
  EXPECT_EQ(fp.size(), 22u);
  EXPECT_EQ(fp.find_first_of("+/="), std::string::npos);
  EXPECT_NE(bridge_hello_fingerprint(changed), fp);
}

// Two ends of one direction: the same key and tag, both starting at number 0, so receive opens
// what send seals. The key is declared first because the other two are initialised from it. Each
// test gets a new fixture and so fresh counters.
struct Frames : ::testing::Test {
  Key32 key = core::crypto::random_array<32>();
  BridgeCipherState send{key, kHostToWebTag};
  BridgeCipherState receive{key, kHostToWebTag};
};

TEST_F(Frames, EveryRejectionHasItsText) {
  const auto f0 = seal_bridge_message(send, {{"id", 1}});
  const auto f1 = seal_bridge_message(send, {{"id", 2}});
  struct Case {
    std::string what;
    Bytes frame;
    std::string error;
  };
  // The smallest frame is 25 bytes, a 9-byte header and a 16-byte GCM tag. This one is a byte
  // short but filled with the right type, 0x10, so only its length can be the cause.
  Bytes short_frame(24, 0x10);
  Bytes other_type = f0;
  other_type[0] = 0x11;
  Bytes flipped = f0;
  // Byte 12 lies behind the header, in the sealed part, so type and number still pass and
  // decryption has to notice the change.
  flipped[12] ^= 0x01;
  Bytes renumbered = f1;
  // Bytes 1 to 8 hold the number, highest byte first, so byte 8 turns 1 into 0. That gets the
  // frame past the order check, and only the authentication stops it.
  renumbered[8] = 0;  // says 0 but was sealed as 1
  // Same key and number 0, but another tag. The tag is the first byte of the nonce, so the frame
  // fails to decrypt.
  BridgeCipherState other_direction{key, kWebToHostTag};
  const auto wrong_dir = seal_bridge_message(other_direction, {{"id", 1}});
  const Case cases[] = {
      {"24 bytes", short_frame, "trame inattendue"},
      {"type 0x11", other_type, "trame inattendue"},
      {"ahead", f1, "trame manquante ou rejouée"},
      {"bit flipped", flipped, "trame altérée"},
      {"counter edited", renumbered, "trame altérée"},
      {"other direction", wrong_dir, "trame altérée"},
  };
  // All the cases share one receiver. A refused frame must not use up a number, or a single bad
  // frame would make the genuine f0 below arrive out of order.
  for (const auto& c : cases) {
    auto r = open_bridge_message(receive, c.frame);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(receive.next_number, 0u) << c.what;
  }
  EXPECT_EQ(open_bridge_message(receive, f0).value(), (nlohmann::json{{"id", 1}}));
  EXPECT_EQ(open_bridge_message(receive, f0).error(), "trame manquante ou rejouée");
  EXPECT_EQ(open_bridge_message(receive, f1).value(), (nlohmann::json{{"id", 2}}));

  // An empty plaintext decrypts, is no JSON, and still uses up its number.
  BridgeCipherState empty_send{key, kHostToWebTag};
  BridgeCipherState empty_receive{key, kHostToWebTag};
  // Built by hand, as the sealing function takes a JSON message: type 0x10 and number 0 in eight
  // bytes, which also go in as associated data. The nonce is the direction tag followed by eleven
  // zero bytes.
  std::uint8_t header[9] = {0x10, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<std::uint8_t, 12> nonce{kHostToWebTag};
  auto sealed = core::crypto::aes256gcm_seal(key, nonce, {}, header);
  Bytes frame(9 + sealed->size());
  std::copy_n(header, 9, frame.begin());
  std::copy(sealed->begin(), sealed->end(), frame.begin() + 9);
  ASSERT_EQ(frame.size(), 25u);
  EXPECT_EQ(open_bridge_message(empty_receive, frame).error(), "message illisible");
  EXPECT_EQ(empty_receive.next_number, 1u);
}

TEST_F(Frames, KeysMoveForwardEveryTenThousandMessages) {
  std::vector<Bytes> frames;
  // Numbers 0 to 20000 are 20001 messages; the last one is the first of epoch 2, so both key
  // changes are crossed.
  for (int i = 0; i <= 20000; ++i) frames.push_back(seal_bridge_message(send, {{"n", i}}));
  EXPECT_EQ(send.epoch, 2u);
  for (int i = 0; i <= 20000; ++i) ASSERT_TRUE(open_bridge_message(receive, frames[static_cast<std::size_t>(i)])) << i;
  EXPECT_EQ(receive.epoch, 2u);
  // Frame 9,999 under the handshake key, 10,000 under the key after one step.
  auto at = [&](std::uint64_t n, std::uint64_t epoch) {
    // A receiver placed at number n that still holds the handshake key. epoch says how many steps
    // that key is taken to have made: with 0 at number 10000 the step is made on opening, with 1
    // it is not, and the old key fails.
    BridgeCipherState s{key, kHostToWebTag};
    s.next_number = n;
    s.epoch = epoch;
    return open_bridge_message(s, frames[n]);
  };
  EXPECT_TRUE(at(9999, 0));
  EXPECT_TRUE(at(10000, 0));
  EXPECT_EQ(at(10000, 1).error(), "trame altérée");  // the first key, not moved forward
}

TEST(BridgeHandshake, AnIndependentBrowserAgrees) {
  const std::filesystem::path noble = KELV_NOBLE_DIR;
  ASSERT_TRUE(std::filesystem::exists(noble / "node_modules/@noble/post-quantum/package.json"))
      << "run scripts/install-deps to install the test's npm packages";
  test::TempDir dir;
  const std::string node = "node " + quoted(KELV_BROWSER_SCRIPT) + " " + quoted(noble) + " ";
  // hello and finish are separate runs of the script, and both are given the same state.json,
  // which links them.
  FILE* p = ::popen((node + "hello " + quoted(dir / "state.json")).c_str(), "r");
  ASSERT_TRUE(p);
  std::string hello_hex;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) hello_hex.append(buf, n);
  // pclose gives the script's exit status, so a failed run stops the test here and not later on a
  // cut-off hello.
  ASSERT_EQ(::pclose(p), 0);
  const Bytes hello = unhex(hello_hex);
  ASSERT_EQ(hello.size(), kHelloSize);

  auto h = bridge_handshake(hello);
  ASSERT_TRUE(h) << h.error();
  // Code, check code and reply are copied before the session is made from *h, so the comparisons
  // below do not depend on what that leaves in h.
  const std::string code = h->verification_code;
  const std::string check = h->check_code;
  const std::array<std::uint8_t, kReplySize> reply = h->reply;
  BridgeSession session = BridgeSession::from(*h);
  const auto frame = seal_bridge_message(session.send, {{"id", 7}, {"method", "ping"}});
  ASSERT_EQ(std::system((node + "finish " + quoted(dir / "state.json") + " " + hex(reply) + " " + hex(frame) + " " +
                         quoted(dir / "out.json"))
                            .c_str()),
            0);
  std::ifstream in(dir / "out.json");
  const auto out = nlohmann::json::parse(in);
  EXPECT_EQ(out["code"], code);
  EXPECT_EQ(out["check"], check);
  // 25 digits in five groups of five, with four spaces between them.
  EXPECT_EQ(check.size(), 29u);
  EXPECT_EQ(out["fingerprint"], bridge_hello_fingerprint(hello));
  EXPECT_EQ(out["opened"], (nlohmann::json{{"id", 7}, {"method", "ping"}}));
  // The other direction: the browser sealed this frame, and the host opens it with its receiving
  // state.
  auto answer = open_bridge_message(session.receive, unhex(out["frame"].get<std::string>()));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (nlohmann::json{{"id", 7}, {"result", "pong"}}));
}

}  // namespace
}  // namespace kelv::bridge
