// A small mutation driver for libFuzzer-style entry points (g++ 12 builds no
// libFuzzer). It reads a seed folder and runs the entry on seeds mutated by a
// fixed pseudo-random sequence, so a failing run repeats exactly. Each entry
// file names the tokens that break its reader (fuzz_tokens()). Crashes are
// caught by the sanitizers; at the end the peak memory is checked against a
// limit.
//
//   fuzz_<entry> SEED_DIR ITERATIONS [RNG_SEED] [MAX_PEAK_MB]
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/mutation_driver.h"

namespace {

using Input = std::string;
constexpr std::size_t kMaxInput = 256 * 1024;

Input mutate(const std::vector<Input>& seeds, std::mt19937_64& rng) {
  Input s = seeds[rng() % seeds.size()];
  int rounds = 1 + static_cast<int>(rng() % 6);
  for (int r = 0; r < rounds; ++r) {
    std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!s.empty()) s[pos % s.size()] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // random byte
        s.insert(s.begin() + static_cast<long>(pos), static_cast<char>(rng() % 256));
        break;
      case 2: {  // delete a run
        if (s.empty()) break;
        std::size_t n = 1 + rng() % 16;
        s.erase(pos % s.size(), n);
        break;
      }
      case 3: {  // duplicate a run
        if (s.empty()) break;
        std::size_t a = rng() % s.size(), n = 1 + rng() % 64;
        s.insert(pos, s.substr(a, n));
        break;
      }
      case 4:  // an interesting token
        s.insert(pos, std::string(fuzz_tokens()[rng() % fuzz_tokens().size()]));
        break;
      case 5: {  // splice another seed
        const Input& o = seeds[rng() % seeds.size()];
        if (o.empty()) break;
        std::size_t a = rng() % o.size();
        s = s.substr(0, pos) + o.substr(a);
        break;
      }
      case 6: {  // change a digit run (sizes, numbers)
        for (std::size_t i = pos; i < s.size(); ++i)
          if (s[i] >= '0' && s[i] <= '9') {
            s[i] = static_cast<char>('0' + rng() % 10);
            break;
          }
        break;
      }
    }
    if (s.size() > kMaxInput) s.resize(kMaxInput);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SEED_DIR ITERATIONS [RNG_SEED] [MAX_PEAK_MB]\n", argv[0]);
    return 2;
  }
  std::vector<Input> seeds;
  for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
    if (!e.is_regular_file() || e.path().filename() == "README.md") continue;
    std::ifstream in(e.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds in %s\n", argv[1]);
    return 2;
  }
  const unsigned long long iterations = std::strtoull(argv[2], nullptr, 10);
  std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
  const long max_peak_mb = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 200;
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  for (unsigned long long i = 0; i < iterations; ++i) {
    Input in = mutate(seeds, rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  long peak_mb = ru.ru_maxrss / 1024;
  std::printf("%llu inputs, peak memory %ld MB\n", iterations, peak_mb);
  if (peak_mb > max_peak_mb) {
    std::fprintf(stderr, "peak memory %ld MB above the %ld MB limit\n", peak_mb, max_peak_mb);
    return 1;
  }
  return 0;
}
