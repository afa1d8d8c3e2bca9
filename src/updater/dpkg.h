// What the package database says about the running program, through
// `dpkg-query`, and the command line that installs a package file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::updater {

struct InstalledDeb {
  std::string package;  // with its ":arch" qualifier when dpkg prints one
  std::string version;  // trimmed, never empty
};

// The package owning `exe` and its installed version; none under an
// AppImage (APPIMAGE set, even empty) or whenever dpkg-query says nothing.
std::optional<InstalledDeb> installed_deb(const std::filesystem::path& exe);
// installed_deb for the running program, version dropped.
std::optional<std::string> installed_deb_package();
// The package named by `dpkg-query -S` output for exactly `exe`; diversion
// lines are skipped, the first of several packages is taken.
std::optional<std::string> dpkg_owner_package(std::string_view output, const std::filesystem::path& exe);
// pkexec env DEBIAN_FRONTEND=noninteractive apt-get install -y <file>, the
// file given as a path apt reads as a file ("./" before a relative one).
std::vector<std::string> apt_install_command(const std::filesystem::path& file);

// The running program's path as the system reports it.
std::optional<std::filesystem::path> current_executable();

// Invalid UTF-8 becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_utf8(std::string_view bytes);
// Unicode white space removed at both ends.
std::string_view trim_unicode_space(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_unicode_space)

}  // namespace kelv::updater
