#include "core/storage/db/open_errors.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/storage/db/sqlite.h"
#include "shim/log.h"

namespace kelv::core::storage {
namespace fs = std::filesystem;

namespace {

fs::path folder_of(const fs::path& path) {
  fs::path dir = path.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

// Creates and removes a file of our own in the folder: the only test that
// tells what the kernel will allow (root passes every permission check but
// not an immutable folder or a read-only mount).
std::optional<int> folder_refuses_files(const fs::path& folder, const fs::path& path) {
  // One name per call: two opens of one process may probe at once.
  static std::atomic<unsigned> calls{0};
  const fs::path probe =
      folder / fmt::format(".{}.write-probe-{}-{}", path.filename().string(), ::getpid(), calls.fetch_add(1));
  int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      // Left by a process of ours that died: ours to remove and try again.
      ::unlink(probe.c_str());
      fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (fd < 0) return errno;
  }
  ::close(fd);
  if (::unlink(probe.c_str()) != 0) return errno;
  return std::nullopt;
}

// Makes the missing folders of `folder` (0700, as the data folder is made).
// On failure: the folder that refused to hold the next one, and why.
std::optional<std::pair<fs::path, int>> make_missing_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  fs::path at = folder;
  std::error_code ec;
  while (!at.empty() && !fs::exists(at, ec) && at != at.parent_path()) {
    missing.push_back(at);
    at = at.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return std::pair{it->parent_path(), errno};
  return std::nullopt;
}

// Bytes the disk of `folder` still gives this process; none when unknown.
std::optional<std::uint64_t> free_bytes(const fs::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  const auto blocks = ::geteuid() == 0 ? st.f_bfree : st.f_bavail;
  return static_cast<std::uint64_t>(blocks) * st.f_frsize;
}

// Below this much free space an input/output error of the store is taken
// for a full disk: SQLite reports a write to a full disk as "full" only for
// the database file itself, not for its journal index or a new file.
constexpr std::uint64_t kFullDiskBytes = 256 * 1024;

}  // namespace

Result<void> db_check_writable(const fs::path& path) {
  const fs::path folder = folder_of(path);
  std::error_code ec;
  if (!fs::exists(folder, ec))
    if (auto refused = make_missing_folders(folder))
      return fail(CoreError::message(text_folder_not_created(folder, refused->first, std::strerror(refused->second))));
  if (auto err = folder_refuses_files(folder, path)) {
    return fail(CoreError::message(text_folder_unwritable(folder, path, std::strerror(*err))));
  }
  for (std::string_view suffix : {std::string_view(""), std::string_view("-wal"), std::string_view("-shm")}) {
    const fs::path p = with_suffix(path, suffix);
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    if (errno == ENOENT) continue;
    // A symbolic link is followed by SQLite; only the kernel's answer for
    // the link's target counts.
    if (errno == ELOOP) {
      fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        continue;
      }
      if (errno == ENOENT) continue;
    }
    return fail(CoreError::message(text_file_unwritable(p, std::strerror(errno))));
  }
  return {};
}

void db_files_owner_only(const fs::path& path) {
  if (int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); fd >= 0) ::close(fd);
  for (std::string_view suffix : {std::string_view(""), std::string_view("-wal"), std::string_view("-shm")}) {
    const fs::path p = with_suffix(path, suffix);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if ((st.st_mode & 077) != 0) ::chmod(p.c_str(), st.st_mode & 0700);
  }
}

CoreError db_open_error_for_user(const CoreError& e, const fs::path& path) {
  base::texts::CodedText text;
  switch (sqlite_primary_code(e)) {
    case SQLITE_CORRUPT:
      text = text_db_damaged(path);
      break;
    case SQLITE_CANTOPEN:
      text = text_db_cannot_open(path);
      break;
    case SQLITE_READONLY:
      text = text_file_unwritable(path, {});
      break;
    case SQLITE_FULL:
      text = text_disk_full(path);
      break;
    case SQLITE_IOERR:
      if (auto left = free_bytes(folder_of(path)); left && *left < kFullDiskBytes) text = text_disk_full(path);
      else text = text_disk_error(path);
      break;
    default:
      return e;
  }
  kelv::log::get("storage")->warn("ouverture de la base : {}", e.text());
  return CoreError::message(std::move(text));
}

base::texts::CodedText text_keyring_unavailable(const fs::path& path) {
  return base::texts::coded(base::texts::CoreText::StorageDb_no_keyring_answers_no_d_bus, path.string());
}

base::texts::CodedText text_file_unwritable(const fs::path& path, std::string_view reason) {
  const std::string why = reason.empty() ? std::string() : " (" + std::string(reason) + ")";
  return base::texts::coded(base::texts::CoreText::StorageDb_the_file_cannot_be_written_kelvaran, path.string(), why);
}

base::texts::CodedText text_folder_unwritable(const fs::path& folder, const fs::path& path, std::string_view reason) {
  return base::texts::coded(base::texts::CoreText::StorageDb_the_folder_does_not_accept_new, folder.string(), reason,
                      path.string());
}

base::texts::CodedText text_folder_not_created(const fs::path& folder, const fs::path& parent, std::string_view reason) {
  return base::texts::coded(base::texts::CoreText::StorageDb_the_folder_does_not_exist_and, folder.string(), parent.string(),
                      reason, parent.string());
}

base::texts::CodedText text_db_damaged(const fs::path& path) {
  return base::texts::coded(base::texts::CoreText::StorageDb_the_database_file_is_damaged_nothing, path.string());
}

base::texts::CodedText text_db_cannot_open(const fs::path& path) {
  return base::texts::coded(base::texts::CoreText::StorageDb_the_database_cannot_be_opened_check, path.string());
}

base::texts::CodedText text_disk_full(const fs::path& path) {
  return base::texts::coded(base::texts::CoreText::StorageDb_the_disk_holding_the_database_is, path.string());
}

base::texts::CodedText text_disk_error(const fs::path& path) {
  return base::texts::coded(base::texts::CoreText::StorageDb_read_or_write_error_on_the, path.string());
}

}  // namespace kelv::core::storage
