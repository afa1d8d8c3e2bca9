// The update client's configuration and the small state it keeps in the
// "nolv" folder of the data directory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "updater/errors.h"

namespace kelv::updater {

struct InstallKind {
  enum class Kind : std::uint8_t { AppImage, Deb, Unknown };
  Kind kind = Kind::Unknown;
  std::string value;  // the AppImage path or the package name
  static InstallKind appimage(std::string path) { return {Kind::AppImage, std::move(path)}; }
  static InstallKind deb(std::string package) { return {Kind::Deb, std::move(package)}; }
  static InstallKind unknown() { return {}; }
  bool operator==(const InstallKind&) const = default;
};
// "appimage", "deb", "unknown".
std::string_view install_kind_word(const InstallKind& k);

struct UpdaterDefaults {
  std::string app_name = "kelvaran";
  std::string channel = "stable";
  std::string extra_channel = "stable";
  std::vector<std::string> base_urls;
  // Base64 of the minisign public-key file the artefacts are signed with.
  std::string public_key;
  std::filesystem::path data_dir;
  std::string version;
  std::optional<InstallKind> install_kind_override;
  // SHA-256 (lower-case hex) of the repository's signing key as served:
  // when set, the APT set-up installs no other key.
  std::string apt_key_sha256;
  // Trust anchors for the update server instead of the system store (tests).
  std::optional<std::string> ca_file;
};

// "nolv" under the data directory.
std::filesystem::path state_dir(const UpdaterDefaults& c);
// The folder and its missing parents, owner-only.
std::expected<void, UpdaterError> ensure_state_dir(const UpdaterDefaults& c);

// The stored channel choice when it is one of the accepted channels, else
// the configured channel.
std::string update_channel(const UpdaterDefaults& c);
// The installation's bucket (0 to 99), drawn once and kept in "palier".
std::expected<unsigned, UpdaterError> update_bucket(const UpdaterDefaults& c);

// Reads a small file whole; none when it cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& p, std::size_t limit = 1 << 20);

// The kind of installation of the running program: APPIMAGE set (even
// empty) is an AppImage, else the package owning the executable, else none.
InstallKind detect_installation();
InstallKind installation_kind(const UpdaterDefaults& c);

}  // namespace kelv::updater
