// Putting a verified artefact in place: the AppImage replaced in place, or
// the Debian package installed through pkexec and apt-get; and starting the
// new program.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/config.h"
#include "updater/errors.h"

namespace kelv::updater {

// The digest and then the signature of the saved bytes, as at download.
std::expected<void, UpdaterError> verify_saved_artifact(std::span<const std::uint8_t> bytes, std::string_view sha256,
                                                        std::string_view signature, std::string_view public_key);

// Refuses an artefact that does not carry the offered version: a package's
// own Version field (its upstream part) must be the offer's Debian form and
// not older than `installed` when one is given; a signature whose trusted
// comment names a "version:" must name the offer.
std::expected<void, UpdaterError> check_artifact_version(std::string_view offered, std::string_view trusted_comment,
                                                         std::optional<std::string> deb_version,
                                                         std::optional<std::string> installed);
// The Version field of a package file (dpkg-deb -f), or none.
std::optional<std::string> deb_file_version(const std::filesystem::path& file);

std::expected<void, UpdaterError> replace_appimage(const std::filesystem::path& appimage,
                                                   std::span<const std::uint8_t> bytes);

// Writes the package into a private folder under `temp_root`, checks its
// digest once more from that copy, and runs `command` (apt_install_command
// for the file; a test passes its own). Exit 126/127: InstallationRefused.
std::expected<void, UpdaterError> install_deb(std::span<const std::uint8_t> bytes, std::string_view package,
                                              std::string_view version, std::string_view sha256,
                                              const std::filesystem::path& temp_root,
                                              const std::filesystem::path& apt_get = "/usr/bin/apt-get");

// Starts the installed program with our own arguments (argv[1..]).
std::expected<void, UpdaterError> restart_program(const UpdaterDefaults& c, const std::vector<std::string>& args);

}  // namespace kelv::updater
