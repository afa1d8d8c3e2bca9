/*
 * Carries one update from the pending offer to the restarted program while holding the client's
 * lock. run_update downloads through download_update, takes the verified file out of the client
 * and installs it on the blocking pool, then restarts or, in simulated mode, just quits. Before
 * installing, the saved file is checked again and its version is compared with the signature's
 * trusted comment. Errors after the lock is taken go through one helper that logs them, then calls
 * the `failed` and `done` hooks in that order.
 */
#include "update-client/run.h"

#include "shim/log.h"
#include "shim/runtime.h"
#include "updater/artifact.h"
#include "updater/dpkg.h"
#include "updater/install.h"
#include "updater/minisign.h"

namespace kelv::update_client {

namespace fs = std::filesystem;

// 1500 bytes of 2000 give step 75; 250000 bytes with no total give step 2. A total of zero counts
// as unknown, which avoids dividing by it. The exchange stores the new step and returns the old
// one at once, so concurrent reports of one step show only once. Steps are compared for
// difference, not growth, so a fallback download that starts again from 0 is still shown.
void update_progress_filter(std::atomic<std::uint64_t>& last_step, const ProgressReport& report,
                            const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& show) {
  if (report.finished) return;
  const std::uint64_t step = report.total && *report.total != 0 ? report.received * 100 / *report.total
                                                                : report.received / 100000;
  if (last_step.exchange(step) != step && show) show(report.received, report.total);
}

namespace {

// Runs on the blocking pool: reading and checking a large file, and waiting
// for the user's answer to pkexec.
std::expected<void, UpdaterError> install_verified(const VerifiedDownload& v, const UpdaterDefaults& config,
                                                   const fs::path& temp_root) {
  auto map = updater::MappedFile::open(v.path);
  if (!map) return std::unexpected(UpdaterError::local_state(map.error()));
  // The file has been on disk since the download, so its digest and signature are checked again,
  // on the same mapping that is then passed to the installer.
  if (auto ok = updater::verify_saved_artifact(map->bytes(), v.sha256, v.signature, config.public_key); !ok) {
    return ok;
  }
  // Read only once the signature has passed. A signature without a trusted comment gives an empty
  // string to the version check.
  const std::string comment = updater::minisign_trusted_comment(v.signature).value_or("");
  switch (v.install_kind.kind) {
    case InstallKind::Kind::AppImage:
      // An AppImage has neither a package version of its own nor an installed package to compare
      // with, hence the two empty arguments.
      if (auto ok = updater::check_artifact_version(v.version, comment, std::nullopt, std::nullopt); !ok) return ok;
      return updater::replace_appimage(v.install_kind.value, map->bytes());
    case InstallKind::Kind::Deb: {
      std::optional<std::string> installed;
      // The installed version comes from the package that owns the running executable. If either
      // lookup finds nothing, the check is made without it.
      if (const auto exe = updater::current_executable()) {
        if (auto deb = updater::installed_deb(*exe)) installed = deb->version;
      }
      if (auto ok = updater::check_artifact_version(v.version, comment, updater::deb_file_version(v.path), installed);
          !ok) {
        return ok;
      }
      return updater::install_deb(map->bytes(), v.install_kind.value, v.version, v.sha256, temp_root);
    }
    case InstallKind::Kind::Unknown:
      break;
  }
  return std::unexpected(UpdaterError::unsupported(
      "ni AppImage ni paquet dpkg : rien à remplacer automatiquement (installer la nouvelle version à la main)"));
}

}  // namespace

// `hooks` is copied into the coroutine, but `cell` is a reference and must outlive the run. With
// `restart_only` the pending offer is not looked at and the run goes straight to the restart step.
asio::awaitable<void> run_update(UpdaterCell& cell, bool restart_only, UpdateRunHooks hooks) {
  auto fail = [&](const UpdaterError& e) {
    const std::string text = updater::format_updater_error(e);
    log::get("updater")->warn("mise à jour : {}", text);
    if (hooks.failed) hooks.failed(text);
    if (hooks.done) hooks.done();
  };
  if (!cell.client) {
    if (hooks.failed) hooks.failed("mises à jour indisponibles");
    if (hooks.done) hooks.done();
    co_return;
  }
  // Held through download, installation and restart, so that no check can clear `pending` while
  // download_update refers to it.
  auto guard = co_await cell.lock.lock();
  UpdateClient& client = *cell.client;
  if (!restart_only) {
    if (!client.pending) co_return fail(UpdaterError::simple(UpdaterError::Kind::NoPendingUpdate));
    if (client.pending->info.apt_installed) {
      co_return fail(UpdaterError::simple(UpdaterError::Kind::AlreadyInstalledByApt));
    }
    updater::ProgressCallback progress = [&hooks](const updater::DownloadProgress& p) {
      // Phase 1 reports are dropped here; the phase hook announces the signature step once, after
      // the download has returned.
      if (p.phase == 1) return;
      if (hooks.progress) hooks.progress(p);
    };
    auto downloaded = co_await download_update(client, std::move(progress));
    if (!downloaded) co_return fail(downloaded.error());
    if (hooks.phase) {
      hooks.phase(1, 1.0);
      hooks.phase(2, 1.0);
    }
    if (!client.verified) co_return fail(UpdaterError::simple(UpdaterError::Kind::NoVerifiedFile));
    // Taken even when the installation then fails: a new run downloads again.
    VerifiedDownload verified = std::move(*client.verified);
    // Moving the value out leaves the optional engaged, so it has to be reset explicitly.
    client.verified.reset();
    // The job works on its own copies, so nothing on the pool thread refers to the client or to
    // this coroutine's frame.
    auto job = shim::spawn_blocking(
        [verified, config = client.config, root = hooks.temp_root] { return install_verified(verified, config, root); });
    auto installed = co_await job.join();
    // Two layers of failure: the outer result says whether the job itself ran to its end, the
    // inner one whether the installation succeeded.
    if (!installed) co_return fail(UpdaterError::local_state(installed.error().text()));
    if (!*installed) co_return fail(installed->error());
  }
  if (hooks.phase) hooks.phase(3, 1.0);
  if (hooks.simulated) {
    log::get("updater")->info("mise à jour simulée : sortie sans relance");
    if (hooks.done) hooks.done();
    if (hooks.quit) hooks.quit();
    co_return;
  }
  if (auto restarted = updater::restart_program(client.config, hooks.restart_args); !restarted) {
    co_return fail(restarted.error());
  }
  log::get("updater")->info("mise à jour installée : redémarrage");
  if (hooks.quit) hooks.quit();
}

}  // namespace kelv::update_client
