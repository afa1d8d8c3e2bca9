/*
 * Works out how the maker's APT repository relates to this system and builds the root script that
 * adds it. The repository address comes from the first update endpoint and the suite from the
 * update channels; apt_status_of combines both with what the APT configuration and the state
 * folder show. The script marks the sources file with a first line naming the package, and
 * read_own_sources_info later recognises the file by that line. The marker text in the script and
 * `kAptMarkerPrefix` must therefore stay identical.
 */
#include "updater/apt.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "core/crypto/base64.h"
#include "net/url.h"
#include "updater/artifact.h"
#include "updater/dpkg.h"

namespace kelv::updater {

namespace fs = std::filesystem;

namespace {

// lstat does not follow links, so a dangling symlink counts as present. Any lstat failure reads as
// absent.
bool entry_exists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// The accepted set has no quotes, spaces, `$` or line breaks, so a value can stand inside the
// script's quotes, comment and here-document without ending them or being expanded. An empty value
// passes.
bool value_allowed(std::string_view v) {
  for (char c : v) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Only "stable" and "beta" count as public. Channel "nightly" with fallback "beta" gives "beta";
// if neither is public there is no suite, and apt_status_of then leaves `from_deb` false.
std::optional<std::string> apt_public_suite(const std::string& channel, const std::string& fallback) {
  if (channel == "stable" || channel == "beta") return channel;
  if (fallback == "stable" || fallback == "beta") return fallback;
  return std::nullopt;
}

std::expected<std::string, UpdaterError> apt_repository_url(const UpdaterDefaults& c) {
  if (c.base_urls.empty()) return std::unexpected(UpdaterError::invalid_endpoint(""));
  auto url = net::parse_url(c.base_urls.front());
  if (!url) return std::unexpected(UpdaterError::invalid_endpoint(c.base_urls.front()));
  // scheme://host, and the port only when it is not the scheme's default;
  // "null" for a scheme whose addresses have no such origin (file:, or one
  // of no known protocol).
  std::string origin = "null";
  // The endpoint's path is dropped. An https endpoint on port 443 gives no port, while one on 8443
  // keeps ":8443".
  if (url->has_host() && net::default_port(url->scheme)) {
    origin = url->scheme + "://" + url->host;
    if (const auto& port = url->port; port && port != net::default_port(url->scheme))
      origin += ":" + std::to_string(*port);
  }
  return origin + "/apt";
}

bool apt_repository_present(const fs::path& dir, std::string_view url_in) {
  // A file under one of these two names settles the question whatever it contains.
  if (entry_exists(dir / "sources.list.d/tellvane.sources") || entry_exists(dir / "sources.list.d/tellvane.list")) {
    return true;
  }
  // Trailing slashes are dropped so that a source matches whether or not its address ends with
  // one.
  std::string_view url = url_in;
  while (url.ends_with('/')) url.remove_suffix(1);
  std::vector<fs::path> files{dir / "sources.list"};
  std::error_code ec;
  // A missing or unreadable folder ends the loop through `ec`, leaving the entries found so far
  // and the main sources.list. Entries are taken whatever their extension.
  for (fs::directory_iterator it(dir / "sources.list.d", ec), end; !ec && it != end; it.increment(ec)) {
    files.push_back(it->path());
  }
  for (const auto& f : files) {
    auto text = read_small_file(f, std::size_t{16} << 20);
    if (!text || !is_utf8(*text)) continue;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      line = trim_unicode_space(line);
      // Tested after trimming, so an indented comment is skipped too: a commented-out source does
      // not count as present.
      if (line.starts_with('#')) continue;
      // A substring test serves both formats: a one-line "deb" entry with options and a deb822
      // "URIs:" line.
      if (line.find(url) != std::string_view::npos) return true;
    }
  }
  return false;
}

// Accepts the file only if its first line carries the marker, takes the package name from the rest
// of that line, then the value of the first line starting with "Suites:". "Suites: beta" gives
// "beta"; without such a line the result is empty even though the marker matched.
std::optional<OwnSourcesInfo> read_own_sources_info(const fs::path& dir) {
  auto text = read_small_file(dir / "sources.list.d/tellvane.sources");
  if (!text || !is_utf8(*text)) return std::nullopt;
  std::string_view all = *text;
  std::string_view first = all.substr(0, all.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (!first.starts_with(kAptMarkerPrefix)) return std::nullopt;
  OwnSourcesInfo info;
  info.package = std::string(trim_unicode_space(first.substr(kAptMarkerPrefix.size())));
  std::string_view rest = all;
  while (true) {
    const std::size_t nl = rest.find('\n');
    const std::string_view piece = rest.substr(0, nl);
    if (piece.starts_with("Suites:")) {
      info.suite = std::string(trim_unicode_space(piece.substr(7)));
      return info;
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return std::nullopt;
}

std::expected<AptStatus, UpdaterError> apt_status_of(const UpdaterDefaults& c, const fs::path& etc_dir,
                                                     const std::optional<std::string>& package) {
  AptStatus s;
  s.suite = apt_public_suite(update_channel(c), c.extra_channel);
  auto url = apt_repository_url(c);
  if (!url) return std::unexpected(url.error());
  s.repository_url = *url;
  s.present = apt_repository_present(etc_dir, s.repository_url);
  // The refusal is the mere existence of this file, which remember_apt_refusal writes empty.
  s.refused = entry_exists(state_dir(c) / "apt-refus");
  const auto own = read_own_sources_info(etc_dir);
  s.from_deb = package.has_value() && s.suite.has_value();
  // The suite in the sources file is reported only if the marker names the running package; a file
  // added by another package leaves it empty.
  if (own && package && own->package == *package) s.sources_suite = own->suite;
  return s;
}

std::expected<AptStatus, UpdaterError> apt_status(const UpdaterDefaults& c) {
  return apt_status_of(c, "/etc/apt", installed_deb_package());
}

std::expected<void, UpdaterError> remember_apt_refusal(const UpdaterDefaults& c) {
  if (auto ok = ensure_state_dir(c); !ok) return ok;
  if (auto w = write_file_atomically(state_dir(c) / "apt-refus", {}, 0600); !w) {
    return std::unexpected(UpdaterError::local_state(w.error()));
  }
  return {};
}

std::expected<std::string, std::string> apt_setup_script(std::string_view package, std::string_view repository_url,
                                                         std::string_view suite, std::span<const std::uint8_t> key) {
  const std::pair<std::string_view, std::string_view> values[] = {
      {"paquet", package}, {"URL du dépôt", repository_url}, {"suite", suite}};
  for (const auto& [name, value] : values) {
    // Every value is checked before any text is built, and the error names the one refused.
    if (!value_allowed(value)) return std::unexpected(std::string(name) + " " + quoted_for_error(value));
  }
  if (key.empty()) return std::unexpected(std::string("clé du dépôt vide"));
  const std::string pkg(package);
  std::string s;
  s += "#!/bin/sh\n";
  s += "# Généré par NOLV : ajoute le dépôt APT Tellvane pour que `apt upgrade` mette\n";
  s += "# " + pkg + " à jour. Ne modifie jamais une source configurée à la main.\n";
  s += "set -e\n";
  // A failing command of the script itself exits 1: a command the shell
  // cannot find (127) or run (126) must not read as pkexec's "not allowed".
  s += "trap 'rc=$?; [ \"$rc\" -eq 0 ] || exit 1' EXIT\n";
  s += "SOURCES=/etc/apt/sources.list.d/tellvane.sources\n";
  s += "KEYRING=/usr/share/keyrings/tellvane.gpg\n";
  // The shell variable is compared with the file's first line and also written as the new first
  // line, so a later run recognises its own file.
  s += "MARK='# nolv: ajouté par le paquet " + pkg + "'\n";
  // Any other first argument ends the script successfully with nothing changed.
  s += "[ \"$1\" = configure ] || exit 0\n";
  s += "[ -e /etc/apt/sources.list.d/tellvane.list ] && exit 0\n";
  s += "if [ -e \"$SOURCES\" ]; then\n";
  s += "  # Source d'une autre origine (à la main, autre app) : on n'y touche pas.\n";
  // -x and -F demand the whole line as literal text, so a marker naming another package does not
  // match, and the script leaves that file alone and exits 0.
  s += "  head -n 1 \"$SOURCES\" | grep -qxF \"$MARK\" || exit 0\n";
  s += "fi\n";
  s += "install -d -m 0755 /usr/share/keyrings\n";
  // Base64 keeps the binary key inside a quoted shell string. The keyring is put in place before
  // the sources file that names it in Signed-By, so APT never sees the source without its key.
  s += "printf '%s' '" + core::crypto::base64_encode(key) + "' | base64 -d > \"$KEYRING.nolv\"\n";
  s += "chmod 0644 \"$KEYRING.nolv\"\n";
  s += "mv -f \"$KEYRING.nolv\" \"$KEYRING\"\n";
  // The EOF delimiter is unquoted, so the shell expands $MARK and $KEYRING in the body. The text
  // goes to a ".nolv" name, an extension APT does not read as a source, and the mv then replaces
  // the real file in one step.
  s += "cat > \"$SOURCES.nolv\" <<EOF\n";
  s += "$MARK\n";
  s += "Types: deb\n";
  s += "URIs: " + std::string(repository_url) + "\n";
  s += "Suites: " + std::string(suite) + "\n";
  s += "Components: main\n";
  s += "Signed-By: $KEYRING\n";
  s += "EOF\n";
  s += "chmod 0644 \"$SOURCES.nolv\"\n";
  s += "mv -f \"$SOURCES.nolv\" \"$SOURCES\"\n";
  s += "exit 0\n";
  return s;
}

}  // namespace kelv::updater
