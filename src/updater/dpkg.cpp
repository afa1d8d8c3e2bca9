#include "updater/dpkg.h"

#include <cstdlib>
#include <system_error>

#include "updater/process.h"

namespace kelv::updater {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_len(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3f);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff)) {
    return 0;
  }
  return n;
}

// Unicode White_Space characters, as UTF-8 lengths at the given end.
std::size_t space_at_front(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  static constexpr std::string_view kMulti[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002",
                                                "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                                "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f",
                                                "\u3000"};
  for (auto m : kMulti) {
    if (s.starts_with(m)) return m.size();
  }
  return 0;
}
std::size_t space_at_back(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s.back());
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  static constexpr std::string_view kMulti[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002",
                                                "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                                "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f",
                                                "\u3000"};
  for (auto m : kMulti) {
    if (s.ends_with(m)) return m.size();
  }
  return 0;
}

}  // namespace

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_len(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_len(s, i);
    if (!n) {
      out += "\uFFFD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view trim_unicode_space(std::string_view s) {
  while (std::size_t n = space_at_front(s)) s.remove_prefix(n);
  while (std::size_t n = space_at_back(s)) s.remove_suffix(n);
  return s;
}

std::optional<std::string> dpkg_owner_package(std::string_view output, const std::filesystem::path& exe) {
  const std::string& path = exe.native();
  if (!is_utf8(path)) return std::nullopt;
  std::size_t start = 0;
  while (start <= output.size()) {
    const std::size_t nl = output.find('\n', start);
    const std::string_view line = output.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? output.size() + 1 : nl + 1;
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
  return {"pkexec", "env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y",
          p.starts_with('/') ? p : "./" + p};
}

}  // namespace kelv::updater
