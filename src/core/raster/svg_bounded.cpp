// SVG pictures drawn by the picture program under a budget of processor
// time (see svg.h). A few programs stay running between pictures (starting
// one costs about 20 ms, a small picture a fraction of a millisecond); each
// draws one picture at a time, asked over a socket (svg_answer.h). One that
// spends its budget, crashes or is given up is killed and not used again.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/log_targets.h"
#include "core/raster/svg.h"
#include "core/raster/svg_answer.h"
#include "base/texts/coded_text.h"
#include "shim/helper_program.h"
#include "shim/log.h"
#include "shim/spawn_attributes.h"
#include "shim/unique_fd.h"

extern char** environ;

namespace kelv::core::raster {
namespace {

using Clock = std::chrono::steady_clock;

// How often the caller looks at the program's processor time (and asks
// whether the picture is still wanted) while it waits.
constexpr int kLookMs = 10;
// Programs kept running between pictures; a caller that finds none idle
// starts another, kept too while there are fewer than this.
constexpr std::size_t kIdleKept = 4;

using Fd = shim::UniqueFd;

CoreError stopped(std::string detail) {
  return CoreError::message(base::texts::coded(base::texts::CoreText::Raster_svg_drawer_failed, std::move(detail)));
}

// One running picture program and our end of its socket.
class Drawer {
 public:
  static std::unique_ptr<Drawer> start(const std::string& program, std::string& why) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      why = std::strerror(errno);
      return nullptr;
    }
    Fd ours(ends[0]), theirs(ends[1]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, theirs.get(), 0);
    posix_spawn_file_actions_adddup2(&fa, theirs.get(), 1);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    shim::SpawnAttributes attr;
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa, attr.get(), argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      why = program + " : " + std::strerror(rc);
      return nullptr;
    }
    return std::unique_ptr<Drawer>(new Drawer(pid, ours.release()));
  }
  ~Drawer() {
    fd_.reset();
    shim::kill_and_reap(pid_);
  }
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  pid_t pid() const { return pid_; }
  int fd() const { return fd_.get(); }

 private:
  Drawer(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  pid_t pid_;
  Fd fd_;
};

class Drawers {
 public:
  // An idle program, else a new one; `fresh` asks for a new one.
  std::unique_ptr<Drawer> take(const std::string& program, std::string& why, bool fresh = false) {
    if (!fresh) {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto d = std::move(idle_.back());
        idle_.pop_back();
        return d;
      }
    }
    return Drawer::start(program, why);
  }
  void give_back(std::unique_ptr<Drawer> d) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kIdleKept) idle_.push_back(std::move(d));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Drawer>> idle_;
};

Drawers& drawers() {
  static Drawers* const all = new Drawers();  // lives as long as the process
  return *all;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string svg_picture_program() {
  static const std::string path = KELV_HELPER_PROGRAM();
  return path;
}

Result<std::string> svg_to_png(std::string_view bytes, std::chrono::milliseconds budget,
                               const std::function<bool()>& give_up) {
  if (bytes.size() > kSvgMaxBytes) return fail(CoreError::invalid(base::texts::CoreText::Raster_svg_image_too_large));
  const std::string program = svg_picture_program();
  if (program.empty()) return fail(stopped("kelvaran-svg-picture introuvable"));
  std::string why;
  std::unique_ptr<Drawer> drawer;
  // The document goes whole into the socket's buffer or, past it, while
  // the program reads: it reads a request before anything else. An idle
  // program that has gone meanwhile is replaced once by a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    drawer = drawers().take(program, why, attempt > 0);
    if (!drawer) return fail(stopped(why));
    if (send_all(drawer->fd(), svg_length_bytes(bytes.size())) && send_all(drawer->fd(), bytes)) break;
    drawer.reset();
  }
  if (!drawer) return fail(stopped("envoi impossible"));
  const auto cpu_before = shim::process_cpu_time(drawer->pid());
  const auto start = Clock::now();
  const auto wall = budget * 5;

  std::string answer;
  std::uint64_t wanted = 1 + kSvgLengthBytes;
  bool have_head = false;
  char buf[65536];
  for (;;) {
    pollfd p{drawer->fd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, kLookMs);
    if (ready > 0) {
      const ssize_t n = ::recv(drawer->fd(), buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(stopped("le programme de dessin s'est arrêté"));
      answer.append(buf, static_cast<std::size_t>(n));
      if (!have_head && answer.size() >= 1 + kSvgLengthBytes) {
        const std::uint64_t payload = svg_length_of(std::string_view(answer).substr(1));
        if (payload > kSvgMaxAnswerBytes) return fail(stopped("réponse trop longue"));
        wanted = 1 + kSvgLengthBytes + payload;
        have_head = true;
      }
      if (have_head && answer.size() >= wanted) break;
      continue;
    }
    if (ready < 0 && errno != EINTR) return fail(stopped(std::strerror(errno)));
    if (give_up && give_up()) return fail(stopped("abandonné"));
    if (shim::process_cpu_time(drawer->pid()) - cpu_before >= budget || Clock::now() - start >= wall) {
      kelv::log::get(log_targets::kRaster)->debug("SVG arrêté après {} ms de calcul", budget.count());
      return fail(svg_took_too_long(budget));
    }
  }
  if (answer.size() != wanted) return fail(stopped("réponse en trop"));
  const unsigned char status = static_cast<unsigned char>(answer[0]);
  std::string payload = answer.substr(1 + kSvgLengthBytes);
  drawers().give_back(std::move(drawer));
  if (status == kSvgAnswerPicture) return payload;
  return fail(read_svg_error(payload));
}

CoreError svg_took_too_long(std::chrono::milliseconds budget) {
  return CoreError::invalid(
      base::texts::coded(base::texts::CoreText::Raster_svg_took_too_long, std::to_string((budget.count() + 999) / 1000)));
}

std::optional<std::pair<std::string, std::string>> svg_rasterize_if_svg(std::string_view content_type,
                                                                        std::string_view bytes) {
  if (!looks_like_svg(content_type, bytes)) return std::pair{std::string(content_type), std::string(bytes)};
  if (bytes == kSvgTooLongStandIn) return std::pair{std::string("image/svg+xml"), std::string(bytes)};
  auto png = svg_to_png(bytes);
  if (!png) {
    kelv::log::get(log_targets::kRaster)->debug("SVG non affiché : {}", png.error().text());
    if (png.error().is(base::texts::CoreText::Raster_svg_took_too_long))
      return std::pair{std::string("image/svg+xml"), std::string(kSvgTooLongStandIn)};
    return std::nullopt;
  }
  return std::pair{std::string("image/png"), std::move(*png)};
}

}  // namespace kelv::core::raster
