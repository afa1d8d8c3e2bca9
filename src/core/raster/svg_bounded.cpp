// SVG pictures drawn by the picture program under a budget of processor
// time (see svg.h). The document goes to the program's standard input as an
// in-memory file; its answer comes back in another: the PNG on success, or
// a kind letter and the error's detail.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/log_targets.h"
#include "core/raster/svg.h"
#include "core/raster/svg_answer.h"
#include "core/texts/coded_text.h"
#include "shim/log.h"
#include "shim/spawn_attributes.h"

extern char** environ;

namespace kelv::core::raster {
namespace {

using Clock = std::chrono::steady_clock;

// How often the caller looks at the program's processor time while it
// waits.
constexpr int kLookMs = 10;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::chrono::nanoseconds cpu_time_of(pid_t pid) {
  clockid_t clock{};
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return std::chrono::nanoseconds::zero();
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

CoreError stopped(std::string detail) {
  return CoreError::message(texts::coded(texts::CoreText::Raster_svg_drawer_failed, std::move(detail)));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string read_all(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return {};
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

}  // namespace

std::string svg_picture_program() {
  static const std::string path = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
#if defined(KELV_BUILD_TREE) && defined(KELV_SVG_PICTURE_IN_TREE)
    // A program run from the build tree (the tests, the benchmarks, the
    // program before it is installed) takes the one built beside it.
    const fs::path tree = fs::weakly_canonical(KELV_BUILD_TREE, ec);
    if (!exe.empty() && !tree.empty()) {
      const auto rel = exe.lexically_relative(tree);
      if (!rel.empty() && *rel.begin() != "..") return std::string(KELV_SVG_PICTURE_IN_TREE);
    }
#endif
#ifdef KELV_SVG_PICTURE_FROM_BIN
    if (!exe.empty()) return (exe.parent_path() / KELV_SVG_PICTURE_FROM_BIN).lexically_normal().string();
#endif
    return std::string();
  }();
  return path;
}

Result<std::string> svg_to_png(std::string_view bytes, std::chrono::milliseconds budget,
                               const std::function<bool()>& give_up) {
  if (bytes.size() > kSvgMaxBytes) return fail(CoreError::invalid(texts::CoreText::Raster_svg_image_too_large));
  const std::string program = svg_picture_program();
  if (program.empty()) return fail(stopped("kelvaran-svg-picture introuvable"));
  Fd input(::memfd_create("kelvaran-svg", MFD_CLOEXEC));
  Fd answer(::memfd_create("kelvaran-svg-answer", MFD_CLOEXEC));
  if (input.get() < 0 || answer.get() < 0 || !write_all(input.get(), bytes) || ::lseek(input.get(), 0, SEEK_SET) != 0)
    return fail(stopped(std::strerror(errno)));

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, input.get(), 0);
  posix_spawn_file_actions_adddup2(&fa, answer.get(), 1);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  shim::SpawnAttributes attr;
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &fa, attr.get(), argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return fail(stopped(program + " : " + std::strerror(rc)));

  const auto start = Clock::now();
  const auto wall = budget * 5;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return fail(stopped(std::strerror(errno)));
    if (give_up && give_up()) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return fail(stopped("abandonné"));
    }
    if (cpu_time_of(pid) >= budget || Clock::now() - start >= wall) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      kelv::log::get(log_targets::kRaster)->debug("SVG arrêté après {} ms de calcul", budget.count());
      return fail(CoreError::invalid(texts::coded(texts::CoreText::Raster_svg_took_too_long,
                                                  std::to_string((budget.count() + 999) / 1000))));
    }
    ::poll(nullptr, 0, kLookMs);
  }
  if (!WIFEXITED(status)) {
    return fail(stopped(WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : std::string("?")));
  }
  std::string out = read_all(answer.get());
  if (WEXITSTATUS(status) == kSvgAnswerPicture) return out;
  if (WEXITSTATUS(status) != kSvgAnswerError || out.empty()) return fail(stopped("code " + std::to_string(WEXITSTATUS(status))));
  return fail(read_svg_error(out));
}

std::optional<std::pair<std::string, std::string>> svg_rasterize_if_svg(std::string_view content_type,
                                                                        std::string_view bytes) {
  if (!looks_like_svg(content_type, bytes)) return std::pair{std::string(content_type), std::string(bytes)};
  auto png = svg_to_png(bytes);
  if (!png) {
    kelv::log::get(log_targets::kRaster)->debug("SVG non affiché : {}", png.error().text());
    return std::nullopt;
  }
  return std::pair{std::string("image/png"), std::move(*png)};
}

}  // namespace kelv::core::raster
