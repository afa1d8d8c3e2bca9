// Figures of the application helpers and the collections, one "name value
// unit" line each: similar-message ranking of 50,000 candidates of 384
// components (and whether its order equals a NumPy float32 reference), and
// the orderings of 100,000 rows. Inputs are generated here, deterministically.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/helpers/orderings.h"
#include "core/collections/similar_ranking.h"
#include "support/bench_checks.h"

namespace helpers = kelv::app::helpers;
namespace collections = kelv::core::collections;
using kelv::core::storage::SimilarRow;

using kelv::bench::best_of;
using kelv::bench::ms_since;

namespace {

using Clock = std::chrono::steady_clock;

// The best time of `order` on a fresh copy of `rows`; the copy is not timed.
template <class T, class F>
double best_order_of(int runs, const std::vector<T>& rows, F order) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    // The orderings work in place, so reusing one vector would time already sorted input from the
    // second run on.
    auto copy = rows;
    const auto t0 = Clock::now();
    order(copy);
    best = std::min(best, ms_since(t0));
  }
  return best;
}

constexpr std::size_t kCandidates = 50000;
constexpr std::size_t kDim = 384;

void bench_similar() {
  // A fixed seed repeats the same input from run to run. The generator's sequence is set by the
  // C++ standard but the normal distribution's algorithm is not, so another standard library may
  // give other vectors.
  std::mt19937 rng(384);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  SimilarRow open;
  open.id = "open";
  open.account_id = "acc";
  open.from_addr = "ann@corp.example";
  std::vector<float> reference(kDim);
  for (auto& x : reference) x = normal(rng);
  std::vector<SimilarRow> candidates(kCandidates);
  for (std::size_t i = 0; i < kCandidates; ++i) {
    auto& c = candidates[i];
    c.id = "m" + std::to_string(i);
    c.account_id = "acc";
    c.from_addr = (i % 37 == 0) ? "ann@corp.example" : "someone" + std::to_string(i % 1000) + "@mail.example";
    c.embedding.resize(kDim);
    // Some candidates lean towards the reference so the top is not noise.
    const float lean = (i % 101 == 0) ? 0.8f : 0.0f;
    // A leaning row is noise plus 0.8 times the reference, which puts its cosine near 0.8 /
    // sqrt(1.64), about 0.62, while the others stay near 0. Indexes 0, 101, 202 and so on make 496
    // such rows, just under the 500 passed to rank_similar.
    for (std::size_t k = 0; k < kDim; ++k) c.embedding[k] = normal(rng) + lean * reference[k];
  }
  std::vector<collections::ScoredCandidate> ranked;
  const double ms = best_of(5, [&] { ranked = collections::rank_similar(open, reference, candidates, 500); });
  std::printf("similar_rank_50000x384 %.2f ms\n", ms);

  // The same input for the NumPy reference.
  const auto dir = std::filesystem::temp_directory_path() / ("kelv_bench_helpers_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto input = dir / "similar.bin";
  {
    // The enclosing block closes the stream, and so flushes it, before Python opens the file.
    std::ofstream f(input, std::ios::binary);
    // Layout, in native byte order: two 32-bit counts, the reference vector, then for each
    // candidate a 32-bit flag and its vector. That is 8 + 1,536 + 50,000 * 1,540 = 77,001,544
    // bytes; the reading script depends on this order.
    const std::uint32_t n = kCandidates, d = kDim;
    f.write(reinterpret_cast<const char*>(&n), 4);
    f.write(reinterpret_cast<const char*>(&d), 4);
    f.write(reinterpret_cast<const char*>(reference.data()), kDim * 4);
    for (const auto& c : candidates) {
      // Only whether the sender matches is written, so the file carries no addresses and its
      // records keep one fixed size.
      const std::uint32_t same = c.from_addr == open.from_addr ? 1 : 0;
      f.write(reinterpret_cast<const char*>(&same), 4);
      f.write(reinterpret_cast<const char*>(c.embedding.data()), kDim * 4);
    }
  }
  // The script path is a string literal joined at compile time. Python's error output is dropped,
  // so a missing NumPy shows up only as a failed or empty run.
  const std::string cmd = "/usr/bin/python3 '" KELV_SIMILAR_REFERENCE "' '" + input.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Output from a script that failed midway is discarded, so a partial list is not mistaken for
    // a different order.
    if (pclose(p) != 0) out.clear();
  }
  // Removed before the early return below, so the large file goes away on both paths.
  std::filesystem::remove_all(dir);
  if (out.empty()) {
    std::printf("similar_rank_numpy_reference unavailable -\n");
    return;
  }
  std::istringstream in(out);
  std::vector<std::size_t> expected;
  for (std::size_t i; in >> i;) expected.push_back(i);
  std::vector<std::size_t> got;
  // Each result points into candidates, so subtracting the start gives its index. This holds only
  // as long as the vector isn't resized or reallocated after ranking.
  for (const auto& s : ranked) got.push_back(static_cast<std::size_t>(s.candidate - candidates.data()));
  std::size_t same_prefix = 0;
  // Counts equal rows up to the first difference: 5, 9, 2 against 5, 9, 7 gives 2. It shows how
  // far down two differing orders still agree.
  while (same_prefix < got.size() && same_prefix < expected.size() && got[same_prefix] == expected[same_prefix]) {
    ++same_prefix;
  }
  std::printf("similar_rank_numpy_same_order %d bool\n", got == expected ? 1 : 0);
  std::printf("similar_rank_numpy_same_prefix %zu rows\n", same_prefix);
}

void bench_orderings() {
  constexpr std::size_t kRows = 100000;
  std::mt19937 rng(100000);
  std::vector<helpers::UnifiedRow> rows(kRows);
  for (auto& r : rows) {
    // About one row in twenty gets no date, so the ordering also meets rows without one.
    if (rng() % 20) r.item.receivedAt = static_cast<std::int64_t>(rng() % 100000000);
  }
  std::printf("order_unified_rows_100000 %.2f ms\n",
              best_order_of(5, rows, [](auto& v) { helpers::order_unified_rows(v); }));

  const std::vector<std::string> words{"Archives", "projets", "2024", "clients", "équipe", "Σχέδια", "a", "b"};
  std::vector<kelv::core::records::Folder> folders(kRows);
  for (auto& f : folders) {
    // Eight words, two separators, eight words and 1,000 numbers allow 128,000 names, so among
    // 100,000 rows many repeat and ties are exercised.
    f.name = words[rng() % words.size()] + (rng() % 2 ? "/" : ".") + words[rng() % words.size()] +
             std::to_string(rng() % 1000);
    f.displayName = f.name;
    f.role = static_cast<kelv::core::records::FolderRole>(rng() % 7);
  }
  std::printf("order_sidebar_folders_100000 %.2f ms\n",
              best_order_of(3, folders, [](auto& v) { helpers::order_sidebar_folders(v); }));

  std::vector<std::string> keys(kRows);
  // Keys come from 8 * 50,000 = 400,000 possible strings, so 100,000 draws contain repeats for the
  // ordering to drop.
  for (auto& k : keys) k = words[rng() % words.size()] + std::to_string(rng() % 50000);
  std::printf("order_distinct_strings_100000 %.2f ms\n",
              best_order_of(5, keys, [](auto& v) { helpers::order_distinct_strings(v); }));
}

}  // namespace

// A ranking that differs from NumPy's shows only in the printed lines; the exit status stays 0.
int main() {
  bench_similar();
  bench_orderings();
  return 0;
}
