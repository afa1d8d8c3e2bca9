/*
 * Checks a saved artefact, puts it in place as an AppImage or through apt, and starts the new
 * program. The checks are separate calls that must come first: verify_saved_artifact covers digest
 * and signature, and check_artifact_version ties the signed content to the offered version.
 * replace_appimage writes whatever bytes it gets, while install_deb compares only the digest once
 * more, on the file it has written. restart_program comes last and relies on the new file standing
 * at the old path.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "updater/artifact.h"
#include "updater/dpkg.h"
#include "updater/minisign.h"
#include "updater/process.h"
#include "updater/versions.h"

namespace kelv::updater {

namespace fs = std::filesystem;

std::expected<void, UpdaterError> verify_saved_artifact(std::span<const std::uint8_t> bytes, std::string_view sha256,
                                                        std::string_view signature, std::string_view public_key) {
  // An empty callback, so this check reports no progress.
  const ProgressCallback none;
  if (auto ok = verify_update_artifact({none, signature, sha256, public_key}, bytes); !ok) {
    return std::unexpected(UpdaterError::of(ok.error()));
  }
  return {};
}

std::optional<std::string> deb_file_version(const fs::path& file) {
  auto out = run_process({{"dpkg-deb", "-f", file.native(), "Version"}, std::nullopt, true});
  if (!out || !out->exited_with(0)) return std::nullopt;
  const std::string text = lossy_utf8(out->out);
  const std::string_view v = trim_unicode_space(text);
  if (v.empty()) return std::nullopt;
  return std::string(v);
}

// Compares the offered version with each source that is present. A signed comment without a
// "version:" word passes, and without `deb_version` both package comparisons are skipped.
std::expected<void, UpdaterError> check_artifact_version(std::string_view offered, std::string_view trusted_comment,
                                                         std::optional<std::string> deb_version,
                                                         std::optional<std::string> installed) {
  auto offer = parse_version(offered);
  if (!offer) return std::unexpected(UpdaterError::installation("version proposée illisible"));
  // "version:X" among the trusted comment's words.
  std::string_view rest = trusted_comment;
  // Goes through the words separated by spaces or tabs; doubled separators only produce empty
  // words, which match nothing.
  while (!rest.empty()) {
    const std::size_t sp = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
    // 8 is the length of "version:". The rest is compared as text, so "version:1.4" does not match
    // an offer of "1.4.0". Each such word must agree, not just the first.
    if (word.starts_with("version:") && word.substr(8) != offered) {
      return std::unexpected(UpdaterError::installation("l'artefact signé porte la version " +
                                                        std::string(word.substr(8)) + ", pas " + std::string(offered)));
    }
  }
  if (deb_version) {
    std::string_view upstream = *deb_version;
    // Strips the epoch and the Debian revision: "1:2.3.0-1" becomes "2.3.0". The last dash is used
    // because the upstream part may itself contain dashes.
    if (const auto colon = upstream.find(':'); colon != std::string_view::npos) upstream.remove_prefix(colon + 1);
    if (const auto dash = upstream.rfind('-'); dash != std::string_view::npos) upstream = upstream.substr(0, dash);
    if (upstream != debian_form_of(*offer)) {
      return std::unexpected(UpdaterError::installation("le paquet porte la version " + *deb_version + ", pas " +
                                                        std::string(offered)));
    }
    // Here the full strings are passed, epoch and revision included, so that a package older than
    // the installed one is refused.
    if (installed && !version_at_least(*deb_version, *installed)) {
      return std::unexpected(UpdaterError::installation("le paquet " + *deb_version +
                                                        " est plus ancien que la version installée " + *installed));
    }
  }
  return {};
}

std::expected<void, UpdaterError> replace_appimage(const fs::path& appimage, std::span<const std::uint8_t> bytes) {
  const std::string& p = appimage.native();
  if (p.empty() || p == "/") return std::unexpected(UpdaterError::installation("chemin sans dossier : " + lossy_utf8(p)));
  const fs::path dir = appimage.parent_path();
  // The new file is built in the same folder so that the rename stays within one file system. For
  // /opt/k.AppImage and process 4321 it is /opt/.k.AppImage.maj-4321.
  const fs::path tmp = dir / ("." + lossy_utf8(appimage.filename().native()) + ".maj-" + std::to_string(::getpid()));
  // `why` is built before the lambda runs, so the unlink cannot disturb the errno text.
  auto fail = [&](const std::string& why) {
    ::unlink(tmp.c_str());
    return std::unexpected(UpdaterError::installation("remplacement de " + lossy_utf8(p) + " : " + why));
  };
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  if (auto w = write_all(fd, bytes); !w) {
    ::close(fd);
    return fail(std::strerror(w.error()));
  }
  struct stat st {};
  // Keeps the old file's permissions and adds execution for the owner: 0644 becomes 0744. When the
  // old file cannot be read by stat, 0755 is used.
  const mode_t mode = ::stat(p.c_str(), &st) == 0 ? ((st.st_mode & 07777) | S_IXUSR) : 0755;
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(std::strerror(e));
  }
  // Some file systems report a failed write only at close, so the old program is not replaced
  // until this has succeeded.
  if (::close(fd) != 0) return fail(std::strerror(errno));
  // The rename swaps the directory entry only, so a running AppImage keeps its old file open,
  // whereas writing into that file could fail or disturb it.
  if (::rename(tmp.c_str(), p.c_str()) != 0) return fail(std::strerror(errno));
  return {};
}

std::expected<void, UpdaterError> install_deb(std::span<const std::uint8_t> bytes, std::string_view package,
                                              std::string_view version, std::string_view sha256,
                                              const fs::path& temp_root, const fs::path& apt_get) {
  struct stat st {};
  // A missing apt-get is reported before anything is written or a password is asked for.
  if (::stat(apt_get.c_str(), &st) != 0) return std::unexpected(UpdaterError::installation("apt-get introuvable"));
  // A private folder: the file root installs must not be swapped by
  // another user between our check and apt's read.
  std::string tmpl = (temp_root / "nolv-XXXXXX").native();
  // mkdtemp fills in the X characters in place and creates the folder with mode 0700, so `dir`
  // must be copied from `tmpl` afterwards.
  if (!::mkdtemp(tmpl.data())) return std::unexpected(UpdaterError::local_state(std::strerror(errno)));
  const fs::path dir = tmpl;
  // Removes the folder on each return below, including after apt has finished. The error_code
  // overload keeps a failed removal from throwing out of the destructor.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};
  std::string name = std::string(package) + "_" + std::string(version) + ".deb";
  // A slash would point into a subfolder that does not exist, and colons come from architecture
  // qualifiers and epochs: "foo:amd64" at "1:2.0" gives "foo_amd64_1_2.0.deb".
  for (char& ch : name) {
    if (ch == '/' || ch == ':') ch = '_';
  }
  const fs::path file = dir / name;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(UpdaterError::local_state(std::strerror(errno)));
  if (auto w = write_all(fd, bytes); !w) {
    ::close(fd);
    return std::unexpected(UpdaterError::local_state(std::strerror(w.error())));
  }
  ::fchmod(fd, 0644);
  ::close(fd);
  // Readable by apt's own user, still not replaceable by anyone else.
  ::chmod(dir.c_str(), 0711);
  {
    // Hashes what is really on disk, read back through a new descriptor, since this file and not
    // `bytes` is what apt will open. The folder's mode is already final here.
    auto map = MappedFile::open(file);
    if (!map) return std::unexpected(UpdaterError::local_state(map.error()));
    if (artifact_digest(map->bytes()) != sha256) {
      return std::unexpected(UpdaterError::of(ClientError::digest_mismatch()));
    }
  }
  auto run = run_process({apt_install_command(file), std::nullopt, false});
  if (!run) {
    // pkexec is the program started directly, so "not found" refers to it and not to apt-get.
    if (run.error().not_found) return std::unexpected(UpdaterError::installation("pkexec introuvable"));
    return std::unexpected(UpdaterError::local_state(run.error().text));
  }
  if (run->exited_with(0)) return {};
  // pkexec ends with 126 when the user dismisses the dialog and with 127 when authorisation is not
  // obtained.
  if (run->exited_with(126) || run->exited_with(127)) {
    return std::unexpected(UpdaterError::simple(UpdaterError::Kind::InstallationRefused));
  }
  return std::unexpected(
      UpdaterError::installation("apt-get install a échoué (" + exit_status_text(run->wait_status) + ")"));
}

std::expected<void, UpdaterError> restart_program(const UpdaterDefaults& c, const std::vector<std::string>& args) {
  const auto exe = current_executable();
  if (!exe) return std::unexpected(UpdaterError::local_state("exécutable introuvable"));
  const InstallKind detected = detect_installation();
  const InstallKind kind = c.install_kind_override ? *c.install_kind_override : detected;
  std::string program;
  if (kind.kind == InstallKind::Kind::AppImage) {
    program = kind.value;
  } else {
    program = exe->native();
    static constexpr std::string_view kDeleted = " (deleted)";
    // After an upgrade the running file has been unlinked and its link target carries this suffix.
    // Without it the path leads to the newly installed program.
    if (is_utf8(program) && std::string_view(program).ends_with(kDeleted)) {
      program.resize(program.size() - kDeleted.size());
    }
  }
  // On success this returns with the current process still running; ending it is left to the
  // caller.
  if (auto started = start_detached(program, args); !started) {
    return std::unexpected(UpdaterError::local_state(started.error().text));
  }
  return {};
}

}  // namespace kelv::updater
