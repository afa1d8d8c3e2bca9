// Read speed of a 10 MB settings-sync page, and Python's json.loads on the
// same bytes for comparison. Prints "name value unit" lines.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "base/text/base64.h"
#include "core/records/sync.h"

using namespace kelv::core::records;
using kelv::base::text::base64url_encode;

namespace {

// Generates one large sync page and times four jobs on it: reading it into typed records, reading
// it into a generic tree, writing the records back, and Python's json.loads. All work from the
// same JSON text, so the speeds compare directly. Each speed is the page's size divided by the
// best time, and the C++ loops leave out their first run as a warm-up.
std::string make_page(std::size_t target) {
  // The fixed seed gives the same page on every run. Adding or removing a draw changes all the
  // values after it.
  std::mt19937_64 rng(42);
  sync::SyncPage page;
  page.version = 1'700'000'000'000;
  page.more = true;
  const char* collections[] = {"prefs", "signatures", "accounts", "examples", "senders"};
  std::size_t size = 0;
  for (std::int64_t k = 0; size < target; ++k) {
    // The sealed part is 200 to 1,999 bytes long, so item sizes vary.
    std::vector<std::uint8_t> nonce(12), sealed(200 + rng() % 1800);
    for (auto& b : nonce) b = static_cast<std::uint8_t>(rng());
    for (auto& b : sealed) b = static_cast<std::uint8_t>(rng());
    sync::SyncItemOut item;
    item.collection = collections[k % 5];
    item.itemId = fmt::format("{}-{:016x}", item.collection, rng());
    item.version = page.version + k;
    item.ciphertext = "v1.key-2024." + base64url_encode(nonce) + "." + base64url_encode(sealed);
    item.deleted = k % 17 == 0;
    // Only an estimate, the ciphertext plus a flat 120 per item; the true size is measured on the
    // finished text.
    size += item.ciphertext->size() + 120;
    page.items.push_back(std::move(item));
  }
  return write_json(page);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main() {
  const std::string page = make_page(10 * 1024 * 1024);
  const double mb = static_cast<double>(page.size()) / (1024.0 * 1024.0);

  // Warm-up, then the best of several runs.
  double best = 1e9;
  std::size_t items = 0;
  for (int run = 0; run < 8; ++run) {
    const auto t = std::chrono::steady_clock::now();
    auto r = read_json<sync::SyncPage>(page);
    // Taken while r is still alive, so freeing the records is not part of the time.
    const double s = seconds_since(t);
    if (!r) {
      std::fprintf(stderr, "read failed: %s\n", r.error().text().c_str());
      return 1;
    }
    items = r->items.size();
    if (run > 0 && s < best) best = s;
  }
  std::printf("sync_page_size %.2f MB\n", mb);
  std::printf("sync_page_items %zu items\n", items);
  // For example, 10 MB read in 0.02 s at best gives 500 MB/s.
  std::printf("sync_page_read %.1f MB/s\n", mb / best);

  double best_tree = 1e9;
  for (int run = 0; run < 4; ++run) {
    const auto t = std::chrono::steady_clock::now();
    auto r = read_json<Json>(page);
    const double s = seconds_since(t);
    if (r && run > 0 && s < best_tree) best_tree = s;
  }
  std::printf("sync_page_read_tree %.1f MB/s\n", mb / best_tree);

  auto parsed = read_json<sync::SyncPage>(page);
  double best_write = 1e9;
  for (int run = 0; run < 4; ++run) {
    const auto t = std::chrono::steady_clock::now();
    const auto text = write_json(*parsed);
    const double s = seconds_since(t);
    if (run > 0 && s < best_write) best_write = s;
    // Writing back must give as many bytes as the page it was read from; otherwise the run ends
    // with 1 before Python is tried.
    if (text.size() != page.size()) return 1;
  }
  std::printf("sync_page_write %.1f MB/s\n", mb / best_write);

  // Python's json.loads on the same bytes.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("bench_records_{}", ::getpid());
  std::filesystem::create_directories(dir);
  {
    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before Python opens it.
    std::ofstream(dir / "page.json", std::ios::binary) << page;
    std::ofstream(dir / "loads.py") << "import json, sys, time\n"
                                       "data = open(sys.argv[1], 'rb').read()\n"
                                       "best = 1e9\n"
                                       "for _ in range(5):\n"
                                       "    t = time.perf_counter(); json.loads(data); best = min(best, time.perf_counter() - t)\n"
                                       "print(len(data) / (1024 * 1024) / best)\n";
  }
  const auto cmd = fmt::format("python3 '{}' '{}' > '{}' 2>/dev/null", (dir / "loads.py").string(),
                               (dir / "page.json").string(), (dir / "out.txt").string());
  // If Python is absent or its script fails, the line is still printed, with 0 as its value.
  if (std::system(cmd.c_str()) == 0) {
    double py = 0;
    std::ifstream(dir / "out.txt") >> py;
    std::printf("python_json_loads_sync_page %.1f MB/s\n", py);
  } else {
    std::printf("python_json_loads_sync_page 0 MB/s\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
