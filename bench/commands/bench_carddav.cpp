// Synchronising a 10,000-card address book from a local Radicale (goal:
// at most 5 s for the whole synchronisation: REPORT, multistatus and vCard
// reading, and the contacts update), with the download and reading alone
// beside it. Radicale's own item cache is warmed before the clock starts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/carddav/discovery.h"
#include "core/carddav/sources.h"
#include "core/keyring/keyring.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"
#include "support/bench_print.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

using namespace kelv::core;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes its own copy, so the caller's order is kept. The list must not be empty. For three runs it
// returns v[1]; for an even count it would return the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  constexpr int kCards = 10000;
  constexpr int kRuns = 3;
  kelv::test::TempDir dir;
  kelv::test::ScriptPeer radicale({"/usr/bin/python3", KELV_RADICALE_PEER, (dir / "radicale").string(), "ann", "pw",
                                   "big=" + std::to_string(kCards) + ":Big"});
  if (radicale.port() == 0) {
    std::fprintf(stderr, "radicale did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(radicale.port()) + "/";
  // Set before the first secret_set, so that the test password stays in memory and does not reach
  // the user's keyring.
  keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
  auto db = storage::db_open(dir / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
  if (!db) {
    std::fprintf(stderr, "%s\n", db.error().text().c_str());
    return 1;
  }
  carddav::Source source;
  source.id = "0123456789ab";
  source.url = base;
  source.username = "ann";
  // The path has to match what the peer was started with: the user "ann" and the book "big".
  source.books = {base + "ann/big/"};
  // The password is stored under an entry derived from the source's id. If that fails, the source
  // is not saved either.
  if (!keyring::secret_set(carddav::source_password_entry(source.id), "pw") ||
      !carddav::save_carddav_sources(**db, {source})) {
    std::fprintf(stderr, "could not store the source\n");
    return 1;
  }

  std::vector<double> fetch_runs, sync_runs;
  // The client is new in each run, but db and source carry over, so the second and third
  // synchronisations meet the cards stored by the first.
  for (int run = 0; run < kRuns; ++run) {
    auto client = carddav::carddav_client_new("ann", "pw");
    const auto t0 = Clock::now();
    auto cards = kelv::shim::block_on([&client, &source]() {
      return carddav::download_address_book(*client, source.books.front());
    });
    fetch_runs.push_back(seconds(Clock::now() - t0));
    // Checks block_on, then the download, then the number of cards, since a short book would give
    // a flattering time.
    if (!cards || !*cards || (*cards)->size() != kCards) {
      std::fprintf(stderr, "download failed\n");
      return 1;
    }
    const auto t1 = Clock::now();
    // The source is captured by reference because the checks below read lastError and lastCount
    // from this same object after the call.
    auto synced = kelv::shim::block_on([db = *db, &source]() { return carddav::sync_carddav_source(db, source); });
    sync_runs.push_back(seconds(Clock::now() - t1));
    if (!synced || source.lastError || source.lastCount != static_cast<std::uint64_t>(kCards)) {
      std::fprintf(stderr, "sync failed: %s\n", source.lastError.value_or("?").c_str());
      return 1;
    }
  }
  kelv::bench::print("carddav_download_read_10000_cards", median(fetch_runs), "s");
  kelv::bench::print("carddav_sync_10000_cards", median(sync_runs), "s");
  return 0;
}
