// One running instance per user. The first instance listens on a Unix
// stream socket; a later start connects, writes its launch actions as one
// JSON array and exits. The socket lives in `XDG_RUNTIME_DIR`, else in a
// per-user 0700 directory of the temporary directory that must be ours;
// both ends check that the peer runs under the same user. A socket file is
// removed only when nothing answers on it, so a live instance is never cut
// off, and at exit only when it is still the one this process bound.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/startup/launch.h"

namespace kelv::app::startup {

inline constexpr std::string_view kInstanceId = "app.kelv.mails";
inline constexpr std::size_t kInstanceMessageLimit = 1'048'576;
inline constexpr std::chrono::seconds kInstanceReadLimit{5};

// Where the socket is, or why there is no safe place for it. The fallback
// directory is created (0700) when missing.
std::expected<std::filesystem::path, std::string> instance_socket_path();

// Client side: true when a running instance of this user took the actions
// and this process must exit with status 0.
bool forward_to_running_instance(const std::vector<Launch>& launches);

// The listener of the running instance: accepts on its own thread, reads
// each connection (at most 1 MiB within 5 s) on a thread of its own and
// hands well-formed action lists to `on_launches`.
class InstanceListener {
 public:
  using Handler = std::function<void(std::vector<Launch>)>;

  // Binds at `path`; the error text says why not (another instance is
  // listening, the path is taken by something else, the system refused).
  static std::expected<std::unique_ptr<InstanceListener>, std::string> start(std::filesystem::path path,
                                                                            Handler on_launches);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Stops accepting and removes the socket file when it is still ours.
  void stop();

 private:
  InstanceListener(int fd, std::filesystem::path path, ino_t inode, Handler h);
  void accept_loop();

  int fd_;
  std::filesystem::path path_;
  ino_t inode_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Reads one peer's message and returns the actions, or nothing (timeout,
// read error, unreadable message: the last one logged at WARN).
std::optional<std::vector<Launch>> read_instance_message(int fd);

// Removes the socket at exit when the file is the one that inode names.
void remove_instance_socket(const std::filesystem::path& path, ino_t inode);

}  // namespace kelv::app::startup
