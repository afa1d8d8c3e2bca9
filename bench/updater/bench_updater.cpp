// The updater on large artefacts: verifying a 500 MB artefact beside
// `sha256sum` plus `minisign -V` on the same file, rebuilding from a delta
// on a 200 MB base beside `zstd -d --patch-from`, and the peak memory of
// downloading 500 MB from a local server. Goals: verification and delta at
// most 1.2 times the tools, the download's peak at most 128 MiB.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "shim/runtime.h"
#include "support/bench_print.h"
#include "support/process_memory.h"
#include "support/http_stand_in.h"
#include "update-client/client.h"
#include "updater/artifact.h"
#include "core/crypto/base64.h"

namespace fs = std::filesystem;
using kelv::bench::print;
using kelv::bench::status_kib;

namespace {


// Wall-clock time, not CPU time, so a child process that fn waits for is counted in full.
double seconds_of(const std::function<void()>& fn) {
  const auto t = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Blocks until the shell has ended, so a command run inside seconds_of is timed whole, with the
// start of the shell included.
bool sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Single quotes keep spaces and shell characters in the path literal; the path must hold no single
// quote of its own.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// Compressible but not trivial: words with random numbers.
void write_artefact(const fs::path& p, std::size_t size, std::uint64_t seed) {
  // The generator's sequence is fixed by the standard, so a given seed and size give the same
  // bytes on every run.
  std::mt19937_64 rng(seed);
  std::ofstream out(p, std::ios::binary);
  std::string block;
  std::size_t written = 0;
  while (written < size) {
    block.clear();
    while (block.size() < (1u << 20)) block += "segment " + std::to_string(rng() % 1000000) + " données\n";
    // A block ends up to 23 bytes past 1 MiB, so the last write is cut to land on the exact size:
    // 500 MiB takes 500 blocks, the last one shortened. The cut may fall inside a line.
    const std::size_t n = std::min(block.size(), size - written);
    out.write(block.data(), static_cast<std::streamsize>(n));
    written += n;
  }
}

// Encodes the file as it stands, comment lines of the minisign format included.
std::string base64_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  return kelv::core::crypto::base64_encode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

}  // namespace

int main() {
  const auto dir = fs::temp_directory_path() / ("kelv-bench-updater-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::size_t big = 500u << 20, base_size = 200u << 20;

  // Download first, while the process is small: its peak is what is measured.
  {
    kelv::test::HttpStandIn server;
    kelv::test::StandInReply reply;
    reply.generated_size = big;
    server.route("/artefact", reply);
    // The baseline is taken once the server and its route exist, so their memory so far is
    // subtracted. The peak mark is then reset, as VmHWM would otherwise still hold any higher
    // value from earlier. With 20480 KiB before and a peak of 61440 KiB, the figure is 40 MiB.
    const long before = status_kib("VmRSS:");
    kelv::bench::reset_peak();
    kelv::update_client::DownloadContext ctx;
    kelv::update_client::DownloadRequest req{server.url("/artefact"), big, kelv::updater::DownloadKind::Raw,
                                             std::nullopt};
    double secs = 0;
    secs = seconds_of([&] {
      auto r = kelv::shim::block_on([&]() {
        return kelv::update_client::download_update_artifact(ctx, req, dir / "download", nullptr);
      });
      // The outer result has to be tested first: the inner one, the download's own, can be read
      // only if the outer holds a value.
      if (!r || !*r) std::fprintf(stderr, "download failed\n");
    });
    const long peak = status_kib("VmHWM:");
    print("download_500mb_s", secs, "s");
    print("download_500mb_peak_above_start_mib", (peak - before) / 1024.0, "MiB");
    fs::remove(dir / "download");
  }

  // Verification against the tools on the same file.
  write_artefact(dir / "big", big, 1);
  // -W creates the key without a password, so that neither this command nor the signing stops at a
  // prompt.
  sh("minisign -G -W -p " + q(dir / "k.pub") + " -s " + q(dir / "k.sec") + " >/dev/null 2>&1");
  sh("minisign -S -s " + q(dir / "k.sec") + " -m " + q(dir / "big") + " -x " + q(dir / "big.sig") + " >/dev/null 2>&1");
  const std::string key = base64_file(dir / "k.pub"), sig = base64_file(dir / "big.sig");
  std::string digest;
  {
    // The expected digest is computed outside the timed part. This pass also reads the file once
    // before either side is timed.
    auto map = kelv::updater::MappedFile::open(dir / "big");
    digest = kelv::updater::artifact_digest(map->bytes());
  }
  const double ours = seconds_of([&] {
    // Mapping is inside the timed part, since the tools' time includes opening and reading the
    // file too.
    auto map = kelv::updater::MappedFile::open(dir / "big");
    const kelv::updater::ProgressCallback none;
    if (!kelv::updater::verify_update_artifact({none, sig, digest, key}, map->bytes())) std::fprintf(stderr, "verify failed\n");
  });
  const double tools = seconds_of([&] {
    // The two tools run one after the other, so the time is their sum, and each reads the whole
    // file.
    sh("sha256sum " + q(dir / "big") + " >/dev/null && minisign -V -q -p " + q(dir / "k.pub") + " -m " + q(dir / "big") +
       " -x " + q(dir / "big.sig"));
  });
  print("verify_500mb_s", ours, "s");
  print("verify_500mb_tools_s", tools, "s");
  print("verify_ratio_to_tools", ours / tools, "x");
  fs::remove(dir / "big");

  // A delta on a 200 MB base.
  write_artefact(dir / "base", base_size, 2);
  {
    std::ifstream in(dir / "base", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    // CHANGÉ is 7 bytes in UTF-8 and replaces 6, so every edit shifts the rest by one byte. The
    // size is read anew on each pass: after 50 edits the text reaches 50 bytes past 200 MiB, so a
    // 51st edit falls at offset 200 MiB.
    for (std::size_t i = 0; i < s.size(); i += 4u << 20) s.replace(i, 6, "CHANGÉ");
    // The temporary stream is flushed and closed at the end of this statement, before zstd reads
    // the file.
    std::ofstream(dir / "next", std::ios::binary) << s;
  }
  // A window of 2^28 bytes (256 MiB) spans the whole 200 MiB base, so matches can be found
  // anywhere in it.
  sh("zstd -q -3 --long=28 --patch-from=" + q(dir / "base") + " " + q(dir / "next") + " -o " + q(dir / "patch"));
  const double delta = seconds_of([&] {
    auto base = kelv::updater::MappedFile::open(dir / "base");
    if (!kelv::updater::apply_delta(base->bytes(), dir / "patch", dir / "rebuilt", kelv::updater::kArtifactSizeLimit)) {
      std::fprintf(stderr, "delta failed\n");
    }
  });
  const double zstd = seconds_of([&] {
    // --long=31 raises the window the decoder accepts to 2 GiB, above the one the patch was made
    // with.
    sh("zstd -q -d --long=31 --patch-from=" + q(dir / "base") + " " + q(dir / "patch") + " -o " + q(dir / "tool-out") +
       " -f");
  });
  print("delta_200mb_s", delta, "s");
  print("delta_200mb_zstd_s", zstd, "s");
  print("delta_ratio_to_zstd", delta / zstd, "x");
  fs::remove_all(dir);
  return 0;
}
