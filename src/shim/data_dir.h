// Where the per-user data directory is. The lookup only computes a path;
// ensure_data_dir creates it (owner-only).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shim/handle_error.h"

namespace kelv::shim {

struct PathSettings {
  std::string identifier;
  std::optional<std::filesystem::path> data_dir_override;
};

// Joins like a path: an absolute component replaces the base; a "/" is added
// only when the base is non-empty and does not already end with one.
std::string join_path(std::string_view base, std::string_view component);

std::optional<std::string> home_dir();
std::optional<std::string> base_data_dir();
std::expected<std::filesystem::path, HandleError> app_data_dir(const PathSettings& paths);

// Creates the directory and its missing parents with mode 0700. An existing
// directory is left as it is. Returns the system's error text on failure.
std::expected<void, std::string> ensure_data_dir(const std::filesystem::path& dir);

}  // namespace kelv::shim
