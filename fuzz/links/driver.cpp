// A small mutation driver for the links entry point (g++ 12 builds no
// libFuzzer): it feeds every seed file, then mutations of them by a fixed
// pseudo-random sequence (bit flips, byte changes, cuts, duplications and
// splices of URL, HTML and JSON tokens), so a failing run repeats exactly.
// Usage: fuzz_links [--runs=N] [--seed=S] seed-dir-or-files...
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The arguments are first gathered into an in-memory corpus, and main sends each entry unchanged
// through run to the entry point before mutation starts. Each later round copies one randomly
// picked entry, edits the copy one to eight times and runs it, so edits never build up from round
// to round. The choices all come from one generator, so adding, removing or reordering a draw
// changes the inputs that follow for the same seed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A path that cannot be opened yields an empty string, which still joins the corpus as a seed; the
// edits in main allow for empty strings.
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
    const std::string a = argv[i];
    if (a.rfind("--runs=", 0) == 0) {
      runs = std::atol(a.c_str() + 7);
    } else if (a.rfind("--seed=", 0) == 0) {
      seed = std::strtoul(a.c_str() + 7, nullptr, 10);
    } else if (std::filesystem::is_directory(a)) {
      for (const auto& e : std::filesystem::directory_iterator(a)) {
        if (e.is_regular_file()) corpus.push_back(read_all(e.path()));
      }
    } else {
      corpus.push_back(read_all(a));
    }
  }
  if (corpus.empty()) corpus.push_back("https://example.com/?utm_source=x");
  for (const auto& c : corpus) run(c);
  static const char* tokens[] = {"%", "%25", "%2F", "&amp;", "&#x", ";", "?", "#", "&", "=", "//", "\\", "[::1]",
                                 "xn--", "\xC3\xA9", "\xFF", "<a href=", "</a>", "\"", "'", "__;", "!!", "*", "**",
                                 "url=", "https://", "{\"providers\":", "[", "]", "{", "}", "null", "\\u0000"};
  std::mt19937_64 rng(seed);
  for (long r = 0; r < runs; ++r) {
    std::string s = corpus[rng() % corpus.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      // pos may equal s.size(), which lets insertions append; erase then removes nothing, and the
      // cases that read or write s[pos] check for it.
      const std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 6) {
        case 0:
          if (pos < s.size()) s[pos] = static_cast<char>(s[pos] ^ (1 << (rng() % 8)));
          break;
        case 1:
          if (pos < s.size()) s[pos] = static_cast<char>(rng());
          break;
        case 2:
          s.erase(pos, rng() % 32);
          break;
        case 3:
          s.insert(pos, tokens[rng() % (sizeof tokens / sizeof *tokens)]);
          break;
        case 4:
          // With "abcd", pos 1 and a drawn length of 2, the copy "bc" goes in before itself and
          // gives "abcbcd".
          if (pos < s.size()) s.insert(pos, s.substr(pos, rng() % 128));
          break;
        case 5: {
          const auto& other = corpus[rng() % corpus.size()];
          // An empty seed has no valid offset and would make this a modulo by zero.
          const std::size_t from = other.empty() ? 0 : rng() % other.size();
          s.insert(pos, other.substr(from, rng() % 256));
          break;
        }
      }
    }
    if (s.size() > 64 * 1024) s.resize(64 * 1024);
    run(s);
  }
  return 0;
}
