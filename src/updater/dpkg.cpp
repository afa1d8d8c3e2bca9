/*
 * Finds which Debian package owns an executable by running dpkg-query and parsing its text, and
 * builds the command that installs a package file. installed_deb first asks for the owner of the
 * path, then for that package's version, and any failure along the way gives none. Output is made
 * valid UTF-8 before it is parsed, and the trimming helper is shared with the other updater code.
 */
#include "updater/dpkg.h"

#include <cstdlib>
#include <system_error>

#include "base/text/charsets.h"
#include "base/text/unicode.h"
#include "updater/process.h"

namespace kelv::updater {

bool is_utf8(std::string_view s) { return base::text::is_valid_utf8(s); }

std::string lossy_utf8(std::string_view s) { return base::text::utf8_lossy_decoder(s); }

std::string_view trim_unicode_space(std::string_view s) {
  // The first and the last code point that is not white space.
  std::size_t begin = s.size(), end = 0, pos = 0;
  // `begin` keeps the value s.size() until a visible code point is found, and `end` moves past
  // each later one. For two spaces, "a b" and a newline, begin is 2 and end is 5, so the inner
  // space stays.
  while (pos < s.size()) {
    const std::size_t at = pos;
    if (!base::text::is_white_space(base::text::next_code_point(s, pos))) {
      if (begin == s.size()) begin = at;
      end = pos;
    }
  }
  return begin == s.size() ? std::string_view{} : s.substr(begin, end - begin);
}

std::optional<std::string> dpkg_owner_package(std::string_view output, const std::filesystem::path& exe) {
  const std::string& path = exe.native();
  if (!is_utf8(path)) return std::nullopt;
  std::size_t start = 0;
  while (start <= output.size()) {
    const std::size_t nl = output.find('\n', start);
    const std::string_view line = output.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // One past the end stops the loop after a last line without a newline.
    start = nl == std::string_view::npos ? output.size() + 1 : nl + 1;
    // The separator is a colon followed by a space, so the colon of an architecture qualifier does
    // not count: "foo:amd64, bar: /usr/bin/x" splits before the path and gives "foo:amd64".
    const std::size_t sep = line.rfind(": ");
    if (sep == std::string_view::npos) continue;
    if (trim_unicode_space(line.substr(sep + 2)) != path) continue;
    const std::string_view before = line.substr(0, sep);
    if (before.starts_with("diversion by")) continue;
    const std::string_view first = trim_unicode_space(before.substr(0, before.find(", ")));
    if (first.empty()) continue;
    return std::string(first);
  }
  return std::nullopt;
}

std::optional<InstalledDeb> installed_deb(const std::filesystem::path& exe_in) {
  if (std::getenv("APPIMAGE") != nullptr) return std::nullopt;
  std::string exe = exe_in.native();
  static constexpr std::string_view kDeleted = " (deleted)";
  // Linux adds this suffix to the /proc/self/exe target once the running file has been unlinked,
  // for instance by an upgrade. The package database knows the path without it.
  if (is_utf8(exe) && std::string_view(exe).ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  auto owner = run_process({{"dpkg-query", "-S", exe}, std::nullopt, true});
  if (!owner || !owner->exited_with(0)) return std::nullopt;
  auto package = dpkg_owner_package(lossy_utf8(owner->out), exe);
  if (!package) return std::nullopt;
  auto version = run_process({{"dpkg-query", "-W", "-f=${Version}", *package}, std::nullopt, true});
  if (!version) return std::nullopt;
  const std::string text = lossy_utf8(version->out);
  const std::string_view v = trim_unicode_space(text);
  if (v.empty() || !version->exited_with(0)) return std::nullopt;
  return InstalledDeb{std::move(*package), std::string(v)};
}

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

std::optional<std::string> installed_deb_package() {
  const auto exe = current_executable();
  if (!exe) return std::nullopt;
  auto deb = installed_deb(*exe);
  if (!deb) return std::nullopt;
  return std::move(deb->package);
}

std::vector<std::string> apt_install_command(const std::filesystem::path& file) {
  const std::string& p = file.native();
  // pkexec starts its command with a reduced environment, so the variable is set by env on the far
  // side. Without a slash apt-get would take the argument for a package name: "x.deb" becomes
  // "./x.deb".
  return {"pkexec", "env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y",
          p.starts_with('/') ? p : "./" + p};
}

}  // namespace kelv::updater
