/*
 * Turns the updater's error values and child wait statuses into the texts shown to the user. A
 * client error wrapped in an UpdaterError is formatted by its own function and gets no second
 * prefix. The fields read depend on the kind, so an error should be built through the factory
 * functions, which fill the matching ones.
 */
#include "updater/errors.h"

#include "core/records/json_error.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

namespace kelv::updater {

std::string format_client_error(const ClientError& e) {
  using K = ClientError::Kind;
  // There is no default branch, so a compiler can warn when a new kind has no text. The return
  // after the switch covers values outside the enumeration.
  switch (e.kind) {
    case K::DownloadFailed: return "téléchargement : " + e.text;
    case K::HttpStatus: return fmt::format("statut HTTP {}", e.status);
    case K::SizeMismatch: return fmt::format("taille annoncée {} octets, reçue {}", e.announced, e.received);
    case K::DigestMismatch: return "empreinte de l'artefact reconstruit différente de celle annoncée";
    case K::BadSignature: return "signature invalide : " + e.text;
    case K::PatchFailed: return "patch inapplicable : " + e.text;
    case K::DecompressionFailed: return "décompression : " + e.text;
    case K::Cache: return "cache : " + e.text;
  }
  return {};
}

std::string format_updater_error(const UpdaterError& e) {
  using K = UpdaterError::Kind;
  switch (e.kind) {
    case K::Network: return "réseau : " + e.text;
    case K::ServerStatus: return fmt::format("serveur de mises à jour : HTTP {} {}", e.status, e.text);
    case K::UnreadableResponse: return "réponse du serveur illisible : " + e.text;
    // The address is quoted so that control characters or stray spaces in it become visible.
    case K::InvalidEndpoint: return "adresse d'endpoint invalide " + quoted_for_error(e.text);
    case K::Client: return format_client_error(e.client);
    case K::LocalState: return "état local : " + e.text;
    case K::NoPendingUpdate: return "aucune mise à jour en attente : appeler check() d'abord";
    case K::NoVerifiedFile: return "aucun fichier vérifié : appeler download() d'abord";
    case K::AlreadyInstalledByApt: return "la version proposée est déjà installée par apt : redémarrer suffit";
    case K::UnsupportedInstallation: return "installation non prise en charge : " + e.text;
    case K::Installation: return "installation : " + e.text;
    case K::InstallationRefused: return "installation : autorisation refusée";
  }
  return {};
}

// One quoting for every value an error text shows: non-printable
// characters beyond ASCII (C1 controls, separators, format marks) are
// escaped too, so a value never hides or breaks the line it is shown in.
std::string quoted_for_error(std::string_view s) { return core::records::debug_quote(s); }

// Takes the raw status from wait, not an exit code: 256 gives "exit status: 1", 9 gives "signal: 9
// (SIGKILL)", and 139, which is signal 11 plus the core flag 128, gives "signal: 11 (SIGSEGV)
// (core dumped)".
std::string exit_status_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // Returns the name without its "SIG" prefix, or null for a number it does not know; the text
    // then shows the number alone.
    const char* abbrev = sigabbrev_np(sig);
    std::string text = abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
    if (WCOREDUMP(status)) text += " (core dumped)";
    return text;
  }
  // Reached for a status that is neither an exit nor a fatal signal, such as that of a stopped
  // child.
  return fmt::format("wait status: {}", status);
}

}  // namespace kelv::updater
