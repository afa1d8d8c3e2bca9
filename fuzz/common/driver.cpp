// A small mutation driver for libFuzzer-style entry points (g++ 12 builds no
// libFuzzer). It feeds every seed file of a folder, then seeds mutated by a
// fixed pseudo-random sequence, so a failing run repeats exactly. Besides
// bit flips, byte changes, cuts, duplications and splices, it inserts the
// tokens of the folder's "dictionary" file (one a line, \xNN, \n, \r, \t and
// \\ escapes), which steer the mutations towards each reader's syntax.
// Crashes are caught by the sanitizers; at the end the peak memory is
// checked against a limit.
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string> read_dictionary(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::string t;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\\' || i + 1 >= line.size()) {
        t += line[i];
        continue;
      }
      char e = line[++i];
      if (e == 'n') t += '\n';
      else if (e == 'r') t += '\r';
      else if (e == 't') t += '\t';
      else if (e == 'x' && i + 2 < line.size() && hex(line[i + 1]) >= 0 && hex(line[i + 2]) >= 0) {
        t += static_cast<char>(hex(line[i + 1]) * 16 + hex(line[i + 2]));
        i += 2;
      } else {
        t += e;
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::string mutate(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens, std::mt19937_64& rng) {
  std::string s = seeds[rng() % seeds.size()];
  int rounds = 1 + static_cast<int>(rng() % 6);
  for (int r = 0; r < rounds; ++r) {
    std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!s.empty()) s[pos % s.size()] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // a random byte
        s.insert(s.begin() + static_cast<long>(pos), static_cast<char>(rng() % 256));
        break;
      case 2:  // delete a run
        if (!s.empty()) s.erase(pos % s.size(), 1 + rng() % 16);
        break;
      case 3: {  // duplicate a run
        if (s.empty()) break;
        std::size_t a = rng() % s.size(), n = 1 + rng() % 64;
        s.insert(pos, s.substr(a, n));
        break;
      }
      case 4:  // a token of the reader's syntax
        if (!tokens.empty()) s.insert(pos, tokens[rng() % tokens.size()]);
        break;
      case 5: {  // splice another seed
        const std::string& o = seeds[rng() % seeds.size()];
        if (!o.empty()) s = s.substr(0, pos) + o.substr(rng() % o.size());
        break;
      }
      case 6:  // change a digit (sizes, counts, code points)
        for (std::size_t i = pos; i < s.size(); ++i)
          if (s[i] >= '0' && s[i] <= '9') {
            s[i] = static_cast<char>('0' + rng() % 10);
            break;
          }
        break;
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
  std::vector<std::string> seeds, tokens;
  for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
    if (!e.is_regular_file()) continue;
    auto name = e.path().filename().string();
    if (name == "README.md") continue;
    if (name == "dictionary") tokens = read_dictionary(e.path());
    else seeds.push_back(read_all(e.path()));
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
    std::string in = mutate(seeds, tokens, rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  long peak_mb = ru.ru_maxrss / 1024;
  std::printf("%llu inputs over %zu seeds, peak memory %ld MB\n", iterations, seeds.size(), peak_mb);
  if (peak_mb > max_peak_mb) {
    std::fprintf(stderr, "peak memory %ld MB above the %ld MB limit\n", peak_mb, max_peak_mb);
    return 1;
  }
  return 0;
}
