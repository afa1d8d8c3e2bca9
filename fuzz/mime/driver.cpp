// A small mutation driver for LLVMFuzzerTestOneInput entry points, for
// toolchains without libFuzzer: it feeds every seed file, then random
// mutations of them (bit flips, byte changes, cuts, duplications, splices of
// the entry's tokens, fuzz_tokens()). Usage: fuzz_x [--runs=N] [--seed=S] seed-dir-or-files...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/mutation_driver.h"

namespace {

// Seeds are loaded whole into memory, run unchanged, and then serve as the stock for the mutated
// runs: each round copies one seed, applies one to eight edits and passes the result to the linked
// entry point. The seeds themselves are never altered, and splices take their bytes from them
// rather than from earlier mutants.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void run(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

}  // namespace

int main(int argc, char** argv) {
  long runs = 10000;
  unsigned long seed = 1;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--runs=", 0) == 0) {
      // Text after the equals sign that is not a number reads as 0, which leaves only the
      // unchanged seeds to run.
      runs = std::atol(a.c_str() + 7);
    } else if (a.rfind("--seed=", 0) == 0) {
      seed = std::strtoul(a.c_str() + 7, nullptr, 10);
    } else if (std::filesystem::is_directory(a)) {
      // Only files with exactly the extension .eml are picked up here, and subdirectories are not
      // entered; a file named on the command line is taken whatever its extension.
      for (const auto& e : std::filesystem::directory_iterator(a))
        if (e.is_regular_file() && e.path().extension() == ".eml") corpus.push_back(read_all(e.path()));
    } else {
      corpus.push_back(read_all(a));
    }
  }
  if (corpus.empty()) corpus.push_back("Subject: x\r\n\r\nbody\r\n");
  for (const auto& c : corpus) run(c);
  // The list must not be empty, as its size is the divisor when a token is picked.
  const auto& tokens = fuzz_tokens();
  std::mt19937_64 rng(seed);
  for (long r = 0; r < runs; ++r) {
    std::string s = corpus[rng() % corpus.size()];
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 6) {
        case 0:
          if (!s.empty() && pos < s.size()) s[pos] = static_cast<char>(s[pos] ^ (1 << (rng() % 8)));
          break;
        case 1:
          if (pos < s.size()) s[pos] = static_cast<char>(rng());
          break;
        case 2:
          // The length is cut to what is left: at position 10 of 12 bytes, a drawn 40 erases 2.
          s.erase(pos, rng() % 64);
          break;
        case 3:
          s.insert(pos, std::string(tokens[rng() % tokens.size()]));
          break;
        case 4: {
          std::size_t len = rng() % 256;
          if (pos < s.size()) s.insert(pos, s.substr(pos, len));
          break;
        }
        case 5: {
          const auto& other = corpus[rng() % corpus.size()];
          std::size_t from = other.empty() ? 0 : rng() % other.size();
          s.insert(pos, other.substr(from, rng() % 512));
          break;
        }
      }
    }
    run(s);
  }
  std::printf("fuzz_mime: %ld runs over %zu seeds\n", runs, corpus.size());
  return 0;
}
