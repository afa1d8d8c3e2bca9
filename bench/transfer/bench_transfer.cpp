// Writing a 100 MiB package for 3 recipients (three files: text, random
// bytes, and a mix) and opening it again, each with its peak memory above
// the figure before it, and the zstd program at level 19 on the same
// payload in the same run. Goals: writing no slower than the zstd program at
// level 19 on the same payload (the package's compression is that level's,
// on one thread), opening at most 2 s, each peak at most 3 times the payload.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/crypto/identity_keys.h"
#include "core/crypto/random.h"
#include "core/kelvpass/reader.h"
#include "core/kelvpass/writer.h"
#include "support/bench_print.h"
#include "support/process_memory.h"

namespace kp = kelv::core::kelvpass;
namespace crypto = kelv::core::crypto;
using kelv::bench::print;
using kelv::bench::reset_peak;
using kelv::bench::status_kib;

namespace {


crypto::TransferIdentity identity(const std::string& email) {
  return crypto::identity_from_seeds(email, "2026-01-01T00:00:00+00:00", crypto::random_array<32>(),
                                     crypto::random_array<64>(), crypto::random_array<32>(),
                                     crypto::random_array<32>());
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main() {
  constexpr std::size_t kPart = (100u << 20) / 3;
  const auto dir = std::filesystem::temp_directory_path() / ("kelv-bench-transfer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937_64 rng(42);
  std::vector<std::filesystem::path> files = {dir / "text.txt", dir / "random.bin", dir / "mixed.dat"};
  {
    static const char* kWords[] = {"message ", "transfer ", "folder ", "the ", "and ", "Kelvaran ", "server ",
                                   "account ", "2026 ", "attachment\n"};
    std::string text;
    text.reserve(kPart);
    while (text.size() < kPart) text += kWords[rng() % 10];
    text.resize(kPart);
    std::ofstream(files[0], std::ios::binary) << text;
    std::string random(kPart, '\0');
    for (auto& c : random) c = static_cast<char>(rng());
    std::ofstream(files[1], std::ios::binary) << random;
    for (std::size_t k = 0; k < kPart; k += 8192)
      if ((k / 8192) % 2) std::memcpy(random.data() + k, text.data() + k, std::min<std::size_t>(8192, kPart - k));
    std::ofstream(files[2], std::ios::binary) << random;
  }
  const double payload = 3.0 * kPart;

  const auto sender = identity("sender@example.org");
  std::vector<crypto::TransferIdentity> people = {identity("a@example.org"), identity("b@example.org"),
                                                  identity("c@example.org")};
  std::vector<kelv::core::records::PublicBundle> bundles;
  for (const auto& p : people) bundles.push_back(kp::public_bundle_of(p));

  long base = status_kib("VmRSS:");
  reset_peak();
  auto t = std::chrono::steady_clock::now();
  auto sent = kp::write_package(files, bundles, sender);
  const double write_s = seconds_since(t);
  const long write_peak = status_kib("VmHWM:") - base;
  if (!sent) {
    std::fprintf(stderr, "writing failed: %s\n", sent.error().text(1).c_str());
    return 1;
  }
  print("transfer_write_100mib_3_recipients", write_s, "s");
  print("transfer_write_peak_rss", write_peak / 1024.0, "MB");
  print("transfer_write_peak_rss_ratio", write_peak * 1024.0 / payload, "x");
  print("transfer_package_size", static_cast<double>(sent->package.size()) / (1 << 20), "MiB");

  base = status_kib("VmRSS:");
  reset_peak();
  t = std::chrono::steady_clock::now();
  auto opened = kp::open_any_package(sent->package, {people[2]}, {});
  const double open_s = seconds_since(t);
  const long open_peak = status_kib("VmHWM:") - base;
  if (!opened || !opened->info.checksums_ok) {
    std::fprintf(stderr, "opening failed\n");
    return 1;
  }
  print("transfer_open_100mib", open_s, "s");
  print("transfer_open_peak_rss", open_peak / 1024.0, "MB");
  print("transfer_open_peak_rss_ratio", open_peak * 1024.0 / payload, "x");

  // The zstd program on the same payload (the tar archive the package carries).
  const auto tar = dir / "payload.tar";
  std::ofstream(tar, std::ios::binary).write(reinterpret_cast<const char*>(opened->data.data()),
                                             static_cast<std::streamsize>(opened->data.size()));
  opened->data = {};
  sent->package = {};
  const std::string cmd = "zstd -19 -q -f -o " + (dir / "payload.tar.zst").string() + " " + tar.string();
  t = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) == 0) {
    print("zstd_cli_19_same_payload", seconds_since(t), "s");
    print("zstd_cli_19_size", static_cast<double>(std::filesystem::file_size(dir / "payload.tar.zst")) / (1 << 20),
          "MiB");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
