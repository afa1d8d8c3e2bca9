// ML-KEM-768 and ML-DSA-65 timings (median microseconds per operation), and
// the same operations by npm's @noble/post-quantum under Node in the same
// run, with the ratio between the two. Prints one "name value unit" line
// per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/crypto/mldsa.h"
#include "core/crypto/mlkem.h"
#include "core/crypto/random.h"

namespace crypto = kelv::core::crypto;

namespace {

template <class F>
double median_us(F&& f, int n) {
  std::vector<double> t;
  t.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto s = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

volatile std::uint8_t g_sink;

}  // namespace

int main() {
  constexpr int kN = 200;
  auto kseed = crypto::random_array<64>();
  std::span<const std::uint8_t, 32> d(kseed.data(), 32), z(kseed.data() + 32, 32);
  auto kp = crypto::mlkem768::keygen_internal(d, z);
  auto m = crypto::random_array<32>();
  auto enc = crypto::mlkem768::encaps_internal(kp.ek, m);
  auto dseed = crypto::random_array<32>();
  auto dk = crypto::mldsa65::keygen_internal(dseed);
  // Signing time depends on the number of rejected attempts, which depends
  // on the message: cycle through several so the median is typical.
  std::vector<std::vector<std::uint8_t>> msgs(16, std::vector<std::uint8_t>(64));
  for (auto& mm : msgs) crypto::fill_random(mm);
  const auto& msg = msgs[0];
  auto sig = crypto::mldsa65::sign_deterministic(dk.sk, msg);
  std::size_t next = 0;

  std::vector<std::pair<std::string, double>> ours = {
      {"mlkem768_keygen", median_us([&] { g_sink = crypto::mlkem768::keygen_internal(d, z).ek[0]; }, kN)},
      {"mlkem768_encaps", median_us([&] { g_sink = crypto::mlkem768::encaps_internal(kp.ek, m).ct[0]; }, kN)},
      {"mlkem768_decaps", median_us([&] { g_sink = crypto::mlkem768::decaps_internal(kp.dk, enc.ct)[0]; }, kN)},
      {"mldsa65_keygen", median_us([&] { g_sink = crypto::mldsa65::keygen_internal(dseed).pk[0]; }, kN)},
      {"mldsa65_sign",
       median_us([&] { g_sink = crypto::mldsa65::sign_deterministic(dk.sk, msgs[next++ % msgs.size()])[0]; }, kN)},
      {"mldsa65_verify",
       median_us([&] { g_sink = static_cast<std::uint8_t>(crypto::mldsa65::verify(dk.pk, msg, sig)); }, kN)},
  };
  for (const auto& [name, v] : ours) std::printf("%s %.1f us\n", name.c_str(), v);

  // The same operations by the independent implementation, when installed.
  std::filesystem::path noble = KELV_NOBLE_DIR;
  if (!std::filesystem::exists(noble / "node_modules/@noble/post-quantum")) {
    std::fprintf(stderr, "@noble/post-quantum not installed (scripts/install-deps): no comparison\n");
    return 0;
  }
  std::string cmd = "node '" + (noble / "crosscheck.mjs").string() + "' bench 50";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
  if (pclose(p) != 0) {
    std::fprintf(stderr, "node bench failed\n");
    return 1;
  }
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) return 1;
  for (const auto& [name, v] : ours) {
    if (!j.contains(name)) continue;
    double theirs = j[name].get<double>();
    std::printf("noble_%s %.1f us\n", name.c_str(), theirs);
    std::printf("speedup_%s %.1f x\n", name.c_str(), theirs / v);
  }
  return 0;
}
