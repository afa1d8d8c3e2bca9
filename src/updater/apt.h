// The maker's APT repository: whether the system knows it, and the root
// script that adds it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updater/config.h"
#include "updater/errors.h"

namespace kelv::updater {

inline constexpr std::string_view kAptSourcesFile = "/etc/apt/sources.list.d/tellvane.sources";
inline constexpr std::string_view kAptListFile = "/etc/apt/sources.list.d/tellvane.list";
inline constexpr std::string_view kAptKeyring = "/usr/share/keyrings/tellvane.gpg";
inline constexpr std::string_view kAptMarkerPrefix = "# nolv: ajouté par le paquet ";

struct AptStatus {
  std::string repository_url;
  std::optional<std::string> suite;
  std::optional<std::string> sources_suite;
  bool from_deb = false;
  bool present = false;
  bool refused = false;
  bool operator==(const AptStatus&) const = default;
};

struct OwnSourcesInfo {
  std::string package;
  std::string suite;
};

// `etc_dir` and `package` stand for "/etc/apt" and the running program's
// package; the one-argument form asks the system.
std::expected<AptStatus, UpdaterError> apt_status(const UpdaterDefaults& c);
std::expected<AptStatus, UpdaterError> apt_status_of(const UpdaterDefaults& c, const std::filesystem::path& etc_dir,
                                                     const std::optional<std::string>& package);

bool apt_repository_present(const std::filesystem::path& dir, std::string_view url);
std::optional<OwnSourcesInfo> read_own_sources_info(const std::filesystem::path& dir);
std::expected<void, UpdaterError> remember_apt_refusal(const UpdaterDefaults& c);
// The first endpoint's origin followed by "/apt".
std::expected<std::string, UpdaterError> apt_repository_url(const UpdaterDefaults& c);
std::optional<std::string> apt_public_suite(const std::string& channel, const std::string& fallback);

// The /bin/sh script run as root with "configure": installs the key as a
// keyring and writes the deb822 sources file, never touching a file of
// another origin. Values outside [A-Za-z0-9+-./:_] are refused.
std::expected<std::string, std::string> apt_setup_script(std::string_view package, std::string_view repository_url,
                                                         std::string_view suite, std::span<const std::uint8_t> key);

}  // namespace kelv::updater
