// A small mutation driver for libFuzzer-style entry points, for compilers that
// cannot build libFuzzer itself. It reads a seed folder, then runs the entry
// on seeds mutated with a fixed pseudo-random sequence, so a failing run can
// be repeated exactly. A crash is caught by the sanitizers; an input that
// takes longer than the time limit aborts the run.
//
//   fuzz_smime_<reader> SEED_DIR ITERATIONS [RNG_SEED]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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
// Weak, so an entry without an initializer still links; the address is then null, which main tests
// before calling.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

using Input = std::vector<std::uint8_t>;
// Applied to mutated inputs only; the seeds themselves run at their full length.
constexpr std::size_t kMaxInput = 64 * 1024;
constexpr unsigned kSecondsPerInput = 20;

const Input* g_current = nullptr;

// Saves the running input first, because abort ends the process and the input would be lost with
// it.
void on_alarm(int) {
  static const char msg[] = "fuzz: une entrée dépasse le délai ; entrée écrite dans fuzz-timeout.bin\n";
  if (g_current != nullptr) {
    FILE* f = std::fopen("fuzz-timeout.bin", "wb");
    if (f != nullptr) {
      std::fwrite(g_current->data(), 1, g_current->size(), f);
      std::fclose(f);
    }
  }
  (void)!write(2, msg, sizeof msg - 1);
  std::abort();
}

// Every random choice is drawn from the one generator, so the same seed, corpus and iteration
// count repeat a run. Adding, removing or reordering a draw changes all the inputs after it.
class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : rng_(seed) {}

  // Gives 0 to n - 1. For n == 0 it returns 0 without a draw, since n - 1 would wrap to the
  // largest size.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // Applies one to four changes in a row. The size is cut once at the end, so it may pass the
  // limit between rounds. The corpus must not be empty, as the splice indexes it; main exits
  // earlier if it is.
  void mutate(Input& in, const std::vector<Input>& corpus) {
    const int rounds = 1 + static_cast<int>(below(4));
    for (int r = 0; r < rounds; ++r) one(in, corpus);
    if (in.size() > kMaxInput) in.resize(kMaxInput);
  }

 private:
  void one(Input& in, const std::vector<Input>& corpus) {
    static const std::uint8_t interesting[] = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x24, 0x30, 0x31, 0x7F,
                                               0x80, 0x81, 0x82, 0x84, 0x85, 0xA0, 0xA1, 0xFF};
    switch (below(9)) {
      case 0:  // flip a bit
        if (!in.empty()) in[below(in.size())] ^= static_cast<std::uint8_t>(1u << below(8));
        break;
      case 1:  // set a byte to an interesting value (tags, length forms)
        if (!in.empty()) in[below(in.size())] = interesting[below(sizeof interesting)];
        break;
      case 2:  // random byte
        if (!in.empty()) in[below(in.size())] = static_cast<std::uint8_t>(below(256));
        break;
      // The position may equal the size, so this also appends, and it works on an empty input.
      case 3: {  // insert bytes
        const std::size_t at = below(in.size() + 1), n = 1 + below(8);
        Input bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(below(256));
        in.insert(in.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
        break;
      }
      case 4: {  // delete a range
        if (in.empty()) break;
        // The length is capped by what follows the position: with 10 bytes and at = 7, n is 1 to
        // 3, so the range ends at 10 at the latest.
        const std::size_t at = below(in.size()), n = 1 + below(std::min<std::size_t>(16, in.size() - at));
        in.erase(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 5: {  // duplicate a chunk
        if (in.empty()) break;
        const std::size_t at = below(in.size()), n = 1 + below(std::min<std::size_t>(64, in.size() - at));
        // Copied out first, because a vector must not be given a range of itself to insert.
        const Input chunk(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + n));
        const std::size_t to = below(in.size() + 1);
        in.insert(in.begin() + static_cast<std::ptrdiff_t>(to), chunk.begin(), chunk.end());
        break;
      }
      case 6: {  // splice with another seed
        const Input& other = corpus[below(corpus.size())];
        if (other.empty()) break;
        const std::size_t from = below(other.size()), n = 1 + below(other.size() - from);
        const std::size_t at = below(in.size() + 1);
        // The tail of the input is dropped and a run from the other seed takes its place, so the
        // result has at + n bytes.
        in.resize(at);
        in.insert(in.end(), other.begin() + static_cast<std::ptrdiff_t>(from),
                  other.begin() + static_cast<std::ptrdiff_t>(from + n));
        break;
      }
      case 7:  // truncate
        // The new size is below the old one, so at least one byte goes, and possibly all of them.
        if (!in.empty()) in.resize(below(in.size()));
        break;
      case 8: {  // add or subtract a small amount (lengths, counts)
        if (in.empty()) break;
        auto& b = in[below(in.size())];
        // The change is 1 to 4 either way and wraps within the byte: 0xFF plus 1 becomes 0x00,
        // 0x01 minus 4 becomes 0xFD.
        b = static_cast<std::uint8_t>(b + (below(2) == 0 ? 1 : -1) * static_cast<int>(1 + below(4)));
        break;
      }
    }
  }

  std::mt19937_64 rng_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SEED_DIR ITERATIONS [RNG_SEED]\n", argv[0]);
    return 2;
  }
  // Runs before any input does, and while argv[1] is still the seed folder an initializer may look
  // at.
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<Input> corpus;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  // Directory order is unspecified. Sorting fixes each seed's index, without which the same random
  // sequence would pick different seeds on another machine.
  std::sort(files.begin(), files.end());
  for (const auto& p : files) {
    std::ifstream f(p, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (corpus.empty()) {
    std::fprintf(stderr, "fuzz: dossier de graines vide : %s\n", argv[1]);
    return 2;
  }
  const long iterations = std::strtol(argv[2], nullptr, 10);
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20261217;
  // Installed before the first alarm, since an unhandled SIGALRM would end the process without
  // saving the input.
  signal(SIGALRM, on_alarm);
  Mutator m(seed);
  Input current;
  g_current = &current;
  for (const auto& s : corpus) {
    current = s;
    // A new alarm replaces the pending one, so each input gets the full time and not what its
    // predecessor left.
    alarm(kSecondsPerInput);
    LLVMFuzzerTestOneInput(current.data(), current.size());
  }
  for (long i = 0; i < iterations; ++i) {
    // Starts from a fresh copy, so changes do not pile up from one iteration to the next and the
    // corpus stays as read.
    current = corpus[m.below(corpus.size())];
    m.mutate(current, corpus);
    alarm(kSecondsPerInput);
    LLVMFuzzerTestOneInput(current.data(), current.size());
  }
  // Cancels the alarm left over from the last input.
  alarm(0);
  std::printf("fuzz: %ld entrées sans incident (%zu graines)\n", iterations, corpus.size());
  return 0;
}
