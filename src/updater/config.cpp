/*
 * Keeps the updater's small state files and works out how the program was installed. The stored
 * values are read leniently: update_channel falls back to the configured channel when the file is
 * missing or holds an unknown name, and update_bucket draws and saves a new number when the old
 * one is unusable. Detection looks at the environment before it asks the package database, and an
 * override in the configuration bypasses both.
 */
#include "updater/config.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>

#include "updater/artifact.h"
#include "updater/dpkg.h"

namespace kelv::updater {

namespace fs = std::filesystem;

std::string_view install_kind_word(const InstallKind& k) {
  switch (k.kind) {
    case InstallKind::Kind::AppImage: return "appimage";
    case InstallKind::Kind::Deb: return "deb";
    case InstallKind::Kind::Unknown: return "unknown";
  }
  return "unknown";
}

fs::path state_dir(const UpdaterDefaults& c) { return c.data_dir / "nolv"; }

std::expected<void, UpdaterError> ensure_state_dir(const UpdaterDefaults& c) {
  std::error_code ec;
  const fs::path dir = state_dir(c);
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(UpdaterError::local_state(ec.message()));
  // The folder holds the bearer token and what will be installed.
  if (::chmod(dir.c_str(), 0700) != 0) return std::unexpected(UpdaterError::local_state(std::strerror(errno)));
  return {};
}

// The limit is tested after each block of up to 4096 bytes, so memory stays bounded even for an
// endless file. A file of exactly `limit` bytes is accepted; a longer one gives none, not a
// shortened text.
std::optional<std::string> read_small_file(const fs::path& p, std::size_t limit) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  while (true) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (r == 0) break;
    out.append(buf, static_cast<std::size_t>(r));
    if (out.size() > limit) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

std::string update_channel(const UpdaterDefaults& c) {
  std::vector<std::string> accepted{"stable", "beta"};
  // Empty names are dropped, so an empty file cannot select a channel, and duplicates are added
  // once.
  auto add = [&](const std::string& ch) {
    if (!ch.empty() && std::find(accepted.begin(), accepted.end(), ch) == accepted.end()) accepted.push_back(ch);
  };
  add(c.channel);
  add(c.extra_channel);
  if (auto text = read_small_file(state_dir(c) / "canal")) {
    // White space around the name is ignored but case counts: "beta" with a newline selects beta,
    // while "Beta" falls back to the configured channel.
    const std::string_view v = trim_unicode_space(*text);
    for (const auto& a : accepted) {
      if (v == a) return a;
    }
  }
  return c.channel;
}

std::expected<unsigned, UpdaterError> update_bucket(const UpdaterDefaults& c) {
  const fs::path file = state_dir(c) / "palier";
  if (auto text = read_small_file(file)) {
    std::string_view v = trim_unicode_space(*text);
    // from_chars does not accept a leading plus sign, so one is removed here.
    if (v.starts_with('+')) v.remove_prefix(1);
    unsigned n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole text must be a number below 100: "+42" with a newline gives 42, while "42x", "100"
    // and an empty file lead to a new draw.
    if (!v.empty() && ec == std::errc{} && p == v.data() + v.size() && n <= 255 && n < 100) return n;
  }
  std::uint8_t byte = 0;
  while (true) {
    const ssize_t r = ::getrandom(&byte, 1, 0);
    if (r == 1) break;
    if (r < 0 && errno == EINTR) continue;
    return std::unexpected(UpdaterError::local_state(std::strerror(errno)));
  }
  // Brings the byte into 0 to 99: 237 becomes 37.
  const unsigned bucket = byte % 100u;
  // The folder must exist before the temporary file can be created in it. A bucket that cannot be
  // stored is reported as an error, since the next call would draw a different one.
  if (auto ok = ensure_state_dir(c); !ok) return std::unexpected(ok.error());
  const std::string text = std::to_string(bucket);
  if (auto w = write_file_atomically(file, bytes_of(text), 0600); !w) {
    return std::unexpected(UpdaterError::local_state(w.error()));
  }
  return bucket;
}

InstallKind detect_installation() {
  if (const char* appimage = std::getenv("APPIMAGE")) return InstallKind::appimage(appimage);
  if (auto package = installed_deb_package()) return InstallKind::deb(*package);
  return InstallKind::unknown();
}

InstallKind installation_kind(const UpdaterDefaults& c) {
  if (c.install_kind_override) return *c.install_kind_override;
  return detect_installation();
}

}  // namespace kelv::updater
