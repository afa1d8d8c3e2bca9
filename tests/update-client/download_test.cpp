// Downloading, rebuilding and verifying an update, then the whole run:
// against a scripted server on 127.0.0.1 and artefacts signed by minisign.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "core/records/codec.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/http_stand_in.h"
#include "support/log_capture.h"
#include "update-client/client.h"
#include "update-client/run.h"
#include "updater/fixtures.h"

namespace kelv::update_client {
namespace {

namespace fs = std::filesystem;
using test::HttpStandIn;
using test::read_file;
using test::run_ok;
using test::write_file;

// The restarted program runs apart from the test; a loaded machine can take
// seconds to start it.
void wait_for_file(const fs::path& p) {
  // Polls 500 times at 20 ms, so it gives up after about 10 seconds. A file that never appears is
  // not reported here: the caller's next read or check has to fail on it.
  for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Version 0.3.3 installed (kept as the delta base), 0.3.4 offered as a
// patch, a zstd copy and the raw file. The new artefact is a shell script,
// so the run's restart can be seen.
struct Updates : ::testing::Test {
  // Members are built in this order, and the signer's folder comes from dir, so dir must stay
  // declared above signer.
  HttpStandIn server;
  test::TempDir dir;
  test::Signer signer{dir / "keys"};
  std::string v1, v2;
  // Holds default settings until SetUp replaces it; the real ones need the server's address and
  // the temporary folder.
  UpdateClient client{UpdaterDefaults{}};

  void SetUp() override {
    std::string filler;
    // These shell comment lines are the same in both versions, which therefore differ only in
    // their echo line. The shell ignores them when the script runs.
    for (int i = 0; i < 5000; ++i) filler += "# ligne " + std::to_string(i) + "\n";
    // The mark is written aside and renamed, so a test waiting for it never
    // reads the file between its creation and its line.
    const std::string mark = " > \"$KELV_RESTART_MARK.part\" && mv \"$KELV_RESTART_MARK.part\" \"$KELV_RESTART_MARK\"\n";
    // Each script writes its own version to the mark, so the mark tells which one was started.
    // Only v2 echoes its arguments, which lets a test check what the restart passed on.
    v1 = "#!/bin/sh\necho 0.3.3" + mark + filler;
    v2 = "#!/bin/sh\necho 0.3.4 \"$@\"" + mark + filler;
    write_file(dir / "v1", v1);
    write_file(dir / "v2", v2);
    // The patch is compressed against v1, so it can be decoded only by someone holding exactly
    // those bytes.
    run_ok("zstd -q --patch-from='" + (dir / "v1").string() + "' '" + (dir / "v2").string() + "' -o '" +
           (dir / "patch").string() + "'");
    run_ok("zstd -q '" + (dir / "v2").string() + "' -o '" + (dir / "v2.zst").string() + "'");
    server.route("/patch", test::reply(200, {}, read_file(dir / "patch")));
    server.route("/full.zst", test::reply(200, {}, read_file(dir / "v2.zst")));
    server.route("/raw", test::reply(200, {}, v2));

    UpdaterDefaults c;
    c.data_dir = dir / "data";
    c.base_urls = {server.url("/v1")};
    c.version = "0.3.3";
    c.public_key = signer.public_key();
    c.install_kind_override = InstallKind::appimage((dir / "Kelvaran.AppImage").string());
    client = UpdateClient(c);
    write_file(dir / "Kelvaran.AppImage", v1);
    ::chmod((dir / "Kelvaran.AppImage").c_str(), 0755);
    // This puts v1 in place as data/nolv/base/artefact-installe. Tests that must not use the patch
    // delete that file.
    ASSERT_TRUE(updater::keep_delta_base(dir / "data/nolv/base", updater::bytes_of(v1)));
  }

  // Describes the update as the server would announce it. The digest and the sizes come from v2
  // and the files on disk, not from the routes, so a test that changes a route makes the served
  // bytes disagree with what was announced.
  PendingUpdate pending(const std::string& signature) {
    core::records::NolvExtension ext;
    ext.schema = "1";
    ext.sha256 = updater::artifact_digest(updater::bytes_of(v2));
    ext.full_zst = core::records::Download{server.url("/full.zst"), fs::file_size(dir / "v2.zst")};
    // The delta names the digest of the base it applies to, here v1, next to its own size.
    ext.delta = core::records::Delta{server.url("/patch"), fs::file_size(dir / "patch"),
                                     updater::artifact_digest(updater::bytes_of(v1))};
    PendingUpdate p;
    p.info.version = "0.3.4";
    p.info.current_version = "0.3.3";
    p.install_kind = client.config.install_kind_override.value();
    p.url = server.url("/raw");
    p.signature = signature;
    p.extension = ext;
    return p;
  }

  // There are two results here: the outer one says that block_on ran the call to its end and is
  // checked on the spot, the inner one is the download's own success or error and goes to the
  // test.
  std::expected<void, UpdaterError> download() {
    auto r = shim::block_on([this]() { return download_update(client, nullptr); });
    EXPECT_TRUE(r);
    return *r;
  }

  // Turns the server's request log into "target=header" strings, in order of arrival. The header
  // names the form that failed just before, so "/full.zst=patch" means the zstd copy was asked for
  // after the patch failed, and "/patch=" that nothing had failed yet.
  std::vector<std::string> fallbacks() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target + "=" + r.header("x-nolv-repli"));
    return out;
  }
};

TEST_F(Updates, PatchOnTheKeptBase) {
  // The signature is made over the raw v2, not over the patch, so it applies to the rebuilt
  // artefact whichever form was downloaded.
  client.pending = pending(signer.sign(dir / "v2"));
  ASSERT_TRUE(download());
  EXPECT_EQ(fallbacks(), std::vector<std::string>{"/patch="});
  ASSERT_TRUE(client.verified);
  EXPECT_EQ(read_file(client.verified->path), v2);
  EXPECT_EQ(client.verified->path, dir / "data/nolv/telechargements/kelvaran-0.3.4.bin");
  // The delta base has already moved on to v2 after the download alone, with no install step run.
  EXPECT_EQ(read_file(dir / "data/nolv/base/artefact-installe"), v2);
  struct stat st {};
  ::stat(client.verified->path.c_str(), &st);
  // The mask drops the file type bits. What remains must be read and write for the owner, with no
  // execute bit.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing else stays behind in the downloads folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "data/nolv/telechargements")) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(Updates, EachFailedFormFallsBackAndSaysWhich) {
  client.pending = pending(signer.sign(dir / "v2"));
  server.route("/patch", test::reply(200, {}, read_file(dir / "v2.zst")));  // rebuilds something else
  std::string longer = read_file(dir / "v2.zst") + "x";                      // one byte over its size
  server.route("/full.zst", test::reply(200, {}, longer));
  ASSERT_TRUE(download());
  // The raw file is the last resort, and its header names only the form that failed last, not the
  // whole chain.
  EXPECT_EQ(fallbacks(), (std::vector<std::string>{"/patch=", "/full.zst=patch", "/raw=complet_zst"}));
  EXPECT_EQ(read_file(client.verified->path), v2);
}

TEST_F(Updates, WithoutBaseTheZstdCopyComesFirst) {
  fs::remove(dir / "data/nolv/base/artefact-installe");
  client.pending = pending(signer.sign(dir / "v2"));
  ASSERT_TRUE(download());
  // The patch is not even requested, and the empty header shows that skipping it does not count as
  // a failed form.
  EXPECT_EQ(fallbacks(), std::vector<std::string>{"/full.zst="});
}

// Both cases must be judged on the raw file, so the base is removed and the zstd copy answers 404.
// The first has the right bytes and a foreign signature. The second has a good signature for v2
// but altered bytes; that signature would not match either, so the digest message shows that the
// digest is compared first.
TEST_F(Updates, RefusedArtefactsEndTheStep) {
  test::Signer other(dir / "other");
  struct Case {
    std::string what;
    std::string raw;
    std::string signature;
    std::string text;
  };
  std::string flipped = v2;
  // Index 20 is the space after "0.3.4" in the second line: 0x20 becomes 0x21, an exclamation
  // mark. The length stays the same, so a size check cannot catch the change.
  flipped[20] ^= 1;
  const Case cases[] = {
      {"another key", v2, other.sign(dir / "v2"),
       "signature invalide : The signature was created with a different key than the one provided"},
      {"a flipped byte", flipped, signer.sign(dir / "v2"),
       "empreinte de l'artefact reconstruit différente de celle annoncée"},
  };
  fs::remove(dir / "data/nolv/base/artefact-installe");
  server.route("/full.zst", test::reply(404));
  for (const auto& c : cases) {
    server.route("/raw", test::reply(200, {}, c.raw));
    client.pending = pending(c.signature);
    auto r = download();
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(format_updater_error(r.error()), c.text) << c.what;
    // A refusal must leave no trace: no verified artefact, no file in the downloads folder and no
    // new delta base. That also lets the next case start from the same state.
    EXPECT_FALSE(client.verified) << c.what;
    EXPECT_FALSE(fs::exists(dir / "data/nolv/telechargements/kelvaran-0.3.4.bin")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "data/nolv/base/artefact-installe")) << c.what;
  }
  // When the last form fails too, its own error is the one returned: 503 from the raw file, not
  // the 404 of the zstd copy before it.
  server.route("/raw", test::reply(503));
  client.pending = pending(signer.sign(dir / "v2"));
  EXPECT_EQ(format_updater_error(download().error()), "statut HTTP 503");
}

TEST_F(Updates, RunReplacesTheAppImageAndRestartsIt) {
  test::EnvGuard env;
  env.set("KELV_RESTART_MARK", (dir / "restarted").string());
  UpdaterCell cell;
  cell.client = std::make_unique<UpdateClient>(client.config);
  // The signed comment carries the version, and the run compares it with the pending one before
  // installing, so it has to say 0.3.4 here. The tests that only download do without it.
  cell.client->pending = pending(signer.sign(dir / "v2", false, "timestamp:1 version:0.3.4"));
  std::vector<int> phases;
  std::vector<std::string> failures;
  bool quit = false;
  UpdateRunHooks hooks;
  hooks.phase = [&](int phase, double) { phases.push_back(phase); };
  hooks.failed = [&](const std::string& t) { failures.push_back(t); };
  hooks.quit = [&] { quit = true; };
  hooks.restart_args = {"--apres-maj"};
  // A true result only means that the run came to its end. Refusals arrive through hooks.failed,
  // as the later runs in this test show.
  ASSERT_TRUE(shim::block_on([&]() { return run_update(cell, false, hooks); }));
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(phases, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(quit);
  EXPECT_EQ(read_file(dir / "Kelvaran.AppImage"), v2);
  wait_for_file(dir / "restarted");
  // The exact text proves two things: the new script ran, as v1 would have written 0.3.3, and it
  // received restart_args.
  EXPECT_EQ(read_file(dir / "restarted"), "0.3.4 --apres-maj\n");

  // Without a pending update a run refuses, a restart still restarts.
  cell.client->pending.reset();
  // The hooks write into these same variables on each run, so they are emptied before a run whose
  // outcome is compared exactly.
  failures.clear();
  ASSERT_TRUE(shim::block_on([&]() { return run_update(cell, false, hooks); }));
  EXPECT_EQ(failures, std::vector<std::string>{"aucune mise à jour en attente : appeler check() d'abord"});
  // Without this, wait_for_file would return at once on the mark left by the first restart.
  fs::remove(dir / "restarted");
  phases.clear();
  quit = false;
  ASSERT_TRUE(shim::block_on([&]() { return run_update(cell, true, hooks); }));
  // A restart alone skips phases 1 and 2 and reports only the last one, which a full run ends
  // with.
  EXPECT_EQ(phases, std::vector<int>{3});
  EXPECT_TRUE(quit);
  wait_for_file(dir / "restarted");
  EXPECT_TRUE(fs::exists(dir / "restarted"));
  // A cell without a client is a different case from a client without a pending update, and has
  // its own message.
  UpdaterCell empty;
  failures.clear();
  ASSERT_TRUE(shim::block_on([&]() { return run_update(empty, false, hooks); }));
  EXPECT_EQ(failures, std::vector<std::string>{"mises à jour indisponibles"});
}

// In the simulated-update mode a run installs as usual, then ends the
// program without starting the installed version, for an installation as
// for a restart only.
TEST_F(Updates, ASimulatedRunInstallsAndQuitsWithoutRestarting) {
  test::EnvGuard env;
  env.set("KELV_RESTART_MARK", (dir / "restarted").string());
  test::LogCapture log("updater", spdlog::level::info);
  UpdaterCell cell;
  cell.client = std::make_unique<UpdateClient>(client.config);
  cell.client->pending = pending(signer.sign(dir / "v2", false, "timestamp:1 version:0.3.4"));
  // The order matters: the first pass installs v2, and the second, which only restarts, finds it
  // already in place. The cell is deliberately shared between them.
  for (const bool restart_only : {false, true}) {
    SCOPED_TRACE(restart_only);
    std::vector<int> phases;
    std::vector<std::string> failures;
    bool quit = false, done = false;
    UpdateRunHooks hooks;
    hooks.phase = [&](int phase, double) { phases.push_back(phase); };
    hooks.failed = [&](const std::string& t) { failures.push_back(t); };
    hooks.quit = [&] { quit = true; };
    hooks.done = [&] { done = true; };
    hooks.simulated = true;
    ASSERT_TRUE(shim::block_on([&]() { return run_update(cell, restart_only, hooks); }));
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(phases, restart_only ? std::vector<int>{3} : (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(quit);
    EXPECT_TRUE(done);
    EXPECT_EQ(read_file(dir / "Kelvaran.AppImage"), v2);
  }
  EXPECT_TRUE(log.wait_for("mise à jour simulée : sortie sans relance"));
  // The program would run apart from the test, so its absence can only be seen by waiting. Half a
  // second leaves a wrongly started script time to write its mark before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(dir / "restarted"));
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("redémarrage"), std::string::npos) << line;
}

TEST_F(Updates, RunRefusesAnArtefactSignedForAnotherVersion) {
  UpdaterCell cell;
  cell.client = std::make_unique<UpdateClient>(client.config);
  // The signature is valid for these bytes; only the version in its signed comment differs from
  // the pending 0.3.4. The run must stop before the AppImage is touched, so it still holds v1
  // afterwards.
  cell.client->pending = pending(signer.sign(dir / "v2", false, "timestamp:1 version:0.3.5"));
  std::vector<std::string> failures;
  UpdateRunHooks hooks;
  hooks.failed = [&](const std::string& t) { failures.push_back(t); };
  ASSERT_TRUE(shim::block_on([&]() { return run_update(cell, false, hooks); }));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "installation : l'artefact signé porte la version 0.3.5, pas 0.3.4");
  EXPECT_EQ(read_file(dir / "Kelvaran.AppImage"), v1);
}

// The filter keeps the last step in the atomic it is given, so separate downloads need it set back
// to 0.
TEST(UpdateProgress, ForwardsOnlyWhenTheStepChanges) {
  std::atomic<std::uint64_t> last{0};
  std::vector<std::uint64_t> shown;
  auto show = [&](std::uint64_t received, std::optional<std::uint64_t>) { shown.push_back(received); };
  // With a total of 1,000,000 a step is 10,000 bytes, one percent. 5000 and 9999 are still in step
  // 0, 10000 opens step 1, 15000 stays in it and 20000 opens step 2.
  for (std::uint64_t r : {5000u, 9999u, 10000u, 15000u, 20000u}) {
    update_progress_filter(last, {false, 1000000, r}, show);
  }
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{10000, 20000}));
  shown.clear();
  last = 0;
  // A total of 0 gives no percentage, so steps of 100,000 bytes are used: 99999 is in step 0,
  // 100000 in step 1, 150000 still in step 1 and 250000 in step 2.
  for (std::uint64_t r : {50000u, 99999u, 100000u, 150000u, 250000u}) update_progress_filter(last, {false, 0, r}, show);
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{100000, 250000}));
  // With the first field true nothing is forwarded, although 900000 would open a new step.
  update_progress_filter(last, {true, std::nullopt, 900000}, show);
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
}  // namespace kelv::update_client
