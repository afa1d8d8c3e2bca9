// The settings synchronisation's figures: the first push of 5,000 learned
// examples and 50 accounts to the service stand-in, a run in which nothing
// changed, and opening a key copy at the largest accepted scrypt cost.
#include "settings_sync_part.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/api/api_config.h"
#include "core/api/key_copy/key_copy.h"
#include "core/api/settings_sync/run.h"
#include "core/crypto/identity_keys.h"
#include "core/keyring/keyring.h"
#include "base/text/base64.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/identities.h"
#include "core/storage/features/model_examples.h"
#include "shim/runtime.h"
#include "support/bench_print.h"
#include "support/directory_stand_in.h"
#include "support/process_memory.h"
#include "support/sync_service_stand_in.h"
#include "support/temp_dir.h"

namespace kelv::bench {

namespace {

namespace core = kelv::core;
using Clock = std::chrono::steady_clock;

double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Adds user and system time, in milliseconds: 1 s and 250,000 µs give 1,250. All threads of the
  // process count, so the result can exceed the wall time.
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Returns false so that a caller can print and leave in one statement.
bool fail(const std::string& what) {
  std::fprintf(stderr, "bench_sync (réglages) : %s\n", what.c_str());
  return false;
}

}  // namespace

bool run_settings_sync_figures(const std::string& db_key) {
  // No session bus here: the credential store is the in-memory one.
  core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
  struct Restore {
    ~Restore() { core::keyring::set_keyring_backend(nullptr); }
  } restore;
  test::DirectoryStandIn stand_in;
  test::SyncServiceStandIn service(stand_in);
  const std::string account_id = stand_in.add_account("ana@example.org", "pw");
  test::TempDir dir;
  auto opened = core::storage::db_open(dir.path() / "kelv-mails.sqlite", db_key, {}, {});
  if (!opened) return fail("base : " + opened.error().text());
  auto db = *opened;

  core::storage::StoredIdentity key;
  key.email = "ana@example.org";
  key.created_at = "2026-01-01T00:00:00Z";
  // Constant seeds give the same identity, and so the same fingerprint, on each run.
  key.x25519_secret.fill(1);
  key.mlkem_seed.fill(2);
  key.ed25519_seed.fill(3);
  key.mldsa_seed.fill(4);
  const auto id = core::crypto::identity_from_seeds(key.email, key.created_at, key.x25519_secret, key.mlkem_seed,
                                                    key.ed25519_seed, key.mldsa_seed);
  key.fingerprint = core::crypto::identity_fingerprint(id);
  // The directory publishes the Ed25519 key derived from the same seeds as the identity saved
  // below, so the two agree.
  stand_in.set_directory_view(account_id,
                              nlohmann::json{{"key", {{"ed25519", base::text::base64_encode(id.ed25519_public)}}},
                                             {"addresses", nlohmann::json::array()}});
  // The chain stops at the first failure; the loops below test ok in their conditions, so they are
  // then skipped and one check after them reports it.
  bool ok = core::api::set_api_base_url(*db, stand_in.api_url()) &&
            core::storage::kv_setting_set(*db, "directory_base_url", stand_in.directory_url()) &&
            core::storage::kv_setting_set(*db, "directory_session_token", stand_in.open_session(account_id)) &&
            core::storage::transfer_identity_save(*db, key);
  for (int a = 0; ok && a < 50; ++a) {
    core::records::Account acc;
    acc.id = "acc-" + std::to_string(a);
    acc.email = "user" + std::to_string(a) + "@example.org";
    acc.imapHost = acc.smtpHost = "mail.example.org";
    ok = static_cast<bool>(core::storage::account_insert(*db, acc));
  }
  // The setting-up writes need not wait for the disk.
  ok = ok && db->lock()->exec("PRAGMA synchronous = OFF");
  for (int e = 0; ok && e < 5000; ++e) {
    const std::string account = "acc-" + std::to_string(e % 50);
    const std::string message = "<m" + std::to_string(e) + "@example.org>";
    ok = static_cast<bool>(core::storage::synced_example_store(
        *db, "category:" + account + ":" + message,
        nlohmann::json{{"kind", "category"}, {"account", account}, {"messageId", message}, {"category", "newsletters"}}));
  }
  if (!ok) return fail("données de départ");
  // Full disk synchronisation is back before the clock starts, so the measured runs pay for their
  // commits.
  if (!db->lock()->exec("PRAGMA synchronous = FULL")) return fail("base");

  core::api::settings_sync::SyncContext ctx;
  ctx.db = db;
  // Succeeds only if block_on yields a value, that value holds no error, and the result inside is
  // true. Only the error case prints its own text; the caller adds a line naming the step.
  auto run = [&ctx]() {
    auto r = shim::block_on([&ctx] { return core::api::settings_sync::run_settings_sync(ctx, true); });
    if (r && !*r) fail((*r).error().text());
    return r && *r && **r;
  };
  const double cpu_before = cpu_ms();
  const auto t = Clock::now();
  if (!run()) return fail("premier envoi");
  print("settings_sync_first_push_5000_examples_50_accounts_ms", ms_since(t), "ms");
  print("settings_sync_first_push_cpu_ms", cpu_ms() - cpu_before, "ms");
  // Read before the unchanged runs, so their requests cannot enter the count.
  print("settings_sync_first_push_requests", static_cast<double>(service.pushes()), "count");
  const double unchanged = median_ms(5, run);
  // A negative median stands for a failed run, not for a time.
  if (unchanged < 0) return fail("passage sans changement");
  print("settings_sync_unchanged_run_ms", unchanged, "ms");

  // The largest cost an envelope may ask for; the password does not open
  // it, so the figure is the whole derivation plus the refused tag.
  auto sealed = core::crypto::seal_key_backup({}, {reinterpret_cast<const std::uint8_t*>("pw"), 2},
                                              {reinterpret_cast<const std::uint8_t*>("acct"), 4});
  if (!sealed) return fail("copie de clé");
  // The ordered JSON type keeps the envelope's fields in their sealed order when it is dumped
  // again; the default type would sort them.
  auto env = nlohmann::ordered_json::parse(*sealed);
  // scrypt needs about 128 * N * r bytes: 128 * 2^18 * 16 is 512 MiB. With p = 4 the mixing is
  // done four times.
  env["logN"] = 18;
  env["r"] = 16;
  env["p"] = 4;
  // The peak is reset before the resting size is read, so the later high-water mark leaves out the
  // synchronisation above.
  reset_peak();
  const long idle_kb = status_kib("VmRSS:");
  const auto k = Clock::now();
  auto opened_copy = core::api::key_copy::open_key_copy(env.dump(), "pw", "acct");
  const double open_ms = ms_since(k);
  // Only a failed decryption counts. Any other error could come before the derivation and would
  // make the time meaningless, and a copy that opens is not the case being measured.
  if (opened_copy || !std::holds_alternative<core::crypto::BackupDecryptionFailed>(opened_copy.error())) {
    return fail("copie de clé au coût maximal");
  }
  print("key_copy_open_largest_cost_ms", open_ms, "ms");
  print("key_copy_open_peak_rss_above_idle_mib", static_cast<double>(status_kib("VmHWM:") - idle_kb) / 1024.0, "MiB");
  return true;
}

}  // namespace kelv::bench
