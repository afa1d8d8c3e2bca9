/*
 * Passes the launch actions of a second start to the program already running, over a Unix socket
 * in a directory private to the user. The sender writes JSON and closes the connection, and that
 * close marks the end of the message. The listener polls on its own thread and gives each accepted
 * connection to a detached thread, which reads, parses and calls the handler. Both ends check the
 * peer's user id before any data passes. Stopping joins the polling thread first, then closes the
 * descriptor and removes the socket file.
 */
#include "app/startup/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "base/text/charsets.h"
#include "shim/log.h"
#include "shim/thread_name.h"

namespace kelv::app::startup {
namespace {

auto logger() { return kelv::log::get("app"); }

std::string errno_text(int e) { return std::strerror(e); }

// Path bytes are decoded as UTF-8 before they enter a log line or an error text.
std::string display(const std::filesystem::path& p) {
  return base::text::decode_charset("utf-8", p.native());
}

// A directory that only this user can enter: a real directory (not a link),
// owned by us, with no access for group or others.
std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir) {
  // lstat does not follow a link, so a link to a directory fails the directory test below.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(std::string("pas un dossier"));
  if (st.st_uid != ::getuid()) return std::unexpected(std::string("dossier d'un autre utilisateur"));
  // Mode 0700 leaves 0 under the mask and passes; 0750 leaves 050 and is refused.
  if ((st.st_mode & 077) != 0) return std::unexpected(std::string("dossier ouvert aux autres utilisateurs"));
  return {};
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const auto& s = path.native();
  // A path that fills sun_path exactly is refused too: the last byte stays the zero set by memset,
  // which ends the string.
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.data(), s.size());
  return true;
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A peer whose credentials cannot be read counts as a stranger.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

// Connects to the socket at `path`; the errno on failure.
std::expected<int, int> connect_to(const std::filesystem::path& path) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) return std::unexpected(ENAMETOOLONG);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return std::unexpected(e);
  }
  return fd;
}

bool write_all(int fd, std::string_view data, std::string& error) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has gone
    // into an EPIPE error instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno_text(errno);
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// Sender and listener must reach the same path. A runtime directory that is set but fails the
// check is an error, with no fallback to the temporary one.
std::expected<std::filesystem::path, std::string> instance_socket_path() {
  const std::string name = std::string(kInstanceId) + ".sock";
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    std::filesystem::path dir(run);
    if (auto ok = check_private_dir(dir); !ok) {
      return std::unexpected("XDG_RUNTIME_DIR " + display(dir) + " : " + ok.error());
    }
    return dir / name;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
  std::filesystem::path dir = base / (std::string(kInstanceId) + "-" + std::to_string(::getuid()));
  // The directory may remain from an earlier run, so EEXIST passes here and the check below
  // decides whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(display(dir) + " : " + errno_text(errno));
  }
  if (auto ok = check_private_dir(dir); !ok) return std::unexpected(display(dir) + " : " + ok.error());
  return dir / name;
}

// True means the whole message was written to the socket; no reply is awaited, so it does not tell
// whether the other side could parse it.
bool forward_to_running_instance(const std::vector<Launch>& launches) {
  auto json = launches_to_json(launches);
  if (!json) return false;
  auto path = instance_socket_path();
  if (!path) return false;
  auto fd = connect_to(*path);
  if (!fd) return false;
  if (!peer_is_us(*fd)) {
    logger()->warn("instance unique : le socket {} appartient à un autre utilisateur", display(*path));
    ::close(*fd);
    return false;
  }
  std::string error;
  bool ok = write_all(*fd, *json, error);
  if (!ok) logger()->warn("transmission à l'instance en cours impossible : {}", error);
  ::close(*fd);
  return ok;
}

std::expected<std::unique_ptr<InstanceListener>, std::string> InstanceListener::start(
    std::filesystem::path path, Handler on_launches) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) return std::unexpected(std::string("chemin trop long"));

  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return std::unexpected(std::string("le chemin est pris par un autre fichier"));
    // A trial connection tells a live listener from a leftover file, since bind fails on a path
    // that exists.
    auto fd = connect_to(path);
    if (fd) {
      ::close(*fd);
      return std::unexpected(std::string("une autre instance écoute déjà"));
    }
    // Only a socket that nobody answers on is stale.
    if (fd.error() != ECONNREFUSED && fd.error() != ENOENT) return std::unexpected(errno_text(fd.error()));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno_text(errno));
  }

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // The file is created owner-only from the start, not narrowed afterwards.
  mode_t old = ::umask(077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Kept before the umask is restored and the descriptor closed, so the error reported is bind's.
  int bind_errno = errno;
  ::umask(old);
  if (rc != 0) {
    ::close(fd);
    return std::unexpected(errno_text(bind_errno));
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(fd, 16) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return std::unexpected(errno_text(e));
  }
  // The inode identifies the file just bound, so that stopping does not remove a socket another
  // instance has since put at the same path.
  struct stat mine {};
  ::lstat(path.c_str(), &mine);
  std::unique_ptr<InstanceListener> l(new InstanceListener(fd, std::move(path), mine.st_ino, std::move(on_launches)));
  logger()->info("instance unique : {}", display(l->path_));
  // The raw pointer stays valid because the destructor joins this thread through stop().
  l->thread_ = std::thread([raw = l.get()] { raw->accept_loop(); });
  return l;
}

InstanceListener::InstanceListener(int fd, std::filesystem::path path, ino_t inode, Handler h)
    : fd_(fd), path_(std::move(path)), inode_(inode), handler_(std::move(h)) {}

InstanceListener::~InstanceListener() { stop(); }

void InstanceListener::stop() {
  // Only the first call does the work; the destructor after an explicit stop() returns here.
  if (stopping_.exchange(true)) return;
  // The loop must have ended before the descriptor is closed, or it could poll a number reused for
  // another file.
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  remove_instance_socket(path_, inode_);
}

void InstanceListener::accept_loop() {
  kelv::shim::set_current_thread_name("kelv-instance");
  while (!stopping_.load()) {
    pollfd p{fd_, POLLIN, 0};
    // The 100 ms timeout lets the loop notice stopping_ when nobody connects.
    int r = ::poll(&p, 1, 100);
    if (r <= 0) continue;
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      logger()->warn("instance unique : accept : {}", errno_text(errno));
      // When descriptors run out, the connection stays pending and poll returns at once; the pause
      // keeps the loop from spinning.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      continue;
    }
    if (!peer_is_us(conn)) {
      ::close(conn);
      continue;
    }
    // A silent peer keeps only its own thread busy.
    std::thread([conn, handler = handler_] {
      // Works on its own copy of the handler and never touches the listener, which may be gone by
      // then. The handler runs on this thread, possibly after stop().
      auto launches = read_instance_message(conn);
      ::close(conn);
      if (!launches) return;
      logger()->info("deuxième lancement : {} demande(s)", launches->size());
      handler(std::move(*launches));
    }).detach();
  }
}

std::optional<std::vector<Launch>> read_instance_message(int fd) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole message, so a peer sending a byte at a time cannot extend it.
  const auto deadline = Clock::now() + kInstanceReadLimit;
  std::string buffer;
  char chunk[16384];
  while (buffer.size() < kInstanceMessageLimit) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    // With 1000 bytes left before the limit, 1000 are asked for rather than 16384, so the buffer
    // never exceeds it.
    std::size_t want = std::min(sizeof chunk, kInstanceMessageLimit - buffer.size());
    ssize_t n = ::recv(fd, chunk, want, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    // The sender has closed: the message is complete.
    if (n == 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  auto parsed = launches_from_json(buffer);
  if (!parsed) {
    logger()->warn("message de l'instance voisine illisible : {}", parsed.error());
    return std::nullopt;
  }
  return std::move(*parsed);
}

void remove_instance_socket(const std::filesystem::path& path, ino_t inode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISSOCK(st.st_mode) || st.st_ino != inode) return;
  ::unlink(path.c_str());
}

}  // namespace kelv::app::startup
