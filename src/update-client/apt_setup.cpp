/*
 * Sets the repository up in one coroutine, each step needing the one before: find the package and
 * the public suite, fetch and check the key, build a script from them, run it as root, then read
 * APT's state back. Every early exit becomes an outcome rather than an exception, with a declined
 * authorization kept apart from a failure.
 */
#include "update-client/apt_setup.h"

#include "net/http_client.h"
#include "shim/runtime.h"
#include "updater/artifact.h"
#include "updater/dpkg.h"
#include "updater/process.h"

namespace kelv::update_client {

using updater::UpdaterError;

namespace {

// Turns an error into an outcome: a refusal carries no text, anything else is Failed with the
// formatted message.
AptSetupOutcome failed(const UpdaterError& e) {
  if (e.kind == UpdaterError::Kind::InstallationRefused) return {AptSetupOutcome::Kind::Refused, {}, {}};
  return {AptSetupOutcome::Kind::Failed, {}, updater::format_updater_error(e)};
}

bool loopback(const net::Url& u) { return u.host == "127.0.0.1" || u.host == "[::1]" || u.host == "localhost"; }

}  // namespace

asio::awaitable<AptSetupOutcome> setup_apt_repository(std::optional<updater::UpdaterDefaults> config,
                                                     AptSetupSystem system) {
  if (!config) co_return AptSetupOutcome{AptSetupOutcome::Kind::Failed, {}, "dossier d'état introuvable"};
  const updater::UpdaterDefaults& c = *config;
  const std::optional<std::string> package = system.package ? system.package : updater::installed_deb_package();
  if (!package) co_return failed(UpdaterError::installation("application non installée depuis un paquet .deb"));
  const auto suite = updater::apt_public_suite(updater::update_channel(c), c.extra_channel);
  if (!suite) co_return failed(UpdaterError::installation("aucune suite publique pour ce canal"));
  auto repository = updater::apt_repository_url(c);
  if (!repository) co_return failed(repository.error());

  // The key becomes a trust anchor of the system's package manager: it is
  // fetched over https from the update server, whose certificate is checked,
  // and when the build names the key's digest it must be that key.
  const std::string key_url = *repository + "/tellvane.gpg";
  auto parsed = net::parse_url(key_url);
  // Plain http passes for a loopback host only, where the request does not leave the machine.
  if (!parsed || (parsed->scheme != "https" && !loopback(*parsed))) {
    co_return failed(UpdaterError::installation("clé du dépôt : https requis"));
  }
  net::HttpClientConfig hc;
  hc.ca_file = c.ca_file;
  hc.max_body = 1 << 20;
  hc.timeout = std::chrono::seconds(60);
  const net::HttpClient http(hc);
  net::HttpRequest req;
  req.url = key_url;
  auto resp = co_await http.send(std::move(req));
  if (!resp) co_return failed(UpdaterError::network(resp.error().text()));
  if (resp->status < 200 || resp->status > 299) {
    co_return failed(UpdaterError::installation("clé du dépôt : HTTP " + std::to_string(resp->status)));
  }
  const auto key = updater::bytes_of(resp->body);
  if (key.empty()) co_return failed(UpdaterError::installation("clé du dépôt vide"));
  // The digest is compared before the script is built, so a key that differs from the configured
  // one never reaches the root shell. An empty setting skips the comparison.
  if (!c.apt_key_sha256.empty() && updater::artifact_digest(key) != c.apt_key_sha256) {
    co_return failed(UpdaterError::installation("clé du dépôt : empreinte inattendue"));
  }
  auto script = updater::apt_setup_script(*package, *repository, *suite, key);
  if (!script) co_return failed(UpdaterError::installation(script.error()));

  // pkexec waits for the user's answer: off the runtime's threads.
  const std::string pkexec = system.pkexec;
  auto job = shim::spawn_blocking([pkexec, text = *script] {
    // `sh -s` takes its commands from standard input and receives "configure" as $1. The view
    // points into the job's own copy of the script, which lives until run_process returns.
    return updater::run_process({{pkexec, "/bin/sh", "-s", "configure"}, std::string_view(text), false});
  });
  auto joined = co_await job.join();
  // Two layers of failure: this one is the job itself, the next is the process inside it.
  if (!joined) co_return failed(UpdaterError::local_state(joined.error().text()));
  auto& run = *joined;
  if (!run) {
    if (run.error().not_found) {
      co_return failed(
          UpdaterError::installation("pkexec introuvable : ajouter le dépôt à la main (" + *repository + "/)"));
    }
    co_return failed(UpdaterError::local_state(run.error().text));
  }
  // pkexec exits with 126 when the user dismisses the dialog and 127 when authorization is not
  // obtained, so both count as a refusal. This must come before the general test for a non-zero
  // status.
  if (run->exited_with(126) || run->exited_with(127)) co_return AptSetupOutcome{AptSetupOutcome::Kind::Refused, {}, {}};
  if (!run->exited_with(0)) {
    co_return failed(UpdaterError::installation("ajout échoué (" + updater::exit_status_text(run->wait_status) + ")"));
  }
  // Exit status 0 is not enough: Added is reported only once the repository shows up in the
  // sources read back.
  auto status = updater::apt_status_of(c, system.etc_dir, package);
  if (!status) co_return failed(status.error());
  if (!status->present) co_return failed(UpdaterError::installation("le dépôt n'apparaît pas dans les sources APT"));
  co_return AptSetupOutcome{AptSetupOutcome::Kind::Added, *status, {}};
}

}  // namespace kelv::update_client
