// Where the per-user data directory is. The lookup only computes a path;
// ensure_data_dir creates it (owner-only).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shim/handle_error.h"
#include "shim/unique_fd.h"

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

// Creates the directory and its missing parents with mode 0700; an existing
// directory of ours is narrowed to 0700 (parents are left as they are).
// Returns the system's error text on failure.
std::expected<void, std::string> ensure_data_dir(const std::filesystem::path& dir);

// The advisory lock (flock) on the lock file of a data directory: one
// program per data directory. The kernel drops it when the process ends,
// however it ends, so a lock is never left behind; the descriptor is not
// inherited by programs this one starts.
class DataDirLock {
 public:
  DataDirLock(DataDirLock&&) noexcept = default;
  DataDirLock& operator=(DataDirLock&&) noexcept = default;

 private:
  friend struct DataDirLockAccess;
  explicit DataDirLock(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

inline constexpr std::string_view kDataDirLockName = "kelv-mails.lock";

struct DataDirLockRefusal {
  bool held = false;  // another process holds the lock
  std::string text;   // the system's error text otherwise
};

// Takes the lock without waiting.
std::expected<DataDirLock, DataDirLockRefusal> lock_data_dir(const std::filesystem::path& dir);

}  // namespace kelv::shim
