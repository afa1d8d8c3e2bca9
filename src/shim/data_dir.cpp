/*
 * Works out the data directory from the override, XDG_DATA_HOME or the home directory, creates it
 * and locks it. app_data_dir only computes the path, so a new directory needs ensure_data_dir
 * before lock_data_dir, which creates the lock file but no directory.
 */
#include "shim/data_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelv::shim {

std::string join_path(std::string_view base, std::string_view component) {
  if (!component.empty() && component.front() == '/') return std::string(component);
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += component;
  return out;
}

std::optional<std::string> home_dir() {
  // An empty HOME counts as unset, and the user database is asked instead.
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to report; 512 bytes are used then.
  std::vector<char> buf(suggested < 0 ? 512 : static_cast<std::size_t>(suggested));
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
  if (!found->pw_dir || !*found->pw_dir) return std::nullopt;
  return std::string(found->pw_dir);
}

std::optional<std::string> base_data_dir() {
  // A relative XDG_DATA_HOME is ignored. With HOME=/home/u and no XDG value the result is
  // /home/u/.local/share.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return std::string(x);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return join_path(*home, ".local/share");
}

std::expected<std::filesystem::path, HandleError> app_data_dir(const PathSettings& paths) {
  if (paths.data_dir_override) return *paths.data_dir_override;
  auto base = base_data_dir();
  if (!base) return std::unexpected(HandleError::directory_not_found("app_data_dir"));
  return std::filesystem::path(join_path(*base, paths.identifier));
}

std::expected<void, std::string> ensure_data_dir(const std::filesystem::path& dir) {
  std::string path = dir.string();
  if (path.empty()) return std::unexpected(std::string("chemin vide"));
  // Walk the components so every directory we create is owner-only.
  std::size_t pos = 0;
  while (true) {
    // Searching from pos + 1 skips a leading slash: /a/b yields /a, then the whole /a/b once find
    // returns npos.
    pos = path.find('/', pos + 1);
    std::string prefix = path.substr(0, pos);
    // EEXIST is accepted for anything of that name, even a plain file; the stat below then rejects
    // a final component that is not a directory.
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(prefix + " : " + std::strerror(errno));
    }
    if (pos == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(path + " : " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(path + " : n'est pas un dossier");
  // Mail, keys and settings live here: a folder made wider by hand or by an
  // older version is narrowed again.
  if ((st.st_mode & 077) != 0 && st.st_uid == ::getuid() && ::chmod(path.c_str(), st.st_mode & 07700) != 0)
    return std::unexpected(path + " : " + std::strerror(errno));
  return {};
}

struct DataDirLockAccess {
  static DataDirLock make(int fd) { return DataDirLock(fd); }
};

std::expected<DataDirLock, DataDirLockRefusal> lock_data_dir(const std::filesystem::path& dir) {
  const auto file = dir / kDataDirLockName;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(DataDirLockRefusal{false, file.string() + " : " + std::strerror(errno)});
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    // EWOULDBLOCK means the lock is already held through another open of the file; it is reported
    // as held, with no text.
    if (e == EWOULDBLOCK) return std::unexpected(DataDirLockRefusal{true, {}});
    return std::unexpected(DataDirLockRefusal{false, file.string() + " : " + std::strerror(e)});
  }
  return DataDirLockAccess::make(fd);
}

}  // namespace kelv::shim
