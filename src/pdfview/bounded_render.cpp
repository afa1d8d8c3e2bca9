#include "pdfview/bounded_render.h"

#include <poppler-qt6.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace kelv::pdfview {
namespace {

using Clock = std::chrono::steady_clock;

// How often the parent looks at the child's processor time and at
// `give_up` while it waits.
constexpr int kLookMs = 20;

// The child's answer, at the start of the shared map, the page's pixels
// after it.
struct SharedPage {
  std::atomic<std::uint32_t> done{0};  // 1: the pixels are the whole page
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
constexpr std::size_t kPixelsAt = 64;
static_assert(sizeof(SharedPage) <= kPixelsAt);

class SharedMap {
 public:
  explicit SharedMap(std::size_t bytes) : bytes_(bytes) {
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    at_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    if (at_) new (at_) SharedPage();
  }
  ~SharedMap() {
    if (at_) ::munmap(at_, bytes_);
  }
  SharedMap(const SharedMap&) = delete;
  SharedMap& operator=(const SharedMap&) = delete;
  bool ok() const { return at_ != nullptr; }
  SharedPage& page() { return *reinterpret_cast<SharedPage*>(at_); }
  unsigned char* pixels() { return at_ + kPixelsAt; }

 private:
  std::size_t bytes_;
  unsigned char* at_ = nullptr;
};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::chrono::nanoseconds cpu_time_of(pid_t pid) {
  clockid_t clock{};
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return std::chrono::nanoseconds::zero();
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The renderer's picture as RGBA bytes, by hand: in the child only this
// thread exists, and the toolkit's own conversions may hand rows to a
// thread pool whose threads stayed behind in the parent.
void copy_rgba(const QImage& img, unsigned char* out, std::uint32_t width, std::uint32_t height) {
  const auto f = img.format();
  const bool words = f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32;
  for (std::uint32_t y = 0; y < height; ++y) {
    unsigned char* row = out + static_cast<std::size_t>(y) * width * 4;
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(static_cast<int>(y)));
    for (std::uint32_t x = 0; x < width; ++x) {
      const QRgb p = words ? line[x] : img.pixel(static_cast<int>(x), static_cast<int>(y));
      row[4 * x] = static_cast<unsigned char>(qRed(p));
      row[4 * x + 1] = static_cast<unsigned char>(qGreen(p));
      row[4 * x + 2] = static_cast<unsigned char>(qBlue(p));
      // The paper is opaque white.
      row[4 * x + 3] = f == QImage::Format_RGB32 ? 255 : static_cast<unsigned char>(qAlpha(p));
    }
  }
}

[[noreturn]] void child_draws(const PdfDocument& doc, std::uint64_t page_index, const PagePixels& px, SharedMap& map,
                              int done_fd) {
  // The program's handlers are not the child's: a crash here ends only the
  // child, and the renderer's complaints stay unlogged (the log's lock may
  // have been held by another thread at the fork).
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
  Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
  int status = 1;
  try {
    const QImage img = draw_pdf_page(doc, page_index, px);
    if (!img.isNull() && static_cast<std::uint32_t>(img.width()) >= px.width &&
        static_cast<std::uint32_t>(img.height()) >= px.height) {
      copy_rgba(img, map.pixels(), px.width, px.height);
      map.page().width = px.width;
      map.page().height = px.height;
      map.page().done.store(1, std::memory_order_release);
      status = 0;
    }
  } catch (...) {
  }
  const char byte = status == 0 ? 'D' : 'F';
  (void)!::write(done_fd, &byte, 1);
  ::_exit(status);
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string end_text(int wait_status) {
  if (WIFSIGNALED(wait_status)) return "le moteur PDF s'est arrêté (signal " + std::to_string(WTERMSIG(wait_status)) + ")";
  return "le moteur PDF n'a pas rendu la page";
}

}  // namespace

std::expected<RenderedPage, PdfError> render_pdf_page_bounded(const PdfDocument& doc, std::uint64_t page_index,
                                                              float width, float scale, const RenderBudget& budget) {
  if (page_index >= doc.page_sizes.size() || !doc.document) {
    return std::unexpected(PdfError{PdfErrorKind::PageMissing, {}, page_index});
  }
  const PagePixels px = page_pixel_size(doc.page_sizes[page_index], width, scale);
  SharedMap map(kPixelsAt + static_cast<std::size_t>(px.width) * px.height * 4);
  int ends[2] = {-1, -1};
  if (!map.ok() || ::pipe2(ends, O_CLOEXEC) != 0) {
    return std::unexpected(PdfError{PdfErrorKind::RendererFault, std::strerror(errno), 0});
  }
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(PdfError{PdfErrorKind::RendererFault, std::strerror(errno), 0});
  if (pid == 0) child_draws(doc, page_index, px, map, write_end.get());
  write_end.reset();

  const auto start = Clock::now();
  const auto wall = budget.cpu * 5;
  bool cut = false;
  for (;;) {
    pollfd p{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, kLookMs);
    if (ready > 0) break;  // an answer, or the child is gone
    if (ready < 0 && errno != EINTR) break;
    if (budget.give_up && budget.give_up()) {
      kill_and_reap(pid);
      return std::unexpected(PdfError{PdfErrorKind::RendererFault, "abandonné", 0});
    }
    if (cpu_time_of(pid) >= budget.cpu || Clock::now() - start >= wall) {
      cut = true;
      break;
    }
  }
  if (cut) {
    kill_and_reap(pid);
    RenderedPage out;
    out.image = QImage(static_cast<int>(px.width), static_cast<int>(px.height), QImage::Format_RGBA8888);
    out.image.fill(Qt::white);
    out.cut = true;
    return out;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (map.page().done.load(std::memory_order_acquire) != 1) {
    return std::unexpected(PdfError{PdfErrorKind::RendererFault, end_text(status), 0});
  }
  RenderedPage out;
  out.image = QImage(static_cast<int>(px.width), static_cast<int>(px.height), QImage::Format_RGBA8888);
  if (out.image.isNull()) return std::unexpected(PdfError{PdfErrorKind::RendererFault, "image vide", 0});
  const std::size_t row = static_cast<std::size_t>(px.width) * 4;
  for (std::uint32_t y = 0; y < px.height; ++y)
    std::memcpy(out.image.scanLine(static_cast<int>(y)), map.pixels() + y * row, row);
  return out;
}

}  // namespace kelv::pdfview
